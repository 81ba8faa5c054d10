#include "lwVersionBlock.h"

#include <cstdio>
#include <stdexcept>

namespace lwversion {

namespace {

void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void Set16(Bytes& out, std::size_t at, std::size_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void Align4(Bytes& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

std::uint32_t Pack(const std::array<std::uint16_t, 4>& v, std::size_t hi) {
    return (static_cast<std::uint32_t>(v[hi]) << 16) | v[hi + 1];
}

}  // namespace

Bytes Utf16Le(std::string_view utf8, bool terminated) {
    Bytes out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            throw std::invalid_argument("malformed UTF-8 in version text");
        }
        if (extra > 0 && i + extra >= utf8.size()) {
            throw std::invalid_argument("truncated UTF-8 in version text");
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(utf8[i + k]);
            if ((cont & 0xC0) != 0x80) {
                throw std::invalid_argument("malformed UTF-8 in version text");
            }
            cp = (cp << 6) | (cont & 0x3F);
        }
        i += extra + 1;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            throw std::invalid_argument("invalid code point in version text");
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            Put16(out, 0xD800 + (cp >> 10));
            Put16(out, 0xDC00 + (cp & 0x3FF));
        } else {
            Put16(out, cp);
        }
    }
    if (terminated) {
        Put16(out, 0);
    }
    return out;
}

Node StringNode(std::string_view key, std::string_view value) {
    return Node{std::string(key), true, Utf16Le(value, true), {}};
}

Node TranslationNode(const std::vector<std::uint32_t>& translations) {
    Node node{"Translation", false, {}, {}};
    for (std::uint32_t t : translations) {
        Put32(node.value, t);
    }
    return node;
}

Bytes FixedFileInfo(const std::array<std::uint16_t, 4>& fileVersion,
                    const std::array<std::uint16_t, 4>& productVersion) {
    Bytes out;
    Put32(out, 0xFEEF04BD);  // signature
    Put32(out, 0x00010000);  // structure version 1.0
    Put32(out, Pack(fileVersion, 0));
    Put32(out, Pack(fileVersion, 2));
    Put32(out, Pack(productVersion, 0));
    Put32(out, Pack(productVersion, 2));
    Put32(out, 0x3F);     // flags mask
    Put32(out, 0);        // flags
    Put32(out, 0x40004);  // 32-bit Windows on NT
    Put32(out, 1);        // application
    Put32(out, 0);        // subtype
    Put32(out, 0);        // date, high
    Put32(out, 0);        // date, low
    return out;
}

Bytes Encode(const Node& node) {
    Bytes out(6, 0);
    const Bytes key = Utf16Le(node.key, true);
    out.insert(out.end(), key.begin(), key.end());
    Align4(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const Node& child : node.children) {
        Align4(out);
        const Bytes bytes = Encode(child);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    const std::size_t valueLength = node.text ? node.value.size() / 2 : node.value.size();
    if (out.size() > 0xFFFF || valueLength > 0xFFFF) {
        throw std::length_error("version node \"" + node.key + "\" is longer than 65535 bytes");
    }
    Set16(out, 0, out.size());
    Set16(out, 2, valueLength);
    Set16(out, 4, node.text ? 1 : 0);
    return out;
}

std::string TranslationKey(std::uint16_t language, std::uint16_t codePage) {
    char text[9];
    std::snprintf(text, sizeof text, "%04X%04X", static_cast<unsigned>(language),
                  static_cast<unsigned>(codePage));
    return text;
}

Node RootNode(const BlockContent& content) {
    Node root{
        "VS_VERSION_INFO", false, FixedFileInfo(content.fileVersion, content.productVersion), {}};
    if (!content.tables.empty()) {
        Node info{"StringFileInfo", true, {}, {}};
        for (const StringTable& table : content.tables) {
            Node tableNode{table.name, true, {}, {}};
            for (const auto& [key, value] : table.strings) {
                tableNode.children.push_back(StringNode(key, value));
            }
            info.children.push_back(std::move(tableNode));
        }
        root.children.push_back(std::move(info));
    }
    if (content.translations) {
        Node var{"VarFileInfo", true, {}, {TranslationNode(*content.translations)}};
        root.children.push_back(std::move(var));
    }
    return root;
}

std::array<std::uint16_t, 4> ParseVersionNumbers(std::string_view text) {
    std::array<std::uint16_t, 4> parts{};
    std::size_t i = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') {
                break;
            }
            ++i;
        }
        const std::size_t start = i;
        std::uint32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
            if (value > 0xFFFF) {
                value = 0x10000;  // keeps growing numbers from wrapping
            }
            ++i;
        }
        if (i == start) {
            break;
        }
        parts[part] = value > 0xFFFF ? 0 : static_cast<std::uint16_t>(value);
    }
    return parts;
}

}  // namespace lwversion
