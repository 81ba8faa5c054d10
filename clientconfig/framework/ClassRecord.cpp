#include "framework/ClassRecord.h"

#include <algorithm>
#include <vector>

namespace lwfw {

namespace {

std::vector<std::string_view>& Registry() {
    static std::vector<std::string_view> names;
    return names;
}

}  // namespace

void RegisterClass(std::string_view name) {
    auto& names = Registry();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

void RegisterFrameworkClasses() {
    for (const std::string_view name : {"Application", "Window", "MenuItem", "MenuBar",
                                        "QuitMenuItem", "RadioButton", "TextField", "PushButton"}) {
        RegisterClass(name);
    }
}

std::span<const std::string_view> RegisteredClasses() {
    return Registry();
}

void ReleaseClassRegistry() {
    Registry().clear();
}

}  // namespace lwfw
