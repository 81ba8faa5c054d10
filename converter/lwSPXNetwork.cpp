/*
 * Turns the property-list dictionaries of the network interfaces into items and writes these out
 * as inventory elements. The list walks its items array, lets each element load one item, and
 * later hands each item its own numbered adapter element. Loading has to come first, because
 * writing and the group lookup use just what the items hold. Absent settings stay empty, and apart
 * from the name an empty setting gets no element.
 */
#include "lwSPXNetwork.h"

#include <string_view>
#include <utility>

#include "lwSPXHelpers.h"
#include "platform/lwPlatform.h"

using lwxml::XmlNode;

namespace {

// Appends the text of every child of the entry's array; a child that is not a single text
// throws, since a half-read list would misreport the interface.
void ReadTextList(const XmlNode& dict, std::string_view key, std::vector<std::string>& out) {
    XmlNode array = PlistValueNode(dict, key);
    // An absent key leaves `out` as it was; texts that are found go after what it already holds.
    if (!array)
        return;
    for (XmlNode c = array.FirstChild(); c; c = c.NextSibling())
        out.push_back(c.Text());
}

bool NeedsQuotes(std::string_view item) {
    for (char ch : item) {
        // As an unsigned value a byte from 128 up lies above the control range, so UTF-8 letters
        // outside ASCII need no quotes.
        const auto code = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == ',' || ch == ' ' || (code >= 1 && code <= 31))
            return true;
    }
    return false;
}

}  // namespace

std::string CommaText(const std::vector<std::string>& items) {
    // Without this case one empty item would give the same result as an empty list, and
    // WriteToInventory would leave out its element.
    if (items.size() == 1 && items.front().empty())
        return "\"\"";
    std::string result;
    bool first = true;
    for (const std::string& item : items) {
        if (!first)
            result += ',';
        first = false;
        if (!NeedsQuotes(item)) {
            result += item;
            continue;
        }
        result += '"';
        for (char ch : item) {
            if (ch == '"')
                result += '"';
            result += ch;
        }
        result += '"';
    }
    return result;
}

void TSPXNetworkItem::LoadFromPlist(const XmlNode& node) {
    if (XmlNode v = PlistValueNode(node, "IPv4")) {
        ReadTextList(v, "Addresses", FIPv4.Addresses);
        ReadTextList(v, "SubnetMasks", FIPv4.SubnetMasks);
        FIPv4.ConfigMethod = GetPlistValue(v, "ConfigMethod");
        FIPv4.Router = GetPlistValue(v, "Router");
    }
    if (XmlNode v = PlistValueNode(node, "Ethernet"))
        FEthernet.MACAddress = GetPlistValue(v, "MAC Address");
    if (XmlNode v = PlistValueNode(node, "DNS")) {
        FDNS.DomainName = GetPlistValue(v, "DomainName");
        ReadTextList(v, "ServerAddresses", FDNS.ServerAddresses);
    }
    if (XmlNode v = PlistValueNode(node, "dhcp")) {
        FDHCP.DomainName = GetPlistValue(v, "dhcp_domain_name");
        FDHCP.ServerIdentifier = GetPlistValue(v, "dhcp_server_identifier");
    }
    FName = GetPlistValue(node, "_name");
}

bool TSPXNetworkItem::IsDHCP() const {
    return lwplatform::SameText(FIPv4.ConfigMethod, "DHCP");
}

void TSPXNetworkItem::WriteToInventory(const XmlNode& node) {
    node.ChildByName("Name").SetText(FName);
    if (std::string ip = CommaText(FIPv4.Addresses); !ip.empty())
        node.ChildByName("IP").SetText(ip);
    if (std::string masks = CommaText(FIPv4.SubnetMasks); !masks.empty())
        node.ChildByName("SubnetMasks").SetText(masks);
    if (!FIPv4.Router.empty())
        node.ChildByName("DefaultGateway").SetText(FIPv4.Router);
    if (!FEthernet.MACAddress.empty())
        node.ChildByName("MACAddress").SetText(FEthernet.MACAddress);
    // Without a ConfigMethod nothing is known about DHCP, so DHCPEnabled is left out rather than
    // set to 0.
    if (!FIPv4.ConfigMethod.empty()) {
        const bool dhcp = IsDHCP();
        node.ChildByName("DHCPEnabled").SetText(BoolToStr01(dhcp));
        if (dhcp && !FDHCP.ServerIdentifier.empty())
            node.ChildByName("DHCPServer").SetText(FDHCP.ServerIdentifier);
    }
}

void TSPXNetworkList::LoadFromPlist(const XmlNode& node) {
    // Cleared before anything can throw, so a failed load leaves just the items read before the
    // failure and none of an earlier load.
    FItems.clear();
    XmlNode array = PlistItemsArray(node);
    for (XmlNode c = array.FirstChild(); c; c = c.NextSibling()) {
        TSPXNetworkItem item;
        item.LoadFromPlist(c);
        FItems.push_back(std::move(item));
    }
}

void TSPXNetworkList::WriteToInventory(const XmlNode& node) {
    XmlNode adapters = node.ChildByName("Network").ChildByName("Adapters");
    for (int n = 0; n < ItemCount(); ++n)
        FItems[n].WriteToInventory(adapters.ChildByName("Adapter" + std::to_string(n)));
}

const TSPXNetworkItem& TSPXNetworkList::GetItem(int index) const {
    return FItems[lwplatform::CheckedIndex(index, FItems.size())];
}

// Two passes, so that a DNS name of a later item wins over a DHCP name of an earlier one: with
// DHCP name a.lan in item 0 and DNS name b.lan in item 1 the result is b.lan.
std::string TSPXNetworkList::GetComputerGroup() const {
    for (const TSPXNetworkItem& item : FItems)
        if (!item.DNS().DomainName.empty())
            return item.DNS().DomainName;
    for (const TSPXNetworkItem& item : FItems)
        if (!item.DHCP().DomainName.empty())
            return item.DHCP().DomainName;
    return std::string();
}
