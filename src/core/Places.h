#pragma once
// The program's places on disk: its own folder (beside the executable, where the
// default database, "QXHelp", "QXDownload" and "QXSubmit" live) and the system
// preferences folder. Tests override the program folder and set XDG_CONFIG_HOME.

#include <QString>

namespace Places {
// The program's folder; QCoreApplication::applicationDirPath() unless overridden.
QString AppDir();
void SetAppDir(const QString& dir);   // empty restores the default
// The system preferences folder (QStandardPaths generic config location).
QString PrefsDir();
// A path inside the program's folder; absolute paths are returned unchanged.
QString InAppDir(const QString& name);
}
