#pragma once
// For tests run under the program's own application object (kind APP): the
// QuarnelTest world plus the developer bar installed, the build's own long
// version text, and every window closed and deleted after each test.

#include "app/App.h"
#include "core/BuildInfo.h"
#include "core/ClassDB.h"
#include "core/Globals.h"
#include "app/MenuBars.h"
#include "ActivateWindow.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QThread>
#include <QWidget>

#include <memory>

class AppTest : public QuarnelTest {
protected:
    AppTest()
    {
        app->SetLongVersion(QString::fromLatin1(BuildInfo::LongVersion));
        app->SetShortVersion(QString::fromLatin1(BuildInfo::ShortVersion));
        app->InstallMenuBar(Mainmenu::Instance());
        app->setQuitOnLastWindowClosed(false);
        // An earlier test of the same program may have ended it (a start cancelled, Quit).
        app->ForgetQuitRequest();
    }
    ~AppTest() override
    {
        // Closing the bar window would end the program (and so the next test's): it only
        // goes out of sight.
        if (app->BarWindow())
            app->BarWindow()->hide();
        // The windows close as a user closes them who keeps nothing the test left unsaved:
        // "Don't save" (and "Close Without Saving") to every question. Otherwise an editor
        // whose record cannot be saved (a name another record has) keeps itself and its
        // main window open, over a document that may be closed, into the next test.
        dialogs.answers.clear();
        dialogs.modals.clear();
        dialogs.fallbackAnswer = DialogHost::Answer::Alternate;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && w != app->BarWindow())
                w->close();
        app->setQuitOnLastWindowClosed(false);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Nothing of this test is there for the next one to find.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && w->isVisible() && w != app->BarWindow()) {
                ADD_FAILURE() << "a window stayed open after the test: " << w->metaObject()->className() << " \""
                              << w->windowTitle().toStdString() << "\"";
                w->hide();
                w->deleteLater();
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs events until the checks of every document opened have ended and their verdict
    // is taken (a refused document's window closed), as the program does while a user waits.
    // The checks run on threads of their own: the wait leaves them the processor (a busy
    // machine may take long), and gives up only after far longer than any check takes.
    void AwaitDocumentChecks()
    {
        const QDeadlineTimer limit(120000);
        while (app->DocumentsInCheck() > 0 && !limit.hasExpired()) {
            QApplication::processEvents();
            QThread::msleep(2);
        }
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The default preferences and a new document "QXbase.qxd" in the test's folder,
    // open and current (its opening recalculates nothing).
    std::shared_ptr<ClassDB> NewCurrentDocument()
    {
        Globals::SetDefaultPrefs();
        const QString path = TempPath("QXbase.qxd");
        {
            ClassDB fresh;
            EXPECT_TRUE(fresh.NewDB(path));
        }
        auto doc = std::make_shared<ClassDB>();
        EXPECT_EQ(doc->OpenDB(path), ClassDB::Opened);
        doc->SetVersion({}, {}, {});
        doc->dbversion = app->ShortVersion();
        return doc;
    }

    // Chooses item `name` of the installed bar as the user does with `window` in front: its
    // menu opens (a field being typed in loses the focus to it, as to Alt and the menu's
    // key), then the item is chosen, which closes the menu and runs its command. False,
    // with nothing run, when the menu does not show the item or shows it greyed.
    bool ChooseItem(QWidget* window, const QString& name)
    {
        Activate(window);
        QAction* item = app->MenuItem(name);
        QMenu* menu = nullptr;
        for (QMenu* m : app->InstalledMenuBar()->Menus())
            if (item && m->actions().contains(item))
                menu = m;
        if (!menu)
            return false;
        menu->popup(window->mapToGlobal(QPoint(0, 0)));
        const bool enabled = item->isVisible() && item->isEnabled();
        menu->close();
        if (enabled)
            item->trigger();
        return enabled;
    }

    App* app = App::Instance();
};
