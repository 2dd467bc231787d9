#pragma once
// The "Data Submission" window: the user's own component rows never sent, one a line
// with a tick box. A tick marks the row for submission at once (a motor's drives
// with it). "Submit now" writes the marked rows as an update file into "QXSubmit"
// beside the program and mails it to the maker (the mail settings of the
// preferences; the password from the keyring, or asked now), off the window's
// thread; only the server's acceptance of the message counts, and then exactly the
// rows sent are recorded as submitted. The second page (developer and maintainer
// builds) marks all or none, takes the marked rows off the list without sending,
// and (developer builds) exports them as the next update file (Exchange::NextUpdateFileName),
// with a progress window whose Stop leaves an earlier file and the marks as they were;
// with nothing marked, the export says so and writes nothing.
//
// Every new "Data Submission..." opens another window; the main window connects
// OpenRecord to its editors and Closed to forgetting the window. One mail at a time
// goes out for a document: while one window's mail is on its way, no window of that
// document starts another or exports, and when it has gone they all show what is left.
// A mail on its way is a run of the document (DocumentRun): closing the window, its
// main window or the program waits for the server's answer (or the send's time-out),
// so that the rows of a mail the server took are recorded as sent, and then closes.

#include "core/ClassDB.h"
#include "core/Schema.h"
#include "exchange/Submission.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class DocumentRun;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class WindowMenuItem;
namespace Net { class Sending; }

class Submit : public QWidget {
    Q_OBJECT
public:
    Submit(ClassDB* db, QWidget* main);
    ~Submit() override;

    QTableWidget* ListBox1 = nullptr;
    QStackedWidget* PagePanel1 = nullptr;
    QPushButton* PushSubmit = nullptr;
    QLabel* StaticText1 = nullptr;
    QProgressBar* WaitChasing = nullptr;
    QLabel* WaitText = nullptr;
    QPushButton* PushClose = nullptr;
    QPushButton* BevelRemove = nullptr;
    QPushButton* BevelMarkAll = nullptr;
    QPushButton* BevelMarkNone = nullptr;
    QPushButton* PushSubmit1 = nullptr;
    QPushButton* PushClose1 = nullptr;
    QPushButton* BevelUpdateExport = nullptr;

    QPointer<WindowMenuItem> mItem;
    int ClickedRow = 0;
    int rowcount = 0;

    // Seams of the mail for tests: the wait for the server, certificates to trust,
    // and the random number of the attachment's name (-1: random).
    int sendTimeoutSeconds = 60;
    QString caFile;
    int fixedNumber = -1;

    // Whether this window's mail is on its way.
    bool Sending() const { return sending_ != nullptr; }
    // Whether a mail of this window's document is on its way, from any window.
    bool DocumentSending() const;
    // The number of ticked rows of the list.
    int Count_tbs() const;
    // The folder of the attachment.
    static QString SubmitFolder();

signals:
    // A row was double-clicked: its record in its editor.
    void OpenRecord(Schema::TableId table, int id);
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPushButton* AddButton(QWidget* page, const QString& caption, int left, int top, int width, int height,
                           int pointSize);
    void ListNewItems();
    void UpdateSubmitButtons();
    void ListBox1_CellAction(int row, int column);
    void ListBox1_DoubleClick();
    void SetAllTicks(bool ticked);
    void BevelRemove_Action();
    void MailSubmit();
    void MailFinished();
    void UpdateExport();
    Exchange::RowRef RowOf(int row) const;
    void ShowBusy(bool busy);
    void RemoveAttachment();
    // Ends this window's part in a send (given up or done) and lets every window of
    // the document start the next; `refill`: they read what is left unsent. The send's
    // run on the document goes on until RunEnded.
    void SendEnded(bool refill);
    // The send's run on the document ends: a closing asked for meanwhile goes on.
    void RunEnded();
    // Every window of the document shows whether it may send (`refill`: after reading
    // what is left unsent).
    void UpdateDocumentWindows(bool refill);

    ClassDB* db_;
    bool filling_ = false;
    std::unique_ptr<Net::Sending> sending_;
    std::unique_ptr<DocumentRun> run_;   // held while the mail is on its way and told of
    bool closeAsked_ = false;            // the window closes once the mail has been answered
    std::vector<Exchange::RowRef> sentRows_;
    QString attachment_;
    QTimer poll_;
};
