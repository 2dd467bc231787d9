#pragma once
// What a user meets on the desktop while another program holds the program's file: a
// reader or writer of the file that holds it until the user has typed, and the desktop's
// own message boxes closed by Return as a user closes them.

#include "DesktopFixture.h"
#include "ShownBox.h"
#include "app/Modal.h"
#include "app/QtDialogHost.h"

#include <QMessageBox>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class OtherProgramTest : public DesktopTest {
protected:
    // Another program reads the file until the user has typed: the program's write waits
    // for its lock as long as that takes (on a loaded machine longer than the program's own
    // time-out), the GUI thread held in the wait, and then gives up as at its time-out, or
    // goes on to store once the reader has let go (`letsGo`). Another program that writes
    // the file (`writes`) holds its lock, which keeps even the program's reads waiting.
    // The keys are typed on a thread of their own once the program waits.
    class ReaderUntilTyped {
    public:
        ReaderUntilTyped(ClassDB& db, bool letsGo, bool writes = false) : db_(db), letsGo_(letsGo)
        {
            reader_ = std::make_unique<SQLite::Database>(db.File().toStdString(),
                                                         writes ? SQLite::OPEN_READWRITE : SQLite::OPEN_READONLY);
            reader_->exec(writes ? "begin exclusive" : "begin");
            SQLite::Statement(*reader_, "select count(*) from Motors").executeStep();
            sqlite3_busy_handler(db.base()->getHandle(), &ReaderUntilTyped::Busy, this);
        }
        ~ReaderUntilTyped()
        {
            typed_ = true;
            if (typist_.joinable())
                typist_.join();
            reader_.reset();
            sqlite3_busy_timeout(db_.base()->getHandle(), ClassDB::BusyTimeoutMs);
        }
        void TypeWhileWaiting(const QString& keys)
        {
            DoWhileWaiting([keys] { return DesktopSession::Keys(keys); });
        }
        // What the user does on the desktop while the program waits (a click, keys): true
        // when it could be done.
        void DoWhileWaiting(std::function<bool()> act)
        {
            typist_ = std::thread([this, act = std::move(act)] {
                while (!waiting_ && !typed_)
                    std::this_thread::yield();
                if (!typed_)
                    typedInWait_ = act();
                typed_ = true;
            });
        }
        // Whether the keys were typed while the program waited; false until then.
        bool Typed() const { return typed_; }
        bool TypedInWait() const { return typed_ && typedInWait_; }

    private:
        static int Busy(void* self, int)
        {
            auto* wait = static_cast<ReaderUntilTyped*>(self);
            wait->waiting_ = true;
            if (!wait->typed_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return 1;
            }
            if (wait->letsGo_)
                wait->reader_.reset();
            return wait->letsGo_ ? 1 : 0;
        }

        ClassDB& db_;
        bool letsGo_;
        std::unique_ptr<SQLite::Database> reader_;
        std::atomic<bool> waiting_ = false;
        std::atomic<bool> typed_ = false;
        std::atomic<bool> typedInWait_ = false;
        std::thread typist_;
    };

    // The desktop's own boxes from now on, each closed by Return typed once it has the
    // keyboard, as a user closes it, their texts in `boxes`; the file chosen as before.
    struct BoxesClosedByReturn final : DialogHost {
        QtDialogHost desktop;
        DialogHost* scripted = nullptr;
        QStringList boxes;
        QTimer look;
        bool closing = false;
        bool windowsShown = false;   // modal windows (the name dialog) shown on the desktop too

        void Message(const QString& text) override { desktop.Message(text); }
        Answer Ask(const ButtonDialog& dialog) override { return desktop.Ask(dialog); }
        QString OpenFile(const QString& title, const QString& filter, const QString& folder) override
        {
            return scripted->OpenFile(title, filter, folder);
        }
        QString SaveFile(const QString& title, const QString& folder, const QString& name) override
        {
            return scripted->SaveFile(title, folder, name);
        }
        int RunModal(QDialog* dialog) override
        {
            return windowsShown ? desktop.RunModal(dialog) : scripted->RunModal(dialog);
        }
        bool OpenUrl(const QString& url) override { return scripted->OpenUrl(url); }
        bool OpenDocument(const QString& path) override { return scripted->OpenDocument(path); }

        BoxesClosedByReturn()
        {
            scripted = SetDialogHost(this);
            look.setInterval(0);
            QObject::connect(&look, &QTimer::timeout, [this] {
                auto* box = qobject_cast<QMessageBox*>(ShownBox());
                // (A box the program shows on its own takes keys only after its first moment.)
                if (closing || !box || !box->isVisible() || !Modal::TakesKeys(box))
                    return;
                closing = true;
                boxes << box->text();
                if (!KeyboardAt(box) || !DesktopSession::Keys(QStringLiteral("Return"))
                    || !WaitFor([box] { return !box->isVisible(); }, 20000))
                    ADD_FAILURE() << "the box is not closed by Return: " << box->text().toStdString();
                closing = false;
            });
            look.start();
        }
        ~BoxesClosedByReturn() override
        {
            look.stop();
            SetDialogHost(scripted);
        }
    };
};

