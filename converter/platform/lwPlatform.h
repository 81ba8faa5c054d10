// Operating-system services the converter needs, kept in one place so that a port only
// touches this layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lwplatform {

// Path separator of this platform; folder paths handed around end with it.
inline constexpr char kPathDelimiter = '/';

// Full path of the running executable (from /proc/self/exe). Empty when it cannot be read.
std::string ExecutablePath();

// Names (not paths) of the regular files in `folder` whose names match `mask`, in the order the
// system lists them. "*" and "*.*" match every name; otherwise "*" and "?" are wildcards and
// letters match without regard to case.
// Hidden entries (a leading ".") and anything that is not a regular file once links are
// followed are left out; subfolders are not entered. A missing or unreadable folder gives an
// empty list. Throws std::system_error when reading the listing fails part-way.
std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view mask);
// The same listing, handing each name to `visit` as it is found, so that what was handed over
// before a failure part-way stays with the caller.
void ForEachFolderFile(const std::string& folder, std::string_view mask,
                       const std::function<void(const std::string& name)>& visit);

// Deletes a file. Refuses (returns false) a file whose owner-write permission bit is clear,
// as a read-only file is refused elsewhere; otherwise unlinks and reports whether that worked.
bool DeleteFile(const std::string& path);

// The whole file as bytes, no decoding. Throws std::runtime_error naming the path and the
// system's reason when it cannot be opened or read.
std::string ReadFileBytes(const std::string& path);

// Replaces `path` safely: writes a temporary file in the same folder, flushes it to disk and
// renames it over the target. On any failure the temporary file is removed, an earlier file
// stays as it was and std::runtime_error names the path and the reason. The folder is never
// created.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Comparison without regard to case (ASCII letters folded). Ties between texts that are equal
// without regard to case are broken by their bytes when `tieBreak` is true, so a sort keeps
// one order. Negative, zero or positive like strcmp.
int CompareText(std::string_view a, std::string_view b, bool tieBreak = false);
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);

}  // namespace lwplatform
