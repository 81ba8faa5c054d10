#include "PlistFixtures.h"

namespace lwtest {

std::string Str(std::string_view key, std::string_view value) {
    return "<key>" + std::string(key) + "</key><string>" + std::string(value) + "</string>";
}

DataType ParseDataType(std::string_view body) {
    auto doc = lwxml::XmlDocument::Parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><dict>" +
        std::string(body) + "</dict></array></plist>");
    lwxml::XmlNode dict = doc->DocumentElement().ChildByName("array").ChildByName("dict");
    return {std::move(doc), dict};
}

std::string Body(const lwxml::XmlDocument& doc) {
    std::string s = doc.SaveToString();
    s.erase(0, s.find('>') + 1);  // the declaration
    while (!s.empty() && (s.front() == '\n' || s.front() == '\r')) {
        s.erase(0, 1);
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

}  // namespace lwtest
