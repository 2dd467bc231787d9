/*
 * Keeps the one pointer through which modal requests reach a host, starting at a silent host that
 * shows nothing and returns at once.
 */
#include "core/DialogHost.h"

namespace {
class SilentHost final : public DialogHost {
public:
    void Message(const QString&) override {}
    Answer Ask(const ButtonDialog&) override { return Answer::Other; }
    QString OpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFile(const QString&, const QString&, const QString&) override { return {}; }
    int RunModal(QDialog*) override { return 0; }
    bool OpenUrl(const QString&) override { return false; }
    bool OpenDocument(const QString&) override { return false; }
};

SilentHost silent;
DialogHost* current = &silent;
}

DialogHost& Dialogs() { return *current; }

DialogHost* SetDialogHost(DialogHost* host)
{
    // The silent host is reported as nullptr, so passing the result back later restores the
    // earlier state in either case.
    DialogHost* previous = current == &silent ? nullptr : current;
    current = host ? host : &silent;
    return previous;
}
