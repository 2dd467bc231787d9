#pragma once
// Receivers of the change broadcasts of App. A window that saved or deleted a
// record calls the broadcast of its kind (App::BCMotor, BCESC, ...); App passes it
// at once to every open window that implements a receiver below. Receivers with
// a database argument do nothing unless it is the database of their own window.

class ClassDB;

// Every main window receives all nine broadcasts.
class MainWindowReceiver {
public:
    virtual ~MainWindowReceiver() = default;
    virtual void BCMotor(ClassDB* db, int id, bool recalculate) = 0;
    virtual void BCESC(ClassDB* db, int id, bool recalculate) = 0;
    virtual void BCBat(ClassDB* db, int id, bool recalculate) = 0;
    virtual void BCDBChanged(ClassDB* db) = 0;
    virtual void BCProp(ClassDB* db, int id, bool recalculate) = 0;
    virtual void BCPrefsChanged() = 0;
    virtual void BCGear(ClassDB* db, int id, bool recalculate) = 0;
    virtual void BCPropBookmarksChanged() = 0;
    virtual void BCMotBookmarksChanged() = 0;
    // The window's database document.
    virtual ClassDB* Database() const = 0;
};

// Motor editors receive the changes of the records a motor refers to.
class MotorEditorReceiver {
public:
    virtual ~MotorEditorReceiver() = default;
    virtual void BCESC(ClassDB* db, int id) = 0;
    virtual void BCGear(ClassDB* db, int id) = 0;
    virtual void BCProp(ClassDB* db, int id) = 0;
    virtual void BCDBChanged(ClassDB* db) = 0;
};
