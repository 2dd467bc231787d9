#pragma once
// Import from a second database: what the open database (the target) lacks of the
// components of another document (the source), and the copies of them.
//
// The source is opened for reading only (OpenImportSource) and never changes. The
// listing reads each component table of the source once, in the order the user sees
// it, and notes for every row it considers the target row that stands for it (found
// by exact name, and for gearboxes and propellers also by their sizes); rows without
// one are listed. Importing a listed row copies it with a new myid, keeping its time
// stamp and state (a motor's drive takes the motor's state, and no remark or
// bookmark of its own). The ids a copied row refers to are translated along the references
// the table description names (Schema: Component columns are found or copied first,
// Owner columns take the new row's id): a motor comes with its gearbox, the speed
// controller it was measured with, its measured points with their propellers and its
// first drive with that drive's components, and is then fitted again from its points.
// One import is one transaction (or, inside an import run, its own savepoint of the
// run's one transaction): a row that cannot be stored leaves nothing behind, and the
// ids noted for it are forgotten again.

#include "core/ClassDB.h"
#include "core/Schema.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class ExactRows;
class Progress;

namespace Exchange {

// Opens `file` as an import's source: with the checks of an opening, for reading only,
// so that the file stays as it was. A document written by a newer program than
// `programVersion` is refused too (ClassDB::Newer), with a message through the
// source's error sink. ClassDB::Opened, or the refusal (App::OpenRefused words it).
int OpenImportSource(ClassDB& source, const QString& file, const QString& programVersion);

// One component of the source that the target lacks.
struct ImportEntry {
    Schema::TableId table;
    int sourceId = 0;   // its myid in the source
    QString category;   // "Battery", "ESC", "Gearbox", "Propeller", "Stator", "Motor"
    QString text;       // its name as the list shows it
};

class Classimport {
public:
    Classimport(ClassDB& target, ClassDB& source);
    ~Classimport();
    Classimport(const Classimport&) = delete;
    Classimport& operator=(const Classimport&) = delete;

    // Lists the batteries, speed controllers, gearboxes, propellers, stators and motors
    // of the source that the target lacks, each table in its order, and hands each to
    // `listed`. `progress` is begun for each table under its headline ("Scanning the
    // battery table...") and stepped per source row; a cancel ends the listing after
    // the row in hand. The number listed.
    int ListMissing(Progress& progress, const std::function<void(const ImportEntry&)>& listed);

    struct Outcome {
        bool imported = false;  // stored now: new rows in the target
        bool present = false;   // the target holds it already (listed as present, or imported before)
        QString text;           // the component's name as listed; empty when nothing was read
        QString reason;         // why it was not imported, when it was neither imported nor present
    };
    // Copies source row `sourceId` of `table` (one of the listed tables) into the target
    // with what it refers to, unless the target holds it already (listed as present, or
    // imported before). A motor is fitted again from its points; one without a drive,
    // or whose fit fails, is not stored. The engine's messages of a copy that failed are
    // not shown: they are the reason of the outcome.
    Outcome Import(Schema::TableId table, int sourceId);
    // What the user is told of a component that was not imported:
    // Motor "M7" was not imported: its measured points give no fit.
    static QString NotImportedText(Schema::TableId table, const Outcome& outcome);

    // An import run: the imports between BeginRun and EndRun are written in one
    // transaction, committed at its end (also after a stop), while each import stays
    // its own part of it: one that cannot be stored leaves nothing behind and the
    // others stay. EndRun is false when the commit failed: nothing of the run is then
    // stored, the ids it noted are forgotten, and `why` (when given) holds the
    // cause, which is not shown: the engine's, another program's lock on the file in the
    // program's words (ClassDB::LockedText), also where the run's transaction could not
    // begin (nothing is said of that on its own).
    // `looks` hears Stop while the run's reads of the source are prepared (its tables read
    // whole); a stopped run imports nothing more (Cancelled). It is stepped while EndRun
    // writes the run to the file, too.
    void BeginRun(Progress& looks);
    bool EndRun(QString* why = nullptr);

    // The target id noted for a source row; 0 when none is (yet).
    int TargetIdOf(Schema::TableId table, int sourceId) const;

private:
    struct Kind;
    static const Kind* KindOf(Schema::TableId table);
    int ListTable(const Kind& kind, Progress& progress, const std::function<void(const ImportEntry&)>& listed);
    // The target's rows of the kind's table, read once; with `looks`, Stop is heard as they
    // are read, and a read stopped is not kept (nullptr).
    ExactRows* TargetRows(const Kind& kind, Progress* looks = nullptr);
    // The target id standing for a source id in a Component column referring to
    // `table`: the built-in row or 0 for ids at or below it, else the noted id, the row
    // found by exact match, or a copy. -1 when a write failed.
    int Translate(Schema::TableId table, int sourceId);
    // Copies source row `sourceId` of `table` with its owned rows (`owner`: the new id of
    // the row it belongs to, `ownerTbs` that row's state). The new id; 0 when the source
    // has no such row; -1 when a write failed.
    int CopyRow(Schema::TableId table, int sourceId, int owner, const QVariant* ownerTbs = nullptr);
    // Fits an imported motor again from its points and stores the result; empty when
    // stored, else why not.
    QString Refit(int motorId);
    // Reads of the source by myid and by owner: the statement texts, and the indexed
    // keys they read, made once.
    void IndexSource(Progress* looks = nullptr);
    QString SourceRow(Schema::TableId table, const QString& columns) const;
    QString SourceOwned(Schema::TableId table, const QString& ownerColumn) const;
    void Note(Schema::TableId table, int sourceId, int targetId);
    void Undo();

    ClassDB& target_;
    ClassDB& source_;
    std::map<Schema::TableId, std::unordered_map<int, int>> ids_;
    std::map<Schema::TableId, std::unique_ptr<ExactRows>> rows_;
    // What the import in hand noted, to be forgotten when it is undone, and what the
    // run's imports noted.
    std::vector<std::function<void()>> undo_;
    std::vector<std::function<void()>> runUndo_;
    std::unique_ptr<ClassDB::SyncsBehind> syncs_;  // of the run, whose commit follows a Stop
    std::unique_ptr<ClassDB::WritesAtCommit> atCommit_;  // no write of the run waits for the disk before it
    // The run's reads of both files that wait for the disk hear Stop.
    std::unique_ptr<ClassDB::LooksWithinReads> targetReads_, sourceReads_;
    std::unique_ptr<ClassDB::Batch> run_;
    QString runRefused_;       // why the run's transaction could not begin
    Progress* looks_ = nullptr;  // the run's, which its commit steps
    enum { Unknown, Indexed, Plain } indexed_ = Unknown;
    bool sourceRead_ = false;  // the run's read transaction on the source is open
};

}
