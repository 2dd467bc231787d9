#pragma once
// The merge of update files: record lines ("v32;Table;values…", as RecordExport writes
// them; "v31;" and untagged lines are read alike) brought into a database document.
//
// One file is read twice. The first pass learns, for every named "v32;" row, which
// stored row carries the same name (gearboxes also the same ratio, propellers the same
// diameter, pitch and hub): the file's myid maps to that row's myid. The second pass
// merges each row by its table: a row without a stored counterpart is inserted; a
// row of state 7 or 8 writes over a received row (state 4 or 5), over a submitted
// one (2) when its state is 8, and over the user's own row (0 or 1) only when the
// user says so (NameConflicts) and the contents differ; any other row is left.
// References are translated through the maps; a reference to a row that comes later
// in the file is set once that row is merged. A merged motor with measured points is
// evaluated again from them. Bookmarks of stored rows stay.
//
// One file is one transaction: a failed write, a line the merge cannot take or Stop
// leaves the document as it was, and the messages say which line. Messages are
// collected and shown once by the caller.

#include "app/ClassDB.h"
#include "app/Progress.h"
#include "exchange/NameConflicts.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Exchange {

class ClassUpdate {
public:
    ClassUpdate(ClassDB& db, NameConflicts& conflicts, int defaultTbs = Schema::Tbs::ReceivedLatest);

    // The protocol: one line per row written ("  Battery LiPo 2200"), and the step
    // lines of MergeUpdateFiles.
    std::function<void(const QString&)> protocol;
    // Compare every stored counterpart first, whatever its state (the developer build).
    bool compareAll = false;
    // Rows of state 5 (the latest update) become state 4 before each file is merged; the
    // drop window clears it, turning them itself once when it opens.
    bool turnLatest = true;
    // Rows inserted and rows written over, added up over the files until cleared.
    int count_new = 0;
    int count_mod = 0;
    // What the merge has to tell the user, collected over the files.
    QStringList messages;

    // Merges one update file as one transaction. False when it was not merged (the
    // document is as it was and a message says why); true otherwise, also for a file
    // without lines. Rows of state 5 become state 4 first, within the transaction
    // (unless `turnLatest` is cleared).
    bool DoUpdate(const QString& file, Progress& progress = NoProgress::Shared());

    // The longest line taken; a longer one is passed over with a message.
    static constexpr qsizetype MaxLine = 1 << 20;

private:
    struct Line;
    struct Pending {
        Schema::TableId table;
        int row;
        const char* column;
        Schema::TableId refers;
        int fileId;
    };
    struct Point {
        double U = 0, I = 0, n = 0, Alt = 0, Temp = 0;
        bool noLoad = false;
        int propFileId = 0;
    };
    using IdMap = std::unordered_map<int, int>;

    int ScanFile(const QString& file);
    void Scan32Row(const Line& line);
    bool ImportFile(const QString& file, int lines, Progress& progress);
    void MergeLine(Line& line);
    int ImportNamed(Schema::TableId table, const Line& line);
    void ImportMData(const Line& line);
    void StoreMData();
    void ImportDrive(const Line& line);
    // The row of the line as it would be stored, references translated (those still
    // waiting for a later row of the file go to `waiting`).
    DatabaseRecord RowOf(Schema::TableId table, const Line& line, int tbs, std::vector<Pending>& waiting);
    int Translate(Schema::TableId refers, int fileId, int fallback, bool& waits) const;
    bool Identical(Schema::TableId table, const DatabaseRecord& incoming, int id, DatabaseRecord& existing);
    // Asks until the answer is not a new name or the new name is free; true for an answer.
    ConflictAnswer AskConflict(Schema::TableId table, DatabaseRecord& incoming, const DatabaseRecord& existing);
    int Write(Schema::TableId table, DatabaseRecord& record, int id);
    void ResolvePending();
    void Protocol(const QString& line);
    void Fail(const QString& why);
    IdMap& Map(Schema::TableId table) { return maps_[static_cast<size_t>(table)]; }

    ClassDB& db_;
    NameConflicts& conflicts_;
    int defaultTbs_;
    std::array<IdMap, 9> maps_;
    std::array<int, 9> nextId_{};
    // The stored rows by name (and size) for the first pass, read once per file.
    std::array<std::unordered_map<QString, int>, 9> byName_;
    std::array<bool, 9> byNameRead_{};
    std::vector<Pending> pending_;
    // The motor whose points follow, with its points.
    int motorId_ = 0;
    int motorFileId_ = 0;
    QString motorName_;
    std::vector<Point> points_;
    bool tooManyPoints_ = false;
    QString fileName_;
    int lineNumber_ = 0;
    int unknownLines_ = 0;
};

// The series of files of one update, in order: each announced in the protocol as
// "Processing <name> ...", each its own transaction; after the last, an empty line and
// "New entries: N" and "Entries changed: M". Stops at the first file that fails or when
// `progress` is cancelled; true when every file was merged.
bool MergeUpdateFiles(ClassUpdate& update, const QStringList& files, Progress& progress = NoProgress::Shared());

} // namespace Exchange
