// Static descriptions of a class for the framework's run-time introspection: the class's name,
// its methods and its properties, each entry with its scope, in a fixed order. Plain constant
// tables; nothing reads them at run time, so nothing here does any lookup.
#pragma once

#include <span>
#include <string_view>

namespace lwfw {

enum class Scope { Public, Private };

// `takes` and `gives` name a type ("Text", "Boolean", a class name) or are empty for nothing.
struct MethodEntry {
    std::string_view name;
    std::string_view takes;
    std::string_view gives;
    Scope scope;
};

enum class PropertyKind { Stored, Computed };

// A stored property stands for a field; a computed one names its accessor methods (an empty
// setter means read only).
struct PropertyEntry {
    std::string_view name;
    std::string_view type;
    PropertyKind kind;
    std::string_view getter;
    std::string_view setter;
    Scope scope;
};

struct ClassDescription {
    std::string_view name;
    std::string_view base;  // empty: no base class
    std::span<const MethodEntry> methods;
    std::span<const PropertyEntry> properties;
};

}  // namespace lwfw
