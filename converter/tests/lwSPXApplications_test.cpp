/*
 * Checks how TSPXApplicationList reads an applications data type and writes it to the inventory as
 * numbered Program elements under Software and Installed. App and WithApps build the plist text,
 * ParseDataType turns it into a DataType, and LoadFromPlist gets its dict. Results are then
 * compared either as the whole text from Written or through the getters of the items. The cases
 * run from a list never loaded, through dictionaries with odd contents, to a data type without an
 * array, the one input here that must fail.
 */
#include "lwSPXApplications.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "PlistFixtures.h"
#include "platform/lwXml.h"

namespace {

using lwtest::Body;
using lwtest::DataType;
using lwtest::ParseDataType;
using lwtest::Str;
using lwtest::Written;
using lwxml::XmlDocument;
using lwxml::XmlNode;

std::string App(std::string_view body) {
    return "<dict>" + std::string(body) + "</dict>";
}

// Takes dictionaries already joined into one string. An empty string still gives an items array,
// just one without entries, which loads without error; a data type with no array at all does not.
DataType WithApps(std::string_view apps) {
    return ParseDataType(Str("_dataType", "SPApplicationsDataType") + "<key>_items</key><array>" +
                         std::string(apps) + "</array>");
}

TEST(SPXApplications, NoDataTypeOrNoApplicationsGiveAnEmptyInstalled) {
    const std::string empty = "<Ledgerwell><Software><Installed/></Software></Ledgerwell>";
    // A list that was never loaded must write the same skeleton as one loaded from an empty array,
    // so the Installed element is there in both cases.
    TSPXApplicationList unloaded;
    EXPECT_EQ(Written(unloaded), empty);

    DataType dt = WithApps("");
    TSPXApplicationList loaded;
    loaded.LoadFromPlist(dt.dict);
    EXPECT_TRUE(loaded.Items().empty());
    EXPECT_EQ(Written(loaded), empty);
}

TEST(SPXApplications, WritesEachApplicationInProfileOrder) {
    // The names are not in alphabetical order and Safari has its version before its name, so
    // sorting the items or relying on key order would change the expected text. Numbers start at 0
    // and follow the array.
    DataType dt = WithApps(App(Str("_name", "Preview") + Str("info", "Viewer, 2007") +
                               Str("lastModified", "2007-10-18T02:31:01Z") +
                               Str("path", "/Applications/Preview.app") +
                               Str("runtime_environment", "universal") + Str("version", "4.1")) +
                           App(Str("version", "3.0.4") + Str("_name", "Safari")) +
                           App(Str("_name", "Chess") + Str("version", "2.3")));
    TSPXApplicationList list;
    list.LoadFromPlist(dt.dict);

    EXPECT_EQ(Written(list),
              "<Ledgerwell><Software><Installed>"
              "<Program0><Name>Preview</Name><Version>4.1</Version></Program0>"
              "<Program1><Name>Safari</Name><Version>3.0.4</Version></Program1>"
              "<Program2><Name>Chess</Name><Version>2.3</Version></Program2>"
              "</Installed></Software></Ledgerwell>");
    // Held, though never written.
    const TSPXApplicationItem& preview = list.Items().at(0);
    EXPECT_EQ(preview.Info(), "Viewer, 2007");
    EXPECT_EQ(preview.LastModified(), "2007-10-18T02:31:01Z");
    EXPECT_EQ(preview.Path(), "/Applications/Preview.app");
    EXPECT_EQ(preview.RuntimeEnvironment(), "universal");
}

TEST(SPXApplications, ReadsAwkwardDictionaries) {
    struct Case {
        const char* label;
        std::string body;
        const char* name;
        const char* version;
    };
    // The children are read in pairs by position. In the Ink row the pairs are _name with Ink, the
    // filled dictionary with x, and version with 2.0; the second pair has no usable key, so
    // reading stops and the version stays empty. With a repeated key the first value wins, so iCal
    // gives 3.0 and not 9.9.
    const Case cases[] = {
        {"no version", Str("_name", "Grapher"), "Grapher", ""},
        {"key in other case", Str("_NAME", "Mail") + Str("Version", "2.1.3"), "Mail", "2.1.3"},
        {"key twice", Str("_name", "iCal") + Str("version", "3.0") + Str("version", "9.9"), "iCal",
         "3.0"},
        {"signing array before version",
         Str("_name", "Xcode") + "<key>signed_by</key><array><string>Dev</string></array>" +
             Str("version", "3.1"),
         "Xcode", "3.1"},
        {"dictionary with entries in a key's place ends the reading",
         Str("_name", "Ink") + "<dict><key>k</key><string>v</string></dict><string>x</string>" +
             Str("version", "2.0"),
         "Ink", ""},
        {"empty array, dict and flag do not stop",
         Str("_name", "TextEdit") + "<key>a</key><array/><key>b</key><dict/><key>c</key><true/>" +
             Str("version", "1.5"),
         "TextEdit", "1.5"},
        {"last key without a value", Str("_name", "DVD Player") + "<key>version</key>",
         "DVD Player", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A normal application follows, to show one odd dictionary spoils nothing after it.
        DataType dt = WithApps(App(c.body) + App(Str("_name", "Next") + Str("version", "1.0")));
        TSPXApplicationList list;
        ASSERT_NO_THROW(list.LoadFromPlist(dt.dict));
        // This must be fatal, because the lines below index both items.
        ASSERT_EQ(list.Items().size(), 2u);
        EXPECT_EQ(list.Items()[0].Name(), c.name);
        EXPECT_EQ(list.Items()[0].Version(), c.version);
        EXPECT_EQ(list.Items()[1].Name(), "Next");
        EXPECT_EQ(list.Items()[1].Version(), "1.0");
    }
}

TEST(SPXApplications, MissingVersionStillWritesTheElement) {
    DataType dt = WithApps(App(Str("_name", "Grapher")));
    TSPXApplicationList list;
    list.LoadFromPlist(dt.dict);
    EXPECT_EQ(Written(list),
              "<Ledgerwell><Software><Installed>"
              "<Program0><Name>Grapher</Name><Version/></Program0>"
              "</Installed></Software></Ledgerwell>");
}

TEST(SPXApplications, ReadsTheItemsAndNotTheCommandLine) {
    // The argument array comes before the items array. Taking the first array in the dictionary
    // would give the argument strings in place of Preview.
    DataType dt = ParseDataType(
        "<key>_SPCommandLineArguments</key><array><string>/usr/sbin/system_profiler</string>"
        "<string>-xml</string><string>SPApplicationsDataType</string></array>" +
        Str("_dataType", "SPApplicationsDataType") + "<key>_items</key><array>" +
        App(Str("_name", "Preview") + Str("version", "5.0")) + "</array>");
    TSPXApplicationList list;
    list.LoadFromPlist(dt.dict);
    EXPECT_EQ(Written(list),
              "<Ledgerwell><Software><Installed>"
              "<Program0><Name>Preview</Name><Version>5.0</Version></Program0>"
              "</Installed></Software></Ledgerwell>");
}

TEST(SPXApplications, DataTypeWithoutAnArrayFails) {
    EXPECT_EQ(lwtest::LoadError<TSPXApplicationList>(Str("_dataType", "SPApplicationsDataType")),
              "Node \"array\" not found");
}

}  // namespace
