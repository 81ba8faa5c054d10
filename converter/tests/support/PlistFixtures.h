// Small property-list fixtures and a look at what a section wrote, for the section tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/lwXml.h"

namespace lwtest {

// "<key>key</key><string>value</string>"
std::string Str(std::string_view key, std::string_view value);

// One data type's dictionary inside a parsed profile; the document keeps the node alive.
struct DataType {
    std::unique_ptr<lwxml::XmlDocument> doc;
    lwxml::XmlNode dict;
};

// A profile whose one data type's dictionary holds `body`.
DataType ParseDataType(std::string_view body);

// The saved document from its root element on, without the declaration and final line end.
std::string Body(const lwxml::XmlDocument& doc);

// What `section` writes into the root of a fresh inventory.
template <class Section>
std::string Written(Section& section) {
    auto doc = lwxml::XmlDocument::Create();
    section.WriteToInventory(doc->AddRoot("Ledgerwell"));
    return Body(*doc);
}

// The message of what loading a data type whose dictionary holds `body` raises; "" when
// loading succeeds.
template <class Section>
std::string LoadError(std::string_view body) {
    DataType dt = ParseDataType(body);
    Section section;
    try {
        section.LoadFromPlist(dt.dict);
    } catch (const lwxml::XmlError& e) {
        return e.what();
    }
    return {};
}

}  // namespace lwtest
