/*
 * Finds a version block in a named section of an ELF file and looks up values in it by a
 * backslash-separated path. A caller asks for the block's size, has a buffer of that size filled,
 * and then queries the buffer; the query works on the bytes alone and never opens the file. The
 * size and fill calls share no state: each opens the file and searches its section table anew.
 * Offsets and lengths taken from the file are checked before use, and a damaged file or block
 * gives an empty result, 0 or false instead of an exception.
 */
#include "platform/lwVersionInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace lwplatform {

namespace {

// A block's lengths are 16-bit, so nothing longer can be one.
constexpr std::uint64_t kMaxBlockSize = 0xFFFF;
constexpr std::uint32_t kNoBits = 8;       // a section that occupies no file space
constexpr std::uint64_t kXIndex = 0xFFFF;  // name table index kept in section 0

// A regular file opened for reading; every read is checked against its size.
class InputFile {
  public:
    // Failure is not thrown but kept in ok_, which stays false for a missing file, a folder or a
    // device. A descriptor that was opened but refused is still closed by the destructor.
    explicit InputFile(const std::string& name) {
        // Non-blocking, so that a FIFO given as the name cannot hang the open.
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<std::uint64_t>(st.st_size);
            ok_ = true;
        }
    }
    ~InputFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool ok() const { return ok_; }

    // The length is compared with what is left after `offset`, because offset + length could wrap
    // around. With a size of 100, offset 90 and length 20 fail since 20 > 10; offset 100 with
    // length 0 passes.
    bool Contains(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    // Delivers the full length or returns false, in which case part of `into` may already be
    // overwritten. It uses pread, so no file position is shared between calls.
    bool Read(std::uint64_t offset, void* into, std::size_t length) const {
        if (!ok_ || !Contains(offset, length) ||
            offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return false;
        }
        auto* out = static_cast<char*>(into);
        while (length > 0) {
            const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // pread may return fewer bytes than asked, hence the loop; 0 here means that the file
            // became shorter after its size was taken.
            if (n <= 0) {
                return false;
            }
            out += n;
            offset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int fd_ = -1;
    bool ok_ = false;
    std::uint64_t size_ = 0;
};

// Builds the number byte by byte, so the byte order of the machine running this does not matter.
// The bytes 34 12 (hex) give 0x1234 as little-endian and 0x3412 as big-endian. `bytes` may be at
// most 8.
std::uint64_t Unsigned(const std::uint8_t* p, int bytes, bool bigEndian) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? (bytes - 1 - i) * 8 : i * 8;
        v |= static_cast<std::uint64_t>(p[i]) << shift;
    }
    return v;
}

// The fields needed from a section table entry, widened to 64 bits so that 32-bit and 64-bit files
// share the code after reading.
struct SectionHeader {
    std::uint64_t name = 0;
    std::uint64_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t link = 0;
};

// A byte range of the file; FindSection hands one out only after checking that it lies inside the
// file.
struct Section {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Walks the section table of one ELF file. ReadHeader must succeed before ReadSectionHeader is
// used, since it sets the table position, the entry size, the class and the byte order.
class ElfReader {
  public:
    explicit ElfReader(const InputFile& file) : file_(file) {}

    // The first section with the wanted name decides: if it occupies no file space or reaches past
    // the end, the search ends with nothing instead of trying a later one of the same name.
    std::optional<Section> FindSection(std::string_view wanted) {
        if (!ReadHeader()) {
            return std::nullopt;
        }
        std::uint64_t count = shnum_;
        std::uint64_t namesIndex = shstrndx_;
        if (count == 0 || namesIndex == kXIndex) {
            // Too many sections for the header's fields: the real values sit in section 0.
            const auto first = ReadSectionHeader(0);
            if (!first) {
                return std::nullopt;
            }
            // The two values overflow independently, so each is replaced only when its own header
            // field says so.
            if (count == 0) {
                count = first->size;
            }
            if (namesIndex == kXIndex) {
                namesIndex = first->link;
            }
        }
        // The whole table must lie in the file; the division keeps the product from wrapping.
        if (count == 0 || namesIndex >= count || count > UINT64_MAX / shentsize_ ||
            !file_.Contains(shoff_, count * shentsize_)) {
            return std::nullopt;
        }
        const auto names = ReadSectionHeader(namesIndex);
        if (!names || names->type == kNoBits || !file_.Contains(names->offset, names->size)) {
            return std::nullopt;
        }
        // Entry 0 is reserved by the ELF format and is no real section, so the search starts at 1.
        for (std::uint64_t i = 1; i < count; ++i) {
            const auto s = ReadSectionHeader(i);
            if (!s) {
                return std::nullopt;
            }
            if (NameIs(*names, s->name, wanted)) {
                if (s->type == kNoBits || !file_.Contains(s->offset, s->size)) {
                    return std::nullopt;
                }
                return Section{s->offset, s->size};
            }
        }
        return std::nullopt;
    }

  private:
    bool ReadHeader() {
        // The first 16 bytes have the same layout in both classes and tell how long the full
        // header is: 64 bytes for 64-bit files, 52 for 32-bit ones. They are therefore read and
        // checked first.
        std::uint8_t h[64] = {};
        if (!file_.Read(0, h, 16) || std::memcmp(h,
                                                 "\x7F"
                                                 "ELF",
                                                 4) != 0) {
            return false;
        }
        if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2)) {
            return false;
        }
        is64_ = h[4] == 2;
        big_ = h[5] == 2;
        if (!file_.Read(0, h, is64_ ? 64 : 52)) {
            return false;
        }
        shoff_ = is64_ ? U(h + 40, 8) : U(h + 32, 4);
        // Three 16-bit fields follow each other here: at 58, 60 and 62 in a 64-bit header, at 46,
        // 48 and 50 in a 32-bit one.
        const std::uint8_t* rest = h + (is64_ ? 58 : 46);
        shentsize_ = U(rest, 2);
        shnum_ = U(rest + 2, 2);
        shstrndx_ = U(rest + 4, 2);
        // Entries larger than the known layout are accepted, as the file's own entry size is used
        // as the step. The lower bound also keeps the divisions by shentsize_ away from zero.
        return shoff_ != 0 && shentsize_ >= (is64_ ? 64u : 40u);
    }

    std::optional<SectionHeader> ReadSectionHeader(std::uint64_t index) const {
        std::uint8_t e[64];
        // The division tests whether shoff_ + index * shentsize_ would wrap, before that offset is
        // computed.
        if (index > (UINT64_MAX - shoff_) / shentsize_ ||
            !file_.Read(shoff_ + index * shentsize_, e, is64_ ? 64 : 40)) {
            return std::nullopt;
        }
        SectionHeader s;
        // Name and type stand at the same place in both classes; the later fields move because
        // flags and address before them take 8 bytes each in 64-bit files and 4 in 32-bit ones.
        s.name = U(e, 4);
        s.type = U(e + 4, 4);
        if (is64_) {
            s.offset = U(e + 24, 8);
            s.size = U(e + 32, 8);
            s.link = U(e + 40, 4);
        } else {
            s.offset = U(e + 16, 4);
            s.size = U(e + 20, 4);
            s.link = U(e + 24, 4);
        }
        return s;
    }

    // Whether the name table holds `wanted`, zero-terminated, at `at`.
    bool NameIs(const SectionHeader& names, std::uint64_t at, std::string_view wanted) const {
        // The terminating zero is compared too; without it a longer name that merely begins with
        // `wanted` would match.
        const std::uint64_t length = wanted.size() + 1;
        if (at > names.size || length > names.size - at) {
            return false;
        }
        char text[64];
        // The fixed buffer limits `wanted` to 63 characters; a longer name never matches.
        if (length > sizeof text || !file_.Read(names.offset + at, text, length)) {
            return false;
        }
        return text[wanted.size()] == '\0' && std::memcmp(text, wanted.data(), wanted.size()) == 0;
    }

    std::uint64_t U(const std::uint8_t* p, int bytes) const { return Unsigned(p, bytes, big_); }

    // Only a reference, so the InputFile must outlive the reader.
    const InputFile& file_;
    bool is64_ = false;
    bool big_ = false;
    std::uint64_t shoff_ = 0;
    std::uint64_t shentsize_ = 0;
    std::uint64_t shnum_ = 0;
    std::uint64_t shstrndx_ = 0;
};

std::optional<Section> FindVersionSection(const InputFile& file) {
    if (!file.ok()) {
        return std::nullopt;
    }
    const auto section = ElfReader(file).FindSection(kVersionSectionName);
    // An empty section counts as missing, because a size of 0 already means failure to callers of
    // FileVersionInfoSize.
    if (!section || section->size == 0 || section->size > kMaxBlockSize) {
        return std::nullopt;
    }
    return section;
}

// Expects a valid code point; surrogates are not checked here, Utf16ToUtf8 replaces them
// beforehand. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE units up to a zero unit or the end of `bytes`; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    // An odd last byte is no full unit and is ignored.
    const std::size_t units = bytes.size() / 2;
    auto unit = [&bytes](std::size_t i) -> char32_t {
        return bytes[2 * i] | (bytes[2 * i + 1] << 8);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (u == 0) {
            break;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            // Each half of the pair carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of i skips the second half, which would otherwise
            // count as unpaired.
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

// Rounds up to a multiple of 4: 14 becomes 16 and 16 stays. Positions count from the start of the
// block, so the padding does too.
std::size_t Align4(std::size_t at) {
    return (at + 3) & ~std::size_t{3};
}

// One node of a block, checked to lie within its parent.
struct NodeView {
    // This and the other positions are offsets from the start of the whole block, not of the node.
    // `end` is the first byte after the node, its children included.
    std::size_t end = 0;
    std::string key;
    bool isText = false;
    std::size_t valueBegin = 0;
    std::size_t valueSize = 0;
    std::size_t childrenBegin = 0;
};

// A node is three 16-bit words (length, value length, type), a zero-terminated UTF-16 key,
// padding, the value, padding and the children. `limit` must not exceed the block's size, since
// `word` does no check of its own. A three-letter key at offset 0 ends at 12, its terminator at
// 14, so the value begins at 16.
std::optional<NodeView> ParseNode(std::span<const std::uint8_t> block, std::size_t at,
                                  std::size_t limit) {
    if (at > limit || limit - at < 6) {
        return std::nullopt;
    }
    auto word = [&block](std::size_t i) -> std::size_t { return block[i] | (block[i + 1] << 8); };
    const std::size_t length = word(at);
    const std::size_t valueLength = word(at + 2);
    const std::size_t type = word(at + 4);
    // The minimum of 6 also guarantees that FindChild moves forward with each child; a length of 0
    // would keep it in place for good.
    if (length < 6 || length > limit - at || type > 1) {
        return std::nullopt;
    }
    NodeView node;
    node.end = at + length;
    std::size_t keyEnd = at + 6;
    while (keyEnd + 2 <= node.end && word(keyEnd) != 0) {
        keyEnd += 2;
    }
    if (keyEnd + 2 > node.end) {
        return std::nullopt;  // key without terminator
    }
    node.key = Utf16ToUtf8(block.subspan(at + 6, keyEnd - (at + 6)));
    node.isText = type == 1;
    // A node without a value may end right after the key's terminator, before the padding. Capping
    // at the end keeps the subtraction below from wrapping.
    node.valueBegin = std::min(Align4(keyEnd + 2), node.end);
    // The value length counts UTF-16 units for text and bytes for binary data, so a text length of
    // 3 means 6 bytes.
    node.valueSize = node.isText ? valueLength * 2 : valueLength;
    if (node.valueSize > node.end - node.valueBegin) {
        return std::nullopt;
    }
    // May land up to 3 bytes past `end` when nothing follows the value; the loop in FindChild then
    // sees no children.
    node.childrenBegin = Align4(node.valueBegin + node.valueSize);
    return node;
}

// Folds ASCII letters only; other bytes of the UTF-8 keys must be equal.
bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// Looks at direct children only, and the first match wins. Each child is parsed against the
// parent's end, so it cannot claim bytes of the parent's siblings.
std::optional<NodeView> FindChild(std::span<const std::uint8_t> block, const NodeView& parent,
                                  std::string_view key) {
    for (std::size_t at = parent.childrenBegin; at < parent.end;) {
        const auto child = ParseNode(block, at, parent.end);
        if (!child) {
            return std::nullopt;  // a damaged child hides the ones after it
        }
        if (SameKey(child->key, key)) {
            return child;
        }
        at = Align4(child->end);
    }
    return std::nullopt;
}

}  // namespace

std::uint32_t FileVersionInfoSize(const std::string& fileName) noexcept {
    try {
        const InputFile file(fileName);
        const auto section = FindVersionSection(file);
        // The cast loses nothing, as FindVersionSection rejects sizes above 0xFFFF.
        return section ? static_cast<std::uint32_t>(section->size) : 0;
    } catch (...) {
        return 0;  // only allocation can throw here; the block is then as good as missing
    }
}

bool FileVersionInfo(const std::string& fileName, std::span<std::uint8_t> buffer) noexcept {
    try {
        const InputFile file(fileName);
        const auto section = FindVersionSection(file);
        // A buffer shorter than the section receives just its beginning, while a longer or empty
        // one is refused. A block cut short this way is rejected by ParseNode once the root's
        // stated length exceeds it.
        return section && !buffer.empty() && buffer.size() <= section->size &&
               file.Read(section->offset, buffer.data(), buffer.size());
    } catch (...) {
        return false;
    }
}

// Goes down one level per key from the root node. For \A\B the leading backslash is dropped, A is
// looked up in the root and B in A; an empty path or a single backslash gives the root itself.
std::optional<VersionValue> VersionQueryValue(std::span<const std::uint8_t> block,
                                              std::string_view path) {
    auto node = ParseNode(block, 0, block.size());
    if (!node) {
        return std::nullopt;
    }
    if (!path.empty() && path.front() == '\\') {
        path.remove_prefix(1);
    }
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view key = path.substr(0, cut);
        // Two backslashes in a row leave an empty key, which is refused rather than skipped.
        if (key.empty()) {
            return std::nullopt;
        }
        node = FindChild(block, *node, key);
        if (!node) {
            return std::nullopt;
        }
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        if (cut != std::string_view::npos && path.empty()) {
            return std::nullopt;  // a trailing "\" names nothing
        }
    }
    VersionValue value;
    value.data = block.subspan(node->valueBegin, node->valueSize);
    value.isText = node->isText;
    if (value.isText) {
        // The text stops at the first zero unit, whereas `data` covers the full stated length,
        // including a terminator if that was counted.
        value.text = Utf16ToUtf8(value.data);
    }
    return value;
}

std::string VersionLanguageName(std::uint32_t language) {
    struct Entry {
        std::uint16_t id;
        const char* name;
    };
    static constexpr Entry kNames[] = {
        {0x0000, "Language Neutral"},
        {0x0404, "Chinese (Traditional)"},
        {0x0405, "Czech (Czech Republic)"},
        {0x0406, "Danish (Denmark)"},
        {0x0407, "German (Germany)"},
        {0x0409, "English (United States)"},
        {0x040A, "Spanish (Traditional Sort)"},
        {0x040B, "Finnish (Finland)"},
        {0x040C, "French (France)"},
        {0x0410, "Italian (Italy)"},
        {0x0411, "Japanese (Japan)"},
        {0x0412, "Korean (Korea)"},
        {0x0413, "Dutch (Netherlands)"},
        {0x0414, "Norwegian, Bokmål (Norway)"},
        {0x0415, "Polish (Poland)"},
        {0x0416, "Portuguese (Brazil)"},
        {0x0419, "Russian (Russia)"},
        {0x041D, "Swedish (Sweden)"},
        {0x0804, "Chinese (Simplified)"},
        {0x0807, "German (Switzerland)"},
        {0x0809, "English (United Kingdom)"},
        {0x080C, "French (Belgium)"},
        {0x0816, "Portuguese (Portugal)"},
        {0x0C0A, "Spanish (Spain)"},
        {0x0C0C, "French (Canada)"},
    };
    // Only the low 16 bits select the name, so 0x04B00409 is looked up as 0x0409 and gives
    // "English (United States)". An id that is not in the table gives an empty string.
    const auto id = static_cast<std::uint16_t>(language & 0xFFFF);
    for (const Entry& e : kNames) {
        if (e.id == id) {
            return e.name;
        }
    }
    return {};
}

}  // namespace lwplatform
