#pragma once
// The production DialogHost: Qt message boxes, file dialogs and desktop services. A box
// about no window of its own stands over the window in front: the active one, or one of
// the program's that came up after it and has yet to get the keyboard, or, while another
// program has the keyboard, the window the user last dropped files on or saw come up.

#include "core/DialogHost.h"

class QtDialogHost final : public DialogHost {
public:
    QtDialogHost();
    void Message(const QString& text) override;
    void Notice(const QString& text, Withdrawal& withdrawal) override;
    Answer Ask(const ButtonDialog& dialog) override;
    QString OpenFile(const QString& title, const QString& filter, const QString& folder) override;
    QString SaveFile(const QString& title, const QString& folder, const QString& suggestedName) override;
    int RunModal(QDialog* dialog) override;
    bool OpenUrl(const QString& url) override;
    bool OpenDocument(const QString& path) override;

    // The name filter of a registered file type ("QXDatabase", "csv", ...).
    static QString NameFilter(const QString& fileType);
};
