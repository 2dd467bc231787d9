#pragma once
// The merge of update files: record lines ("v32;Table;values…", as RecordExport writes
// them; "v31;" and untagged lines are read alike) brought into a database document.
//
// One file is read twice. The first pass matches every named "v32;" row with a stored
// row that carries the same name (gearboxes also the same ratio, propellers the same
// diameter, pitch and hub): the file's myid maps to that row's myid. A stored row is
// the match of one row of the file at most; of several stored rows of a name, a row
// takes the one that holds what it holds, else a received one, else the first; a drive
// matches the stored drives of its own motor only. The
// second pass merges each row by its table: a row without a stored counterpart is
// inserted; a row of state 7 or 8 writes over a received row (state 4 or 5), over a
// submitted one (2) when its state is 8, and over the user's own row (0 or 1) only when
// the user says so (NameConflicts) and the contents differ; any other row is left. A
// written row takes state 0 or 1 from the file, any other state from `defaultTbs`; a
// state that is no whole number ("0.5", "1.9") is such another state, and one written as
// a whole number ("1.0") is that state. A
// stored row that would be written with the values it holds is neither written nor
// counted, but takes that state (the latest update confirmed it). A received drive
// never replaces the user's own drive of its name: it is added beside it. References are translated through the maps; a reference to a row
// that comes later in the file is set once that row is merged, and a stored row that is
// written over keeps its references to rows the file does not carry. A merged motor with
// measured points is evaluated again from them; the points keep the file's values.
// Bookmarks of stored rows stay.
//
// Lines the merge does not take are passed over, each with a protocol line naming the
// file and the line: a table it does not merge (Versioninfo, the tables made on demand,
// an unknown name), too many or too few values, a value holding a NUL byte (which no
// text of the program may hold: the engine's text functions end a text at it), an empty
// name, a value that is no finite number or no time, an id that is no whole number within 32 bits (a row's own
// from 1, a reference from 0), a row under an id that an earlier line gave another row
// of its table (a row written again, as related rows are, is the same row), a line too
// long. A line ended by ";" (one empty field more) is read without it.
//
// One file is one transaction: a failed write or Stop leaves the document as it was,
// and the messages say which line; what they told of the rows of a file undone is taken
// back, so that the cause is the file's one message. Messages are collected and shown once by the caller.
// The protocol names the rows a file wrote once its transaction has been committed (the
// first NamedRows, then their number), and a file undone by the line that says why; a
// control byte of the file (ESC, BEL) or an invisible formatting character (a turn of the
// writing direction, a soft hyphen) is shown there, and in the messages, escaped
// (ShownText::Visible).

#include "core/ClassDB.h"
#include "core/Progress.h"
#include "exchange/NameConflicts.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace TextLines {
class FileReader;
}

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
    // Why the last file was not merged, its line named when a line was the cause ("line 2:
    // no such pack"); empty when it was merged.
    QString failedBecause;

    // Merges one update file as one transaction. False when it was not merged (the
    // document is as it was, and a message and the protocol say why); true otherwise,
    // also for a file without lines. Rows of state 5 become state 4 first, within the
    // transaction (unless `turnLatest` is cleared). `beforeCommit` makes, inside the
    // transaction, the writes that must last exactly when the file does (its version
    // record): empty when done, else why not, and the file is undone. The protocol hears
    // the file's lines once its transaction has ended: the rows written when it was
    // committed, nothing of them when it was undone.
    bool DoUpdate(const QString& file, Progress& progress = NoProgress::Shared(),
                  const std::function<QString()>& beforeCommit = {});

    // The longest line taken; a longer one is passed over.
    static constexpr qsizetype MaxLine = 1 << 20;
    // The lines passed over that the protocol names one by one, per file; it counts the rest.
    static constexpr int NamedPassedOver = 100;
    // The rows written that the protocol names one by one, per file; it counts the rest.
    static constexpr int NamedRows = 1000;

private:
    struct Line;
    enum class LineKind { Blank, Merged, PassedOver };
    struct Pending {
        Schema::TableId table;
        qint64 row;          // the myid of the row, or its rowid for `byRowid`
        const char* column;
        Schema::TableId refers;
        int fileId;
        bool byRowid = false;
    };
    struct Point {
        double U = 0, I = 0, n = 0, Alt = 0, Temp = 0;
        bool noLoad = false;
        int propFileId = 0;
    };
    using IdMap = std::unordered_map<int, int>;
    // The stored rows of one name (and size), in id order, that rows of the file may match.
    struct Candidates {
        std::vector<std::pair<int, int>> rows;  // (myid, tbs)
        // By the values they hold (Signature), read when first needed.
        bool indexed = false;
        std::unordered_map<QString, std::vector<int>> byValues;
    };
    // A row of the file that none of several stored rows of its name holds alike.
    struct LaterClaim {
        QString rowKey;
        QString key;
        int fileId = 0;
    };
    // What the merge of one file keeps of one table.
    struct TableState {
        IdMap map;        // file myid -> database myid, for references
        int nextId = 0;   // the myid of the next row inserted; 0 until read
        bool read = false;
        std::unordered_map<QString, Candidates> stored;  // by name (and size)
        std::unordered_map<int, DatabaseRecord> rows;    // stored rows read for the matching
        std::unordered_set<int> claimed;                 // stored rows matched with a row of the file
        std::unordered_map<QString, int> matched;        // row of the file (RowKey) -> stored myid, 0 none
        std::unordered_set<QString> settled;             // rows of the file merged or decided
        std::vector<LaterClaim> later;                   // matched once the first pass has ended
        std::unordered_set<int> laterIds;                // their file ids
        std::unordered_map<int, QString> given;          // file myid -> what its first line holds
    };
    // A motor row that holds what its stored row holds but for the constants the
    // evaluation derives: written only when its points (or, without points, its
    // constants) differ from the stored ones.
    struct HeldMotor {
        DatabaseRecord record;
        DatabaseRecord existing;
        int id = 0;
        int fileId = 0;
        QString rowKey;
    };

    int ScanFile(const QString& file, Progress& progress);
    LineKind Take(const QByteArray& bytes, bool tooLong, Line& line, QString& why) const;
    QString Refusal(const Line& line) const;
    void PassOver(const QString& why);
    // Why the line is passed over as another row of a file id an earlier line gave; empty
    // when it is the first line of its id or holds what the first holds. Notes the first.
    QString GivenBefore(const Line& line);
    void Scan32Row(const Line& line);
    int Claim(const Line& line, const QString& key, const QString& rowKey);
    void ClaimTheRest();
    static int FirstFree(const TableState& s, const Candidates& candidates);
    const DatabaseRecord& StoredRow(Schema::TableId table, int id);
    bool ImportFile(const QString& file, int lines, Progress& progress);
    void MergeLine(Line& line);
    int ImportNamed(Schema::TableId table, const Line& line);
    int WriteRow(Schema::TableId table, DatabaseRecord& record, int id, int fileId, const QString& rowKey,
                 std::vector<Pending>& waiting);
    void ImportMData(const Line& line);
    void StoreMData();
    bool PointsStored(int motorId, const std::vector<Point>& points) const;
    void ImportDrive(const Line& line);
    // The row of the line as it would be stored, references translated: those still
    // waiting for a later row of the file go to `waiting`, those to a row the file does
    // not carry take the default and are named in `uncarried`.
    DatabaseRecord RowOf(Schema::TableId table, const Line& line, int tbs, std::vector<Pending>& waiting,
                         QStringList& uncarried);
    // The state a row of the file's state is written with.
    int StateOf(int fileState) const;
    // A stored row that holds what the file's row holds is not written, but takes the state
    // a write would give it; true when that changed its state.
    bool TakeState(Schema::TableId table, int id, const DatabaseRecord& incoming, const DatabaseRecord& existing);
    // A row written over a stored one keeps the stored references the file cannot tell.
    static void KeepUncarried(DatabaseRecord& incoming, const DatabaseRecord& existing, const QStringList& uncarried);
    int Translate(Schema::TableId refers, int fileId, int fallback, bool& waits) const;
    bool Identical(Schema::TableId table, const DatabaseRecord& incoming, int id, DatabaseRecord& existing);
    // Asks until the answer is not a new name or the new name is free.
    ConflictAnswer AskConflict(Schema::TableId table, DatabaseRecord& incoming, const DatabaseRecord& existing);
    int Write(Schema::TableId table, DatabaseRecord& record, int id);
    void ResolvePending();
    // A protocol line (held while the file's transaction lasts), a control byte shown escaped.
    void Protocol(const QString& line);
    // The protocol line of a row written: the first NamedRows of a file are named.
    void RowLine(const QString& line);
    // A message for the user, a control byte shown escaped.
    void Tell(const QString& message);
    [[noreturn]] void Fail(const QString& why);
    void FailOnReadError(const TextLines::FileReader& reader);
    TableState& State(Schema::TableId table) { return tables_[static_cast<size_t>(table)]; }
    IdMap& Map(Schema::TableId table) { return State(table).map; }

    ClassDB& db_;
    NameConflicts& conflicts_;
    int defaultTbs_;
    // One per table of Schema.
    std::vector<TableState> tables_;
    std::vector<Pending> pending_;
    // Rows of the first pass whose owners wait for their match (ClaimTheRest).
    std::vector<std::pair<Schema::TableId, QStringList>> ownedLater_;
    // The motor whose points follow, with its points.
    int motorId_ = 0;
    int motorFileId_ = 0;
    QString motorName_;
    std::vector<Point> points_;
    bool tooManyPoints_ = false;
    std::optional<HeldMotor> held_;
    QString fileName_;
    int lineNumber_ = 0;
    int passedOver_ = 0;
    int rowLines_ = 0;
    bool holding_ = false;
    QStringList heldLines_;
};

// The series of files of one update, in order: each announced in the protocol as
// "Processing <name> ...", each its own transaction; after the last, an empty line and
// "New entries: N" and "Entries changed: M". Stops at the first file that fails or when
// `progress` is cancelled; true when every file was merged.
bool MergeUpdateFiles(ClassUpdate& update, const QStringList& files, Progress& progress = NoProgress::Shared());

} // namespace Exchange
