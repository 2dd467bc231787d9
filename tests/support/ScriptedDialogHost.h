#pragma once
// A DialogHost for tests: records every interaction and answers from a script.

#include "core/DialogHost.h"

#include <QPointer>

#include <deque>
#include <functional>
#include <vector>

class ScriptedDialogHost final : public DialogHost {
public:
    struct Entry {
        QString kind;         // "message", "ask", "open", "save", "modal", "url", "document"
        QString text;         // message, title or address
        QString explanation;  // explanation of a button dialog; filter of a file dialog
        QStringList buttons;  // default, cancel, alternate captions of a button dialog
        QPointer<QObject> over;  // the window a button dialog is about, if any
        bool withdrawn = false;  // a notice the program took back while it showed
    };

    ScriptedDialogHost();
    ~ScriptedDialogHost() override;

    // Scripted answers, used in order; when a queue is empty the fallback answers.
    std::deque<Answer> answers;
    Answer fallbackAnswer = Answer::Other;
    std::deque<QString> files;          // answers of open and save dialogs ("" = cancel)
    std::deque<std::function<int(QDialog*)>> modals;  // each gets the dialog and returns its result
    std::vector<Entry> log;
    // What opening an address or a document answers: false as when no program can open it.
    bool opens = true;
    // A message box of the program runs an event loop while it is shown: what was posted
    // before it or arrives meanwhile (a close from another program, a deferred delete) is
    // handled then. With `messageLoop` set, each message runs one: `onMessage` first, then
    // the loop, until `messageLoopUntil` holds (asked at every pass of the loop) or else
    // until it has made at least MessageLoopPasses passes and run MessageLoopMs: long
    // enough for what was posted to be handled, on a loaded machine too. A notice (Notice)
    // stands until the program withdraws it (its entry says so) or, where it is given,
    // until `messageLoopUntil` holds; without `messageLoop` it is closed as soon as it
    // shows, as a message is.
    bool messageLoop = false;
    std::function<void(const QString& text)> onMessage;
    // Called while a button dialog is shown, before it is answered (what the user does
    // meanwhile: another program lets go of the file, say).
    std::function<void()> onAsk;
    // Called likewise while an open or save dialog is shown.
    std::function<void()> onFile;
    std::function<bool()> messageLoopUntil;
    static constexpr int MessageLoopPasses = 50;
    static constexpr int MessageLoopMs = 200;

    // Texts of the message boxes shown, in order.
    QStringList Messages() const;
    // Texts (message) of every interaction of the kind.
    QStringList Texts(const QString& kind) const;
    void Clear() { log.clear(); }

    void Message(const QString& text) override;
    void Notice(const QString& text, Withdrawal& withdrawal) override;
    Answer Ask(const ButtonDialog& dialog) override;
    QString OpenFile(const QString& title, const QString& filter, const QString& folder) override;
    QString SaveFile(const QString& title, const QString& folder, const QString& suggestedName) override;
    int RunModal(QDialog* dialog) override;
    bool OpenUrl(const QString& url) override;
    bool OpenDocument(const QString& path) override;

private:
    // The loop of a message shown (`messageLoop`), ended early once `ended` holds.
    void RunMessageLoop(const QString& text, const std::function<bool()>& ended);
    DialogHost* previous_ = nullptr;
};
