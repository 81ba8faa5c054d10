/*
 * Loads the version resource of one file into string members. AssignFilename starts the chain: it
 * clears the old values, then ReadVersionInfo fetches the whole block into a temporary buffer,
 * ReadTranslation derives the string table's name from it, and ReadStringValue looks up each text
 * under that name. The language id therefore has to be known before the first string is read.
 */
#include "avVerInfo.h"

#include <cstdio>
#include <vector>

#include "platform/lwVersionInfo.h"

TavVerInfo::TavVerInfo(void* Owner) : TComponent(Owner) {
    Clear();
}

// Clearing first matters: ReadVersionInfo returns early on failure without touching the members,
// which would otherwise still show the previous file's values.
void TavVerInfo::AssignFilename(const std::string& Value) {
    FFilename = Value;
    Clear();
    ReadVersionInfo();
}

void TavVerInfo::Clear() {
    FComments.clear();
    FCompanyName.clear();
    FFileDescription.clear();
    FFileVersion.clear();
    FInternalName.clear();
    FLanguageId.clear();
    FLanguageName.clear();
    FLegalCopyright.clear();
    FLegalTrademarks.clear();
    FOriginalFilename.clear();
    FProductName.clear();
    FProductVersion.clear();
}

void TavVerInfo::ReadVersionInfo() {
    const std::uint32_t size = lwplatform::FileVersionInfoSize(FFilename);
    if (size == 0) {
        return;
    }
    try {
        // Allocated inside the try, so running out of memory also ends as missing values.
        std::vector<std::uint8_t> buffer(size);
        if (!lwplatform::FileVersionInfo(FFilename, buffer)) {
            return;
        }
        std::string languageId;
        std::string languageName;
        // Without a translation table there is no table name to look under, so every value stays
        // empty.
        if (!ReadTranslation(buffer, languageId, languageName)) {
            return;
        }
        FComments = ReadStringValue(buffer, languageId, "Comments");
        FCompanyName = ReadStringValue(buffer, languageId, "CompanyName");
        FFileDescription = ReadStringValue(buffer, languageId, "FileDescription");
        FFileVersion = ReadStringValue(buffer, languageId, "FileVersion");
        FInternalName = ReadStringValue(buffer, languageId, "InternalName");
        FLanguageId = languageId;
        FLanguageName = languageName;
        FLegalCopyright = ReadStringValue(buffer, languageId, "LegalCopyright");
        FLegalTrademarks = ReadStringValue(buffer, languageId, "LegalTrademarks");
        FOriginalFilename = ReadStringValue(buffer, languageId, "OriginalFilename");
        FProductName = ReadStringValue(buffer, languageId, "ProductName");
        FProductVersion = ReadStringValue(buffer, languageId, "ProductVersion");
    } catch (...) {
        // A version resource that cannot be read is no error for the caller: the values read
        // so far stay, the rest stay empty.
    }
}

bool TavVerInfo::ReadTranslation(std::span<const std::uint8_t> Buffer, std::string& LanguageId,
                                 std::string& LanguageName) const {
    LanguageId.clear();
    LanguageName.clear();
    const auto table = lwplatform::VersionQueryValue(Buffer, "\\VarFileInfo\\Translation");
    if (!table) {
        return false;
    }
    // A damaged table shorter than one entry: its bytes, the missing ones taken as 0.
    std::uint32_t translation = 0;
    // Assembles the value with the lowest byte first: 09 04 E4 04 gives 0x04E40409. The cast comes
    // before the shift because a byte would be promoted to signed int, which a shift by 24 can
    // overflow.
    for (std::size_t i = 0; i < table->data.size() && i < 4; ++i) {
        translation |= static_cast<std::uint32_t>(table->data[i]) << (8 * i);
    }
    // Eight hex digits and the terminating NUL.
    char id[9] = {};
    if (table->data.size() == 4) {
        // The low half is the language and goes first: 0x04E40409 becomes "040904E4".
        std::snprintf(id, sizeof id, "%04X%04X", translation & 0xFFFF, translation >> 16);
    } else if (table->data.size() < 4) {
        // A short table is printed as one number, without swapping the halves: bytes 09 04 give
        // "00000409".
        std::snprintf(id, sizeof id, "%08X", translation);
    }
    LanguageId = id;  // several translations: none of them is chosen
    // Formed even when the id stays empty; with several translations it comes from the first
    // entry.
    LanguageName = lwplatform::VersionLanguageName(translation);
    return true;
}

std::string TavVerInfo::ReadStringValue(std::span<const std::uint8_t> Buffer,
                                        const std::string& LanguageId,
                                        const std::string& Name) const {
    // For example, \StringFileInfo\040904E4\FileVersion. The caller cannot tell a missing string
    // from one that is present but empty.
    const auto value =
        lwplatform::VersionQueryValue(Buffer, "\\StringFileInfo\\" + LanguageId + "\\" + Name);
    return value ? value->text : std::string();
}
