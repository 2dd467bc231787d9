/*
 * Keeps a fixed table of file types and looks a path's extension up in it. Only the name is
 * examined, so the file need not exist. The database check rests on the type lookup, which walks
 * the table in order and returns the first match.
 */
#include "app/FileTypes.h"

#include <QFileInfo>

namespace FileTypes {

const std::vector<FileType>& All()
{
    // Built once, on the first call; the reference returned stays valid until the program ends.
    static const std::vector<FileType> types = {
        {QStringLiteral("text"), {}, QStringLiteral("TEXT"), QStringLiteral("????")},
        {QStringLiteral("database"), {QStringLiteral(".rbd")}, QStringLiteral("BINA"), QStringLiteral("QXzt")},
        {QStringLiteral("csv"), {QStringLiteral(".csv")}, QStringLiteral("TEXT"), QStringLiteral("????")},
        {QStringLiteral("plain"), {QStringLiteral(".txt")}, QStringLiteral("????"), QStringLiteral("????")},
        {QStringLiteral("HTML"), {QStringLiteral(".htm")}, QStringLiteral("????"), QStringLiteral("MSIE")},
        {QStringLiteral("QXDatabase"), {QStringLiteral(".qxd")}, QStringLiteral("BINA"), QStringLiteral("QXzt")},
    };
    return types;
}

QString TypeOf(const QString& path)
{
    // Only what follows the last dot counts: "a.b.QXD" gives "QXD", compared as ".QXD".
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return {};
    const QString ext = QLatin1Char('.') + suffix;
    for (const FileType& type : All())
        for (const QString& e : type.extensions)
            if (e.compare(ext, Qt::CaseInsensitive) == 0)
                return type.name;
    return {};
}

bool IsDatabaseDocument(const QString& path)
{
    // An unregistered extension gives an empty name, which equals neither, so the answer is false.
    const QString type = TypeOf(path);
    return type.compare(QLatin1String("QXDatabase"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("database"), Qt::CaseInsensitive) == 0;
}

}
