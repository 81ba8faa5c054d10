/*
 * Feeds small property-list fragments describing network interfaces to TSPXNetworkList and
 * compares the inventory XML it writes. The string builders compose the fragment, WithInterfaces
 * wraps it in an `_items` array and parses it, and LoadFromPlist reads the resulting dict. The
 * expected side is built as text too, with OneAdapter supplying the elements around a single
 * adapter. Comparisons are on exact text, so element order and the absence of an element count as
 * much as the values. Further tests cover CommaText, the choice of the computer group, repeated
 * loading and writing, and the errors for malformed input.
 */
#include "lwSPXNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PlistFixtures.h"
#include "platform/lwXml.h"

namespace {

using lwtest::Body;
using lwtest::DataType;
using lwtest::ParseDataType;
using lwtest::Str;
using lwtest::Written;
using lwxml::XmlDocument;
using lwxml::XmlError;
using lwxml::XmlNode;

// The body goes in unescaped so that nested elements can be passed. Keys and bodies must therefore
// already be valid XML text.
std::string Dict(std::string_view key, std::string_view body) {
    return "<key>" + std::string(key) + "</key><dict>" + std::string(body) + "</dict>";
}

// No items gives an array without children, while one empty item gives an array holding an empty
// string element. The loader has to tell these two apart, so the tests need both forms.
std::string Strings(std::string_view key, const std::vector<std::string>& items) {
    std::string s = "<key>" + std::string(key) + "</key><array>";
    for (const std::string& item : items)
        s += "<string>" + item + "</string>";
    return s + "</array>";
}

// Interfaces are array items and so carry no key of their own. An empty body gives an interface
// with nothing in it.
std::string Interface(std::string_view body) {
    return "<dict>" + std::string(body) + "</dict>";
}

// Several Interface results may be joined into one argument, and their order becomes the item
// order. An empty argument gives an empty array, which still loads.
DataType WithInterfaces(std::string_view interfaces) {
    return ParseDataType(Str("_dataType", "SPNetworkDataType") + "<key>_items</key><array>" +
                         std::string(interfaces) + "</array>");
}

std::string OneAdapter(std::string_view adapter) {
    return "<Ledgerwell><Network><Adapters>" + std::string(adapter) +
           "</Adapters></Network></Ledgerwell>";
}

// CommaText joins the items with commas and quotes an item that holds a blank, a comma, a quote or
// a control character. Quotes inside a quoted item are doubled, so `say "hi"` becomes `"say
// ""hi"""`.
TEST(SPXNetwork, CommaText) {
    struct Case {
        std::vector<std::string> items;
        const char* expected;
    };
    // A single empty item must come out as a pair of quotes, since otherwise it would look like an
    // empty list. With two empty items the comma already shows that there are items, so neither is
    // quoted.
    const Case cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"10.0.0.2"}, "10.0.0.2"},
        {{"10.0.0.2", "10.0.0.3"}, "10.0.0.2,10.0.0.3"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"tab\there", "new\nline"}, "\"tab\there\",\"new\nline\""},
        // Bytes above 127 are ordinary characters, not control codes.
        {{"caf\xc3\xa9"}, "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CommaText(c.items), c.expected);
    }
}

// The name is written even when it is missing or empty; the other elements depend on their value.
// DHCPEnabled needs a ConfigMethod, and DHCPServer needs both that method to be DHCP and a server
// identifier.
TEST(SPXNetwork, WritesTheAdapterChildrenWhoseConditionHolds) {
    struct Case {
        const char* label;
        std::string body;
        std::string adapter;
    };
    // The server identifier is present although the method is Manual. The expected adapter has
    // DHCPEnabled 0 and no DHCPServer, which shows that an identifier alone is not enough.
    const std::string manualWithServer = Dict("IPv4", Str("ConfigMethod", "Manual")) +
                                         Dict("dhcp", Str("dhcp_server_identifier", "10.0.0.1")) +
                                         Str("_name", "en0");
    // The method is compared as a whole and without regard to case: `dhcp` and `Dhcp` give 1, but
    // `DHCP ` with its trailing blank gives 0. An empty address array writes no IP element, while
    // an array with one empty address writes a pair of quotes.
    const Case cases[] = {
        {"only a name", Str("_name", "en0"), "<Adapter0><Name>en0</Name></Adapter0>"},
        {"no name at all", "", "<Adapter0><Name/></Adapter0>"},
        {"DHCP in lower case, no server", Dict("IPv4", Str("ConfigMethod", "dhcp")),
         "<Adapter0><Name/><DHCPEnabled>1</DHCPEnabled></Adapter0>"},
        {"DHCP in mixed case with a server",
         Dict("IPv4", Str("ConfigMethod", "Dhcp")) +
             Dict("dhcp", Str("dhcp_server_identifier", "10.0.0.1")),
         "<Adapter0><Name/><DHCPEnabled>1</DHCPEnabled><DHCPServer>10.0.0.1</DHCPServer>"
         "</Adapter0>"},
        {"Manual with a server identifier", manualWithServer,
         "<Adapter0><Name>en0</Name><DHCPEnabled>0</DHCPEnabled></Adapter0>"},
        {"DHCP only as part of the method",
         Dict("IPv4", Str("ConfigMethod", "DHCP ")) +
             Dict("dhcp", Str("dhcp_server_identifier", "10.0.0.1")),
         "<Adapter0><Name/><DHCPEnabled>0</DHCPEnabled></Adapter0>"},
        {"no ConfigMethod", Dict("dhcp", Str("dhcp_server_identifier", "10.0.0.1")),
         "<Adapter0><Name/></Adapter0>"},
        {"two addresses, one with a space",
         Dict("IPv4", Strings("Addresses", {"10.0.0.5", "fe80::1 %en0"})),
         "<Adapter0><Name/><IP>10.0.0.5,\"fe80::1 %en0\"</IP></Adapter0>"},
        {"one empty address", Dict("IPv4", Strings("Addresses", {""})),
         "<Adapter0><Name/><IP>\"\"</IP></Adapter0>"},
        {"empty address array", Dict("IPv4", "<key>Addresses</key><array/>"),
         "<Adapter0><Name/></Adapter0>"},
        {"Addresses key last, no value", Dict("IPv4", "<key>Addresses</key>"),
         "<Adapter0><Name/></Adapter0>"},
        {"missing Router", Dict("IPv4", Strings("SubnetMasks", {"255.255.255.0"})),
         "<Adapter0><Name/><SubnetMasks>255.255.255.0</SubnetMasks></Adapter0>"},
        {"empty Router", Dict("IPv4", "<key>Router</key><string/>"),
         "<Adapter0><Name/></Adapter0>"},
        {"IPv4 key without a value", "<key>IPv4</key>", "<Adapter0><Name/></Adapter0>"},
        // Profile order differs from the written order on purpose; DNS is never written.
        {"everything",
         Dict("dhcp", Str("dhcp_server_identifier", "10.0.0.1") + Str("dhcp_domain_name", "lan")) +
             Dict("DNS", Str("DomainName", "corp.example") +
                             Strings("ServerAddresses", {"10.0.0.53", "10.0.0.54"})) +
             Dict("Ethernet", Str("MAC Address", "00:11:22:33:44:55")) +
             Dict("IPv4", Str("Router", "10.0.0.1") + Str("ConfigMethod", "DHCP") +
                              Strings("SubnetMasks", {"255.255.255.0"}) +
                              Strings("Addresses", {"10.0.0.5"})) +
             Str("_name", "Ethernet"),
         "<Adapter0><Name>Ethernet</Name><IP>10.0.0.5</IP><SubnetMasks>255.255.255.0</SubnetMasks>"
         "<DefaultGateway>10.0.0.1</DefaultGateway><MACAddress>00:11:22:33:44:55</MACAddress>"
         "<DHCPEnabled>1</DHCPEnabled><DHCPServer>10.0.0.1</DHCPServer></Adapter0>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DataType dt = WithInterfaces(Interface(c.body));
        TSPXNetworkList list;
        // A failed ASSERT leaves the whole test, not just this round of the loop, so the cases
        // after it would not run. The label set by SCOPED_TRACE tells which case stopped it.
        ASSERT_NO_THROW(list.LoadFromPlist(dt.dict));
        // Interfaces without a name or without any values still count as items, so the list must
        // hold exactly one here.
        ASSERT_EQ(list.ItemCount(), 1);
        EXPECT_EQ(Written(list), OneAdapter(c.adapter));
    }
}

// The addresses are loaded into the item but have no element in the inventory.
TEST(SPXNetwork, ReadsServerAddressesWithoutWritingThem) {
    DataType dt = WithInterfaces(
        Interface(Dict("DNS", Strings("ServerAddresses", {"10.0.0.53", "", "10.0.0.53"}))));
    TSPXNetworkList list;
    list.LoadFromPlist(dt.dict);
    // The empty entry and the repeated address both stay, in their order. Loading neither filters
    // nor merges the list.
    const std::vector<std::string> expected = {"10.0.0.53", "", "10.0.0.53"};
    EXPECT_EQ(list.GetItem(0).DNS().ServerAddresses, expected);
    EXPECT_EQ(Written(list), OneAdapter("<Adapter0><Name/></Adapter0>"));
}

// The DNS domains of the whole list are considered before a DHCP domain is used. A choice made
// interface by interface would return `dhcp.a` in the second case, where `dns.b` is expected.
TEST(SPXNetwork, ComputerGroupPrefersAnyDnsDomainOverEveryDhcpDomain) {
    struct Case {
        const char* label;
        std::string interfaces;
        const char* group;
    };
    // An empty DomainName counts as no domain, so the search goes on to the next interface. Within
    // one kind of domain the earlier interface wins, and with no domain at all the group is empty.
    const Case cases[] = {
        {"none", "", ""},
        {"A has an empty DNS domain and a DHCP one, B a DNS one",
         Interface(Dict("DNS", "<key>DomainName</key><string/>") +
                   Dict("dhcp", Str("dhcp_domain_name", "dhcp.a"))) +
             Interface(Dict("DNS", Str("DomainName", "dns.b"))),
         "dns.b"},
        {"A has only a DHCP domain, B neither",
         Interface(Dict("dhcp", Str("dhcp_domain_name", "dhcp.a"))) + Interface(""), "dhcp.a"},
        {"first DNS domain wins",
         Interface(Dict("DNS", Str("DomainName", "dns.a"))) +
             Interface(Dict("DNS", Str("DomainName", "dns.b"))),
         "dns.a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DataType dt = WithInterfaces(c.interfaces);
        TSPXNetworkList list;
        list.LoadFromPlist(dt.dict);
        EXPECT_EQ(list.GetComputerGroup(), c.group);
    }
}

// Writing needs no earlier load. The Adapters element is still created, just without children.
TEST(SPXNetwork, UnloadedListWritesAnEmptyAdapters) {
    TSPXNetworkList list;
    EXPECT_EQ(list.GetComputerGroup(), "");
    EXPECT_EQ(Written(list), "<Ledgerwell><Network><Adapters/></Network></Ledgerwell>");
}

TEST(SPXNetwork, ReadsTheItemsAndNotTheCommandLine) {
    // The command line is also an array and stands before `_items`. A loader that took the first
    // array it met would read three plain strings as interfaces.
    DataType dt = ParseDataType(
        "<key>_SPCommandLineArguments</key><array><string>/usr/sbin/system_profiler</string>"
        "<string>-xml</string><string>SPNetworkDataType</string></array>" +
        Str("_dataType", "SPNetworkDataType") + "<key>_items</key><array>" +
        Interface(Str("_name", "Ethernet")) + Interface(Str("_name", "Wi-Fi")) + "</array>");
    TSPXNetworkList list;
    list.LoadFromPlist(dt.dict);
    // The number in an element name is the zero-based position in the list, so the second
    // interface becomes Adapter1.
    EXPECT_EQ(Written(list),
              "<Ledgerwell><Network><Adapters>"
              "<Adapter0><Name>Ethernet</Name></Adapter0><Adapter1><Name>Wi-Fi</Name></Adapter1>"
              "</Adapters></Network></Ledgerwell>");
}

TEST(SPXNetwork, SharesTheRootWithEarlierSectionsAndNeverDoublesAnElement) {
    DataType dt = WithInterfaces(Interface(Str("_name", "en0")));
    TSPXNetworkList list;
    list.LoadFromPlist(dt.dict);
    auto doc = XmlDocument::Create();
    XmlNode root = doc->AddRoot("Ledgerwell");
    // This element stands for a section written earlier. It must survive and stay ahead of
    // Network.
    root.ChildByName("Software");
    list.WriteToInventory(root);
    // The second write has to find Network, Adapters and Adapter0 by name and fill them again.
    // Appending without a lookup would leave two of them in the tree.
    list.WriteToInventory(root);
    EXPECT_EQ(Body(*doc),
              "<Ledgerwell><Software/><Network><Adapters><Adapter0><Name>en0</Name></Adapter0>"
              "</Adapters></Network></Ledgerwell>");
}

// Two items are loaded first and one afterwards, so a load that appended would leave three, and
// one that overwrote in place would leave `b` behind.
TEST(SPXNetwork, LoadingReplacesTheItems) {
    DataType two = WithInterfaces(Interface(Str("_name", "a")) + Interface(Str("_name", "b")));
    DataType one = WithInterfaces(Interface(Str("_name", "c")));
    TSPXNetworkList list;
    list.LoadFromPlist(two.dict);
    list.LoadFromPlist(one.dict);
    ASSERT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(list.GetItem(0).Name(), "c");
    // With one item the valid index is 0. Both the index just past the end and a negative one must
    // throw rather than reach into the storage.
    EXPECT_THROW(list.GetItem(1), std::out_of_range);
    EXPECT_THROW(list.GetItem(-1), std::out_of_range);
}

TEST(SPXNetwork, StructuredValuesFailTheLoading) {
    const std::string nested = "<array><string>10.0.0.1</string></array>";
    // Each body puts an element where plain text belongs: in a single value, in an address array
    // item, in the MAC address and in the name. Skipping such a value silently would lose data, so
    // the whole load has to fail.
    const std::string cases[] = {
        Dict("IPv4", "<key>Router</key>" + nested),
        Dict("IPv4", "<key>Addresses</key><array>" + nested + "</array>"),
        Dict("Ethernet", "<key>MAC Address</key><dict><key>a</key><string>b</string></dict>"),
        "<key>_name</key>" + nested,
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        DataType dt = WithInterfaces(Interface(body));
        TSPXNetworkList list;
        try {
            list.LoadFromPlist(dt.dict);
            // ADD_FAILURE records the miss and lets the loop go on, so the remaining bodies are
            // still tried.
            ADD_FAILURE() << "expected a structured value to fail";
        } catch (const XmlError& e) {
            EXPECT_STREQ(e.what(), "Element does not contain a single text node");
        }
    }
}

// With no `_items` the lookup of the array element itself fails, and the error text names that
// element.
TEST(SPXNetwork, DataTypeWithoutAnArrayFails) {
    EXPECT_EQ(lwtest::LoadError<TSPXNetworkList>(Str("_dataType", "SPNetworkDataType")),
              "Node \"array\" not found");
}

}  // namespace
