#pragma once
// One database document: the connection, the fixed table definitions, the schema
// check, the version row, records by table and myid, scripts and record export.
//
// An open document is worked on inside one transaction begun by OpenDB; Commit()
// makes everything so far permanent and begins the next one. Writes that belong
// together run inside a Batch: either all of them last or none does.
// Values always reach SQL as bound parameters; table and column names come only
// from the program's own lists.

#include "DatabaseRecord.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTextStream;
namespace SQLite { class Database; class Statement; }

class ClassDB {
public:
    // Result codes of OpenDB.
    enum OpenResult { Mismatch = 0, Opened = 3, CannotConnect = 100, EngineError = 101 };

    // The fixed column-definition texts, from the table description (Schema.h).
    static const QString DefBatteries, DefESC, DefMotors, DefMData, DefDriveSets,
        DefGear, DefProps, DefStators, DefVersioninfo;
    // The eight tables the schema check verifies, in its order.
    static const QStringList CheckedTables;
    // The tables of a new document, in creation order.
    static const QStringList AllTables;

    ClassDB();
    ~ClassDB();
    ClassDB(const ClassDB&) = delete;
    ClassDB& operator=(const ClassDB&) = delete;

    // ---- Documents ----
    bool NewDB(const QString& file);
    int OpenDB(const QString& file);
    void CloseDB();
    bool IsOpen() const;
    QString File() const { return file_; }
    bool CreateTable(const QString& name, const QString& definition);

    // ---- Versions ----
    QString dbversion, updversion, scrversion, msgversion;
    void CheckVersion();
    void SetVersion(const QString& upd, const QString& scr, const QString& msg);
    QString GetUpdVersion() const { return updversion; }
    QString GetScrVersion() const { return scrversion; }
    QString GetMsgVersion() const { return msgversion; }

    // ---- Tables and columns ----
    QString GetFields(const QString& table);
    QString GetTabs();
    static QString TabDefFromName(const QString& name);
    static QString NameFromDef(const QString& definition, int entry);
    static QString TypeFromDef(const QString& definition, int entry);
    static QString TypeFromFieldname(const QString& listing, const QString& name);

    // ---- Records by id ----
    // Runs a select; shows the engine's message and returns nothing on failure.
    std::optional<RecordSet> GetRecordSet(const QString& sql, const QVariantList& params = {});
    // Copies row `id` into the record; the id, or 0 when there is no such row or on failure.
    int GetRecord(const QString& table, DatabaseRecord& record, int id);
    // GetRecord for rows that many readers share (the component tables): served from
    // memory while the document is unchanged since the row was read.
    int GetRecordKept(const QString& table, DatabaseRecord& record, int id);
    // Writes the record as row `id` (every column; those the record lacks become empty),
    // or inserts it when there is no such row: under `id` itself when it is above 0,
    // under a new id for 0. Commits. Returns the id stored under, or 0 on failure
    // (the engine's message has been shown), in which case the database is as it was.
    int SetRecord(const QString& table, DatabaseRecord& record, int id);
    // Inserts the record under the table's largest myid + 1; that id, or 0 on failure
    // (also when that id would pass the largest 32-bit number: refused with a message).
    int InsertRec(const QString& table, DatabaseRecord& record);
    int GetLastRow(const QString& table);
    int GetFirstRow(const QString& table);
    // Deletes row `id`; the id of the row to show next, 0 on failure or when the table is empty.
    int DeleteRecord(const QString& table, int id);
    // One column of one row: the value; the number 0 when the row is missing; null on failure.
    QVariant GetEntry(const QString& table, const QString& column, int id);
    bool SetEntry(const QString& table, const QString& column, int id, const QVariant& value);
    // The myid column of the first row of a select, 0 when there is none.
    int GetID(const QString& sql, const QVariantList& params = {});
    // The number of rows of a select, 0 on failure.
    int Count(const QString& sql, const QVariantList& params = {});

    // ---- Statements ----
    // Executes one statement with bound values; shows the engine's message on failure
    // when `report` is set. True on success.
    bool Execute(const QString& sql, const QVariantList& params = {}, bool report = true);
    // Makes every change so far permanent. Inside a Batch it waits for the batch.
    bool Commit();
    // The engine's message of the last failed operation; empty after a success.
    QString LastError() const { return lastError_; }

    // Writes that belong together: Commit() on success, everything undone otherwise.
    class Batch {
    public:
        explicit Batch(ClassDB& db);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Keeps the batch's changes and commits when it is the outermost one.
        bool Commit();
        // Undoes the batch's changes (the destructor does this when Commit was not called).
        void Rollback();
    private:
        ClassDB& db_;
        QString name_;
        bool done_ = false;
    };

    // ---- Scripts and export ----
    // Runs a MacRoman script file, one statement a line, committing after each
    // statement; `status` receives each statement and finally "Done".
    void ExecScript(const QString& file, const std::function<void(const QString&)>& status = {});
    // Writes the rows of `select` as record lines of `table`, each row followed by the
    // related rows the table description names: a motor by its measurements (each with
    // its propeller), speed controller, gearbox and drives.
    void DB2CSV(const QString& table, const QString& select, int tbs, QTextStream& out);
    // The value of a text column as a record line may hold it: ";" and line ends replaced.
    static QString CsvSafe(const QString& text);

    // The engine connection, for the few places that work on it directly.
    SQLite::Database* base() const { return base_.get(); }

private:
    std::optional<RecordSet> Select(const QString& sql, const QVariantList& params, bool report);
    struct PreparedSelect {
        std::unique_ptr<SQLite::Statement> statement;
        QStringList names;
    };
    // Execute without forgetting kept rows: for statements that change no row, and for
    // writes to one table, which forget the rows of that table (Forget).
    bool Run(const QString& sql, const QVariantList& params, bool report);
    qint64 Changes() const;
    void Forget(const QString& table, qint64 changesBefore);
    // The kept prepared statement of a select text.
    PreparedSelect* Prepared(const QString& sql);
    void Report(const QString& message);
    void Close();
    QStringList ColumnsOf(const QString& table);
    // The id a new row of the table gets; 0 (with a message) when there is none.
    int NextId(const QString& table);
    // Inserts the record as row `newId`; that id, or 0 on failure.
    int Insert(const QString& table, DatabaseRecord& record, int newId);

    std::unique_ptr<SQLite::Database> base_;
    // Prepared selects by text; emptied before the connection closes.
    std::map<QString, PreparedSelect> statements_;
    // Rows kept by GetRecordKept, by table (lower case) and id, with the state they belong to.
    std::map<std::pair<QString, int>, DatabaseRecord> kept_;
    quint64 generation_ = 0;      // counts statements run through Execute and connections closed
    quint64 keptGeneration_ = 0;
    qint64 knownChanges_ = -1;    // rows changed on the connection when kept_ was last known valid
    QString file_;
    QString lastError_;
    bool open_ = false;       // inside the document's transaction
    int batchDepth_ = 0;
    int batchCounter_ = 0;
};
