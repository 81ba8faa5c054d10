#include "lwSPXApplications.h"

#include <cstddef>
#include <string>
#include <utility>

#include "lwSPXHelpers.h"

void TSPXApplicationItem::LoadFromPlist(const lwxml::XmlNode& node) {
    std::vector<std::string> lines;
    // An array or dictionary with entries makes no line (its key reads as empty) and the
    // keys after it are still read, so the -1 that reports it is not needed.
    PlistDictToStrings(node, lines);
    FName = LinesValue(lines, "_name");
    FInfo = LinesValue(lines, "info");
    FLastModified = LinesValue(lines, "lastModified");
    FPath = LinesValue(lines, "path");
    FRuntimeEnvironment = LinesValue(lines, "runtime_environment");
    FVersion = LinesValue(lines, "version");
}

void TSPXApplicationItem::WriteToInventory(const lwxml::XmlNode& node) {
    node.ChildByName("Name").SetText(FName);
    node.ChildByName("Version").SetText(FVersion);
}

void TSPXApplicationList::LoadFromPlist(const lwxml::XmlNode& node) {
    FItems.clear();
    const lwxml::XmlNode items = PlistItemsArray(node);
    const int count = items.ChildCount();
    FItems.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TSPXApplicationItem item;
        item.LoadFromPlist(items.Child(i));
        FItems.push_back(std::move(item));
    }
}

void TSPXApplicationList::WriteToInventory(const lwxml::XmlNode& node) {
    // Both are taken first so that an empty list still leaves Software/Installed.
    const lwxml::XmlNode installed = node.ChildByName("Software").ChildByName("Installed");
    for (std::size_t n = 0; n < FItems.size(); ++n) {
        FItems[n].WriteToInventory(installed.ChildByName("Program" + std::to_string(n)));
    }
}
