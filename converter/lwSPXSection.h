// The two operations every profile section offers: load from its data type's (or item's)
// dictionary, then write its tree into the inventory.
#pragma once

#include "platform/lwXml.h"

class ISPXSection {
  public:
    virtual ~ISPXSection() = default;
    // `node` is the `dict` element of the data type, or of one item.
    virtual void LoadFromPlist(const lwxml::XmlNode& node) = 0;
    // `node` is the inventory's root element, or the item's own element.
    virtual void WriteToInventory(const lwxml::XmlNode& node) = 0;
};
