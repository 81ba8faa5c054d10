#include "ClientSettings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>

#include "SettingsTestSupport.h"
#include "framework/TextCompare.h"

namespace {

using cfgtest::Q;

void ExpectDefaults(const ClientSettings& s) {
    EXPECT_EQ(s.Command(), Q(cfgtest::kDefaultCommand));
    EXPECT_EQ(s.Command().size(), 214);
    EXPECT_EQ(s.DestinationType(), Q("Directory"));
    EXPECT_EQ(s.DestinationPath(), Q("Files"));
    EXPECT_TRUE(s.DestinationURL().isEmpty());
    EXPECT_TRUE(s.IsDestinationDirectory());
    EXPECT_FALSE(s.IsDestinationWebservice());
    EXPECT_FALSE(s.DestinationRequiresEncoding());
    EXPECT_EQ(s.DestinationWSDL(), Q("/wsdl/ILWWebService"));
}

TEST(ClientSettings, NewObjectHoldsTheDefaults) {
    const ClientSettings s;
    ExpectDefaults(s);
}

TEST(ClientSettings, DefaultSettingsRestoresAllFour) {
    ClientSettings s;
    s.SetCommand(Q("true"));
    s.SetDestinationType(Q("Webservice"));
    s.SetDestinationPath(Q("/tmp/out"));
    s.SetDestinationURL(Q("http://host/x.asmx"));
    s.DefaultSettings();
    ExpectDefaults(s);
}

TEST(ClientSettings, WritingFalseChangesNothing) {
    for (const QString& type : {Q("Directory"), Q("Webservice"), Q("FTP"), Q("")}) {
        ClientSettings s;
        s.SetDestinationType(type);
        s.SetIsDestinationWebservice(false);
        s.SetIsDestinationDirectory(false);
        EXPECT_EQ(s.DestinationType(), type) << type.toStdString();
    }
}

TEST(ClientSettings, LastTrueWriteDecides) {
    ClientSettings s;
    s.SetIsDestinationWebservice(true);
    EXPECT_EQ(s.DestinationType(), Q("Webservice"));
    EXPECT_TRUE(s.IsDestinationWebservice());
    EXPECT_FALSE(s.IsDestinationDirectory());
    s.SetIsDestinationDirectory(true);
    EXPECT_EQ(s.DestinationType(), Q("Directory"));
    EXPECT_TRUE(s.IsDestinationDirectory());
    EXPECT_FALSE(s.IsDestinationWebservice());
}

TEST(ClientSettings, EmptyTypeReadsFalseForBothUntilATrueWrite) {
    ClientSettings s;
    s.SetDestinationType(QString());
    EXPECT_FALSE(s.IsDestinationDirectory());
    EXPECT_FALSE(s.IsDestinationWebservice());
    s.SetIsDestinationWebservice(true);
    EXPECT_EQ(s.DestinationType(), Q("Webservice"));

    s.SetDestinationType(QString());
    s.SetIsDestinationDirectory(true);
    EXPECT_EQ(s.DestinationType(), Q("Directory"));
}

TEST(ClientSettings, DeliveryTypeTestIgnoresLetterCase) {
    ClientSettings s;
    s.SetDestinationType(Q("WEBSERVICE"));
    EXPECT_TRUE(s.IsDestinationWebservice());
    s.SetDestinationType(Q("directory"));
    EXPECT_TRUE(s.IsDestinationDirectory());
    // Matching is of the whole text, not a prefix or with blanks around it.
    s.SetDestinationType(Q("Directory "));
    EXPECT_FALSE(s.IsDestinationDirectory());
    s.SetDestinationType(Q("Web"));
    EXPECT_FALSE(s.IsDestinationWebservice());
}

struct AsmxCase {
    const char* label;
    const char* url;
    const char* wsdl;
    bool requiresEncoding;
};

const AsmxCase kAsmxCases[] = {
    {"dot asmx", "http://h/lw/Service.asmx", "http://h/lw/Service.asmx?WSDL", true},
    {"asmx without dot", "http://h/lw/Serviceasmx", "http://h/lw/Serviceasmx?WSDL", true},
    {"upper case", "http://h/lw/Service.ASMX", "http://h/lw/Service.ASMX?WSDL", true},
    {"exactly asmx", "asmx", "asmx?WSDL", true},
    {"non-ASCII before", "http://h/d\xc3\xa9j\xc3\xa0.asmx",
     "http://h/d\xc3\xa9j\xc3\xa0.asmx?WSDL", true},
    {"slash after", "http://h/Service.asmx/", "http://h/Service.asmx//wsdl/ILWWebService", false},
    {"query after", "http://h/Service.asmx?op=Send",
     "http://h/Service.asmx?op=Send/wsdl/ILWWebService", false},
    {"blank after", "http://h/Service.asmx ", "http://h/Service.asmx /wsdl/ILWWebService", false},
    {"trailing slash", "http://h/lw/", "http://h/lw//wsdl/ILWWebService", false},
    {"plain address", "http://h/lw", "http://h/lw/wsdl/ILWWebService", false},
    {"fewer than four", "smx", "smx/wsdl/ILWWebService", false},
    {"empty", "", "/wsdl/ILWWebService", false},
    {"ends in ?WSDL itself", "http://h/x?WSDL", "http://h/x?WSDL/wsdl/ILWWebService", false},
};

TEST(ClientSettings, AsmxTestAndDescriptionAddress) {
    for (const AsmxCase& c : kAsmxCases) {
        SCOPED_TRACE(c.label);
        ClientSettings s;
        s.SetDestinationURL(Q(c.url));
        EXPECT_EQ(s.DestinationWSDL(), Q(c.wsdl));
        EXPECT_EQ(s.DestinationRequiresEncoding(), c.requiresEncoding);
        EXPECT_EQ(s.DestinationRequiresEncoding(), s.DestinationWSDL().endsWith(Q("?WSDL")));
        EXPECT_EQ(s.DestinationURL(), Q(c.url));  // reads change nothing
    }
}

TEST(TextCompare, BothComparisonsIgnoreCaseAndOrderTexts) {
    EXPECT_EQ(lwfw::CompareText(Q("Directory"), Q("DIRECTORY"), 1), 0);
    EXPECT_EQ(lwfw::CompareText(Q("asmx"), Q("AsMx")), 0);
    EXPECT_EQ(lwfw::CompareText(Q("\xc3\x89t\xc3\xa9"), Q("\xc3\xa9T\xc3\x89")), 0);
    EXPECT_EQ(lwfw::CompareText(Q("a"), Q("b")), -1);
    EXPECT_EQ(lwfw::CompareText(Q("b"), Q("A"), 1), 1);
    EXPECT_NE(lwfw::CompareText(Q(""), Q(" ")), 0);
    EXPECT_EQ(lwfw::CompareText(Q(""), QString()), 0);
}

TEST(TextCompare, RightCharsCountsCharactersNotCodeUnits) {
    // U+1F600 takes two UTF-16 code units (and four UTF-8 bytes).
    const QString face = Q("\xf0\x9f\x98\x80");
    EXPECT_EQ(lwfw::RightChars(Q("x") + face + Q("smx"), 4), face + Q("smx"));
    EXPECT_EQ(lwfw::RightChars(face + face, 1), face);
    EXPECT_EQ(lwfw::RightChars(Q("\xc3\xa9t\xc3\xa9"), 2), Q("t\xc3\xa9"));
    EXPECT_EQ(lwfw::RightChars(Q("abc"), 4), Q("abc"));
    EXPECT_EQ(lwfw::RightChars(Q("abc"), 0), QString());
    EXPECT_EQ(lwfw::RightChars(QString(), 4), QString());
}

// The framework's names for the member table's types; empty stands for nothing.
constexpr std::string_view kText = "Text";
constexpr std::string_view kBool = "Boolean";
constexpr std::string_view kNothing = "";

using lwfw::PropertyKind;
using lwfw::Scope;

const lwfw::MethodEntry kExpectedMethods[] = {
    {"LoadFromFile", kNothing, kNothing, Scope::Public},
    {"SaveToFile", kNothing, kNothing, Scope::Public},
    {"FileSettingsExists", kNothing, kBool, Scope::Public},
    {"Constructor", kNothing, kNothing, Scope::Public},
    {"DefaultSettings", kNothing, kNothing, Scope::Public},
    {"DestinationPath.Get", kNothing, kText, Scope::Private},
    {"DestinationPath.Set", kText, kNothing, Scope::Private},
    {"DestinationType.Get", kNothing, kText, Scope::Private},
    {"DestinationType.Set", kText, kNothing, Scope::Private},
    {"DestinationURL.Get", kNothing, kText, Scope::Private},
    {"DestinationURL.Set", kText, kNothing, Scope::Private},
    {"IsDestinationDirectory.Get", kNothing, kBool, Scope::Private},
    {"IsDestinationDirectory.Set", kBool, kNothing, Scope::Private},
    {"IsDestinationWebservice.Get", kNothing, kBool, Scope::Private},
    {"IsDestinationWebservice.Set", kBool, kNothing, Scope::Private},
    {"Command.Get", kNothing, kText, Scope::Private},
    {"Command.Set", kText, kNothing, Scope::Private},
    {"DestinationWSDL.Get", kNothing, kText, Scope::Private},
    {"DestinationRequiresEncoding.Get", kNothing, kBool, Scope::Private},
};

const lwfw::PropertyEntry kExpectedProperties[] = {
    {"mDestinationType", kText, PropertyKind::Stored, "", "", Scope::Private},
    {"mDestinationURL", kText, PropertyKind::Stored, "", "", Scope::Private},
    {"mDestinationPath", kText, PropertyKind::Stored, "", "", Scope::Private},
    {"DestinationPath", kText, PropertyKind::Computed, "DestinationPath.Get", "DestinationPath.Set",
     Scope::Public},
    {"DestinationType", kText, PropertyKind::Computed, "DestinationType.Get", "DestinationType.Set",
     Scope::Public},
    {"DestinationURL", kText, PropertyKind::Computed, "DestinationURL.Get", "DestinationURL.Set",
     Scope::Public},
    {"IsDestinationDirectory", kBool, PropertyKind::Computed, "IsDestinationDirectory.Get",
     "IsDestinationDirectory.Set", Scope::Public},
    {"IsDestinationWebservice", kBool, PropertyKind::Computed, "IsDestinationWebservice.Get",
     "IsDestinationWebservice.Set", Scope::Public},
    {"mCommand", kText, PropertyKind::Stored, "", "", Scope::Private},
    {"Command", kText, PropertyKind::Computed, "Command.Get", "Command.Set", Scope::Public},
    {"DestinationWSDL", kText, PropertyKind::Computed, "DestinationWSDL.Get", "", Scope::Public},
    {"DestinationRequiresEncoding", kBool, PropertyKind::Computed,
     "DestinationRequiresEncoding.Get", "", Scope::Public},
};

TEST(ClientSettings, MemberTableDescribesTheClass) {
    const lwfw::ClassDescription& d = ClientSettings::MemberTable();
    EXPECT_EQ(d.name, "ClientSettings");
    EXPECT_TRUE(d.base.empty());

    ASSERT_EQ(d.methods.size(), std::size(kExpectedMethods));
    for (std::size_t i = 0; i < d.methods.size(); ++i) {
        const lwfw::MethodEntry& got = d.methods[i];
        const lwfw::MethodEntry& want = kExpectedMethods[i];
        SCOPED_TRACE("method " + std::to_string(i) + " " + std::string(want.name));
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.takes, want.takes);
        EXPECT_EQ(got.gives, want.gives);
        EXPECT_EQ(got.scope, want.scope);
    }

    ASSERT_EQ(d.properties.size(), std::size(kExpectedProperties));
    for (std::size_t i = 0; i < d.properties.size(); ++i) {
        const lwfw::PropertyEntry& got = d.properties[i];
        const lwfw::PropertyEntry& want = kExpectedProperties[i];
        SCOPED_TRACE("property " + std::to_string(i) + " " + std::string(want.name));
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.getter, want.getter);
        EXPECT_EQ(got.setter, want.setter);
        EXPECT_EQ(got.scope, want.scope);
    }
}

}  // namespace
