// The settings of the Mac collection client: delivery type, web-service address, directory path
// and the command line that collects a profile, with their defaults and the settings file
// LWClient.xml in the program's folder.
#pragma once

#include <QString>
#include <array>

#include "framework/MemberTable.h"

class ClientSettings {
  public:
    // Runs Constructor(), so a new object holds the defaults.
    ClientSettings();
    virtual ~ClientSettings() = default;
    ClientSettings(const ClientSettings&) = delete;
    ClientSettings& operator=(const ClientSettings&) = delete;

    // Copies the non-empty values of LWClient.xml into the fields. Does not test whether the
    // file exists (call FileSettingsExists first). Throws std::runtime_error (lwfw::XmlError,
    // lwfw::FileError, lwfw::NilObjectError) when the file cannot be read or parsed; then no
    // field has changed.
    virtual void LoadFromFile();
    // Writes DestinationType, DestinationURL and DestinationPath (never Command) into
    // LWClient.xml, replacing the file safely (through a link, the file it points to): on
    // failure it throws std::runtime_error (lwfw::XmlError for a value XML cannot carry, before
    // anything is written; lwfw::FileError, also for a read-only file and for anything that is
    // no regular file) and an earlier file stays as it was. Changes nothing in the object.
    virtual void SaveToFile() const;
    // Whether an item named LWClient.xml exists in the program's folder; false whenever the
    // test itself fails. Never throws.
    virtual bool FileSettingsExists() const;
    // The initialisation of a new object: calls DefaultSettings() and nothing else. The C++
    // constructor runs it once.
    virtual void Constructor();
    // Stores the four defaults, replacing whatever the fields held.
    virtual void DefaultSettings();

    // Plain properties: writes store the text unchanged, the empty text included.
    QString DestinationPath() const { return mDestinationPath; }
    void SetDestinationPath(const QString& value) { mDestinationPath = value; }
    QString DestinationType() const { return mDestinationType; }
    void SetDestinationType(const QString& value) { mDestinationType = value; }
    QString DestinationURL() const { return mDestinationURL; }
    void SetDestinationURL(const QString& value) { mDestinationURL = value; }
    QString Command() const { return mCommand; }
    void SetCommand(const QString& value) { mCommand = value; }

    // True when the delivery type matches "Directory" / "Webservice" (letter case ignored).
    // Writing true stores that literal; writing false changes nothing.
    bool IsDestinationDirectory() const;
    void SetIsDestinationDirectory(bool value);
    bool IsDestinationWebservice() const;
    void SetIsDestinationWebservice(bool value);

    // The address of the web service's description: the address followed by "?WSDL" when its
    // last four characters are "asmx", otherwise followed by "/wsdl/ILWWebService".
    QString DestinationWSDL() const;
    // Whether the address ends in "asmx" (letter case ignored).
    bool DestinationRequiresEncoding() const;

    // "ClientSettings": its 19 methods and 12 properties in their order, with their scopes.
    static const lwfw::ClassDescription& MemberTable();

    static constexpr const char* kSettingsFileName = "LWClient.xml";

  private:
    // An element of the settings file and its field, in the order LoadFromFile tests the names.
    struct FileField {
        const char* name;
        QString ClientSettings::*field;
        bool loadOnly;  // read from the file, never written to it
    };
    static const std::array<FileField, 4> kFileFields;

    bool AsmxTest() const;

    QString mDestinationType;
    QString mDestinationURL;
    QString mDestinationPath;
    QString mCommand;
};
