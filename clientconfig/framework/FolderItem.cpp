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

// What a file item that is there but is no regular file is, for the messages.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "an item of another kind";
}

[[noreturn]] void NotRegular(const char* what, const std::string& path, mode_t mode) {
    throw FileError(std::string(what) + " \"" + path + "\": it is " + KindOf(mode) +
                    ", not a regular file");
}

// Where a replacement goes and the mode it gets.
struct Destination {
    std::string path;  // the file itself, with any link on the way resolved
    mode_t mode;
};

// A regular file is replaced (through a link, the file it points to, so that the link keeps
// working); a read-only one is refused, since a rename would replace it without asking.
// Anything else that is there is never written over.
Destination DestinationOf(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            NotRegular("Cannot save", target, st.st_mode);
        }
        if ((st.st_mode & S_IWUSR) == 0) {
            throw FileError("Cannot save \"" + target + "\": the file is read-only");
        }
        // The rename needs only the folder's permission and would hand another user's file to
        // this one; the superuser passes. access() follows a link, so this is the file replaced.
        if (::access(target.c_str(), W_OK) != 0) {
            const int err = errno;
            if (err == EACCES || err == EPERM) {
                throw FileError("Cannot save \"" + target + "\": you may not write this file");
            }
            Fail("Cannot save", target, err);
        }
        struct stat link {};
        if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* resolved = ::realpath(target.c_str(), nullptr);
            if (resolved == nullptr) {
                Fail("Cannot save", target, errno);
            }
            std::string file(resolved);
            std::free(resolved);
            return {file, st.st_mode & 07777};
        }
        return {target, st.st_mode & 07777};
    }
    const int err = errno;
    if (err != ENOENT) {
        Fail("Cannot save", target, err);
    }
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0) {
        throw FileError("Cannot save \"" + target +
                        "\": it is a symbolic link to a file that does not exist");
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The program must be able to read back and save again what it writes.
    return {target, (0666 & ~mask) | S_IRUSR | S_IWUSR};
}

// The new file is in place by now, and the message must not say that nothing was written.
[[noreturn]] void FolderNotFlushed(const std::string& path, int err) {
    throw FileError(
        "File \"" + path +
        "\" was written, but its folder could not be flushed to disk: " + std::strerror(err));
}

// Makes a rename in `folder` survive a power cut.
void FlushFolder(const std::string& folder, const std::string& path) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        FolderNotFlushed(path, errno);
    }
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        FolderNotFlushed(path, err);
    }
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
    // A FIFO would block the open and a device never end: only a regular file is opened, and
    // without waiting, in case the item changed between the two looks.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        Fail("Cannot open", path_, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        NotRegular("Cannot open", path_, st.st_mode);
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail("Cannot open", path_, errno);
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        Fail("Cannot open", path_, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        NotRegular("Cannot open", path_, st.st_mode);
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
    const Destination destination = DestinationOf(path_);
    const std::string& target = destination.path;
    const mode_t mode = destination.mode;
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
    // The new file is in place now, but a save whose rename may not last is no save.
    FlushFolder(folder.empty() ? std::string(".") : folder, path_);
}

}  // namespace lwfw
