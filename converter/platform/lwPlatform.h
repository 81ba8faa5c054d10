// Operating-system services the converter needs, kept in one place so that a port only
// touches this layer.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lwplatform {

// Path separator of this platform; folder paths handed around end with it.
inline constexpr char kPathDelimiter = '/';

// The file name of a path: what follows its last "/" (":" is an ordinary character here).
std::string_view BaseName(std::string_view path);

// Full path of the running executable (from /proc/self/exe). Empty when it cannot be read.
std::string ExecutablePath();

// Hands `visit` the name (not the path) of each regular file in `folder` whose name matches
// `mask`, in the order the system lists them, as it is found: what was handed over before a
// failure part-way stays with the caller. "*" and "*.*" match every name; otherwise "*" and
// "?" are wildcards and letters match without regard to case. Hidden entries (a leading ".")
// and anything that is not a regular file once links are followed are left out; subfolders
// are not entered. A missing or unreadable folder gives nothing. Throws std::system_error when
// reading the listing fails part-way.
void ForEachFolderFile(const std::string& folder, std::string_view mask,
                       const std::function<void(const std::string& name)>& visit);

// Deletes a file. Refuses (returns false) a file whose owner-write permission bit is clear,
// as a read-only file is refused elsewhere; otherwise unlinks and reports whether that worked.
bool DeleteFile(const std::string& path);

// Which file `path` names now (device and inode, links followed); none when nothing is there.
// A file replaced by ReplaceFile is a new one.
using FileId = std::pair<unsigned long long, unsigned long long>;
std::optional<FileId> FileIdentity(const std::string& path);

// The whole file as bytes, no decoding. Throws std::runtime_error naming the path and the
// system's reason when it cannot be opened or read.
std::string ReadFileBytes(const std::string& path);

// Replaces `path` safely: writes a temporary file in the same folder, flushes it to disk,
// renames it over the target and flushes the folder, so the rename survives a power cut. A
// symbolic link to a regular file is replaced through the link (the file it points to, in its
// own folder). A read-only file, a file this process may not write, a dangling link and
// anything that is not a regular file are refused. On a failure before the rename the
// temporary file is removed and an earlier file stays as it was; a failed folder flush leaves
// the new file in place and says so. Every failure throws std::runtime_error naming the path
// and the reason. The folder is never created.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Where the first byte that belongs to no valid UTF-8 sequence stands; npos when every byte
// does. Overlong forms, surrogates, values past U+10FFFF and U+FFFE and U+FFFF (which no XML
// text may hold) are not valid.
std::size_t FirstInvalidUtf8(std::string_view text);
// The text as UTF-8: valid sequences stay, and every byte that belongs to none becomes the
// ISO-8859-1 character of that number. The bytes before `from` are taken as they are.
std::string Utf8OrLatin1(std::string_view text, std::size_t from = 0);

// `index` as a position in a list of `count` items; throws std::out_of_range with the list's
// message "List index out of bounds (n)" when it is not one.
std::size_t CheckedIndex(int index, std::size_t count);

// Comparison without regard to case (ASCII letters folded). Ties between texts that are equal
// without regard to case are broken by their bytes when `tieBreak` is true, so a sort keeps
// one order. Negative, zero or positive like strcmp.
int CompareText(std::string_view a, std::string_view b, bool tieBreak = false);
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);

}  // namespace lwplatform
