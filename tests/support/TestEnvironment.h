#pragma once
// A fresh world for each test: its own program folder and preferences folder,
// empty preferences, cleared flags and a scripted dialog host.

#include "QtPrinters.h"
#include "ScriptedDialogHost.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// Lets the events run until `done` (at most `ms` milliseconds); whether it came. With
// `deleteLater`, objects whose deletion was posted are deleted as they would be at the
// top of the program's event loop.
bool WaitFor(const std::function<bool()>& done, int ms = 3000, bool deleteLater = false);

// A menu text as the menu shows it: "&" marks the access key, "&&" shows one "&".
inline QString MenuText(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// The preferences as a file holding `entries` ("key=value;") ahead of those held now reads
// them: for a value no window sets (a letter case, a text that is no number) as the
// program meets it in a preferences file.
void ReadPrefsWith(const QByteArray& entries);

class QuarnelTest : public ::testing::Test {
protected:
    QuarnelTest();
    ~QuarnelTest() override;

    // A path inside this test's own temporary folder (also the program folder).
    QString TempPath(const QString& name) const;
    // Writes bytes to a file in the temporary folder and returns its path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const;
    // The bytes of a file, to show that it was not changed ("<unreadable>" when it cannot be read).
    static QByteArray Bytes(const QString& path);
    // Leaves beside a closed database the journal of an uncommitted change, as a program
    // stopped in the middle of a write leaves it.
    static void LeaveUnfinishedChange(const QString& path);
    // Overwrites with garbage the page of a closed database whose number `pageSelect` gives.
    static void OverwritePage(const QString& path, const std::string& pageSelect);
    // Damages a closed database where its header and tables' list still read: enough motors
    // for a table of several pages, then that table's first page overwritten.
    static void OverwriteMotorPages(const QString& path);
    // The id of a process that has ended, as that of a program killed on its way.
    static qint64 EndedProcessId();

    QTemporaryDir dir;
    ScriptedDialogHost dialogs;
};
