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

#include <QFile>

#include "framework/Errors.h"

namespace lwfw {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
    throw FileError(std::string(what) + " \"" + path + "\": " + std::strerror(err));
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

// An earlier file's mode, or what the umask leaves. A target that is there but cannot be
// examined (a link loop, say) is not replaced blindly.
mode_t NewFileMode(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            return st.st_mode & 07777;
        }
    } else if (errno != ENOENT) {
        Fail("Cannot save", target, errno);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Kept as bytes: a folder name need not be valid UTF-8, and a QString would not give it back.
std::string NativeProgramFolder() {
    // /proc/self/exe works without an application object, which unit tests do not have.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw FileError("Cannot find the program's folder: " + ec.message());
    }
    std::string folder = exe.parent_path().native();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace

QString ProgramFolder() {
    return QFile::decodeName(QByteArray::fromStdString(NativeProgramFolder()));
}

FolderItem::FolderItem(const QString& name, int pathMode) {
    if (pathMode != 0) {
        throw std::invalid_argument("Unsupported path mode " + std::to_string(pathMode));
    }
    path_ = NativeProgramFolder() + QFile::encodeName(name).toStdString();
}

QString FolderItem::Path() const {
    return QFile::decodeName(QByteArray::fromStdString(path_));
}

bool FolderItem::Exists() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        return true;
    }
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
        return false;
    }
    Fail("Cannot check", path_, err);
}

QByteArray FolderItem::ReadContents() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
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
    const std::string& target = path_;
    const mode_t mode = NewFileMode(target);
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

    if (::fchmod(temp.fd(), mode) != 0) {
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
