// The version-information service: an executable's version block, read from the file's
// ".lwversion" ELF section (never from this process's memory), and values looked up in it by path.
// Damaged files and blocks give size 0 or a failed query; nothing is read outside them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lwplatform {

inline constexpr std::string_view kVersionSectionName = ".lwversion";

// Size in bytes of the file's version block; 0 when there is no such file, it is no ELF file
// (32 or 64 bits, either byte order), it has no version section, or that section does not lie
// within the file or is too long to be a block.
std::uint32_t FileVersionInfoSize(const std::string& fileName) noexcept;

// Fills `buffer` with the start of the file's version block. False when the block can no
// longer be read or is shorter than the buffer.
bool FileVersionInfo(const std::string& fileName, std::span<std::uint8_t> buffer) noexcept;

// A value found in a block: where it lies and how long it is, in bytes.
struct VersionValue {
    std::span<const std::uint8_t> data;
    bool isText = false;
    // Text values: the UTF-16LE text up to its zero terminator, as UTF-8.
    std::string text;
};

// The value named by `path`: "\" for the root's own value, "\StringFileInfo\040904E4\FileVersion",
// "\VarFileInfo\Translation". Keys match without regard to ASCII case. nullopt when a key is
// missing, a part of the path is empty, or a node on the way is damaged.
std::optional<VersionValue> VersionQueryValue(std::span<const std::uint8_t> block,
                                              std::string_view path);

// The name of a language by its identifier (the low 16 bits); empty when it is not known.
std::string VersionLanguageName(std::uint32_t language);

}  // namespace lwplatform
