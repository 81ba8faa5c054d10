#include "framework/FolderItem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "framework/Errors.h"

namespace lwfw {

namespace {

[[noreturn]] void Fail(const char* what, const QString& path, int err) {
    throw FileError(std::string(what) + " \"" + path.toStdString() + "\": " + std::strerror(err));
}

// Closes the descriptor and removes the temporary file unless the rename went through.
class TempFile {
  public:
    TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~TempFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!committed_) {
            ::unlink(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Returns errno of a failed close, 0 on success.
    int Close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }
    void Commit() { committed_ = true; }

  private:
    std::string path_;
    int fd_;
    bool committed_ = false;
};

mode_t NewFileMode(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return st.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

QString ProgramFolder() {
    // /proc/self/exe works without an application object, which unit tests do not have.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw FileError("Cannot find the program's folder: " + ec.message());
    }
    QString folder = QString::fromStdString(exe.parent_path().string());
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return folder;
}

FolderItem::FolderItem(const QString& name, int pathMode) {
    if (pathMode != 0) {
        throw std::invalid_argument("Unsupported path mode " + std::to_string(pathMode));
    }
    path_ = ProgramFolder() + name;
}

bool FolderItem::Exists() const {
    struct stat st {};
    if (::stat(path_.toStdString().c_str(), &st) == 0) {
        return true;
    }
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
        return false;
    }
    Fail("Cannot check", path_, err);
}

QByteArray FolderItem::ReadContents() const {
    const int fd = ::open(path_.toStdString().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("Cannot open", path_, errno);
    }
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            ::close(fd);
            Fail("Cannot read", path_, err);
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

void FolderItem::ReplaceContents(const QByteArray& bytes) const {
    const std::string target = path_.toStdString();
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail("Cannot save", path_, errno);
    }
    TempFile temp(pattern, fd);

    if (::fchmod(temp.fd(), NewFileMode(target)) != 0) {
        Fail("Cannot save", path_, errno);
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(temp.fd(), data, static_cast<std::size_t>(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("Cannot save", path_, errno);
        }
        data += n;
        left -= n;
    }
    if (::fsync(temp.fd()) != 0) {
        Fail("Cannot save", path_, errno);
    }
    if (const int err = temp.Close(); err != 0) {
        Fail("Cannot save", path_, err);
    }
    if (::rename(temp.path().c_str(), target.c_str()) != 0) {
        Fail("Cannot save", path_, errno);
    }
    temp.Commit();
}

}  // namespace lwfw
