/*
 * Resolves names against the program's folder, which is worked out anew on each call, so a changed
 * override counts from the next call on.
 */
#include "core/Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
QString overrideDir;
}

namespace Places {

QString AppDir()
{
    if (!overrideDir.isEmpty())
        return overrideDir;
    // Qt knows the executable's folder only once an application object exists; before that the
    // working directory stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void SetAppDir(const QString& dir) { overrideDir = dir; }

QString PrefsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString InAppDir(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    // Only joins the two: "QXHelp" under "/opt/q" gives "/opt/q/QXHelp", whether or not it exists.
    return QDir(AppDir()).filePath(name);
}

}
