#include "ClientSettings.h"

#include <array>

#include "framework/Errors.h"
#include "framework/FolderItem.h"
#include "framework/TextCompare.h"
#include "framework/XmlDom.h"

namespace {

using lwfw::MethodEntry;
using lwfw::PropertyEntry;
using lwfw::PropertyKind;
using lwfw::Scope;

constexpr std::array<MethodEntry, 19> kMethods{{
    {"LoadFromFile", "", "", Scope::Public},
    {"SaveToFile", "", "", Scope::Public},
    {"FileSettingsExists", "", "Boolean", Scope::Public},
    {"Constructor", "", "", Scope::Public},
    {"DefaultSettings", "", "", Scope::Public},
    {"DestinationPath.Get", "", "Text", Scope::Private},
    {"DestinationPath.Set", "Text", "", Scope::Private},
    {"DestinationType.Get", "", "Text", Scope::Private},
    {"DestinationType.Set", "Text", "", Scope::Private},
    {"DestinationURL.Get", "", "Text", Scope::Private},
    {"DestinationURL.Set", "Text", "", Scope::Private},
    {"IsDestinationDirectory.Get", "", "Boolean", Scope::Private},
    {"IsDestinationDirectory.Set", "Boolean", "", Scope::Private},
    {"IsDestinationWebservice.Get", "", "Boolean", Scope::Private},
    {"IsDestinationWebservice.Set", "Boolean", "", Scope::Private},
    {"Command.Get", "", "Text", Scope::Private},
    {"Command.Set", "Text", "", Scope::Private},
    {"DestinationWSDL.Get", "", "Text", Scope::Private},
    {"DestinationRequiresEncoding.Get", "", "Boolean", Scope::Private},
}};

constexpr std::array<PropertyEntry, 12> kProperties{{
    {"mDestinationType", "Text", PropertyKind::Stored, "", "", Scope::Private},
    {"mDestinationURL", "Text", PropertyKind::Stored, "", "", Scope::Private},
    {"mDestinationPath", "Text", PropertyKind::Stored, "", "", Scope::Private},
    {"DestinationPath", "Text", PropertyKind::Computed, "DestinationPath.Get",
     "DestinationPath.Set", Scope::Public},
    {"DestinationType", "Text", PropertyKind::Computed, "DestinationType.Get",
     "DestinationType.Set", Scope::Public},
    {"DestinationURL", "Text", PropertyKind::Computed, "DestinationURL.Get", "DestinationURL.Set",
     Scope::Public},
    {"IsDestinationDirectory", "Boolean", PropertyKind::Computed, "IsDestinationDirectory.Get",
     "IsDestinationDirectory.Set", Scope::Public},
    {"IsDestinationWebservice", "Boolean", PropertyKind::Computed, "IsDestinationWebservice.Get",
     "IsDestinationWebservice.Set", Scope::Public},
    {"mCommand", "Text", PropertyKind::Stored, "", "", Scope::Private},
    {"Command", "Text", PropertyKind::Computed, "Command.Get", "Command.Set", Scope::Public},
    {"DestinationWSDL", "Text", PropertyKind::Computed, "DestinationWSDL.Get", "", Scope::Public},
    {"DestinationRequiresEncoding", "Boolean", PropertyKind::Computed,
     "DestinationRequiresEncoding.Get", "", Scope::Public},
}};

constexpr lwfw::ClassDescription kDescription{"ClientSettings", "", kMethods, kProperties};

const QString kDirectory = QStringLiteral("Directory");
const QString kWebservice = QStringLiteral("Webservice");

lwfw::FolderItem SettingsFile() {
    return lwfw::FolderItem(QString::fromLatin1(ClientSettings::kSettingsFileName), 0);
}

}  // namespace

const std::array<ClientSettings::FileField, 4> ClientSettings::kFileFields{{
    {"Command", &ClientSettings::mCommand, true},
    {"DestinationType", &ClientSettings::mDestinationType, false},
    {"DestinationURL", &ClientSettings::mDestinationURL, false},
    {"DestinationPath", &ClientSettings::mDestinationPath, false},
}};

ClientSettings::ClientSettings() {
    Constructor();
}

void ClientSettings::Constructor() {
    DefaultSettings();
}

void ClientSettings::DefaultSettings() {
    mCommand = QStringLiteral(
        "system_profiler -xml SPHardwareDataType SPSoftwareDataType SPApplicationsDataType "
        "SPNetworkDataType SPMemoryDataType SPParallelSCSIDataType SPParallelATADataType "
        "SPSerialATADataType SPIDEDataType SPDisplaysDataType");
    mDestinationType = kDirectory;
    mDestinationPath = QStringLiteral("Files");
    mDestinationURL = QString();
}

bool ClientSettings::IsDestinationDirectory() const {
    return lwfw::CompareText(mDestinationType, kDirectory, lwfw::kCompareIgnoreCase) == 0;
}

void ClientSettings::SetIsDestinationDirectory(bool value) {
    if (value) {
        mDestinationType = kDirectory;
    }
}

bool ClientSettings::IsDestinationWebservice() const {
    return lwfw::CompareText(mDestinationType, kWebservice, lwfw::kCompareIgnoreCase) == 0;
}

void ClientSettings::SetIsDestinationWebservice(bool value) {
    if (value) {
        mDestinationType = kWebservice;
    }
}

bool ClientSettings::AsmxTest() const {
    return lwfw::CompareText(lwfw::RightChars(mDestinationURL, 4), QStringLiteral("asmx")) == 0;
}

QString ClientSettings::DestinationWSDL() const {
    return mDestinationURL +
           (AsmxTest() ? QStringLiteral("?WSDL") : QStringLiteral("/wsdl/ILWWebService"));
}

bool ClientSettings::DestinationRequiresEncoding() const {
    return AsmxTest();
}

const lwfw::ClassDescription& ClientSettings::MemberTable() {
    return kDescription;
}

void ClientSettings::LoadFromFile() {
    // Values are stored only after the whole walk, so a failure leaves every field as it was.
    // A name never met keeps its empty pending value, which is not stored.
    std::array<QString, kFileFields.size()> pending;

    lwfw::XmlDocument document;
    document.LoadFromFile(SettingsFile());
    const lwfw::XmlNode root = document.DocumentElement();
    if (root.IsNull()) {
        throw lwfw::NilObjectError("The settings file has no document element");
    }
    const int count = root.ChildCount();
    for (int i = 0; i < count; ++i) {
        const lwfw::XmlNode child = root.Child(i);
        if (child.ChildCount() == 0) {
            continue;
        }
        const lwfw::XmlNode first = child.FirstChild();
        const QString name = child.Name();
        for (std::size_t f = 0; f < kFileFields.size(); ++f) {
            if (lwfw::CompareText(name, QString::fromLatin1(kFileFields[f].name),
                                  lwfw::kCompareIgnoreCase) == 0) {
                pending[f] = first.Value();
                break;
            }
        }
    }
    for (std::size_t f = 0; f < kFileFields.size(); ++f) {
        if (lwfw::CompareText(pending[f], QString()) != 0) {
            this->*kFileFields[f].field = pending[f];
        }
    }
}

void ClientSettings::SaveToFile() const {
    lwfw::XmlDocument document;
    const lwfw::XmlNode root =
        document.AppendChild(document.CreateElement(QStringLiteral("Settings")));
    for (const FileField& entry : kFileFields) {
        if (entry.loadOnly) {
            continue;
        }
        const lwfw::XmlNode element =
            root.AppendChild(document.CreateElement(QString::fromLatin1(entry.name)));
        // Written for an empty value too, so the element is always there.
        element.AppendChild(document.CreateTextNode(this->*entry.field));
    }
    document.SaveToFile(SettingsFile());
}

bool ClientSettings::FileSettingsExists() const {
    try {
        return SettingsFile().Exists();
    } catch (...) {
        // Anything that stops the test means there is no usable file.
        return false;
    }
}
