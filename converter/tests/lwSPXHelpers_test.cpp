/*
 * Checks the free helper functions that parse sizes, speeds, dates and floats and that look up
 * values in a plist dictionary. The number cases sit in tables walked by ExpectAmounts and
 * ExpectNumbers, which run once under the default locale and again with a comma as decimal mark,
 * with the same expected results. The lookup tests parse small dictionaries through Fixture and
 * compare nodes, texts or error messages. In those dictionaries a value belongs to a key by
 * position alone, as the element that follows it.
 */
#include "lwSPXHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using lwxml::XmlDocument;
using lwxml::XmlError;
using lwxml::XmlNode;

namespace {

// A parsed fixture whose root element is the node under test.
struct Fixture {
    explicit Fixture(std::string_view xml) : doc(XmlDocument::Parse(xml)) {}
    XmlNode root() const { return doc->DocumentElement(); }
    std::unique_ptr<XmlDocument> doc;
};

std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    // A call that does not throw gives this text, which then fails the comparison with the
    // expected message and shows why.
    return "(no error)";
}

// Every parser case that has a fixed answer; checked again under a "," locale below.
struct AmountCase {
    const char* text;
    int size;   // DiskSizeToMB and MemorySizeToMB
    int speed;  // SpeedToMHz
};
// A comma can stand for the decimal point, so 0,75 GB gives 768, and the blank in 1 000 MB is
// dropped. A size does not scale by GHz nor a speed by GB: 2 GHz is 2 as a size and 2048 as a
// speed. The byte count in parentheses is left out. Two points in one number, or a result too
// large for int, give -1. The text n/a. gives 0, just as a lone point does in StrToFloatDot.
const AmountCase kAmounts[] = {
    {"0.5 GB", 512, 0},
    {"0,75 GB", 768, 1},
    {"1 TB", 1048576, 1},
    {"1 tb", 1048576, 1},
    {"512 MB", 512, 512},
    {"500 KB", 500, 500},
    {"0.5 GHz", 0, 512},
    {"2 GHz", 2, 2048},
    {"2 ghz", 2, 2048},
    {"867 MHz", 867, 867},
    {"", -1, -1},
    {"n/a.", 0, 0},
    {"2.5 MB", 2, 2},
    {"3.5 MB", 4, 4},
    {"1.2.3 GB", -1, -1},
    {"80 GB (80,026,361,856 bytes)", 81920, 80},
    {"74.53 GB (80,026,361,856 bytes)", 76319, 75},
    {"1 000 MB", 1000, 1000},
    {"unknown", -1, -1},
    {"99999999999999999999 TB", -1, -1},
    // Russian-language profiles, in any case.
    {"2 ГГц", 2, 2048},
    {"2,53 ГГц", 3, 2591},
    {"2.53 ГГц", 3, 2591},
    {"2 ггц", 2, 2048},
    {"2 ГГЦ", 2, 2048},
    {"2 ГБ", 2048, 2},
    {"0,5 гб", 512, 0},
    {"1 ТБ", 1048576, 1},
    {"1 тб", 1048576, 1},
    {"512 МБ", 512, 512},
    {"867 МГц", 867, 867},
};

void ExpectAmounts() {
    for (const AmountCase& c : kAmounts) {
        SCOPED_TRACE(c.text);
        // Results are rounded with halves going to the even neighbour: 2.5 MB gives 2 and 3.5 MB
        // gives 4. Rounding comes after scaling, so 2.53 gigahertz is 2590.72 and gives 2591.
        EXPECT_EQ(DiskSizeToMB(c.text), c.size);
        EXPECT_EQ(MemorySizeToMB(c.text), c.size);
        EXPECT_EQ(SpeedToMHz(c.text), c.speed);
    }
}

// Day 41227 plus 19:07:40 in milliseconds, 68860000 of 86400000. The value is compared for
// equality, so it has to add up to the same double that the parser returns.
const double k20121114T190740 = 41227 + (19 * 3600000.0 + 7 * 60000.0 + 40000.0) / 86400000.0;

struct DateCase {
    const char* text;
    double value;
};
// A text that is no valid date gives -1, and so does February 29 in 1900 and 2100, which are not
// leap years. Before day 0 the time moves the value further from zero: noon on day -1 is -1.5, not
// -0.5.
const DateCase kDates[] = {
    {"1899-12-30T00:00:00Z", 0},
    {"1899-12-29T12:00:00Z", -1.5},
    {"1900-03-01T06:00:00Z", 61.25},
    {"2008-02-29T00:00:00Z", 39507},
    {"0001-01-01T00:00:00Z", -693593},
    {"9999-12-31T00:00:00Z", 2958465},
    {"2000-02-29T00:00:00Z", 36585},
    {"2008-02-30T10:00:00Z", -1},
    {"2007-02-29T10:00:00Z", -1},
    {"1900-02-29T00:00:00Z", -1},
    {"2100-02-29T00:00:00Z", -1},
    {"2008-13-01T10:00:00Z", -1},
    {"0000-01-01T10:00:00Z", -1},
    {"2008-05-12T24:00:00Z", -1},
    {"2008-05-12T10:60:00Z", -1},
    {"2008-05-12T10:22:60Z", -1},
    {"2008-05-12T10:22", -1},
    {"2008-05-1xT10:22:45Z", -1},
    {"", -1},
    // Pieces are cut by characters: a no-break space or a byte read as ISO-8859-1 (both two
    // bytes of UTF-8) in place of the "T", or a wider character in a piece of its own.
    {"2012-11-14\xC2\xA0"
     "19:07:40Z",
     k20121114T190740},
    {"2012-11-14\xC3\xA9"
     "19:07:40Z",
     k20121114T190740},
    {"2012\xE2\x80\x93"
     "11-14T19:07:40Z",
     k20121114T190740},
    {"2012-11-1\xC3\xA9T19:07:40Z", -1},
};

void ExpectNumbers() {
    double date = PlistDateToDateTime("2008-05-12T10:22:45Z");
    EXPECT_EQ(std::floor(date), 39580);
    EXPECT_EQ(FloatToStrDot(date - std::floor(date)), "0.432465277779556");
    // The separators and the zone letter are never looked at.
    EXPECT_EQ(PlistDateToDateTime("2008-05-12 10:22:45"), date);
    const double nbsp = PlistDateToDateTime(
        "2012-11-14\xC2\xA0"
        "19:07:40Z");
    EXPECT_EQ(FloatToStrDot(std::trunc(nbsp)), "41227");
    EXPECT_EQ(FloatToStrDot(nbsp - std::trunc(nbsp)), "0.796990740738693");
    for (const DateCase& c : kDates) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlistDateToDateTime(c.text), c.value);
    }

    // Output keeps 15 significant digits without trailing zeros, so 39580.99999999999 rounds up to
    // 39581. Small values are still in plain notation at 1.0 / 86400 but have an exponent at
    // 0.000001, and negative zero loses its sign.
    struct Written {
        double value;
        const char* text;
    } written[] = {
        {39580, "39580"},
        {0.5, "0.5"},
        {0.43246527777955635, "0.432465277779556"},
        {0, "0"},
        {-0.0, "0"},
        {-2.25, "-2.25"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.0001, "0.0001"},
        {1.0 / 86400, "0.0000115740740740741"},
        {0.000001, "1E-6"},
        {100, "100"},
        {123456789012345, "123456789012345"},
        {39580.99999999999, "39581"},
    };
    for (const Written& w : written) {
        SCOPED_TRACE(w.text);
        EXPECT_EQ(FloatToStrDot(w.value), w.text);
    }

    // A lone point, with or without a minus sign, reads as 0, and blanks around a number are
    // ignored. A blank inside one is refused below.
    struct Read {
        const char* text;
        double value;
    } read[] = {
        {".", 0},
        {"5.", 5},
        {".5", 0.5},
        {"1e3", 1000},
        {" -2.5 ", -2.5},
        {"+1.5E-1", 0.15},
        {"0.43246527777955635", 0.43246527777955635},
        {"-.", 0},
    };
    for (const Read& r : read) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(StrToFloatDot(r.text), r.value);
    }
    // A comma is refused here although the size and speed parsers accept it. 1e400 does not fit a
    // double and must give the same exception type as malformed text.
    for (const char* bad : {"", " ", "1,5", "1..2", "abc", "1e", "--1", "1 2", "5x", "1e400"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StrToFloatDot(bad), std::invalid_argument);
    }
}

}  // namespace

TEST(SizeAndSpeedParsers, Table) {
    ExpectAmounts();
}

TEST(NumberTexts, DatesAndFloats) {
    ExpectNumbers();
    EXPECT_EQ(BoolToStr01(true), "1");
    EXPECT_EQ(BoolToStr01(false), "0");
}

TEST(NumberTexts, IgnoreACommaDecimalLocale) {
    // A later setlocale call may overwrite the returned text, so the name is copied into a string
    // before the locale is changed.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    const std::locale previousCpp;
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing; scripts/install-deps generates it";
    std::locale::global(std::locale("de_DE.UTF-8"));
    // Without a comma here the checks below would pass without testing anything new.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    ExpectAmounts();
    ExpectNumbers();
    EXPECT_STREQ(std::localeconv()->decimal_point, ",") << "the locale was changed";

    std::locale::global(previousCpp);
    // Comes after the C++ restore, because setting a named global C++ locale also sets the C
    // locale.
    std::setlocale(LC_ALL, previousC.c_str());
}

TEST(PlistLookup, FindNodeByName) {
    Fixture f("<dict><key>a</key><array><string>x</string></array></dict>");
    EXPECT_FALSE(FindNodeByName(f.root(), "missing"));
    EXPECT_EQ(FindNodeByName(f.root(), "ARRAY"), f.root().Child(1));
    EXPECT_FALSE(FindNodeByName(f.root().Child(0).FirstChild(), "x"));  // a text node has none
    EXPECT_FALSE(FindNodeByName(XmlNode(), "array"));
}

TEST(PlistLookup, ValuesByKey) {
    Fixture f(
        "<dict>"
        "<array><string>x</string></array>"
        "<key>machine</key><string>CPU_TYPE</string>"
        "<key>cpu_type</key><string>Intel</string>"
        "<key>flag</key><true/>"
        "<key>count</key><integer>2</integer>"
        "<key>list</key><array><string>x</string></array>"
        "<key>none</key><array/>"
        "<key>padded</key><string>  v\xC3\xA9 </string>"
        "<key>cdata</key><string><![CDATA[\t\n w \n]]></string>"
        "<key>last</key>"
        "</dict>");
    XmlNode d = f.root();

    // A structured child earlier in the walk is passed over; the value CPU_TYPE comes before
    // the key and is what matches, so the "value" is the key element after it.
    EXPECT_EQ(FindNodeByValue(d, "cpu_type"), d.Child(2));
    EXPECT_EQ(GetPlistValue(d, "cpu_type"), "cpu_type");
    EXPECT_EQ(GetPlistValue(d, "MACHINE"), "CPU_TYPE");
    EXPECT_EQ(GetPlistValue(d, "count"), "2");
    EXPECT_EQ(GetPlistValue(d, "flag"), "");
    EXPECT_EQ(GetPlistValue(d, "none"), "");
    EXPECT_EQ(GetPlistValue(d, "absent"), "");
    EXPECT_EQ(GetPlistValue(d, "last"), "");
    // The untrimmed lookup throws on a value with entries, while GetPlistValueTrimmed below
    // returns an empty text for the same key.
    EXPECT_EQ(Message([&] { GetPlistValue(d, "list"); }),
              "Element does not contain a single text node");
    EXPECT_FALSE(FindNodeByValue(d, "absent"));
    EXPECT_FALSE(FindNodeByValue(XmlNode(), "machine"));

    struct Trimmed {
        const char* key;
        const char* value;
    } trimmed[] = {
        {"padded", "v\xC3\xA9"},
        {"cdata", "w"},
        {"count", "2"},
        {"flag", ""},
        {"list", ""},
        {"none", ""},
        {"absent", ""},
        {"last", ""},
    };
    for (const Trimmed& t : trimmed) {
        SCOPED_TRACE(t.key);
        EXPECT_EQ(GetPlistValueTrimmed(d, t.key), t.value);
    }
}

TEST(PlistLookup, DictToStringsAndLinesValue) {
    struct Case {
        const char* name;
        const char* xml;
        // Number of lines, or -1 when a structured entry was met; the lines gathered are kept even
        // then.
        int result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"an array with entries is passed over",
         "<dict><key>key1</key><string>a</string><key>key2</key><array><string>x</string></array>"
         "<key>key3</key><string>c</string></dict>",
         -1,
         {"key1=a", "key3=c"}},
        {"a dictionary with entries too",
         "<dict><key>key1</key><dict><key>k</key><string>v</string></dict>"
         "<key>key2</key><string>b</string></dict>",
         -1,
         {"key2=b"}},
        {"a structured last value",
         "<dict><key>key1</key><string>a</string><key>key2</key><array><string>x</string></array>"
         "</dict>",
         -1,
         {"key1=a"}},
        {"a structured key ends the reading",
         "<dict><key>key1</key><string>a</string><array><string>x</string></array>"
         "<string>b</string><key>key3</key><string>c</string></dict>",
         -1,
         {"key1=a"}},
        // Positions alone decide; a trailing key without a value adds nothing.
        {"empty values make lines",
         "<dict><key>key1</key><string>a</string><key>key2</key><array/><key>key3</key><dict/>"
         "<string>key4</string><string/><key>a=b</key><string>c</string><key>dangling</key>"
         "</dict>",
         5,
         {"key1=a", "key2=", "key3=", "key4=", "a=b=c"}},
    };
    // Lives outside the loop because the lookups after it use the lines of the last row. A row
    // added at the end changes what they see.
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that the call clears old lines.
        lines = {"stale"};
        Fixture f(c.xml);
        EXPECT_EQ(PlistDictToStrings(f.root(), lines), c.result);
        EXPECT_EQ(lines, c.lines);
    }

    // The last table row's lines.
    EXPECT_EQ(LinesValue(lines, "KEY1"), "a");
    EXPECT_EQ(LinesValue(lines, "key2"), "");
    // A line is split at its first equals sign, so a=b=c has the name a and the value b=c, and a=b
    // is not found as a name.
    EXPECT_EQ(LinesValue(lines, "a"), "b=c");
    EXPECT_EQ(LinesValue(lines, "a=b"), "");
    EXPECT_EQ(LinesValue({"plain", "x=1", "X=2"}, "plain"), "");
    EXPECT_EQ(LinesValue({"plain", "x=1", "X=2"}, "x"), "1");
    // The whole name has to match: versionX starts with version but is passed over.
    EXPECT_EQ(LinesValue({"versionX=1", "version=2"}, "version"), "2");

    EXPECT_EQ(PlistDictToStrings(XmlNode(), lines), -1);
    EXPECT_TRUE(lines.empty());
}

TEST(PlistLookup, ItemsArray) {
    // The array under _items is preferred, even when another comes first. When the key is spelled
    // _ITEMS or its value is not an array, the first array in the dictionary is used instead.
    struct Case {
        const char* name;
        const char* xml;
        const char* firstItem;  // text of the array's first child; nullptr: none is found
    } cases[] = {
        {"command line first",
         "<dict><key>_SPCommandLineArguments</key><array><string>cmd</string></array>"
         "<key>_dataType</key><string>SPHardwareDataType</string>"
         "<key>_items</key><array><string>item</string></array></dict>",
         "item"},
        {"items only", "<dict><key>_items</key><array><string>item</string></array></dict>",
         "item"},
        {"items not an array",
         "<dict><key>_items</key><string>x</string><array><string>other</string></array></dict>",
         "other"},
        {"key spelled otherwise",
         "<dict><array><string>first</string></array><key>_ITEMS</key><array><string>i</string>"
         "</array></dict>",
         "first"},
        {"no array", "<dict><key>_items</key><string>x</string></dict>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.xml);
        if (c.firstItem) {
            EXPECT_EQ(PlistItemsArray(f.root()).FirstChild().Text(), c.firstItem);
        } else {
            EXPECT_EQ(Message([&] { PlistItemsArray(f.root()); }), "Node \"array\" not found");
        }
    }
}
