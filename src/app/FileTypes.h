#pragma once
// The file types the program knows, by name, as open dialogs filter them and as a
// document's type is told from its name: "QXDatabase" (.qxd) for the program's
// database documents, "database" (.rbd) for a generic database document that is
// accepted as well, "csv", "text" and "plain" for data and text files, "HTML".

#include <QString>
#include <QStringList>

#include <vector>

namespace FileTypes {

struct FileType {
    QString name;
    QStringList extensions;   // with the dot
    QString macType, macCreator;
};

// The six types, in registration order.
const std::vector<FileType>& All();
// The registered type name of a file, from its extension (letter case ignored);
// empty when no registered type has that extension.
QString TypeOf(const QString& path);
// Whether a file is a database document the program opens: "QXDatabase" or "database".
bool IsDatabaseDocument(const QString& path);

}
