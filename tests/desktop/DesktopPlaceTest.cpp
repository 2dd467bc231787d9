// Where the windows stand and how their commands are reached on a desktop whose window
// manager frames them: every window's frame, title bar included, wholly on the screen
// wherever the main window stands, and every command a window serves reachable while
// that window is in front.

#include "DesktopFixture.h"
#include "ToolTestSupport.h"
#include "app/About.h"
#include "app/QtDialogHost.h"
#include "app/WindowPlace.h"
#include "app/MenuBars.h"
#include "core/Globals.h"
#include "dialogs/Bookmarks.h"
#include "dialogs/EditBase.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/PrintSelect.h"
#include "dialogs/PropEvalWindow.h"
#include "dialogs/SearchPalette.h"
#include "dialogs/Submit.h"
#include "dialogs/TolvaWindow.h"
#include "dialogs/UpdateWindow.h"
#include "editors/ComponentEditor.h"
#include "editors/ConstantsWindow.h"
#include "editors/MessmotorWindow.h"
#include "editors/MotDialog.h"
#include "editors/MotorCapture.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "editors/WireDialog.h"
#include "tools/Converter.h"
#include "tools/RotorCalc.h"
#include "tools/SimpleCalc.h"
#include "tools/ToolsMenu.h"
#include "tools/Units.h"

#include <QDeadlineTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QToolButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <tuple>
#include <set>

namespace {

class DesktopPlace : public DesktopTest {
protected:
    DesktopPlace() { ToolsMenu::AddMenuHandlers(*app); }

    // Whether the window's frame, title bar included, comes to stand wholly on the screen
    // once the window manager has framed it, and the program has it where it stands (as the
    // X server has it). Empty when it does; else where it stands.
    static QString Outside(QWidget* window)
    {
        const auto inside = [window] {
            return Framed(window) && window->screen()->availableGeometry().contains(window->frameGeometry())
                   && window->frameGeometry() == DesktopSession::FrameOf(window->winId());
        };
        if (WaitFor(inside, 10000))
            return {};
        return Describe(window);
    }
    // The window's title and where its frame stands, as the program has it and, where that
    // differs, as the X server has it.
    static QString Describe(const QWidget* window)
    {
        const auto text = [](const QRect& f) {
            return QStringLiteral("%1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
        };
        const QRect shown = DesktopSession::FrameOf(window->winId());
        return QStringLiteral("%1 at %2%3%4")
            .arg(window->windowTitle(), text(window->frameGeometry()),
                 Framed(window) ? QString() : QStringLiteral(" (not framed)"),
                 shown == window->frameGeometry() ? QString() : QStringLiteral(" (on the screen: %1)").arg(text(shown)));
    }
    // The items of the installed bar that some window or the program serves now.
    std::set<QString> Served() const
    {
        std::set<QString> served;
        for (QAction* item : app->InstalledMenuBar()->Items())
            if (!item->isSeparator() && item->isVisible() && !qobject_cast<WindowMenuItem*>(item))
                served.insert(item->objectName().toLower());
        return served;
    }
};

// The main window as it opens, and every window reachable from the menus opened with the
// main window in each corner of the screen: each frame, title bar included, stands wholly
// on the screen once the window manager has framed it (title bars stood above the screen's
// top edge, at -20 for the main window).
TEST_F(DesktopPlace, EveryWindowsFrameStandsOnTheScreenWhereverTheMainWindowStands)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    // Each fault is told as it is found, while its window is shown (so the picture of the
    // failure shows it).
    if (const QString at = Outside(w); !at.isEmpty())
        ADD_FAILURE() << "main window as opened: " << at.toStdString();
    const QRect screen = w->screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1366, 768));

    const auto check = [&](QWidget* window, const QString& name, const QString& corner) {
        if (!window) {
            ADD_FAILURE() << "no window: " << name.toStdString();
            return;
        }
        if (const QString at = Outside(window); !at.isEmpty())
            ADD_FAILURE() << corner.toStdString() << ", " << name.toStdString() << ": " << at.toStdString();
    };
    const std::vector<const char*> commands = {
        "ToolsRotorCalculator", "ToolsSimplePropCalculator", "ToolsUnitconversion", "FilePreferences",
        "FilePrintSelection",   "EditAddBookmark",           "EditEditBookmarks",   "EditFindName",
        "EditFindKV",           "EditFindWeight",            "FileDataSubmission",  "FileDatabaseUpdate",
        "FileWebEval",          "FileImportTolvaData",       "FileEditDatabase",    "AppleAboutQuarnel",
        "EditBattery",          "EditESC",                   "EditGearbox",         "EditStator",
    };
    for (const auto& [corner, x, y] : {std::tuple{"top left", 0, 0}, {"top right", 1, 0}, {"bottom left", 0, 1},
                                       {"bottom right", 1, 1}}) {
        Activate(w);
        ASSERT_TRUE(WaitFor([&] { return Framed(w); }, 5000));
        const QSize size = w->frameGeometry().size();
        const QPoint to(x ? screen.right() + 1 - size.width() : screen.left(),
                        y ? screen.bottom() + 1 - size.height() : screen.top());
        w->move(to);   // dragged there by the user
        ASSERT_TRUE(WaitFor([&] { return w->frameGeometry().topLeft() == to; }, 3000))
            << corner << ": the main window stands at " << w->frameGeometry().x() << "," << w->frameGeometry().y();

        for (const char* command : commands) {
            if (std::string(command) == "FileEditDatabase")
                dialogs.files.push_back(db->File());
            check(Chosen(command), command, corner);
        }
        CloseAllButMain();

        // The propeller editor and the windows it opens.
        auto* prop = qobject_cast<PropDialog*>(Chosen("EditPropeller"));
        check(prop, "propeller editor", corner);
        if (prop) {
            QTest::mouseClick(prop->GenerateThr, Qt::LeftButton);
            check(prop->ThrConstantsDW, "Generate thrust constants", corner);
            QTest::mouseClick(prop->GeneratePwr, Qt::LeftButton);
            ConstantsWindow* power = prop->PwrConstantsDW;
            check(power, "Generate power constants", corner);
            if (power) {
                power->BevelButtonMM->click();
                check(power->MessMotW, "measuring motor", corner);
            }
        }
        check(Chosen("ToolsWireCalculator"), "Wire & Stator Calculator", corner);
        auto* motor = qobject_cast<MotDialog*>(Chosen("EditMotor"));
        check(motor, "motor editor", corner);
        if (motor) {
            motor->PopupAcq->setCurrentIndex(4);
            check(motor->capture->wuni(), "Unitest Data Logger", corner);
            motor->PopupAcq->setCurrentIndex(0);
            Activate(motor);
            ToolTest::ContextClick(motor->EditF[MotorFields::Temperature(5)]);
            const QList<Converter*> converters = ToolTest::OpenConverters();
            check(converters.isEmpty() ? nullptr : converters.back(), "converter", corner);
            ToolTest::CloseConverters();
        }

        // "Create new database..." asks with the desktop's own file window.
        bool fileWindow = false;
        {
            QtDialogHost desktop;
            DialogHost* scripted = SetDialogHost(&desktop);
            QDeadlineTimer limit(5000);
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* files = qobject_cast<QFileDialog*>(window); files && files->isVisible()) {
                        const bool placed = Framed(files)
                                            && screen.contains(files->frameGeometry());
                        if (!placed && !limit.hasExpired())
                            return;   // not yet framed and placed
                        if (!placed)
                            ADD_FAILURE() << corner << ", Create new database: " << Describe(files).toStdString();
                        fileWindow = true;
                        files->reject();
                    }
            });
            watch.start(20);
            Activate(w);
            ItemOf(w, "FileNewDatabase")->trigger();
            watch.stop();
            SetDialogHost(scripted);
        }
        EXPECT_TRUE(fileWindow) << corner << ", Create new database: no file window";
        CloseAllButMain();
    }
}

// A window manager that frames a window only after the program has shown it and handled
// the place it gave it, as a busy one does now and then (here it is away meanwhile): the
// window is framed where it stands, without a move. Qt took the window's frame as the
// window moved, with none or half made, and kept it: the converter was told at 1045,496
// 322x71, one pixel past the screen, standing at 1044,476, or its frame's corner at its
// client area's. Each window's frame, as the program has it, is the one on the screen.
TEST_F(DesktopPlace, EachFrameIsWhereItStandsWhenTheWindowManagerFramesItLate)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    const QRect screen = w->screen()->availableGeometry();
    ASSERT_TRUE(WaitFor([&] { return Framed(w); }, 5000));
    const QPoint corner(screen.right() + 1 - w->frameGeometry().width(), screen.top());
    w->move(corner);   // dragged to the top right corner by the user
    ASSERT_TRUE(WaitFor([&] { return w->frameGeometry().topLeft() == corner; }, 3000));
    auto* motor = qobject_cast<MotDialog*>(Chosen("EditMotor"));
    ASSERT_NE(motor, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Framed(motor) && !WindowPlace::Placing(motor); }, 20000));

    // Opened meanwhile: the converter (a place of its own, beside the field), and a window
    // of the menus, centred over the main window.
    QPointer<QWidget> converter, units;
    QString error;
    ASSERT_TRUE(DesktopSession::WithoutWindowManager(
        [&] {
            ToolTest::ContextClick(motor->EditF[MotorFields::Temperature(5)]);
            const QList<Converter*> converters = ToolTest::OpenConverters();
            if (!converters.isEmpty())
                converter = converters.back();
            units = OpenedBy<Units>([&] { ItemOf(w, "ToolsUnitconversion")->trigger(); });
            for (QWidget* window : {converter.data(), units.data()}) {
                if (window) {
                    EXPECT_TRUE(WaitFor([&] { return window->windowHandle()->isExposed(); }, 10000));
                }
            }
        },
        error))
        << error.toStdString();
    for (QWidget* window : {converter.data(), units.data()}) {
        ASSERT_NE(window, nullptr);
        if (const QString at = Outside(window); !at.isEmpty())
            ADD_FAILURE() << at.toStdString();
    }
}

// The main window stands centred on the screen as it opens, and keeps that place while the
// Database Update window, opened at once, is moved aside by the user: the main window opens
// over no other window, so no other window's place is its (it jumped to stand centred over
// the update window moved aside, while it still settled, and a click aimed at one of its
// fields hit another place).
TEST_F(DesktopPlace, TheMainWindowKeepsItsPlaceAsAWindowOpenedAtOnceIsMovedAside)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    auto* update = Chosen("FileDatabaseUpdate");
    ASSERT_NE(update, nullptr);
    const QRect screen = w->screen()->availableGeometry();
    // The user drags it once it stands where the program placed it.
    ASSERT_TRUE(WaitFor([&] { return Framed(update) && !WindowPlace::Placing(update); }, 20000));
    const QPoint aside(screen.right() + 1 - update->frameGeometry().width(), update->frameGeometry().top());
    update->move(aside);   // dragged there by the user
    ASSERT_TRUE(WaitFor(
        [&] { return update->frameGeometry().topLeft() == aside && !WindowPlace::Placing(w) && Framed(w); }, 20000))
        << Describe(update).toStdString() << " placing " << WindowPlace::Placing(w);
    const QPoint centre = w->frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - screen.center().x()), 1) << Describe(w).toStdString();
    EXPECT_LE(std::abs(centre.y() - screen.center().y()), 1) << Describe(w).toStdString();
}

// Each window's commands as the user reaches them while that window is in front: the
// items of the bar in its own frame (enabled when its menu opens, and run by choosing
// them), or, for a window without its own bar, the shortcut of the item. The main
// window's bar offers every command the main window and the program serve; every item
// of the bar is offered by some window (the Website Evaluation window's "File
// Evaluation" and "Tolva .csv File Eval." stood in no bar but the main window's, greyed
// there, and had no shortcut).
TEST_F(DesktopPlace, EveryCommandIsReachedWhileItsWindowIsInFront)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DevVersion = true;
    Open();
    // The main window: every item its bar shows, enabled with the main window in front.
    Activate(w);
    std::set<QString> offered = EnabledItems(w), served = Served();
    // The reconfigurator's arrows are offered on its page.
    ItemOf(w, "ToolsReconfigurator")->trigger();
    ASSERT_EQ(w->OnDisplay, 3);
    for (const QString& name : EnabledItems(w))
        offered.insert(name);
    w->RadioMain[0]->click();

    // A window, the commands it serves, and what each does when it runs.
    struct Row {
        const char* opener;                        // the main window's item that opens it
        const char* command;
        std::function<void(QWidget*)> prepare;     // a state that allows the command
        std::function<bool(QWidget*)> ran;         // whether it did its work
    };
    const auto asked = [&](const QString& title) {
        return [&, title](QWidget*) { return dialogs.Texts("open").contains(title); };
    };
    const auto none = [](QWidget*) {};
    const auto closed = [](QWidget*) { return true; };   // waited for below
    // A component editor with its record's name changed, as the user types it.
    const auto renamed = [](QWidget* window) {
        auto* editor = qobject_cast<ComponentEditor*>(window);
        ASSERT_NE(editor, nullptr);
        editor->Combo->lineEdit()->setFocus();
        TypeName(editor, "Renamed by the user");
        ASSERT_TRUE(editor->SaveEnabled());
    };
    const auto saved = [&](QWidget* window) {
        auto* editor = qobject_cast<ComponentEditor*>(window);
        return editor && !editor->SaveEnabled()
               && db->GetID("select myid from Batteries where Name=?", {QStringLiteral("Renamed by the user")}) > 0;
    };
    const std::vector<Row> rows = {
        {"FileWebEval", "FileFileEval", none, asked("Textdatei für Import auswählen")},
        {"FileWebEval", "FileTolvaEval", none, asked("csv-Datei für Import auswählen")},
        {"FileWebEval", "FileCloseWindow", none, closed},
        {"FileImportTolvaData", "FileCloseWindow", none, closed},
        {"EditBattery", "FileSaveConfiguration", renamed, saved},
        {"EditBattery", "FileCloseWindow", none, closed},
        {"EditMotor", "FileCloseWindow", none, closed},
        {"ToolsWireCalculator", "FileCloseWindow", none, closed},
        {"FilePreferences", "FileCloseWindow", none, closed},
        {"EditAddBookmark", "FileCloseWindow", none, closed},
        {"EditEditBookmarks", "FileCloseWindow", none, closed},
        {"EditFindName", "FileCloseWindow", none, closed},
        {"EditFindKV", "FileCloseWindow", none, closed},
        {"EditFindWeight", "FileCloseWindow", none, closed},
        {"FileEditDatabase", "FileCloseWindow", none, closed},
        {"FileDatabaseUpdate", "FileCloseWindow", none, closed},
        {"FileDataSubmission", "FileCloseWindow", none, closed},
        {"ToolsRotorCalculator", "FileCloseWindow", none, closed},
        {"ToolsSimplePropCalculator", "FileCloseWindow", none, closed},
        {"ToolsUnitconversion", "FileCloseWindow", none, closed},
        {"AppleAboutQuarnel", "FileCloseWindow", none, closed},
    };
    // Each fault is told as it is found, while its window is shown (so the picture of the
    // failure shows it).
    for (const Row& row : rows) {
        if (std::string(row.opener) == "FileEditDatabase")
            dialogs.files.push_back(db->File());
        QPointer<QWidget> window = Chosen(row.opener);
        if (!window) {
            ADD_FAILURE() << "no window from " << row.opener;
            continue;
        }
        ASSERT_TRUE(Front(window)) << row.opener << ": its window does not come to the front";
        ASSERT_TRUE(WaitFor([&] { return Framed(window); }, 5000)) << row.opener;
        row.prepare(window);
        dialogs.Clear();
        for (const QString& name : Served())
            served.insert(name);
        QAction* item = ItemOf(window, row.command);
        // A window with a bar of its own is listed in that bar's Window menu too.
        if (item) {
            bool listed = false;
            for (QMenuBar* bar : window->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
                for (QAction* title : bar->actions())
                    if (title->objectName() == "WindowMenu" && title->menu())
                        for (QAction* entry : title->menu()->actions())
                            listed = listed
                                || (qobject_cast<WindowMenuItem*>(entry) && MenuText(entry->text()) == window->windowTitle());
            EXPECT_TRUE(listed) << "the Window menu of " << window->windowTitle().toStdString();
        }
        QAction* shared = app->MenuItem(row.command);
        const QString what = QStringLiteral("%1 in %2 (%3)").arg(row.command, window->windowTitle(), row.opener);
        if (item) {
            // In the window's own bar: enabled when its menu opens, and chosen there.
            if (!EnabledItems(window).count(QString::fromLatin1(row.command).toLower())) {
                ADD_FAILURE() << what.toStdString() << ": greyed in its own menu";
                window->close();
                continue;
            }
            item->trigger();
        } else if (shared && !shared->shortcut().isEmpty()) {
            // The item's shortcut, typed in the window, which is in front.
            ASSERT_TRUE(Front(window)) << what.toStdString();
            QTest::keySequence(window->focusWidget() ? window->focusWidget() : window.data(), shared->shortcut());
        } else {
            ADD_FAILURE() << what.toStdString() << ": neither in a bar of its own nor by a shortcut";
            if (window)
                window->close();
            continue;
        }
        QApplication::processEvents();
        bool ran = window && row.ran(window);
        if (std::string(row.command) == "FileCloseWindow")
            ran = WaitFor([&] { return !window || !window->isVisible(); }, 3000);
        if (!ran)
            ADD_FAILURE() << what.toStdString() << ": did not run";
        else
            offered.insert(QString::fromLatin1(row.command).toLower());
        if (window)
            window->close();
        CloseAllButMain();
    }

    // Every item served is offered by some window.
    QStringList nowhere;
    for (const QString& name : served)
        if (!offered.count(name))
            nowhere << name;
    EXPECT_TRUE(nowhere.isEmpty()) << "offered by no window: " << nowhere.join(' ').toStdString();
    Globals::DevVersion = false;
}

}
