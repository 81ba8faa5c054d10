// Minimal ELF files that carry chosen sections, so the section reader can be tried on files of
// either class and byte order, and on damaged copies of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lwversion {

struct ElfSection {
    std::string name;
    std::vector<std::uint8_t> data;
    std::uint32_t type = 1;  // program data; 8 marks a section that occupies no file space
};

struct ElfImageOptions {
    bool is64 = true;
    bool bigEndian = false;
};

// Header, the sections' data, the section-name table, then the section header table (a null
// entry, the given sections in order, the name table last).
std::vector<std::uint8_t> BuildElfImage(const std::vector<ElfSection>& sections,
                                        ElfImageOptions options = {});

}  // namespace lwversion
