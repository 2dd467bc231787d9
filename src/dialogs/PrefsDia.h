#pragma once
// The preferences window: the mail settings of the data submission, the proxy and
// server of the online update, three behaviour switches and three limit excesses.
// Nothing takes effect until it is saved: Save (or Save Configuration while it is in
// front) checks the typed values, writes the keys into the preference text, the
// update version into the database's version row and a changed password into the
// keyring, announces the change to every window, writes the preferences file and
// closes. Any other way out stores nothing. A contextual click opens its help.
// The mail password never goes into the preferences file: it is kept in the keyring, or
// for this run only where there is none (MailPassword.h). The fields "Download server"
// and "Last update" are locked against a slip: a click into one with Shift and Control
// held down unlocks it until the window closes.
// The automatic-saving box shows whether the program saves: while the Reconfigurator
// has it off, the box is unticked with a line that says so; ticking it and Save turns it
// on again, and a Save that leaves the box as shown keeps the stored setting.
//
// Each control is bound to its preference key (Prefs.h), whose default it shows
// while the key is absent. Controls are reached by set and index as laid out:
// EditF 0..8, CheckPref 0, 4, 5, 7, Slide 0..2, StaticT 0..15 (unused indices hold nullptr).

#include "core/Prefs.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ClassDB;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class PrefsDia : public QWidget {
    Q_OBJECT
public:
    // `db` is the document whose update version the window shows and sets (may be
    // null). The window is built hidden.
    PrefsDia(ClassDB* db, QWidget* main);

    std::vector<QLineEdit*> EditF;
    std::vector<QCheckBox*> CheckPref;
    std::vector<QSlider*> Slide;
    std::vector<QLabel*> StaticT;
    std::vector<QGroupBox*> Group;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText3 = nullptr;
    // Shown while the Reconfigurator has automatic saving off (its box then unticked).
    QLabel* SavingPaused = nullptr;
    QPushButton* PushSave = nullptr;
    QPushButton* PushCancel = nullptr;

    // Stores every setting, announces it and closes; false (with a message, the
    // window left open) when a typed value cannot be stored.
    bool SavePrefs();

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The preference key of a field; none for EditF 4 (the keyring), 7 (the database).
    static std::optional<Prefs::Key> FieldKey(int index);
    // The first line of a field's label.
    QString Caption(int field) const;
    QLabel* AddLabel(int index, const QRect& r, const QString& text);
    QLineEdit* AddField(int index, const QRect& r);
    QCheckBox* AddCheck(int index, const QRect& r, const QString& text);
    void EditF_Open(int index);
    void CheckPref_Open(int index);
    void CheckPref_Action(int index);
    void Slide_Open(int index);
    void Slide_ValueChanged(int index);
    void PushSave_Action();
    // Preferences stored meanwhile (a preference update, the Preferences window of another
    // main window, the Reconfigurator's pause of the automatic saving): each field, box and
    // slider of them that the user has not changed shows what is in effect now.
    void FollowPreferences(const Prefs::Keys& changed);

    ClassDB* db_;
    // What each box and slider showed as it was filled from the preferences.
    std::vector<bool> checkShown_;
    std::vector<int> slideShown_;
    // The password the window showed when it opened: stored again only when changed.
    QString passwordShown_;
    QString versionShown_;  // the database version the field was filled with
};
