#pragma once
// What the program remembers of the documents that passed the checks that read a
// whole file (the engine's integrity check, the record numbers, rows of deleted
// motors): a document that has not changed since, not by a single byte, need not be
// read whole again when it is opened next. A file counts as unchanged when it is the
// same file (device and inode) with the same size and the same times of last change
// (of its content and of its entry: the latter no program can set back), the same
// change counters in the engine's header, and no journal beside it. Kept in a small
// file in the preferences folder; without one nothing is remembered.

#include <QByteArray>
#include <QString>

#include <optional>

namespace CheckedFiles {

struct Stamp {
    QString path;       // absolute, links resolved
    qint64 device = 0, inode = 0, size = 0, modified = 0, changed = 0;  // times in ns
    QByteArray counters;  // the engine's change counter and version-valid-for number
    bool operator==(const Stamp&) const = default;
};

// The stamp of a database file as it is now; nothing when it cannot be read, or when a
// journal or write-ahead log beside it holds changes not yet in the file itself.
std::optional<Stamp> StampOf(const QString& file);
// Whether the file had passed the checks when it had exactly this stamp.
bool Known(const Stamp& stamp);
// Remembers that the file with this stamp has passed the checks (the oldest of many
// files are forgotten); false when it could not be written down.
bool Remember(const Stamp& stamp);
// Forgets the file, whatever its stamp.
void Forget(const QString& file);
// The file the stamps are kept in.
QString StoreFile();

}
