#include "TestSupport.h"

#include <grp.h>
#include <libxml/xmlmemory.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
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

int RunAsNobody(const std::function<int()>& body) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) {
        return -1;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(125);
        }
        int status = 126;
        try {
            status = body();
        } catch (...) {
        }
        _exit(status);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return 127;
    }
    return WEXITSTATUS(status);
}

namespace {

long gAllocations = 0;
long gFailFrom = -1;

bool AllocationFails() {
    return gFailFrom >= 0 && gAllocations++ >= gFailFrom;
}

void* FailingMalloc(std::size_t size) {
    return AllocationFails() ? nullptr : std::malloc(size);
}

void* FailingRealloc(void* p, std::size_t size) {
    return AllocationFails() ? nullptr : std::realloc(p, size);
}

char* FailingStrdup(const char* s) {
    return AllocationFails() ? nullptr : strdup(s);
}

}  // namespace

XmlAllocationFailure::XmlAllocationFailure(long failFrom) {
    xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
    gAllocations = 0;
    gFailFrom = failFrom;
    xmlMemSetup(std::free, FailingMalloc, FailingRealloc, FailingStrdup);
}

XmlAllocationFailure::~XmlAllocationFailure() {
    gFailFrom = -1;
    xmlMemSetup(free_, malloc_, realloc_, strdup_);
}

long XmlAllocationFailure::Allocations() {
    return gAllocations;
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
