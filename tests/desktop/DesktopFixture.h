#pragma once
// The program's windows on the test's own desktop, reached as a user reaches them: a
// window brought to the front (and awaited, as a busy desktop takes a while), an item
// of the menu bar in a window's frame, keys typed on the desktop's keyboard.

#include "DesktopSession.h"
#include "ShownBox.h"
#include "WindowCommandTest.h"
#include "core/ClassDB.h"
#include "core/Prefs.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <ostream>
#include <set>
#include <vector>

// A new document at `path` of `count` motors that the tests' own documents lack, to import
// from: "Imported motor 1" and on (ids from 101). False when it could not be written.
inline bool WriteImportedMotorsDocument(const QString& path, int count)
{
    ClassDB maker;
    return maker.NewDB(path)
           && maker.Execute(QStringLiteral("insert into Motors(myid, Name, kV, Rm, Imax, mgear_id, mesc_id) "
                                           "with recursive n(k) as (select 1 union all select k+1 from n where k<%1) "
                                           "select 100+k, 'Imported motor '||k, 1000+k, 0.05, 30, 1, 0 from n")
                                .arg(count));
}

class DesktopTest : public WindowCommandTest {
protected:
    static bool Framed(const QWidget* window)
    {
        return window->windowHandle() && !window->windowHandle()->frameMargins().isNull();
    }
    // Whether the menu is open and has the keyboard: the program has heard from the X server
    // that the menu took it. Keys are typed into a menu only then, as into a window once it
    // has the keyboard: the program that took the keyboard from its window (Qt) waits a
    // moment for that word and takes itself for inactive without it, closing the menu, and a
    // test blocks the program while its keys are typed.
    static bool MenuOpen(const QMenu* menu)
    {
        return menu->isVisible() && QGuiApplication::focusWindow() == menu->windowHandle();
    }
    // Whether no modal window (a progress window of the program's own work, a question)
    // blocks the keys typed in the window.
    static bool Unblocked(const QWidget* window)
    {
        const QWidget* modal = ShownBox();
        return !modal || modal == window;
    }
    // Acts once in the first window of kind W the program shows while this lives (a
    // progress window, a dialog of a run): looked for at every turn of the event loop, as
    // such a window comes up in the middle of the program's work. `Seen` tells whether it
    // came; `Stop` looks no more.
    template <class W>
    class WhenShown {
    public:
        explicit WhenShown(std::function<void(W*)> act) : act_(std::move(act))
        {
            look_.setInterval(0);
            QObject::connect(&look_, &QTimer::timeout, [this] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* shown = qobject_cast<W*>(window); shown && shown->isVisible()) {
                        look_.stop();
                        seen_ = true;
                        act_(shown);
                        return;
                    }
            });
            look_.start();
        }
        bool Seen() const { return seen_; }
        void Stop() { look_.stop(); }

    private:
        std::function<void(W*)> act_;
        QTimer look_;
        bool seen_ = false;
    };
    // Starts another program with a window of its own (an X message) as `other` and waits
    // for its window on the desktop: its X window, or 0 when none came.
    static unsigned long OtherProgramsWindow(QProcess& other)
    {
        const QList<unsigned long> before = DesktopSession::Stacking();
        other.start(QStringLiteral("xmessage"), {QStringLiteral("Another program")});
        unsigned long elsewhere = 0;
        WaitFor(
            [&] {
                for (unsigned long window : DesktopSession::Stacking())
                    if (!before.contains(window))
                        elsewhere = window;
                return elsewhere != 0;
            },
            20000);
        return elsewhere;
    }
    // Brings the window to the front and waits until the desktop's keyboard goes to it:
    // until the X server gives it the input focus, which comes after Qt takes the window
    // for the active one (keys typed in between went to the window before, or nowhere),
    // and no modal window of the program's own work blocks it (the keys would be lost).
    static bool KeyboardAt(QWidget* window)
    {
        QElapsedTimer asked;
        const auto at = [window] {
            QWindow* handle = window->windowHandle();
            return handle && handle->isExposed() && QGuiApplication::focusWindow() == handle
                   && QApplication::activeWindow() == window && Unblocked(window)
                   && DesktopSession::KeyboardFocus() == window->winId();
        };
        return WaitFor(
            [&] {
                // Held across the events of another round trip to the X server: a window
                // manager that has yet to focus a window it just mapped takes the focus
                // away once more.
                if (at()) {
                    QCoreApplication::processEvents();
                    if (at())
                        return true;
                }
                if (!asked.isValid() || asked.hasExpired(500)) {
                    Activate(window);
                    asked.start();
                }
                return false;
            },
            30000);
    }
    // Keys typed on the desktop's keyboard with `window` in front ("ctrl+s", "alt+f"):
    // they reach the window through the X server, as a user's do. False when the window
    // does not come to the front or the keys cannot be typed.
    static bool Keys(QWidget* window, const QString& keys)
    {
        return KeyboardAt(window) && DesktopSession::Keys(keys);
    }
    // Types Tab in the window until the focus is at a control `wanted` takes.
    static bool TabTo(QWidget* window, const std::function<bool(QWidget*)>& wanted)
    {
        if (!KeyboardAt(window))
            return false;
        for (int presses = 0; presses < 100 && !wanted(QApplication::focusWidget()); ++presses) {
            QWidget* before = QApplication::focusWidget();
            if (!DesktopSession::Keys(QStringLiteral("Tab"))
                || !WaitFor([before] { return QApplication::focusWidget() != before; }, 10000))
                return false;
        }
        return wanted(QApplication::focusWidget());
    }
    static bool TabTo(QWidget* window, QWidget* control)
    {
        return TabTo(window, [control](QWidget* focus) { return focus == control; });
    }

    // The keys that type `text` ("0,25": "0 comma 2 5").
    static QString KeysOf(const QString& text)
    {
        QStringList keys;
        for (QChar c : text)
            keys << (c == QLatin1Char(',') ? QStringLiteral("comma")
                     : c == QLatin1Char('.') ? QStringLiteral("period")
                     : c == QLatin1Char('-') ? QStringLiteral("minus")
                     : c == QLatin1Char(' ') ? QStringLiteral("space")
                                             : QString(c));
        return keys.join(QLatin1Char(' '));
    }
public:
    // The desktops a user types on: an English one ("us" keyboard, en_US convention) and
    // a German one ("de", de_DE).
    struct DesktopLanguage {
        const char* name;
        const char* layout;
        QLocale locale;
        friend void PrintTo(const DesktopLanguage& desktop, std::ostream* out) { *out << desktop.name; }
    };
    static std::vector<DesktopLanguage> EnglishAndGerman()
    {
        return {{"English", "us", QLocale(QLocale::English, QLocale::UnitedStates)},
                {"German", "de", QLocale(QLocale::German, QLocale::Germany)}};
    }
    // A French one ("fr" keyboard, fr_FR convention: "," decimal, a narrow space grouping).
    static DesktopLanguage French() { return {"French", "fr", QLocale(QLocale::French, QLocale::France)}; }

protected:
    // Gives the desktop its keyboard and convention; false when the keyboard cannot be set.
    static bool Use(const DesktopLanguage& desktop)
    {
        QLocale::setDefault(desktop.locale);
        return DesktopSession::KeyboardLayout(QString::fromLatin1(desktop.layout));
    }
    // Leaves the English desktop behind for the next case, whatever became of this one.
    struct EnglishAfter {
        ~EnglishAfter()
        {
            DesktopSession::KeyboardLayout(QStringLiteral("us"));
            QLocale::setDefault(QLocale::c());
        }
    };
    // A menu item of the main window's own bar, chosen with the main window in front: the
    // window of class W it opened.
    template <class W = QWidget>
    W* Chosen(const char* name)
    {
        return OpenedBy<W>([&] {
            ASSERT_TRUE(Front(w)) << name;
            QAction* item = ItemOf(w, name);
            ASSERT_NE(item, nullptr) << name;
            item->trigger();
        });
    }
    // The menu bars in the window's frame.
    static QList<QMenuBar*> Bars(const QWidget* window)
    {
        return window->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly);
    }
    // The item of that name in the menu bar shown in the window's frame.
    static QAction* ItemOf(QWidget* window, const QString& name)
    {
        for (QMenuBar* bar : Bars(window))
            for (QAction* title : bar->actions())
                if (QMenu* menu = title->menu())
                    for (QAction* item : menu->actions())
                        if (item->objectName().compare(name, Qt::CaseInsensitive) == 0)
                            return item;
        return nullptr;
    }
    // Chooses the item of that name in the bar of the window's frame by the keys a user
    // types with the window in front: Alt and its menu's access key, then the item's (Alt+T,
    // then M). False, with the fault told, when the item is not there, has no access key,
    // or is not chosen by them.
    static bool ChosenByKeys(QWidget* window, const QString& name)
    {
        for (QMenuBar* bar : Bars(window))
            for (QAction* title : bar->actions()) {
                QMenu* menu = title->menu();
                if (!menu || !title->isVisible())
                    continue;
                for (QAction* item : menu->actions()) {
                    if (item->objectName().compare(name, Qt::CaseInsensitive) != 0)
                        continue;
                    const std::string what = (title->iconText() + " > " + item->iconText()).toStdString();
                    const QKeySequence menuKey = QKeySequence::mnemonic(title->text());
                    const QKeySequence key = QKeySequence::mnemonic(item->text());
                    if (menuKey.isEmpty() || key.isEmpty()) {
                        ADD_FAILURE() << what << ": no access key";
                        return false;
                    }
                    bool triggered = false;
                    const QMetaObject::Connection seen =
                        QObject::connect(item, &QAction::triggered, [&triggered] { triggered = true; });
                    const char* fault = nullptr;
                    if (!Keys(window, menuKey.toString().toLower()))
                        fault = "its menu's keys are not typed";
                    else if (!WaitFor([menu] { return MenuOpen(menu); }, 10000))
                        fault = "its menu does not open";
                    else if (!DesktopSession::Keys(QString(QChar(key[0].key())).toLower()))
                        fault = "its key is not typed";
                    else if (!WaitFor([&] { return triggered && !menu->isVisible(); }, 10000))
                        fault = triggered ? "its menu stays open" : "it is not chosen";
                    QObject::disconnect(seen);
                    const bool chosen = !fault;
                    if (!chosen) {
                        ADD_FAILURE() << what << " is not chosen by its access keys: " << fault;
                        menu->close();
                        bar->setActiveAction(nullptr);
                        QApplication::processEvents();
                    }
                    return chosen;
                }
            }
        ADD_FAILURE() << "no item " << name.toStdString() << " in the bar of " << window->windowTitle().toStdString();
        return false;
    }
    // The items enabled as the user sees them: each menu of the window's bar opened.
    static std::set<QString> EnabledItems(QWidget* window)
    {
        std::set<QString> enabled;
        for (QMenuBar* bar : Bars(window))
            for (QAction* title : bar->actions()) {
                QMenu* menu = title->menu();
                if (!menu || !title->isVisible())
                    continue;
                bar->setActiveAction(title);
                if (WaitFor([menu] { return menu->isVisible(); }, 3000))
                    for (QAction* item : menu->actions())
                        if (!item->isSeparator() && item->isVisible() && item->isEnabled())
                            enabled.insert(item->objectName().toLower());
                menu->close();
                bar->setActiveAction(nullptr);
                QApplication::processEvents();
            }
        return enabled;
    }
    // A stator of the document, which the winding calculator opens on.
    void AddStator(int id)
    {
        Insert("Stators",
               {"myid", "tbs", "Name", "StatorDia", "StatorH", "SlotL", "SlotWa", "SlotWi", "ToothW", "Teethpp",
                "turns", "WireDia", "Wirecount", "ts"},
               {id, 0, "Stator 28", 28.0, 10.0, 10.0, 5.0, 3.0, 4.0, 3, 12.0, 0.5, 1, "2024-03-04 05:06:07"});
        db->Commit();
        EXPECT_TRUE(Prefs::Set(Prefs::Key::stator_id, id));
    }
    // A document of this program: its opening recalculates nothing (no progress window
    // comes up between a case's keys and the window they are typed in).
    void MarkOwnDocument()
    {
        db->SetVersion({}, {}, {});
        db->dbversion = app->ShortVersion();
    }
    void CloseAllButMain()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != w && window->isVisible() && window != app->BarWindow())
                window->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
