#include "TestSupport.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace lwtest {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lwtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    RemoveAll(path_);
}

std::string TempDir::operator/(std::string_view name) const {
    return path_ + std::string(name);
}

std::string ExecutableFolder() {
    return fs::canonical("/proc/self/exe").parent_path().string() + "/";
}

ScratchFolder::ScratchFolder(const std::string& folder, std::string_view name)
    : path_(folder + std::string(name) + "/") {
    RemoveAll(path_);
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    RemoveAll(path_);
}

std::string ScratchFolder::operator/(std::string_view name) const {
    return path_ + std::string(name);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    savedCurrent_ = limit.rlim_cur;
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::system_error(errno, std::generic_category(), "setrlimit");
    }
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = savedCurrent_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler_);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

void RemoveAll(const std::string& path) {
    std::error_code ec;
    // Read-only entries left by a test must not keep the folder alive.
    if (fs::exists(fs::symlink_status(path, ec))) {
        for (auto it = fs::recursive_directory_iterator(path, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(path, ec);
    }
}

std::string SourcePath(std::string_view relative) {
    const char* root = std::getenv("LW_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + std::string(relative);
}

}  // namespace lwtest
