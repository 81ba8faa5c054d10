/*
 * Picks a converter for a file by its extension, runs it, and keeps two files of one run from
 * writing the same document. ScanInputFolder fills the sorted list that InputFiles reads by index,
 * and ConvertFile then takes one path at a time. ConvertFile finds the rule, works out the
 * document's path, checks it against the documents already written, and only then calls the
 * converter. The record of written documents lives as long as the driver object, and a new scan
 * does not clear it. Failures that are caught leave their text in LastError.
 */
#include "lwFileConversion.h"

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

#include "platform/lwPlatform.h"

namespace {

// Searching for either character finds whichever comes last, so a dot in a folder name is not
// taken for an extension: "a.b/mac" stops at the "/" and gives an empty string, while
// "a.b/mac.SPX" gives ".SPX".
std::string ExtractFileExt(const std::string& FileName) {
    const size_t dot = FileName.find_last_of("./");
    if (dot == std::string::npos || FileName[dot] != '.') {
        return {};
    }
    return FileName.substr(dot);
}

}  // namespace

TlwFileConversionRuleItem& TlwFileConversionRuleList::Add() {
    // Each rule has its own allocation, so a reference handed out earlier stays valid when the
    // vector grows.
    FItems.push_back(std::make_unique<TlwFileConversionRuleItem>());
    return *FItems.back();
}

const TlwFileConversionRuleItem* TlwFileConversionRuleList::FindRule(
    const std::string& FileName) const {
    const std::string extension = ExtractFileExt(FileName);
    for (const auto& rule : FItems) {
        if (lwplatform::SameText(rule->Extension, extension)) {
            return rule.get();
        }
    }
    return nullptr;
}

TlwFileConversionRuleItem& TlwFileConversionRuleList::GetItem(int Index) {
    return *FItems[lwplatform::CheckedIndex(Index, FItems.size())];
}

const TlwFileConversionRuleItem& TlwFileConversionRuleList::GetItem(int Index) const {
    return *FItems[lwplatform::CheckedIndex(Index, FItems.size())];
}

std::string AppendBackslash(const std::string& Path) {
    if (!Path.empty() && Path.back() == lwplatform::kPathDelimiter) {
        return Path;
    }
    return Path + lwplatform::kPathDelimiter;
}

std::string GetProgramFolder(bool WithBackslash) {
    const std::string exe = lwplatform::ExecutablePath();
    const size_t cut = exe.rfind(lwplatform::kPathDelimiter);
    if (cut == std::string::npos) {
        // Going on would put the folders at the root of the file system.
        throw std::runtime_error("Cannot find the program's folder");
    }
    const std::string folder = exe.substr(0, cut + 1);
    return WithBackslash ? AppendBackslash(folder) : folder;
}

int FindFolderFiles(const std::string& Folder, const std::string& Mask,
                    std::vector<std::string>& List) {
    const std::string folder = AppendBackslash(Folder);
    int count = 0;
    try {
        lwplatform::ForEachFolderFile(folder, Mask, [&](const std::string& name) {
            List.push_back(folder + name);
            ++count;
        });
    } catch (const std::exception&) {
        return -1;  // what was appended stays
    }
    return count;
}

std::string ExceptionMessage(const std::exception& Error) {
    // The text of what() for bad_alloc is up to the standard library, so a fixed one is given
    // instead.
    if (dynamic_cast<const std::bad_alloc*>(&Error) != nullptr) {
        return "Out of memory.";
    }
    return Error.what();
}

TlwSorvelt::~TlwSorvelt() = default;

bool TlwSorvelt::ScanInputFolder() {
    try {
        FFiles.clear();
        FindFolderFiles(InputFolder(), "*.*", FFiles);
        // The tie-break keeps names that differ only in case in one order from run to run.
        std::sort(FFiles.begin(), FFiles.end(), [](const std::string& a, const std::string& b) {
            return lwplatform::CompareText(a, b, true) < 0;
        });
        return true;
    } catch (const std::exception& error) {
        SetError(ExceptionMessage(error));
        return false;
    }
}

const std::string& TlwSorvelt::InputFiles(int Index) const {
    return FFiles[lwplatform::CheckedIndex(Index, FFiles.size())];
}

bool TlwSorvelt::ConvertFile(const std::string& FileName, std::string& OutputFileName) {
    // Must be set before the calls below: RefuseWrittenDocument compares the recorded writer with
    // it, and RememberDocument records it as the writer.
    FFileName = FileName;
    const TlwFileConversionRuleItem* rule = FRules.FindRule(FFileName);
    if (rule == nullptr) {
        SetError("Unknown file type.");
        return false;
    }
    if (rule->Converter == nullptr) {
        // A rule without a converter is a mistake in the program, not in the file, so it leaves as
        // an exception and not as a false result.
        throw std::logic_error("No converter set for \"" + rule->Extension + "\"");
    }
    const std::string outputFolder = OutputFolder();
    const std::string document =
        rule->DocumentName != nullptr ? rule->DocumentName(FFileName, outputFolder) : std::string();
    // Taken before the converter runs, so that after a failure a changed identity shows that the
    // document was replaced.
    const auto documentBefore = lwplatform::FileIdentity(document);
    if (!document.empty() && RefuseWrittenDocument(document, documentBefore)) {
        return false;
    }
    std::string errorMessage;
    bool converted = false;
    try {
        // The path goes into the member first, so the caller's OutputFileName changes only on
        // success.
        converted = rule->Converter(FFileName, outputFolder, FOutputFileName, errorMessage);
    } catch (const std::bad_alloc& error) {
        // The memory is back once the file is given up; the run goes on with the next one.
        SetError(ExceptionMessage(error));
        return false;
    }
    if (!converted) {
        // A document put in place before the failure (its folder could not be flushed) is
        // still this profile's: no later profile of the run may replace it.
        if (!document.empty() && lwplatform::FileIdentity(document) != documentBefore) {
            RememberDocument(document);
        }
        SetError(errorMessage);
        return false;
    }
    RememberDocument(FOutputFileName);
    OutputFileName = FOutputFileName;
    return true;
}

void TlwSorvelt::RememberDocument(const std::string& Document) {
    // emplace leaves an existing entry alone, so the first writer of a path stays on record.
    FWrittenDocuments.emplace(Document, FFileName);
    // The file it reached too: another name may lead there through a link.
    if (const auto identity = lwplatform::FileIdentity(Document)) {
        FWrittenFiles.emplace(*identity, FFileName);
    }
}

// With the rule for ".SPX", "mac.SPX" and "mac.spx" both lead to "mac.lwinv"; the second one
// converted is refused, and the message names the first.
bool TlwSorvelt::RefuseWrittenDocument(const std::string& Document,
                                       const std::optional<lwplatform::FileId>& Identity) {
    const std::string* writer = nullptr;
    if (const auto byPath = FWrittenDocuments.find(Document); byPath != FWrittenDocuments.end()) {
        writer = &byPath->second;
    } else if (Identity) {
        if (const auto byFile = FWrittenFiles.find(*Identity); byFile != FWrittenFiles.end()) {
            writer = &byFile->second;
        }
    }
    // A file may replace its own document, so converting it again in the same run is allowed.
    if (writer == nullptr || *writer == FFileName) {
        return false;
    }
    SetError("Document \"" + Document + "\" was already written in this run from \"" + *writer +
             "\".");
    return true;
}

std::string TlwSorvelt::InputFolder() const {
    // The default needs the executable's path and throws without it; ScanInputFolder calls this
    // inside its try, which turns that into an error message.
    return FInputFolder.empty() ? GetProgramFolder(true) + "Files/" : AppendBackslash(FInputFolder);
}

std::string TlwSorvelt::OutputFolder() const {
    return FOutputFolder.empty() ? GetProgramFolder(true) + "Data/"
                                 : AppendBackslash(FOutputFolder);
}
