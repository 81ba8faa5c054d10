/*
 * Checks how a version block is found in an ELF file and how values are looked up inside it. The
 * lwversion helpers build a block and wrap it in an ELF image, and the lwplatform functions under
 * test read it back. A reader asks FileVersionInfoSize first, allocates a buffer of that size,
 * fills it with FileVersionInfo and then passes it to VersionQueryValue with a backslash-separated
 * path. The damage tests cut or overwrite blocks and images at every position and check that
 * answers stay inside the buffer.
 */
#include "platform/lwVersionInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "lwElfImage.h"
#include "lwVersionBlock.h"
#include "lwVersionSettings.h"

namespace {

using lwversion::Bytes;

// The translation value and the table name hold the same two numbers in opposite order: 0x04E40409
// has 0409 in its low half, while the name 040904E4 starts with it. Change them together.
lwversion::BlockContent SampleContent() {
    lwversion::BlockContent c;
    c.fileVersion = {2, 0, 3, 0};
    c.productVersion = {2, 0, 3, 0};
    // The product name includes a character outside the basic plane, which takes two UTF-16 units.
    // A reader that converts unit by unit would damage it.
    c.tables.push_back({"040904E4",
                        {{"CompanyName", "Ledgerwell"},
                         {"FileVersion", "2.0.3.0"},
                         {"ProductName", "Ledgerwell\u00AE Sorvelt \U0001F4BE"}}});
    c.translations = std::vector<std::uint32_t>{0x04E40409};
    return c;
}

// The block sits between two other sections, so the reader has to find it by name and cannot rely
// on its position or on the end of the file.
Bytes ElfWith(const Bytes& block, lwversion::ElfImageOptions options = {}) {
    return lwversion::BuildElfImage(
        {{".text", Bytes(40, 0x90)}, {".lwversion", block}, {".data", Bytes(8, 1)}}, options);
}

// Built from iterators rather than from a C string, because the images are full of zero bytes.
std::string AsString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

void WriteBytes(const std::string& path, const Bytes& b) {
    lwtest::WriteFile(path, AsString(b));
}

// Follows the order a real caller needs: size, allocation, fill. A missing block and a failed fill
// both come back as an empty buffer, so the result is either a complete block or nothing.
Bytes ReadBlock(const std::string& path) {
    Bytes buffer(lwplatform::FileVersionInfoSize(path));
    if (!buffer.empty() && !lwplatform::FileVersionInfo(path, buffer)) {
        buffer.clear();
    }
    return buffer;
}

// Every part of a successful answer lies inside the block it was asked of.
void ExpectInside(const std::optional<lwplatform::VersionValue>& v, const Bytes& block) {
    // An absent answer or one with empty data passes, because an empty range has no bytes whose
    // place could be wrong.
    if (v && !v->data.empty()) {
        EXPECT_GE(v->data.data(), block.data());
        // The end may equal the end of the block, since it points one past the last byte.
        EXPECT_LE(v->data.data() + v->data.size(), block.data() + block.size());
    }
}

// The paths reach every value SampleContent stores, so the damage tests walk through the fixed
// part, the translation and all the strings.
const char* const kPaths[] = {
    "\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\CompanyName",
    "\\StringFileInfo\\040904E4\\FileVersion", "\\StringFileInfo\\040904E4\\ProductName"};

TEST(VersionInfoFile, FindsTheSectionInEveryClassAndByteOrder) {
    const Bytes block = lwversion::BuildBlock(SampleContent());
    lwtest::TempDir dir;
    // The four combinations use different header layouts or byte orders around the same block. The
    // block's own bytes must come back unchanged, whatever the order of the file's headers.
    for (bool is64 : {true, false}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "64" : "32") + (big ? " big" : " little"));
            const std::string path = dir / "image";
            WriteBytes(path, ElfWith(block, {is64, big}));
            EXPECT_EQ(lwplatform::FileVersionInfoSize(path), block.size());
            EXPECT_EQ(ReadBlock(path), block);
        }
    }
}

// A size of zero is the single answer for everything that has no usable block. Callers need no
// separate handling for missing, foreign or broken files.
TEST(VersionInfoFile, SizeIsZeroWithoutAReadableSection) {
    const Bytes block = lwversion::BuildBlock(SampleContent());
    lwtest::TempDir dir;
    const std::string fifo = dir / "fifo";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The near-miss names are one character too short and one too long, so a prefix comparison
    // would fail either way. The last case has 0x10000 bytes, one more than a 16-bit length can
    // express.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty file", {}},
        {"text file", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"ELF magic only", Bytes{0x7F, 'E', 'L', 'F'}},
        {"other section names",
         lwversion::BuildElfImage({{".lwversio", block}, {".lwversionx", block}})},
        {"section without file space", lwversion::BuildElfImage({{".lwversion", block, 8}})},
        {"empty section", lwversion::BuildElfImage({{".lwversion", {}}})},
        {"too long for a block", lwversion::BuildElfImage({{".lwversion", Bytes(0x10000, 0)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "case";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(lwplatform::FileVersionInfoSize(path), 0u);
    }
    EXPECT_EQ(lwplatform::FileVersionInfoSize(dir / "missing"), 0u);
    // A directory exists and can be opened on Linux, so success in opening a path does not make it
    // a file to read.
    EXPECT_EQ(lwplatform::FileVersionInfoSize(dir.path()), 0u);
    EXPECT_EQ(lwplatform::FileVersionInfoSize(fifo), 0u);  // and does not hang
    EXPECT_EQ(lwplatform::FileVersionInfoSize("/bin/true"), 0u);
    EXPECT_EQ(lwplatform::FileVersionInfoSize(""), 0u);
}

TEST(VersionInfoFile, FillFailsForABufferLongerThanTheBlockOrAVanishedFile) {
    const Bytes block = lwversion::BuildBlock(SampleContent());
    lwtest::TempDir dir;
    const std::string path = dir / "image";
    WriteBytes(path, ElfWith(block));
    // One byte more than the block is already refused. The size has to come from
    // FileVersionInfoSize and not from a generous guess.
    Bytes longer(block.size() + 1);
    EXPECT_FALSE(lwplatform::FileVersionInfo(path, longer));
    Bytes exact(block.size());
    // The file goes away between sizing and filling, so the fill must report failure even though
    // its buffer has the right length.
    lwtest::RemoveAll(path);
    EXPECT_FALSE(lwplatform::FileVersionInfo(path, exact));
}

TEST(VersionInfoFile, OwnExecutableCarriesTheBuildsBlock) {
    // The block the build generated, rebuilt here from the same settings.
    lwversion::BlockContent c;
    // The numeric versions are parsed from the same text that goes into the string table below, so
    // the two forms agree.
    c.fileVersion = lwversion::ParseVersionNumbers(LW_VERSION_FILEVERSION);
    c.productVersion = lwversion::ParseVersionNumbers(LW_VERSION_PRODUCTVERSION);
    // The comparison at the end is byte for byte, so the order of these strings matters as well as
    // their values.
    c.tables.push_back({"040904E4",
                        {{"Comments", LW_VERSION_COMMENTS},
                         {"CompanyName", LW_VERSION_COMPANYNAME},
                         {"FileDescription", LW_VERSION_FILEDESCRIPTION},
                         {"FileVersion", LW_VERSION_FILEVERSION},
                         {"InternalName", LW_VERSION_INTERNALNAME},
                         {"LegalCopyright", LW_VERSION_LEGALCOPYRIGHT},
                         {"LegalTrademarks", LW_VERSION_LEGALTRADEMARKS},
                         {"OriginalFilename", LW_VERSION_ORIGINALFILENAME},
                         {"ProductName", LW_VERSION_PRODUCTNAME},
                         {"ProductVersion", LW_VERSION_PRODUCTVERSION}}});
    c.translations = std::vector<std::uint32_t>{0x04E40409};
    // On Linux this path leads to the running test binary, so the block comes from the build and
    // not from a file written by the test.
    EXPECT_EQ(ReadBlock("/proc/self/exe"), lwversion::BuildBlock(c));
}

TEST(VersionQuery, FindsValuesByPath) {
    const Bytes block = lwversion::BuildBlock(SampleContent());

    const auto root = lwplatform::VersionQueryValue(block, "\\");
    ASSERT_TRUE(root);
    // The fixed part is thirteen 32-bit fields, which makes 52 bytes.
    ASSERT_EQ(root->data.size(), 52u);
    EXPECT_FALSE(root->isText);
    // These are the bytes of the signature 0xFEEF04BD in little-endian order. They show that the
    // data starts at the fixed part itself and not at padding before it.
    EXPECT_EQ(std::memcmp(root->data.data(), "\xBD\x04\xEF\xFE", 4), 0);

    const auto translation = lwplatform::VersionQueryValue(block, "\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation);
    // The stored number 0x04E40409 is read back low byte first: 09 04 E4 04.
    EXPECT_EQ(Bytes(translation->data.begin(), translation->data.end()),
              (Bytes{0x09, 0x04, 0xE4, 0x04}));

    const auto version =
        lwplatform::VersionQueryValue(block, "\\StringFileInfo\\040904E4\\FileVersion");
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->isText);
    EXPECT_EQ(version->text, "2.0.3.0");
    // Text is stored in two-byte units, so (7 + 1) * 2 gives 16. The data covers the terminator,
    // while the text member leaves it out.
    EXPECT_EQ(version->data.size(), 16u);  // seven characters and the terminator

    // Every level of the path is in a different case from the stored name, so the lookup has to
    // ignore case at each step.
    const auto product =
        lwplatform::VersionQueryValue(block, "\\stringfileinfo\\040904e4\\PRODUCTNAME");
    ASSERT_TRUE(product);
    EXPECT_EQ(product->text, "Ledgerwell\u00AE Sorvelt \U0001F4BE");
}

TEST(VersionQuery, FailsForPathsThatNameNothing) {
    const Bytes block = lwversion::BuildBlock(SampleContent());
    // A name has to match in full, and a path may not go on below a value. Empty parts are not
    // skipped, so a doubled or trailing separator makes the lookup fail.
    for (const char* path : {
             "\\StringFileInfo\\040904E4\\Comments",       // not stored
             "\\StringFileInfo\\\\FileVersion",            // empty table name
             "\\StringFileInfo\\040904E4\\FileVersion\\",  // trailing separator
             "\\StringFileInfo\\040904E4\\FileVersio",
             "\\StringFileInfo\\040904E4\\FileVersion\\x",
             "\\VarFileInfo\\Translation\\",
         }) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(lwplatform::VersionQueryValue(block, path));
    }
    // Even the root path has no answer in an empty block.
    EXPECT_FALSE(lwplatform::VersionQueryValue({}, "\\"));
}

TEST(VersionQuery, EmptyTextWithOrWithoutTerminator) {
    // The tree is assembled by hand because the two children must differ: one is made by
    // StringNode from an empty text, the other has no value at all. Both must be found and read as
    // empty text, not reported as missing.
    lwversion::Node table{"040904E4", true, {}, {lwversion::StringNode("Comments", "")}};
    table.children.push_back(lwversion::Node{"LegalTrademarks", true, {}, {}});
    lwversion::Node root{"VS_VERSION_INFO", false, {}, {{"StringFileInfo", true, {}, {table}}}};
    const Bytes block = lwversion::Encode(root);
    for (const char* name : {"Comments", "LegalTrademarks"}) {
        const auto v = lwplatform::VersionQueryValue(
            block, std::string("\\StringFileInfo\\040904E4\\") + name);
        ASSERT_TRUE(v) << name;
        EXPECT_EQ(v->text, "");
    }
}

TEST(VersionQuery, DamagedBlocksNeverAnswerOutsideThemselves) {
    const Bytes full = lwversion::BuildBlock(SampleContent());
    // Every shorter length is tried, starting with an empty block, so the cut falls once inside
    // each header, name, value and padding.
    for (std::size_t length = 0; length < full.size(); ++length) {
        // An exact-size copy, so that a read past it is caught by the sanitizer build too.
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        for (const char* path : kPaths) {
            ExpectInside(lwplatform::VersionQueryValue(cut, path), cut);
        }
    }
    for (std::size_t at = 0; at < full.size(); ++at) {
        // Small and large bytes can make a length field shrink or reach far beyond the block.
        // Whether a query succeeds is left open, as damage inside a text may still give a valid
        // answer.
        for (std::uint8_t b : {0x00, 0x01, 0x7F, 0xFF}) {
            Bytes damaged = full;
            damaged[at] = b;
            for (const char* path : kPaths) {
                ExpectInside(lwplatform::VersionQueryValue(damaged, path), damaged);
            }
        }
    }
}

TEST(VersionInfoFile, DamagedElfFilesNeverReadOutsideTheFile) {
    const Bytes block = lwversion::BuildBlock(SampleContent());
    lwtest::TempDir dir;
    const std::string path = dir / "image";
    for (bool is64 : {true, false}) {
        const Bytes image = ElfWith(block, {is64, false});
        // The section header table is last: any cut loses it.
        for (std::size_t length = 0; length < image.size(); ++length) {
            WriteBytes(path,
                       Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)));
            // A cut file must not yield a block even when the block's own bytes are still
            // complete, because nothing locates it any more.
            EXPECT_EQ(lwplatform::FileVersionInfoSize(path), 0u) << length;
        }
        for (std::size_t at = 0; at < image.size(); ++at) {
            for (std::uint8_t b : {0x00, 0x80, 0xFF}) {
                Bytes damaged = image;
                damaged[at] = b;
                WriteBytes(path, damaged);
                // Damage outside the section may leave the block intact, and other damage may give
                // an empty or shifted one. All three outcomes are allowed, provided the block is
                // no longer than the file and queries stay inside it.
                const Bytes got = ReadBlock(path);
                EXPECT_LE(got.size(), damaged.size());
                for (const char* query : kPaths) {
                    ExpectInside(lwplatform::VersionQueryValue(got, query), got);
                }
            }
        }
    }
}

TEST(VersionLanguage, NamesKnownLanguagesOnly) {
    EXPECT_EQ(lwplatform::VersionLanguageName(0x0409), "English (United States)");
    // The lower 16 bits alone decide the name: 0x04E40409 reduces to 0x0409. A whole translation
    // value can therefore be passed as it is.
    EXPECT_EQ(lwplatform::VersionLanguageName(0x04E40409), "English (United States)");
    EXPECT_EQ(lwplatform::VersionLanguageName(0x04E40407), "German (Germany)");
    // An unknown language gives an empty name, not a placeholder text or an error.
    EXPECT_EQ(lwplatform::VersionLanguageName(0x7FFF), "");
}

}  // namespace
