#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

namespace vantrel {

// File names between Qt and the file system. The system's names are bytes, not necessarily UTF-8
// (a name from a Latin-1 disk); Qt holds them as text in the local 8-bit encoding's mapping, and
// QFile::encodeName and decodeName are each other's inverse, so any name the system gave opens
// again. A QString turned into UTF-8 instead would replace such bytes, and the file would not open.

// The path of a file name from Qt: a dialog's choice, a dropped URL's toLocalFile().
inline std::filesystem::path localPath(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

// A path as Qt's file name, for dialogs and URLs.
inline QString qtFileName(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

}  // namespace vantrel
