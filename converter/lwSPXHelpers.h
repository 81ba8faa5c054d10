// Lookup helpers over a parsed property list and the parsers of its size, speed, date and
// number texts. Numbers always use "." as the decimal separator, whatever the process locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/lwXml.h"

// First child whose name equals `name` without regard to case; none otherwise. Never throws.
lwxml::XmlNode FindNodeByName(const lwxml::XmlNode& parent, std::string_view name);
// First child (key or value alike) whose value equals `text` without regard to case; children
// without a readable value count as the empty text. Never throws.
lwxml::XmlNode FindNodeByValue(const lwxml::XmlNode& parent, std::string_view text);

// The value element of the entry `key` in `dict` (found with FindNodeByValue); none when the
// key is missing or last.
lwxml::XmlNode PlistValueNode(const lwxml::XmlNode& dict, std::string_view key);

// The text of the value after `key` in `dict`: empty when the key is missing or last, and
// empty for an empty value element. A value that holds elements throws lwxml::XmlError.
std::string GetPlistValue(const lwxml::XmlNode& dict, std::string_view key);
// Like GetPlistValue, trimmed of characters 0..32 at both ends; every failure gives "".
std::string GetPlistValueTrimmed(const lwxml::XmlNode& dict, std::string_view key);

// The dictionary as "name=value" lines by child position; the line count, or -1 when a value
// held elements (that pair makes no line, the others are read) or a key did (the reading ends
// there, the lines read before it stay). Never throws.
int PlistDictToStrings(const lwxml::XmlNode& dict, std::vector<std::string>& lines);
// The value of `name` in such lines: the rest of the first line whose part before its first
// "=" equals `name` without regard to case; "" when none does.
std::string LinesValue(const std::vector<std::string>& lines, std::string_view name);

// The item array of a data type's dictionary: the `array` right after the first `key` whose
// text is exactly "_items"; otherwise the first `array` child; otherwise throws
// lwxml::XmlError("Node \"array\" not found"). Profiles of newer systems open every data type
// with a `_SPCommandLineArguments` array, which must not be taken for the items.
lwxml::XmlNode PlistItemsArray(const lwxml::XmlNode& dataTypeDict);

// Days since 1899-12-30 with the time of day as the fraction; -1 when unreadable.
double PlistDateToDateTime(std::string_view text);
// Whole megabytes ("GB" x1024, "TB" x1048576, otherwise x1; any case, and the Russian "ГБ" and
// "ТБ" alike); -1 when unreadable.
int DiskSizeToMB(std::string_view text);
int MemorySizeToMB(std::string_view text);
// Whole megahertz ("GHZ" or the Russian "ГГЦ", any case, x1024); -1 when unreadable.
int SpeedToMHz(std::string_view text);

// Reads a decimal number with "."; throws std::invalid_argument when the text is not one.
double StrToFloatDot(std::string_view text);
// General format, at most 15 significant digits, "." separator.
std::string FloatToStrDot(double value);
std::string BoolToStr01(bool flag);
