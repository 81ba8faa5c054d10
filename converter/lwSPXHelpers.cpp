#include "lwSPXHelpers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "platform/lwPlatform.h"

using lwxml::XmlError;
using lwxml::XmlNode;

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(std::string_view s) {
    auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && low(s[b]))
        ++b;
    while (e > b && low(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// A child's value for the walk: anything that cannot be read counts as the empty text.
std::string_view ValueOrEmpty(const XmlNode& node) {
    return node.TextView().value_or(std::string_view());
}

// Rounds half to even, independent of the floating-point environment; false when the result
// does not fit 64 bits.
bool RoundHalfEven(double x, std::int64_t& out) {
    if (!std::isfinite(x))
        return false;
    double floor = std::floor(x);
    double diff = x - floor;
    double r = floor;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0))
        r = floor + 1.0;
    // 2^63 is exactly representable; anything at or beyond it overflows.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        return false;
    out = static_cast<std::int64_t>(r);
    return true;
}

// The shared size and speed reading: the first number of the text times `multiplier`.
int ParseAmount(std::string_view upper, double multiplier) {
    std::string collected;
    bool started = false;
    for (char c : upper) {
        if (IsDigit(c)) {
            collected += c;
            started = true;
        } else if (c == '.' || c == ',') {
            collected += '.';
            started = true;
        } else if (started && !IsBlank(c)) {
            // Only the first number counts: "80 GB (80,026,361,856 bytes)" is 80 GB.
            break;
        }
    }
    if (collected.empty())
        return -1;  // as the reading below would give, without the cost of its exception
    try {
        std::int64_t rounded = 0;
        if (!RoundHalfEven(StrToFloatDot(collected) * multiplier, rounded))
            return -1;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(rounded));
    } catch (const std::invalid_argument&) {
        return -1;
    }
}

// Upper case for the unit words: ASCII letters, and the Russian letters (U+0430..U+044F) in
// their UTF-8 form, which Russian-language profiles use for their units ("2 ГГц", "80 ГБ").
std::string UnitCase(std::string_view text) {
    std::string upper = lwplatform::UpperCase(text);
    for (std::size_t i = 0; i + 1 < upper.size(); ++i) {
        unsigned char lead = static_cast<unsigned char>(upper[i]);
        unsigned char next = static_cast<unsigned char>(upper[i + 1]);
        if (lead == 0xD0 && next >= 0xB0 && next <= 0xBF) {  // а..п to А..П
            upper[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        } else if (lead == 0xD1 && next >= 0x80 && next <= 0x8F) {  // р..я to Р..Я
            upper[i] = static_cast<char>(0xD0);
            upper[i + 1] = static_cast<char>(next + 0x20);
            ++i;
        }
    }
    return upper;
}

// Whether the upper-cased text holds the unit, in Latin letters or in Russian.
bool HasUnit(std::string_view upper, std::string_view latin, std::string_view russian) {
    return upper.find(latin) != std::string_view::npos ||
           upper.find(russian) != std::string_view::npos;
}

int SizeToMB(std::string_view text) {
    std::string upper = UnitCase(text);
    double multiplier = 1;
    if (HasUnit(upper, "GB", "\xD0\x93\xD0\x91"))  // ГБ
        multiplier = 1024;
    else if (HasUnit(upper, "TB", "\xD0\xA2\xD0\x91"))  // ТБ
        multiplier = 1048576;
    return ParseAmount(upper, multiplier);
}

bool ReadInt(std::string_view field, int& out) {
    const char* first = field.data();
    const char* last = first + field.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-')
            return false;
    }
    auto [ptr, ec] = std::from_chars(first, last, out);
    return first != last && ec == std::errc() && ptr == last;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 0000-03-01 of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

}  // namespace

XmlNode FindNodeByName(const XmlNode& parent, std::string_view name) {
    try {
        for (XmlNode child = parent.FirstChild(); child; child = child.NextSibling())
            if (lwplatform::SameText(child.NodeName(), name))
                return child;
    } catch (const XmlError&) {
    }
    return XmlNode();
}

XmlNode FindNodeByValue(const XmlNode& parent, std::string_view text) {
    try {
        for (XmlNode child = parent.FirstChild(); child; child = child.NextSibling())
            if (lwplatform::SameText(ValueOrEmpty(child), text))
                return child;
    } catch (const XmlError&) {
    }
    return XmlNode();
}

XmlNode PlistValueNode(const XmlNode& dict, std::string_view key) {
    XmlNode k = FindNodeByValue(dict, key);
    return k ? k.NextSibling() : XmlNode();
}

std::string GetPlistValue(const XmlNode& dict, std::string_view key) {
    XmlNode v = PlistValueNode(dict, key);
    // An empty value element reads as the empty text.
    return v ? v.Text() : std::string();
}

std::string GetPlistValueTrimmed(const XmlNode& dict, std::string_view key) {
    try {
        XmlNode v = PlistValueNode(dict, key);
        return v ? Trim(v.Text()) : std::string();
    } catch (const XmlError&) {
        return std::string();
    }
}

int PlistDictToStrings(const XmlNode& dict, std::vector<std::string>& lines) {
    lines.clear();
    if (!dict)
        return -1;
    bool skipped = false;
    // Walked sibling by sibling: the same children in the same order as by position. Texts are
    // read where they stand; each line is the one copy made.
    std::string_view name;
    bool even = true;
    for (XmlNode child = dict.FirstChild(); child; child = child.NextSibling(), even = !even) {
        const std::optional<std::string_view> text = child.TextView();
        if (even) {
            if (!text)
                return -1;  // a key that cannot be read leaves nothing to pair with
            name = *text;
            continue;
        }
        if (!text) {
            // A value with entries (signed applications carry a signed_by array before their
            // version) makes no line; the pairs after it are still read.
            skipped = true;
            continue;
        }
        std::string line;
        line.reserve(name.size() + 1 + text->size());
        line.append(name).append(1, '=').append(*text);
        lines.push_back(std::move(line));
    }
    return skipped ? -1 : static_cast<int>(lines.size());
}

std::string LinesValue(const std::vector<std::string>& lines, std::string_view name) {
    // The part before a line's first "=" holds no "=", so such a name is never found; for any
    // other, a line whose first name.size() characters match and are followed by "=" is one.
    if (name.find('=') != std::string_view::npos)
        return std::string();
    const std::size_t n = name.size();
    for (const std::string& line : lines) {
        if (line.size() > n && line[n] == '=' &&
            lwplatform::SameText(std::string_view(line).substr(0, n), name))
            return line.substr(n + 1);
    }
    return std::string();
}

XmlNode PlistItemsArray(const XmlNode& dataTypeDict) {
    XmlNode firstArray;
    bool itemsKeySeen = false;
    for (XmlNode child = dataTypeDict.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsElement())
            continue;
        const std::string name = child.NodeName();
        if (name == "array" && !firstArray)
            firstArray = child;
        if (name == "key" && !itemsKeySeen) {
            std::string text;
            try {
                text = child.Text();
            } catch (const XmlError&) {
                continue;  // not a plain key, so not the one we look for
            }
            if (text == "_items") {
                itemsKeySeen = true;
                XmlNode value = child.NextSibling();
                if (value && value.IsElement() && value.NodeName() == "array")
                    return value;
            }
        }
    }
    if (firstArray)
        return firstArray;
    throw XmlError("Node \"array\" not found");
}

double PlistDateToDateTime(std::string_view text) {
    // Pieces stand at character positions, and a character may take several bytes of UTF-8
    // (a no-break space in place of the "T", a byte read as ISO-8859-1).
    constexpr std::size_t kExamined = 19;
    std::size_t starts[kExamined + 1];
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size() && characters <= kExamined; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts[characters++] = i;
    }
    for (std::size_t c = characters; c <= kExamined; ++c)
        starts[c] = text.size();
    auto field = [&](std::size_t from, std::size_t length) {
        return text.substr(starts[from], starts[from + length] - starts[from]);
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadInt(field(0, 4), year) || !ReadInt(field(5, 2), month) || !ReadInt(field(8, 2), day) ||
        !ReadInt(field(11, 2), hour) || !ReadInt(field(14, 2), minute) ||
        !ReadInt(field(17, 2), second))
        return -1;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return -1;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return -1;

    const double days =
        static_cast<double>(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
    const double fraction = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0) / 86400000.0;
    // Before day 0 the time of day counts away from zero, as the day count does.
    return days < 0 ? days - fraction : days + fraction;
}

int DiskSizeToMB(std::string_view text) {
    return SizeToMB(text);
}

int MemorySizeToMB(std::string_view text) {
    return SizeToMB(text);
}

int SpeedToMHz(std::string_view text) {
    std::string upper = UnitCase(text);
    return ParseAmount(upper, HasUnit(upper, "GHZ", "\xD0\x93\xD0\x93\xD0\xA6") ? 1024 : 1);  // ГГЦ
}

double StrToFloatDot(std::string_view text) {
    const auto fail = [text]() -> double {
        throw std::invalid_argument("\"" + std::string(text) +
                                    "\" is not a valid floating point value");
    };
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;

    // Rebuilt in the one form from_chars reads, whatever the locale: [-]D.D[eX]
    std::string number;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            number += '-';
        ++i;
    }
    std::string whole, fraction;
    bool separator = false;
    while (i < n && IsDigit(text[i]))
        whole += text[i++];
    if (i < n && text[i] == '.') {
        separator = true;
        ++i;
        while (i < n && IsDigit(text[i]))
            fraction += text[i++];
    }
    if (whole.empty() && fraction.empty() && !separator)
        return fail();
    number += (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);

    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        number += 'e';
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            number += text[i++];
        std::size_t digits = 0;
        while (i < n && IsDigit(text[i])) {
            number += text[i++];
            ++digits;
        }
        if (digits == 0)
            return fail();
    }
    while (i < n && IsBlank(text[i]))
        ++i;
    if (i != n)
        return fail();

    double value = 0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || ptr != number.data() + number.size())
        return fail();
    return value;
}

std::string FloatToStrDot(double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    // d.dddddddddddddde±XX: the value rounded to 15 significant digits.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    if (ec != std::errc())
        return "0";
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (IsDigit(c))
            digits += c;
    int exponent = 0;
    std::string_view exp = sci.substr(e + 1);
    if (!exp.empty() && exp.front() == '+')
        exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    // Fixed notation down to 0.00001, so one second of a day (1/86400) still reads plainly.
    if (exponent >= 15 || exponent < -5) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out.append(".").append(digits, 1);
        return out + "E" + std::to_string(exponent);
    }
    if (exponent < 0)
        return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const std::size_t intLength = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intLength)
        return out + digits + std::string(intLength - digits.size(), '0');
    return out + digits.substr(0, intLength) + "." + digits.substr(intLength);
}

std::string BoolToStr01(bool flag) {
    return flag ? "1" : "0";
}
