#pragma once
// Files a run of a program keeps in a temporary folder while it works (a typed select's
// rows, statements handed to a script's process, a backup in the making): named
// "<prefix>-<process id>-XXXXXX<ending>" after the process that made them, and held
// under a lock of the file's own from their making to their end (HeldFile). What a
// killed run left is known by its exact name, its process having ended and nobody
// holding its lock: the next start takes it away (RemoveLeft). Anything else of such a
// name (a user's file, a folder, a link, a name with something more) stays.

#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

namespace TempFiles {

// What the program keeps in the system's temporary folder: a prefix and the ending its
// names have.
struct Kind {
    const char* prefix;
    const char* ending;
};
inline constexpr Kind SelectRows{"quarnel-select", ".rows"};
inline constexpr Kind Statements{"quarnel-statements", ".sql"};

// The name pattern of a QTemporaryFile or QTemporaryDir in `folder` for this process:
// "<folder>/<prefix>-<process id>-XXXXXX<ending>".
QString Pattern(const QString& folder, const QString& prefix, const QString& ending = {});
// A kind's in the system's temporary folder.
QString Pattern(Kind kind);

// A temporary file that holds a lock on itself from its opening to its end, also once
// closed (the lock is on a handle of its own), so that no program takes it meanwhile as
// one a killed run left. Closing the lock's handle lets go every lock of this process on
// the file: the engine's locks on it end first (a file the engine opens, as a backup's
// copy, is closed by the engine before this file ends).
class HeldFile : public QTemporaryFile {
public:
    explicit HeldFile(const QString& pattern) : QTemporaryFile(pattern) {}
    ~HeldFile() override;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool open() { return open(QIODevice::ReadWrite); }

protected:
    bool open(OpenMode flags) override;

private:
    int lock_ = -1;
};

// Whether a run that ended left `file` and nobody holds it: a plain file of this user
// (no link, folder or other kind), the process `pid` its name gives ended (not merely
// another user's to ask about), and no lock held on it by any program (HeldFile's).
// With `take`, it is removed then, under a lock of its own.
bool LeftByEndedRun(const QFileInfo& file, qint64 pid, bool take);

// Takes away the files that runs of this user that have ended left in `folder` under
// `kind`'s exact pattern (Pattern); what a running process keeps, and any other name
// or kind, stay.
void RemoveLeft(const QString& folder, Kind kind);
// What ended runs of the program left in the system's temporary folder (every kind
// above), as the program starts.
void RemoveLeftByEndedRuns();

// A benchmark's folders in `folder` under `prefix` (QTemporaryDir by Pattern, no ending)
// whose process has ended, taken away with what they hold: a benchmark's own copies of
// documents, in a folder of its own.
void RemoveLeftFolders(const QString& folder, const QString& prefix);

} // namespace TempFiles
