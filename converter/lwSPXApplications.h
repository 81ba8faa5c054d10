// The installed-applications section: one item per application, written as
// Software/Installed/Program<n>.
#pragma once

#include <string>
#include <vector>

#include "lwSPXSection.h"
#include "platform/lwXml.h"

class TSPXApplicationItem : public ISPXSection {
  public:
    // `node` is one application's dictionary. Never throws.
    void LoadFromPlist(const lwxml::XmlNode& node) override;
    // `node` is the item's own Program<n> element.
    void WriteToInventory(const lwxml::XmlNode& node) override;

    const std::string& Name() const { return FName; }
    const std::string& Info() const { return FInfo; }
    const std::string& LastModified() const { return FLastModified; }
    const std::string& Path() const { return FPath; }
    const std::string& RuntimeEnvironment() const { return FRuntimeEnvironment; }
    const std::string& Version() const { return FVersion; }

  private:
    std::string FName;
    std::string FInfo;
    std::string FLastModified;
    std::string FPath;
    std::string FRuntimeEnvironment;
    std::string FVersion;
};

class TSPXApplicationList : public ISPXSection {
  public:
    // Replaces the items by those of the data type's item array; throws when it has none.
    void LoadFromPlist(const lwxml::XmlNode& node) override;
    // Writes Software/Installed, also when there are no items.
    void WriteToInventory(const lwxml::XmlNode& node) override;

    const std::vector<TSPXApplicationItem>& Items() const { return FItems; }

  private:
    std::vector<TSPXApplicationItem> FItems;
};
