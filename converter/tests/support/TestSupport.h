// Small helpers the converter's tests share: scratch folders and whole-file reads and writes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lwtest {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. path() ends with "/".
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + name
    std::string operator/(std::string_view name) const;

  private:
    std::string path_;
};

// The folder of the running test executable, ending with "/". Each test executable has a
// folder of its own, so tests may create "Files" and "Data" there.
std::string ExecutableFolder();

// Creates (or empties) `folder`/`name` and removes it again when the object goes.
class ScratchFolder {
  public:
    ScratchFolder(const std::string& folder, std::string_view name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }  // ends with "/"
    std::string operator/(std::string_view name) const;

  private:
    std::string path_;
};

// Makes every write past `bytes` fail (EFBIG) for as long as it lives; unlike permissions it
// binds the superuser too, so a save can be made to fail wherever the tests run.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    unsigned long savedCurrent_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

// Runs `body` in a child process that has given up root for the unprivileged user "nobody"
// and gives its exit status; -1 when this process cannot change user (it is not root), so
// the caller can skip. 125 means the child could not give up root after all.
int RunAsNobody(const std::function<int()>& body);

// Makes libxml2's allocations fail from the `failFrom`-th one on (counting from 0) for as long
// as it lives; Allocations() tells how many were asked for so far.
class XmlAllocationFailure {
  public:
    explicit XmlAllocationFailure(long failFrom);
    ~XmlAllocationFailure();
    XmlAllocationFailure(const XmlAllocationFailure&) = delete;
    XmlAllocationFailure& operator=(const XmlAllocationFailure&) = delete;
    static long Allocations();

  private:
    void (*free_)(void*) = nullptr;
    void* (*malloc_)(std::size_t) = nullptr;
    void* (*realloc_)(void*, std::size_t) = nullptr;
    char* (*strdup_)(const char*) = nullptr;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void RemoveAll(const std::string& path);

// A project file, by its path below the source folder (LW_SOURCE_DIR, set by CTest).
std::string SourcePath(std::string_view relative);

}  // namespace lwtest
