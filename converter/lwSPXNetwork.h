// The network-interfaces section: one item per interface with its IPv4, Ethernet, DNS and DHCP
// settings, written as Network/Adapters/Adapter<n>; it also gives the header's ComputerGroup.
#pragma once

#include <string>
#include <vector>

#include "lwSPXSection.h"
#include "platform/lwXml.h"

struct TSPXNetworkItemDNS {
    std::string DomainName;
    std::vector<std::string> ServerAddresses;  // read, never written
};

struct TSPXNetworkItemEthernet {
    std::string MACAddress;
};

struct TSPXNetworkItemIPv4 {
    std::vector<std::string> Addresses;
    std::string ConfigMethod;
    std::string Router;
    std::vector<std::string> SubnetMasks;
};

struct TSPXNetworkItemDHCP {
    std::string DomainName;
    std::string ServerIdentifier;
};

// The items joined by ",". An item holding a double quote, a comma, a space or a character of
// code 1..31 is quoted with its quotes doubled; a list of exactly one empty item gives "\"\"",
// so that an empty address still shows.
std::string CommaText(const std::vector<std::string>& items);

class TSPXNetworkItem : public ISPXSection {
  public:
    // `node` is one interface's dictionary. Every key is optional; a present value that holds
    // elements throws lwxml::XmlError.
    void LoadFromPlist(const lwxml::XmlNode& node) override;
    // `node` is the item's own Adapter<n> element.
    void WriteToInventory(const lwxml::XmlNode& node) override;

    // ConfigMethod is "DHCP" without regard to case.
    bool IsDHCP() const;

    const TSPXNetworkItemDNS& DNS() const { return FDNS; }
    const TSPXNetworkItemEthernet& Ethernet() const { return FEthernet; }
    const TSPXNetworkItemIPv4& IPv4() const { return FIPv4; }
    const std::string& Name() const { return FName; }
    const TSPXNetworkItemDHCP& DHCP() const { return FDHCP; }

  private:
    TSPXNetworkItemDNS FDNS;
    TSPXNetworkItemEthernet FEthernet;
    TSPXNetworkItemIPv4 FIPv4;
    std::string FName;
    TSPXNetworkItemDHCP FDHCP;
};

class TSPXNetworkList : public ISPXSection {
  public:
    // Replaces the items by those of the data type's item array; throws when it has none, and
    // the first failing item ends the loading.
    void LoadFromPlist(const lwxml::XmlNode& node) override;
    // Writes Network/Adapters, also when there are no items.
    void WriteToInventory(const lwxml::XmlNode& node) override;

    int ItemCount() const { return static_cast<int>(FItems.size()); }
    // Throws std::out_of_range outside 0..ItemCount()-1.
    const TSPXNetworkItem& GetItem(int index) const;

    // The first DNS domain name of any item; failing that, the first DHCP domain name.
    std::string GetComputerGroup() const;

  private:
    std::vector<TSPXNetworkItem> FItems;
};
