#include "platform/lwPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace lwplatform {

namespace {

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Reason(int error) {
    return std::strerror(error);
}

[[noreturn]] void ThrowWriteError(const std::string& path, int error) {
    throw std::runtime_error("Cannot write file \"" + path + "\": " + Reason(error));
}

// Windows-style wildcards: "*" any run of characters, "?" any one, letters without regard to
// case. Iterative with one backtrack point, so no pattern can make it blow up.
bool MatchesMask(std::string_view name, std::string_view mask) {
    if (mask == "*" || mask == "*.*") {
        return true;  // every name, also one without a dot: "*.*" asks for all files
    }
    size_t n = 0;
    size_t m = 0;
    size_t starMask = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

class DirCloser {
  public:
    explicit DirCloser(DIR* dir) : dir_(dir) {}
    ~DirCloser() { closedir(dir_); }
    DirCloser(const DirCloser&) = delete;
    DirCloser& operator=(const DirCloser&) = delete;

  private:
    DIR* dir_;
};

class FdCloser {
  public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    // Closes now so that the caller sees the result (a delayed write error shows up here).
    int Close() {
        int result = close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

// umask() can only be read by setting it, which races with other threads; the kernel reports
// it here without changing it.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

}  // namespace

std::string_view BaseName(std::string_view path) {
    const auto cut = path.rfind(kPathDelimiter);
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string ExecutablePath() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // may have been cut short
    }
}

void ForEachFolderFile(const std::string& folder, std::string_view mask,
                       const std::function<void(const std::string& name)>& visit) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;  // missing, not a folder or not readable: nothing to list
    }
    DirCloser closer(dir);
    const int dirFd = dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                throw std::system_error(errno, std::generic_category(),
                                        "Cannot list folder \"" + folder + "\"");
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.' || !MatchesMask(name, mask)) {
            continue;
        }
        // Follows links: a link to a file counts as that file, a broken one is skipped.
        struct stat info {};
        if (fstatat(dirFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        visit(std::string(name));
    }
}

bool DeleteFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
        return false;  // read-only
    }
    return unlink(path.c_str()) == 0;
}

std::optional<FileId> FileIdentity(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<unsigned long long>(info.st_dev),
                          static_cast<unsigned long long>(info.st_ino));
}

std::string ReadFileBytes(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("Cannot open file \"" + path + "\": " + Reason(errno));
    }
    FdCloser closer(fd);
    // Read straight into the result, sized from the file when the system knows its size.
    struct stat info {};
    size_t capacity = 65536;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        capacity = static_cast<size_t>(info.st_size) + 1;
    }
    std::string bytes(capacity, '\0');
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("Cannot read file \"" + path + "\": " + Reason(errno));
        }
        if (got == 0) {
            bytes.resize(used);
            return bytes;
        }
        used += static_cast<size_t>(got);
    }
}

namespace {

// Where a replacement of `path` must land: the path itself, or for a symbolic link to a
// regular file the file it points to, so the link keeps working. Anything else that exists
// is refused rather than renamed over.
struct ReplaceTarget {
    std::string path;
    bool exists = false;
    struct stat info {};
};

ReplaceTarget ResolveReplaceTarget(const std::string& path) {
    ReplaceTarget target{path};
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0) {
        return target;  // a new file; a missing folder is reported when the write starts
    }
    if (S_ISLNK(entry.st_mode)) {
        if (stat(path.c_str(), &target.info) != 0) {
            throw std::runtime_error("Cannot write file \"" + path +
                                     "\": it is a symbolic link to nothing (" + Reason(errno) +
                                     ")");
        }
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            ThrowWriteError(path, errno);
        }
        target.path = resolved;
        std::free(resolved);
    } else {
        target.info = entry;
    }
    if (!S_ISREG(target.info.st_mode)) {
        throw std::runtime_error("Cannot write file \"" + path + "\": it is not a regular file");
    }
    target.exists = true;
    return target;
}

// Makes a rename in `folder` survive a power cut. The new file is in place by now, and the
// message must not read as if it were not.
void SyncFolder(const std::string& folder, const std::string& path) {
    const auto fail = [&path](int error) {
        throw std::runtime_error(
            "File \"" + path +
            "\" was written, but its folder could not be flushed to disk: " + Reason(error));
    };
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
    }
    FdCloser closer(fd);
    if (fsync(fd) != 0) {
        fail(errno);
    }
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes) {
    const ReplaceTarget target = ResolveReplaceTarget(path);
    // A read-only document is refused, as it is for deleting: renaming over it would not ask.
    if (target.exists && (target.info.st_mode & S_IWUSR) == 0) {
        throw std::runtime_error("Cannot write file \"" + path + "\": the file is read-only");
    }
    // Nor is another user's file: the rename needs only the folder's permission and would hand
    // that file to this user.
    if (target.exists && access(target.path.c_str(), W_OK) != 0) {
        if (errno == EACCES || errno == EPERM) {
            throw std::runtime_error("Cannot write file \"" + path +
                                     "\": you may not write this file");
        }
        ThrowWriteError(path, errno);
    }
    const size_t cut = target.path.rfind(kPathDelimiter);
    const std::string folder =
        cut == std::string::npos ? std::string() : target.path.substr(0, cut + 1);
    // A short hidden name: a listing of the folder never picks up a half-written file, and a
    // target name of the longest length still leaves room for it.
    std::string temp = folder + ".lwtmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        ThrowWriteError(path, errno);
    }
    FdCloser closer(fd);
    const auto failAndRemove = [&](int error) {
        unlink(temp.c_str());
        ThrowWriteError(path, error);
    };

    // mkstemp makes the file private; give it what the target had, or what a newly created
    // file would get.
    const mode_t mode = target.exists ? (target.info.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (fchmod(fd, mode) != 0) {
        failAndRemove(errno);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            failAndRemove(errno);
        } else {
            done += static_cast<size_t>(wrote);
        }
    }
    if (fsync(fd) != 0) {
        failAndRemove(errno);
    }
    if (closer.Close() != 0) {
        failAndRemove(errno);
    }
    if (rename(temp.c_str(), target.path.c_str()) != 0) {
        failAndRemove(errno);
    }
    // The new document is in place now; a failed flush only fails the call.
    SyncFolder(folder, path);
}

namespace {

// The length of the valid UTF-8 sequence that starts at s[0] (of `left` bytes), or 0 when the
// byte starts none. Overlong forms, surrogates and values past U+10FFFF are not UTF-8; U+FFFE and
// U+FFFF are, but no XML text may hold them, so they count as not valid either.
std::size_t ValidSequenceLength(const unsigned char* s, std::size_t left) {
    const unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
    std::size_t extra = 0;
    unsigned int cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (left <= extra) {
        return 0;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((s[k] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) {
        return 0;
    }
    return extra + 1;
}

// Skips ASCII eight bytes at a time: profiles are nearly all ASCII.
std::size_t SkipAscii(const unsigned char* s, std::size_t i, std::size_t n) {
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, s + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        i += 8;
    }
    while (i < n && s[i] < 0x80) {
        ++i;
    }
    return i;
}

}  // namespace

std::size_t FirstInvalidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = SkipAscii(s, 0, n); i < n; i = SkipAscii(s, i, n)) {
        const std::size_t length = ValidSequenceLength(s + i, n - i);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

std::string Utf8OrLatin1(std::string_view text, std::size_t from) {
    from = std::min(from, text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n + (n - from) / 8 + 16);
    out.append(text.substr(0, from));
    std::size_t i = from;
    while (i < n) {
        const std::size_t ascii = SkipAscii(s, i, n);
        out.append(text.substr(i, ascii - i));
        i = ascii;
        if (i >= n) {
            break;
        }
        const std::size_t length = ValidSequenceLength(s + i, n - i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.push_back(static_cast<char>(0xC0 | (s[i] >> 6)));
            out.push_back(static_cast<char>(0x80 | (s[i] & 0x3F)));
            ++i;
        }
    }
    return out;
}

size_t CheckedIndex(int index, size_t count) {
    if (index < 0 || static_cast<size_t>(index) >= count) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    return static_cast<size_t>(index);
}

int CompareText(std::string_view a, std::string_view b, bool tieBreak) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(FoldCase(a[i]));
        const auto cb = static_cast<unsigned char>(FoldCase(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    if (!tieBreak) {
        return 0;
    }
    const int bytes = a.compare(b);  // char_traits<char> compares as unsigned char
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

bool SameText(std::string_view a, std::string_view b) {
    // Folding keeps lengths, so texts of other lengths differ without a look at their letters.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string UpperCase(std::string_view s) {
    std::string upper(s);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

}  // namespace lwplatform
