// Reads the string values of an executable's version resource and keeps them as plain texts.
// Setting Filename reads everything at once; no file or buffer is held afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Owner and name of a component. The owner is only remembered: whoever creates a component
// frees it.
class TComponent {
  public:
    explicit TComponent(void* Owner) : FOwner(Owner) {}
    virtual ~TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    void* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value) { FName = Value; }

  private:
    void* FOwner;
    std::string FName;
};

class TavVerInfo : public TComponent {
  public:
    // Create
    explicit TavVerInfo(void* Owner);

    // Stores the name, empties the values and reads the file again, even for the same name.
    void AssignFilename(const std::string& Value);
    // Empties every value; the file name stays.
    void Clear();

    const std::string& Filename() const { return FFilename; }

    // Short aliases; writing one sets the value it stands for until the next Filename.
    const std::string& Company() const { return FCompanyName; }
    void SetCompany(const std::string& Value) { FCompanyName = Value; }
    const std::string& Copyright() const { return FLegalCopyright; }
    void SetCopyright(const std::string& Value) { FLegalCopyright = Value; }
    const std::string& Description() const { return FFileDescription; }
    void SetDescription(const std::string& Value) { FFileDescription = Value; }
    const std::string& Language() const { return FLanguageName; }
    void SetLanguage(const std::string& Value) { FLanguageName = Value; }
    const std::string& Product() const { return FProductName; }
    void SetProduct(const std::string& Value) { FProductName = Value; }
    const std::string& Version() const { return FFileVersion; }
    void SetVersion(const std::string& Value) { FFileVersion = Value; }

    const std::string& Comments() const { return FComments; }
    const std::string& CompanyName() const { return FCompanyName; }
    const std::string& FileDescription() const { return FFileDescription; }
    const std::string& FileVersion() const { return FFileVersion; }
    const std::string& InternalName() const { return FInternalName; }
    // The string table that was read: language then code page, e.g. "040904E4".
    const std::string& LanguageId() const { return FLanguageId; }
    const std::string& LanguageName() const { return FLanguageName; }
    const std::string& LegalCopyright() const { return FLegalCopyright; }
    const std::string& LegalTrademarks() const { return FLegalTrademarks; }
    const std::string& OriginalFilename() const { return FOriginalFilename; }
    const std::string& ProductName() const { return FProductName; }
    const std::string& ProductVersion() const { return FProductVersion; }

  protected:
    // Fills the values from the file named by Filename. Never fails: what could not be read
    // stays empty.
    void ReadVersionInfo();
    // Forms LanguageId and LanguageName from the block's translation table; false when the
    // block has none.
    bool ReadTranslation(std::span<const std::uint8_t> Buffer, std::string& LanguageId,
                         std::string& LanguageName) const;
    // The named string of the table LanguageId; empty when it is missing.
    std::string ReadStringValue(std::span<const std::uint8_t> Buffer, const std::string& LanguageId,
                                const std::string& Name) const;

  private:
    std::string FFilename;
    std::string FComments;
    std::string FCompanyName;
    std::string FFileDescription;
    std::string FFileVersion;
    std::string FInternalName;
    std::string FLanguageId;
    std::string FLanguageName;
    std::string FLegalCopyright;
    std::string FLegalTrademarks;
    std::string FOriginalFilename;
    std::string FProductName;
    std::string FProductVersion;
};
