/*
 * Tests TavVerInfo, which takes a filename and gives twelve text values from the version block in
 * that file. The tests build blocks with the lwversion helpers, wrap them in a small ELF image in
 * a temporary folder, assign its path and compare the values as one vector. That vector, the
 * expected vectors and the numeric indexes in the cases depend on one shared field order. Unusual
 * input is expected to give empty values rather than an exception, and assigning a filename, even
 * the same one, reads the file again.
 */
#include "avVerInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "lwElfImage.h"
#include "lwVersionBlock.h"
#include "lwVersionSettings.h"

namespace {

using lwversion::Bytes;

// Every value in field order, so one comparison shows them all.
std::vector<std::string> Values(const TavVerInfo& v) {
    // The cases below index into this order: 1 is the company, 5 the language id, 6 the language
    // name and 8 the trademarks. Moving an entry means changing kEmpty, kFull and those indexes
    // with it.
    return {v.Comments(),        v.CompanyName(),      v.FileDescription(), v.FileVersion(),
            v.InternalName(),    v.LanguageId(),       v.LanguageName(),    v.LegalCopyright(),
            v.LegalTrademarks(), v.OriginalFilename(), v.ProductName(),     v.ProductVersion()};
}

// As long as the vector from Values(), since vectors of different length never compare equal.
const std::vector<std::string> kEmpty(12);

// Tests change entries by position: 1 is CompanyName, 3 FileVersion and 6 LegalTrademarks. These
// are not the positions in Values(), which has the two language values in between, so trademarks
// are 6 here and 8 there.
const std::vector<std::pair<std::string, std::string>> kStrings = {
    {"Comments", "Inventory of Mac profiles"},
    {"CompanyName", "Ledgerwell"},
    {"FileDescription", "Profile converter"},
    {"FileVersion", "2.0.3.0"},
    {"InternalName", "LWSorvelt"},
    {"LegalCopyright", "(c) 2009-2026 Ledgerwell"},
    {"LegalTrademarks", "Ledgerwell\u00AE"},
    {"OriginalFilename", "LWSorvelt"},
    {"ProductName", "Sorvelt"},
    {"ProductVersion", "2.0"},
};

// What OneTranslation() must read back as. The two language values are not in kStrings; they come
// from the translation entry.
const std::vector<std::string> kFull = {"Inventory of Mac profiles",
                                        "Ledgerwell",
                                        "Profile converter",
                                        "2.0.3.0",
                                        "LWSorvelt",
                                        "040904E4",
                                        "English (United States)",
                                        "(c) 2009-2026 Ledgerwell",
                                        "Ledgerwell\u00AE",
                                        "LWSorvelt",
                                        "Sorvelt",
                                        "2.0"};

// The translation holds the language in its low half and the code page in its high half, while the
// table name puts the language first: 0x04E40409 belongs to "040904E4". The strings are found only
// when the two agree.
lwversion::BlockContent OneTranslation() {
    lwversion::BlockContent c;
    c.fileVersion = {2, 0, 3, 0};
    c.tables.push_back({"040904E4", kStrings});
    c.translations = std::vector<std::uint32_t>{0x04E40409};
    return c;
}

// Overwrites an existing file, which lets a test change the block behind a path it has already
// read.
void WriteExecutable(const std::string& path, const Bytes& block) {
    const Bytes image =
        lwversion::BuildElfImage({{".text", Bytes(64, 0xC3)}, {".lwversion", block}});
    lwtest::WriteFile(path, std::string(image.begin(), image.end()));
}

// A new object for each read, so no value can be left over from an earlier file.
std::vector<std::string> ReadValues(const std::string& path) {
    TavVerInfo info(nullptr);
    info.AssignFilename(path);
    return Values(info);
}

// Compares with the LW_VERSION_ macros instead of literals, so a new version number needs no
// change here. Only the language values are fixed.
void ExpectOwnBlock(const std::string& path) {
    TavVerInfo info(nullptr);
    info.AssignFilename(path);
    EXPECT_EQ(info.LanguageId(), "040904E4");
    EXPECT_EQ(info.LanguageName(), "English (United States)");
    EXPECT_EQ(info.FileVersion(), LW_VERSION_FILEVERSION);
    EXPECT_EQ(info.LegalCopyright(), LW_VERSION_LEGALCOPYRIGHT);
    EXPECT_EQ(info.CompanyName(), LW_VERSION_COMPANYNAME);
    EXPECT_EQ(info.ProductName(), LW_VERSION_PRODUCTNAME);
    EXPECT_EQ(info.ProductVersion(), LW_VERSION_PRODUCTVERSION);
    EXPECT_EQ(info.OriginalFilename(), LW_VERSION_ORIGINALFILENAME);
}

TEST(TavVerInfo, StartsEmptyAndKeepsItsOwner) {
    int owner = 0;
    TavVerInfo info(&owner);
    EXPECT_EQ(info.Owner(), &owner);
    EXPECT_EQ(info.Filename(), "");
    EXPECT_EQ(Values(info), kEmpty);
}

// /proc/self/exe is Linux's link to the running program, so the first check reads this test's own
// file and the second another executable.
TEST(TavVerInfo, ReadsTheBuildsValuesFromItsOwnExecutable) {
    // Every converter executable links the generated block, this test included.
    ExpectOwnBlock("/proc/self/exe");
    ExpectOwnBlock(LW_SORVELT_EXE);
}

TEST(TavVerInfo, ReadsEveryStringOfTheOneTranslation) {
    lwtest::TempDir dir;
    WriteExecutable(dir / "app", lwversion::BuildBlock(OneTranslation()));
    EXPECT_EQ(ReadValues(dir / "app"), kFull);
}

// Each case starts from the normal block, changes one part of it and states the full vector
// expected, so a side effect on another value shows too.
TEST(TavVerInfo, BlocksOfUnusualShape) {
    struct Case {
        const char* name;
        lwversion::BlockContent content;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    {
        // With two entries the language id stays empty and so do the strings, although both tables
        // exist. Only the name is filled, from the first entry: 0x04E40407 has the low half
        // 0x0407, German.
        Case c{"two translations: no table chosen, first language named", OneTranslation(), kEmpty};
        c.content.tables.push_back({"040704E4", kStrings});
        c.content.translations = std::vector<std::uint32_t>{0x04E40407, 0x04E40409};
        c.expected[6] = "German (Germany)";
        cases.push_back(c);
    }
    {
        // The string table is still there, but without a translation nothing says which table to
        // read, so even its strings stay empty.
        Case c{"no VarFileInfo", OneTranslation(), kEmpty};
        c.content.translations.reset();
        cases.push_back(c);
    }
    {
        Case c{"a string stored empty", OneTranslation(), kFull};
        c.content.tables[0].strings[1].second = "";
        c.expected[1] = "";
        cases.push_back(c);
    }
    {
        Case c{"a missing string", OneTranslation(), kFull};
        c.content.tables[0].strings.erase(c.content.tables[0].strings.begin() + 6);  // trademarks
        c.expected[8] = "";
        cases.push_back(c);
    }
    {
        // 0x04B00409 asks for table "040904B0" while the block has only "040904E4". The id and the
        // language name come from the translation alone and are still given; no other table is
        // used in its place.
        Case c{"translation of another table", OneTranslation(), kEmpty};
        c.content.translations = std::vector<std::uint32_t>{0x04B00409};
        c.expected[5] = "040904B0";
        c.expected[6] = "English (United States)";
        cases.push_back(c);
    }
    {
        Case c{"no string tables", OneTranslation(), kEmpty};
        c.content.tables.clear();
        c.expected[5] = "040904E4";
        c.expected[6] = "English (United States)";
        cases.push_back(c);
    }
    lwtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteExecutable(dir / "app", lwversion::BuildBlock(c.content));
        EXPECT_EQ(ReadValues(dir / "app"), c.expected);
    }
}

// Covers translation data that is not a multiple of four bytes, the size of one entry.
TEST(TavVerInfo, TranslationTablesOfOddLengths) {
    // Built by hand around the builder's nodes, since a table of whole entries cannot show them.
    auto blockWithTable = [](Bytes table, const std::string& tableName) {
        // The only string is a FileVersion of "9", so a filled FileVersion() shows that the table
        // was found under the given name.
        lwversion::Node strings{tableName, true, {}, {lwversion::StringNode("FileVersion", "9")}};
        lwversion::Node translation{"Translation", false, std::move(table), {}};
        lwversion::Node root{
            "VS_VERSION_INFO",
            false,
            {},
            {{"StringFileInfo", true, {}, {strings}}, {"VarFileInfo", true, {}, {translation}}}};
        return lwversion::Encode(root);
    };
    lwtest::TempDir dir;
    {
        SCOPED_TRACE("shorter than one entry: the bytes there are, code page first");
        // The two bytes read as the number 0x0409. The missing half counts as zero and comes first
        // in the name, giving "00000409", not the "04090000" that the order of a whole entry would
        // give.
        WriteExecutable(dir / "app", blockWithTable({0x09, 0x04}, "00000409"));
        TavVerInfo info(nullptr);
        info.AssignFilename(dir / "app");
        EXPECT_EQ(info.LanguageId(), "00000409");
        EXPECT_EQ(info.LanguageName(), "English (United States)");
        EXPECT_EQ(info.FileVersion(), "9");
    }
    {
        SCOPED_TRACE("an entry and a half");
        // Six bytes are more than one entry, so no table is chosen, just as with two whole
        // entries, even though "040904E4" would match the first. The language name still comes
        // from that first entry.
        WriteExecutable(dir / "app",
                        blockWithTable({0x09, 0x04, 0xE4, 0x04, 0x07, 0x04}, "040904E4"));
        TavVerInfo info(nullptr);
        info.AssignFilename(dir / "app");
        EXPECT_EQ(info.LanguageId(), "");
        EXPECT_EQ(info.LanguageName(), "English (United States)");
        EXPECT_EQ(info.FileVersion(), "");
    }
}

// Covers a text file, an executable without the block, a missing path, a folder and an empty name.
// The filename is kept even when nothing could be read from it.
TEST(TavVerInfo, FilesWithoutABlockGiveEmptyValues) {
    lwtest::TempDir dir;
    lwtest::WriteFile(dir / "notes.txt", "not an executable\n");
    for (const std::string& path : {dir / "notes.txt", std::string("/bin/true"), dir / "missing",
                                    dir.path(), std::string()}) {
        SCOPED_TRACE(path);
        TavVerInfo info(nullptr);
        EXPECT_NO_THROW(info.AssignFilename(path));
        EXPECT_EQ(info.Filename(), path);
        EXPECT_EQ(Values(info), kEmpty);
    }
}

TEST(TavVerInfo, WritingTheSameFilenameReadsTheFileAgain) {
    lwtest::TempDir dir;
    const std::string path = dir / "app";
    WriteExecutable(path, lwversion::BuildBlock(OneTranslation()));
    TavVerInfo info(nullptr);
    info.AssignFilename(path);
    info.AssignFilename(path);
    EXPECT_EQ(Values(info), kFull);

    // Only the file changes, not its name, so a reader that skipped an unchanged filename would
    // still give 2.0.3.0.
    auto changed = OneTranslation();
    changed.tables[0].strings[3].second = "2.0.4.0";
    WriteExecutable(path, lwversion::BuildBlock(changed));
    info.AssignFilename(path);
    EXPECT_EQ(info.FileVersion(), "2.0.4.0");

    // Values from the last good read must not outlive the file.
    lwtest::RemoveAll(path);
    info.AssignFilename(path);
    EXPECT_EQ(Values(info), kEmpty);
}

// The short names and the long ones share one value: what SetCompany() writes is read by both
// Company() and CompanyName().
TEST(TavVerInfo, AliasesWriteTheirValuesUntilTheNextFilename) {
    lwtest::TempDir dir;
    WriteExecutable(dir / "app", lwversion::BuildBlock(OneTranslation()));
    TavVerInfo info(nullptr);
    info.AssignFilename(dir / "app");

    info.SetCompany("Other Co");
    info.SetCopyright("(c) nobody");
    info.SetDescription("desc");
    info.SetLanguage("Klingon");
    info.SetProduct("prod");
    info.SetVersion("9.9");
    EXPECT_EQ(info.CompanyName(), "Other Co");
    EXPECT_EQ(info.LegalCopyright(), "(c) nobody");
    EXPECT_EQ(info.FileDescription(), "desc");
    EXPECT_EQ(info.LanguageName(), "Klingon");
    EXPECT_EQ(info.ProductName(), "prod");
    EXPECT_EQ(info.FileVersion(), "9.9");
    EXPECT_EQ(info.Company(), "Other Co");
    EXPECT_EQ(info.Version(), "9.9");

    // The same filename again is enough to drop the values written above.
    info.AssignFilename(dir / "app");
    EXPECT_EQ(Values(info), kFull);
    EXPECT_EQ(info.Company(), "Ledgerwell");
    EXPECT_EQ(info.Copyright(), "(c) 2009-2026 Ledgerwell");
    EXPECT_EQ(info.Description(), "Profile converter");
    EXPECT_EQ(info.Language(), "English (United States)");
    EXPECT_EQ(info.Product(), "Sorvelt");
}

TEST(TavVerInfo, ClearKeepsTheFilename) {
    lwtest::TempDir dir;
    WriteExecutable(dir / "app", lwversion::BuildBlock(OneTranslation()));
    TavVerInfo info(nullptr);
    info.AssignFilename(dir / "app");
    info.Clear();
    EXPECT_EQ(info.Filename(), dir / "app");
    EXPECT_EQ(Values(info), kEmpty);
}

// Cuts the block at every length from 0 to its full size. A value may be lost but never shortened
// or mixed up: "Ledger" for "Ledgerwell" would fail, an empty string passes.
TEST(TavVerInfo, TruncatedBlocksGiveRightOrEmptyValuesOnly) {
    const Bytes full = lwversion::BuildBlock(OneTranslation());
    lwtest::TempDir dir;
    for (std::size_t length = 0; length <= full.size(); ++length) {
        WriteExecutable(dir / "app",
                        Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
        const auto got = ReadValues(dir / "app");
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (!got[i].empty()) {
                EXPECT_EQ(got[i], kFull[i]) << "length " << length << ", value " << i;
            }
        }
    }
}

}  // namespace
