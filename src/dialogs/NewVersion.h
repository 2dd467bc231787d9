#pragma once
// The notice that an update needs a newer program: the update code shows it when the
// home server or the download folder offers an update file of a newer format. One
// notice at a time: announcing again while it is open brings the same window to the
// front. "Later" (Escape) closes it; the web-address button (Return) opens the home
// server's address in the browser and leaves the notice open. It changes nothing.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

class NewVersion : public QDialog {
    Q_OBJECT
public:
    // The open notice, or a new one; shown and brought to the front.
    static NewVersion* Notice();
    // The open notice, nullptr when none is open.
    static NewVersion* Open();

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QPushButton* PushButton1 = nullptr;   // "Later"
    QPushButton* PushButton2 = nullptr;   // "Go to " + the maker's web address

    void PushButton1_Action();
    void PushButton2_Action();

private:
    NewVersion();
    static inline QPointer<NewVersion> instance_;
};
