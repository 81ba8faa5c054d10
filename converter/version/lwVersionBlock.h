// Writer of version-information blocks: a tree of nodes, each stored as its total length, its
// value length, its type, a zero-terminated UTF-16LE key, its value and its children, every part
// starting on a 32-bit boundary. The build uses it to make the executable's block; the tests use
// it to make well-formed and damaged blocks of the same layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lwversion {

using Bytes = std::vector<std::uint8_t>;

struct Node {
    std::string key;  // UTF-8; stored as UTF-16LE
    // Text values count their length in UTF-16 units, binary values in bytes.
    bool text = false;
    Bytes value;  // stored exactly as given
    std::vector<Node> children;
};

// UTF-16LE of a UTF-8 text, with a zero terminator when asked. Throws std::invalid_argument on
// malformed UTF-8.
Bytes Utf16Le(std::string_view utf8, bool terminated);

// A string of a string table: a zero-terminated text value.
Node StringNode(std::string_view key, std::string_view value);

// "Translation": one 32-bit word per translation, language in the low half, code page in the high.
Node TranslationNode(const std::vector<std::uint32_t>& translations);

// The fixed part of the root's value (signature, structure version, file and product versions,
// flags, operating system and file type of an application).
Bytes FixedFileInfo(const std::array<std::uint16_t, 4>& fileVersion,
                    const std::array<std::uint16_t, 4>& productVersion);

// The node as bytes. Throws std::length_error when it does not fit the 16-bit lengths.
Bytes Encode(const Node& node);

// Name of a string table: language then code page, four upper-case hexadecimal digits each.
std::string TranslationKey(std::uint16_t language, std::uint16_t codePage);

struct StringTable {
    std::string name;  // e.g. TranslationKey(0x0409, 0x04E4)
    std::vector<std::pair<std::string, std::string>> strings;
};

struct BlockContent {
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    std::vector<StringTable> tables;  // none: no "StringFileInfo"
    // nullopt: no "VarFileInfo" at all.
    std::optional<std::vector<std::uint32_t>> translations;
};

// The root "VS_VERSION_INFO" node with the fixed part, "StringFileInfo" and "VarFileInfo".
Node RootNode(const BlockContent& content);
inline Bytes BuildBlock(const BlockContent& content) {
    return Encode(RootNode(content));
}

// Up to four dot-separated numbers from the start of a version text ("2.0.3.0", "2.1 beta");
// parts that are missing or do not fit 16 bits are 0.
std::array<std::uint16_t, 4> ParseVersionNumbers(std::string_view text);

}  // namespace lwversion
