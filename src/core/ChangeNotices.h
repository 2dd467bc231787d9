#pragma once
// The change notices of the program: one object per process that tells every
// window showing a database what another window, editor or import changed in it.
// It lives in the core without windows, so model and editor code can announce a
// change without knowing who listens.
//
// Announcing: whoever saved or deleted a record, changed many rows of a table, or
// changed the database or the bookmarks, emits the notice once the change is stored;
// the preferences announce their own changes (Prefs::Set). Tables are named by their typed id:
//     emit ChangeNotices::Instance().RecordSaved(db, Schema::TableId::Batteries, id);
// Records are saved and deleted through the record operations (model/RecordOps.h),
// which send these notices themselves; a window never does.
// Notices go out at once, on the user-interface thread: every receiver has run
// before the sender's next statement.
//
// Listening: a window connects to the notices it uses in its constructor, with
// itself as the context object, so the connection goes with the window:
//     connect(&ChangeNotices::Instance(), &ChangeNotices::RecordSaved, this,
//             [this](ClassDB* db, Schema::TableId table, int id) { ... });
// Notices carrying a database are sent to every listener; a listener acts only on
// the ones of its own database (windows of another open document are left alone).
// The main window reacts to every notice (MainWindow::ConnectChangeNotices). The
// motor editor connects in the same way to the records a motor refers to: saved or
// deleted speed controllers (ESC), gearboxes (Gear) and propellers (Props), and to a
// replaced database, each for its own database only; the notice of a record it asked
// for (ComponentEditor::OpenNewFor) selects that record in its picker.

#include "core/ClassDB.h"   // complete, for the signals' meta-types
#include "core/Prefs.h"
#include "core/Schema.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class ChangeNotices final : public QObject {
    Q_OBJECT
public:
    // The one instance of the process; made on first use.
    static ChangeNotices& Instance();

    // For a window that shows or computes from records of `tables` of `db`: `reread` runs
    // on every notice that may change them (one of them saved or deleted, many rows of one
    // of them changed, the database replaced), after the receivers connected before it
    // (the main window's, an editor's). The connections go with `context`, the window.
    static void Follow(QObject* context, const ClassDB* db, std::vector<Schema::TableId> tables,
                       std::function<void()> reread);

signals:
    // Record `id` of `table` (Motors, ESC, Batteries, Gear, Props, DriveSets, ...) of
    // database `db` was saved (a new record or a changed one).
    void RecordSaved(ClassDB* db, Schema::TableId table, int id);
    // Record `id` of `table` was deleted, its references moved to a substitute;
    // `shownId` is the record the sender shows after the deletion (the substitute or
    // a neighbouring row; 0 when the table is empty).
    void RecordDeleted(ClassDB* db, Schema::TableId table, int id, int shownId);
    // Many rows of `table` of `db` changed in one pass (every motor recalculated, the
    // marks of a drive scan): what is shown from that table is to be read again.
    void TableChanged(ClassDB* db, Schema::TableId table);
    // Many records of `db` changed at once (an import, the database browser, an
    // update): everything shown from it is to be read again.
    void DatabaseReplaced(ClassDB* db);
    // Preferences of `keys` hold new values (set anywhere: a main window's air, the
    // Preferences window's Save, a preference update), or the setting in effect of one
    // changed beside its stored value (the automatic saving): a window that shows or
    // computes with one of them takes it at once. Sent by Prefs (Prefs::Set, Announce).
    void PreferencesChanged(const Prefs::Keys& keys);
    // A bookmark of `table` (Motors or Props) was set or cleared.
    void BookmarksChanged(Schema::TableId table);

private:
    ChangeNotices() = default;
};
