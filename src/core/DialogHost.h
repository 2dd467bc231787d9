#pragma once
// Every modal interaction of the program goes through the one DialogHost:
// message boxes, button dialogs, file dialogs, modal windows and opening
// addresses or documents. Production installs a host that shows Qt dialogs;
// tests install a scripted host that records what was asked and answers.

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QObject;

class DialogHost {
public:
    enum class Icon { Note, Caution, Stop, Question };
    enum class Answer { Default, Cancel, Alternate, Other };

    // A modal box with up to three buttons; empty captions mean "no such button".
    struct ButtonDialog {
        Icon icon = Icon::Note;
        QString message;
        QString explanation;
        QString defaultButton;
        QString cancelButton;
        QString alternateButton;
        // The window the question is about (its unsaved record, say), or none: the box
        // then belongs to the window in front. A window named here is brought to the
        // front first, and the box stands over it.
        QObject* over = nullptr;
    };

    // What takes back a message shown by Notice once what it says is no longer true (a
    // store that waited for another program has been made): Withdraw closes its box as OK
    // does while it shows; a notice withdrawn before it shows is not shown, one withdrawn
    // after its box has gone is left as it is.
    class Withdrawal {
    public:
        void Withdraw()
        {
            withdrawn_ = true;
            if (close)
                close();
        }
        bool Withdrawn() const { return withdrawn_; }
        // Set by the host while the box shows: what closes it.
        std::function<void()> close;

    private:
        bool withdrawn_ = false;
    };

    virtual ~DialogHost() = default;

    // A modal message box with one OK button.
    virtual void Message(const QString& text) = 0;
    // A message box as Message, which `withdrawal` closes once the program withdraws it.
    // A host that cannot close a box it shows shows it as Message does.
    virtual void Notice(const QString& text, Withdrawal& withdrawal)
    {
        if (!withdrawal.Withdrawn())
            Message(text);
    }
    virtual Answer Ask(const ButtonDialog& dialog) = 0;
    // Returns the chosen path, empty when cancelled. `filter` is a file-type name
    // such as "QXDatabase", "csv" or "plain"; empty means any file.
    virtual QString OpenFile(const QString& title, const QString& filter, const QString& folder) = 0;
    // A file chosen to be saved that exists already was confirmed to be replaced there.
    virtual QString SaveFile(const QString& title, const QString& folder, const QString& suggestedName) = 0;
    // Runs a window modally and returns its result code.
    virtual int RunModal(QDialog* dialog) = 0;
    // Opens a web address (http, https, mailto) in the default browser or mail program.
    virtual bool OpenUrl(const QString& url) = 0;
    // Opens a local file in the system's default application.
    virtual bool OpenDocument(const QString& path) = 0;
};

// The installed host. Before any host is installed a silent host answers every
// question with its "other" result, so non-window code never blocks.
DialogHost& Dialogs();
// Installs a host (not owned) and returns the previous one; nullptr restores the silent host.
DialogHost* SetDialogHost(DialogHost* host);
