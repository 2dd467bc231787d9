#pragma once
// A DialogHost for tests: records every interaction and answers from a script.

#include "core/DialogHost.h"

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

    // Texts of the message boxes shown, in order.
    QStringList Messages() const;
    // Texts (message) of every interaction of the kind.
    QStringList Texts(const QString& kind) const;
    void Clear() { log.clear(); }

    void Message(const QString& text) override;
    Answer Ask(const ButtonDialog& dialog) override;
    QString OpenFile(const QString& title, const QString& filter, const QString& folder) override;
    QString SaveFile(const QString& title, const QString& folder, const QString& suggestedName) override;
    int RunModal(QDialog* dialog) override;
    bool OpenUrl(const QString& url) override;
    bool OpenDocument(const QString& path) override;

private:
    DialogHost* previous_ = nullptr;
};
