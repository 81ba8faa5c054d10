// The conversion driver: rules that map a file extension to its converter, the folder helpers,
// and TlwSorvelt, which lists the input folder and converts one file at a time.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/lwPlatform.h"

// Converts FileName into OutputFolder (which ends with the path separator). On success sets
// OutputFileName to the path written and answers true; on failure sets ErrorMessage (which
// arrives empty) and answers false. Never throws.
using TlwFileConversionFunc = bool (*)(const std::string& FileName, const std::string& OutputFolder,
                                       std::string& OutputFileName, std::string& ErrorMessage);

// The path of the document that converting FileName into OutputFolder would write.
using TlwFileConversionNameFunc = std::string (*)(const std::string& FileName,
                                                  const std::string& OutputFolder);

struct TlwFileConversionRuleItem {
    std::string Extension;  // with its leading dot, as registered
    TlwFileConversionFunc Converter = nullptr;
    // Lets a run refuse a second profile whose document would replace the first's.
    TlwFileConversionNameFunc DocumentName = nullptr;
};

class TlwFileConversionRuleList {
  public:
    // An empty rule, appended and owned by the list, for the caller to fill in.
    TlwFileConversionRuleItem& Add();
    // The first rule, in the order added, whose extension equals the file's without regard to
    // case; nullptr when none does. The extension is the text from the last "." after the last
    // "/", dot included.
    const TlwFileConversionRuleItem* FindRule(const std::string& FileName) const;
    // Throws std::out_of_range outside 0..Count()-1.
    TlwFileConversionRuleItem& GetItem(int Index);
    const TlwFileConversionRuleItem& GetItem(int Index) const;
    int Count() const { return static_cast<int>(FItems.size()); }

  private:
    std::vector<std::unique_ptr<TlwFileConversionRuleItem>> FItems;
};

// Path with one "/" appended unless it already ends with one.
std::string AppendBackslash(const std::string& Path);
// Folder of the running executable, up to and including its last "/"; throws
// std::runtime_error when the executable's path cannot be read.
std::string GetProgramFolder(bool WithBackslash);
// Appends Folder + name for each file of Folder that matches Mask (hidden files, folders and
// special files left out) and gives how many; 0 for a missing or unreadable folder, -1 when
// the listing failed part-way.
int FindFolderFiles(const std::string& Folder, const std::string& Mask,
                    std::vector<std::string>& List);

// The text a failure is shown with: the exception's message, and "Out of memory." for an
// exhausted memory.
std::string ExceptionMessage(const std::exception& Error);

class TlwSorvelt {
  public:
    TlwSorvelt() = default;
    virtual ~TlwSorvelt();
    TlwSorvelt(const TlwSorvelt&) = delete;
    TlwSorvelt& operator=(const TlwSorvelt&) = delete;

    // Registers the program's one rule; defined with the converter it registers.
    void RegisterConverters();
    // Lists the input folder into the sorted file list; false (with LastError) when that raised.
    bool ScanInputFolder();
    int FileCount() const { return static_cast<int>(FFiles.size()); }
    // Throws std::out_of_range outside 0..FileCount()-1.
    const std::string& InputFiles(int Index) const;
    // Converts one file by its rule; on success OutputFileName receives the path written and is
    // otherwise left alone. A file whose document this driver already wrote from another file
    // fails before anything is written, and an exhausted memory fails the file alone.
    bool ConvertFile(const std::string& FileName, std::string& OutputFileName);
    const std::string& LastError() const { return FLastError; }
    std::string InputFolder() const;
    std::string OutputFolder() const;
    void SetError(const std::string& Message) { FLastError = Message; }

    TlwFileConversionRuleList& Rules() { return FRules; }

  private:
    // True, with the error set, when another file of this run already wrote Document, by its
    // path or by the file it reaches (Identity, none when nothing is there yet).
    bool RefuseWrittenDocument(const std::string& Document,
                               const std::optional<lwplatform::FileId>& Identity);
    void RememberDocument(const std::string& Document);

    std::string FFileName;
    std::string FOutputFileName;
    TlwFileConversionRuleList FRules;
    std::string FInputFolder;   // would replace the default input folder; never set
    std::string FOutputFolder;  // would replace the default output folder; never set
    std::vector<std::string> FFiles;
    bool FShowErrors = false;  // nothing reads or sets it
    std::string FLastError;
    std::map<std::string, std::string> FWrittenDocuments;     // document path -> its profile
    std::map<lwplatform::FileId, std::string> FWrittenFiles;  // the file it reached -> profile
};
