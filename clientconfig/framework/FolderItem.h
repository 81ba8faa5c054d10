// A file item: a path in the file system that may or may not exist yet.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace lwfw {

// The folder of the running executable, ending with "/", for display (FolderItem keeps the
// bytes). Throws FileError when it cannot be found out.
QString ProgramFolder();

class FolderItem {
  public:
    // Path mode 0: a bare name resolves in the program's folder. Other modes are not offered
    // and throw std::invalid_argument; the program's folder unknown throws FileError.
    FolderItem(const QString& name, int pathMode);

    // For display; a name that is not valid UTF-8 shows with replacement characters.
    QString Path() const;
    // The path as the system has it, byte for byte, so a folder name that is not valid UTF-8
    // still resolves.
    const std::string& NativePath() const { return path_; }
    // Whether anything (file, folder, link target) exists at Path(). A missing item gives
    // false; throws FileError when the system cannot tell (a folder on the way unreadable).
    bool Exists() const;

    // The whole file as bytes. Only a regular file (a link to one included) is opened: a FIFO,
    // a device or a folder fails at once. Throws FileError naming the path and the reason.
    QByteArray ReadContents() const;
    // Replaces the file safely: writes a temporary file in the same folder, flushes it to disk,
    // renames it over the file and flushes the folder. On failure the temporary file is
    // removed, an earlier file stays as it was, and FileError names the path and the reason;
    // when only the folder's flush fails, the new file stays in place. An earlier file's
    // permissions are kept; a new file is readable and writable by its owner. A link to a
    // regular file is replaced through: the file it points to is replaced in its own folder.
    // Refused: a read-only file (owner-write bit clear), a file the process may not write
    // (access() says so; never for the superuser), anything that is no regular file once
    // links are followed, a dangling link, an item that cannot be examined (a link loop). The
    // folder is never created.
    void ReplaceContents(const QByteArray& bytes) const;

  private:
    std::string path_;
};

}  // namespace lwfw
