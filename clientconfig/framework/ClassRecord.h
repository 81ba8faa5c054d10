// Class records for the framework's run-time introspection: a class's name, base and scope with
// its members in their order. Plain constant tables; nothing reads them at run time.
#pragma once

#include <span>
#include <string_view>

#include "framework/MemberTable.h"

namespace lwfw {

enum class MemberKind { Method, Control, MenuAccessor, Property };

struct MemberEntry {
    std::string_view name;
    MemberKind kind;
    std::string_view gives;  // a control kind, a menu item kind, a class; empty: nothing
    Scope scope;
    std::string_view attribute;  // e.g. "Hidden"; empty: none
};

struct ClassRecord {
    std::string_view name;
    std::string_view base;
    Scope scope;
    std::span<const MemberEntry> members;
    std::span<const std::string_view> events;  // the base's events that the class implements
};

// Class registration: records are registered once each, in the order the program asks for.
// Registering a name again changes nothing.
void RegisterClass(std::string_view name);
// The framework's own classes; they come before the program's.
void RegisterFrameworkClasses();
// The registered names in their order.
std::span<const std::string_view> RegisteredClasses();
void ReleaseClassRegistry();

}  // namespace lwfw
