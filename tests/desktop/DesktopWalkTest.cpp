// A walk through the program with the keyboard alone, as a user goes through it on an
// English and on a German desktop: every view of the main window, Tab and Shift+Tab
// round each view and each window the menus open, the menus and their items by their
// access keys, and from window to window. After every step the program must still be
// there and answer, and nothing may have said a word.

#include "DesktopFixture.h"
#include "app/Keyboard.h"
#include "app/LittleArrows.h"
#include "app/MenuBars.h"
#include "app/WindowMenuItem.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "tools/ToolsMenu.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

class DesktopWalk : public DesktopTest, public ::testing::WithParamInterface<DesktopTest::DesktopLanguage> {
protected:
    static constexpr int Wound = 4, WoundMotor = 3, Stator = 1;

    DesktopWalk()
    {
        ToolsMenu::AddMenuHandlers(*app);
        // A motor with its winding, which the reconfigurator rewinds, on a drive of its own.
        Insert("Motors", {"myid", "Name", "custom", "meas", "Imax", "Weight", "mgear_id", "mesc_id", "kV", "Rm", "K",
                          "MvK", "kL", "StatDia", "StatH", "Turns", "WireDia", "Delta", "ts"},
               {WoundMotor, "Wound C", 0, 0, 35.0, 120.0, 1, Hawk, 900.0, 0.04, 1e-6, 0.01, 1e-6, 28.0, 12.0, 14.0, 0.5,
                1, "2024-01-02 03:04:05"});
        AddDrive(Wound, "Wound C", WoundMotor, Hawk, Pack2200, 1, Sport, 11.1);
        AddStator(Stator);
        MarkOwnDocument();
        // The bar of an ordinary build; a message box runs events while it is shown, as
        // the program's do.
        app->InstallMenuBar(UserMenu::Instance());
        dialogs.messageLoop = true;
        // The program ends when its last window closes, as it does once a document is open.
        app->setQuitOnLastWindowClosed(true);
        QObject::connect(app, &QGuiApplication::lastWindowClosed, &watch, [this] { lastWindowClosed = true; });
    }
    ~DesktopWalk() override { app->setQuitOnLastWindowClosed(false); }

    // The program is still there and answers after the step: its main window is shown, an
    // event posted to it is handled, its document answers a query, nothing asked the
    // program to end, and no message or question came since the step before.
    void ExpectAlive(const QString& step)
    {
        const std::string what = (step + on).toStdString();
        ASSERT_TRUE(main) << what << ": the main window is gone";
        EXPECT_TRUE(main->isVisible()) << what << ": the main window is not shown";
        auto answered = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(main, [answered] { *answered = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(WaitFor([answered] { return *answered; }, 20000)) << what << ": the main window does not answer";
        EXPECT_EQ(db->Count("select myid from Motors"), 3) << what << ": the document does not answer";
        EXPECT_FALSE(app->QuitRequested()) << what << ": the program was asked to end";
        EXPECT_FALSE(lastWindowClosed) << what << ": the program's last window closed";
        QStringList said;
        for (size_t i = told; i < dialogs.log.size(); ++i)
            said << dialogs.log[i].kind + ": " + dialogs.log[i].text;
        told = dialogs.log.size();
        EXPECT_TRUE(said.isEmpty()) << what << ": " << said.join('\n').toStdString();
    }

    static QString Named(const QWidget* control)
    {
        if (!control)
            return QStringLiteral("nothing");
        QString name = QString::fromLatin1(control->metaObject()->className());
        if (!control->objectName().isEmpty())
            name += QLatin1Char(' ') + control->objectName();
        if (control->property("index").isValid())
            name += QStringLiteral("(%1)").arg(control->property("index").toInt());
        if (const auto* button = qobject_cast<const QAbstractButton*>(control); button && !button->text().isEmpty())
            name += " \"" + button->text() + "\"";
        return name;
    }

    // What typing Tab (or Shift+Tab) in the window does: the presses the window has
    // received, and each control the focus came to meanwhile.
    class TabTrail final : public QObject {
    public:
        explicit TabTrail(QWidget* window) : window_(window)
        {
            qApp->installEventFilter(this);
            connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
                if (now)
                    stops << now;
            });
        }
        ~TabTrail() override { qApp->removeEventFilter(this); }
        int presses = 0;
        QList<QWidget*> stops;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // A press is told to the control with the focus and then to each control around
            // it that passes it on: counted once.
            if (event->type() == QEvent::KeyPress && watched->isWidgetType()
                && static_cast<QWidget*>(watched)->window() == window_) {
                const auto* key = static_cast<QKeyEvent*>(event);
                if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && key->timestamp() != last_) {
                    last_ = key->timestamp();
                    ++presses;
                }
            }
            return false;
        }

    private:
        QWidget* window_;
        quint64 last_ = 0;
    };

    // As many presses of Tab as the window has controls that could take the focus by it:
    // more than one round.
    static int Presses(QWidget* window)
    {
        int controls = 0;
        for (const QWidget* control : window->findChildren<QWidget*>())
            if (control->isVisibleTo(window) && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
                ++controls;
        return controls + 1;
    }
    // Types the key in the window as many times as `presses`, as fast as a user types, and
    // waits until the window has received them all; where the focus went meanwhile.
    static QList<QWidget*> Typed(QWidget* window, const QString& key, int presses, QString& fault)
    {
        TabTrail trail(window);
        if (!DesktopSession::Keys((key + QLatin1Char(' ')).repeated(presses).trimmed()))
            fault = key + QStringLiteral(" cannot be typed");
        else if (!WaitFor([&] { return trail.presses >= presses; }, 20000))
            fault = QStringLiteral("the window received %1 of %2 presses of %3").arg(trail.presses).arg(presses).arg(key);
        return trail.stops;
    }

    // Tab round the window and Shift+Tab round it back, typed as fast as a user types:
    // Tab must come round to each control again within as many presses as the window has
    // controls, never leaving the window, and as many presses of Shift+Tab must bring
    // the focus back to where Tab began its round.
    void TabRound(QWidget* window, const QString& step)
    {
        const std::string what = (step + on).toStdString();
        ASSERT_TRUE(KeyboardAt(window)) << what;
        const int presses = Presses(window);
        QString fault;
        const QList<QWidget*> forth = Typed(window, QStringLiteral("Tab"), presses, fault);
        ASSERT_TRUE(fault.isEmpty()) << what << ": " << fault.toStdString();
        for (QWidget* stop : forth)
            ASSERT_EQ(stop->window(), window) << what << ": Tab leaves the window for " << Named(stop).toStdString();
        if (forth.size() <= 1) {
            // A window of one control keeps the focus there.
            EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->window() == window) << what;
            return ExpectAlive(step + QStringLiteral(", Tab in its one control"));
        }
        const qsizetype round = forth.indexOf(forth.front(), 1);
        ASSERT_GT(round, 0) << what << ": Tab does not come back to " << Named(forth.front()).toStdString() << " in "
                            << presses << " presses";
        for (qsizetype i = 0; i < round; ++i)
            ASSERT_EQ(forth.indexOf(forth[i]), i)
                << what << ": Tab comes to " << Named(forth[i]).toStdString() << " twice in a round";
        ExpectAlive(step + QStringLiteral(", Tab round it"));
        Typed(window, QStringLiteral("shift+Tab"), presses, fault);
        EXPECT_TRUE(fault.isEmpty()) << what << ": " << fault.toStdString();
        EXPECT_EQ(QApplication::focusWidget(), forth[round - 1])
            << what << ": Shift+Tab comes back to " << Named(QApplication::focusWidget()).toStdString()
            << ", not to " << Named(forth[round - 1]).toStdString();
        ExpectAlive(step + QStringLiteral(", Shift+Tab round it"));
    }

    // The keys that choose an item of the installed bar as a user types them: Alt and the
    // menu's access key, then the item's ("alt+t c").
    QString KeysOf(const char* name) const
    {
        for (QMenu* menu : app->InstalledMenuBar()->Menus())
            for (QAction* item : menu->actions())
                if (item->objectName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return QStringLiteral("alt+%1 %2")
                        .arg(Keyboard::AccessKey(menu->menuAction()->text()), Keyboard::AccessKey(item->text()));
        return {};
    }
    // The keys of the Window menu's item of the window; empty when it lists none.
    QString WindowMenuKeys(const QWidget* window) const
    {
        QMenu* menu = app->InstalledMenuBar()->Menu(QStringLiteral("WindowMenu"));
        for (QAction* item : menu->actions())
            if (auto* entry = qobject_cast<WindowMenuItem*>(item); entry && entry->win() == window)
                return QStringLiteral("alt+%1 %2")
                    .arg(Keyboard::AccessKey(menu->menuAction()->text()), Keyboard::AccessKey(entry->text()));
        return {};
    }
    // Whether the window comes to the front and has the keyboard.
    static bool ComesToFront(QWidget* window)
    {
        return WaitFor(
            [window] {
                return window && QApplication::activeWindow() == window && Unblocked(window)
                    && DesktopSession::KeyboardFocus() == window->winId();
            },
            10000);
    }
    // Brings `to` to the front from `from` as a user does: by its item of the Window menu
    // where `from` shows the menu bar and the menu lists `to`, else as a click on its frame
    // does, through the window manager.
    bool Switch(QWidget* from, QWidget* to)
    {
        const QString keys = WindowMenuKeys(to);
        if (!Bars(from).isEmpty() && !keys.isEmpty()) {
            if (!Keys(from, keys))
                return false;
        } else if (!DesktopSession::ActivateWindow(to->winId())) {
            return false;
        }
        return ComesToFront(to);
    }

    // Closes the window as a user does with the keyboard: Ctrl+W where the window serves
    // Close Window, else its Cancel or Close button (Tab to it, then the space bar).
    bool CloseByKeys(QWidget* window)
    {
        if (app->HasMenuHandler(window, QStringLiteral("FileCloseWindow")))
            return Keys(window, "ctrl+w");
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->isVisible() && (button->text() == "Cancel" || button->text() == "Close"))
                return TabTo(window, button) && DesktopSession::Keys(QStringLiteral("space"));
        return false;
    }

    QObject watch;
    QPointer<MainWindow> main;
    bool lastWindowClosed = false;
    size_t told = 0;   // the dialogs' entries reported
    QString on;        // " on the English desktop"
};

// What a user reaches with the keyboard alone. The views: the motor and propeller views
// by the arrow keys on their buttons, the reconfigurator by its item of the Tools menu,
// each walked with Tab and Shift+Tab. Then what a user did once before the program ended
// without a word: in the reconfigurator, a new stator height and the focus on in the
// Termination field, Alt+T C with the main window in front, then Alt+E B. Then every
// window an item of the File, Edit, Tools and Help menus opens, by its access keys: Tab
// and Shift+Tab round it, to the main window and back, and closed with Ctrl+W.
TEST_P(DesktopWalk, EveryViewAndWindowByTheKeyboard)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const EnglishAfter english;
    ASSERT_TRUE(Use(GetParam()));
    on = QStringLiteral(" on the %1 desktop").arg(QLatin1String(GetParam().name));
    main = Open(Wound);
    ExpectAlive(QStringLiteral("the start"));

    // The views by their buttons: Tab comes to the button of the view shown, and the
    // arrow keys choose the next.
    const auto toViewButtons = [&] {
        // From the control after the focus, wherever that is now.
        QWidget* before = QApplication::focusWidget();
        return Keys(w, "Tab") && WaitFor([before] { return QApplication::focusWidget() != before; }, 10000)
            && TabTo(w, [&](QWidget* focus) {
            return std::find(w->RadioMain.begin(), w->RadioMain.end(), focus) != w->RadioMain.end();
        });
    };
    ASSERT_TRUE(toViewButtons());
    EXPECT_EQ(QApplication::focusWidget(), w->RadioMain[0]);
    for (const auto& [arrow, view] : std::vector<std::pair<const char*, int>>{{"Down", 1}, {"Up", 0}}) {
        ASSERT_TRUE(Keys(w, arrow));
        EXPECT_TRUE(WaitFor([&, view = view] { return w->OnDisplay == view; }, 10000)) << arrow;
        TabRound(w, QStringLiteral("view %1").arg(view));
    }
    ASSERT_TRUE(Keys(w, KeysOf("ToolsReconfigurator")));
    ASSERT_TRUE(WaitFor([&] { return w->OnDisplay == 3; }, 10000)) << "Alt+T C opens the reconfigurator";
    TabRound(w, QStringLiteral("the reconfigurator"));
    ASSERT_TRUE(toViewButtons());
    EXPECT_EQ(QApplication::focusWidget(), w->RadioMain[3]) << "Tab comes to the reconfigurator's button";

    // The user's way: a new stator height, the focus on to the Termination field...
    const QString height = w->EditMain[5]->text();
    ASSERT_TRUE(TabTo(w, w->EditMain[5]));
    ASSERT_TRUE(Keys(w, "ctrl+a 1 5"));
    ASSERT_TRUE(WaitFor([&] { return w->EditMain[5]->text() == "15"; }, 10000));
    ASSERT_TRUE(TabTo(w, w->EditMain[8]));
    ExpectAlive(QStringLiteral("a new stator height, the focus in the Termination field"));
    // ...the main window in front, Alt+T C, which loads the registered winding again...
    ASSERT_TRUE(KeyboardAt(w));
    ASSERT_TRUE(Keys(w, "alt+t c"));
    EXPECT_TRUE(WaitFor([&] { return w->EditMain[5]->text() == height; }, 10000)) << "the reconfigurator loads again";
    ExpectAlive(QStringLiteral("Alt+T C in the reconfigurator"));
    // ...the main window in front again, and Alt+E B opens the battery editor.
    ASSERT_TRUE(Keys(w, "alt+e b"));
    ASSERT_TRUE(WaitFor([&] { return w->BatDia && w->BatDia->isVisible(); }, 10000)) << "Alt+E B";
    ASSERT_TRUE(ComesToFront(w->BatDia));
    ExpectAlive(QStringLiteral("Alt+E B after the reconfigurator"));
    TabRound(w->BatDia, QStringLiteral("the battery editor over the reconfigurator"));
    ASSERT_TRUE(Switch(w->BatDia, w));
    ASSERT_TRUE(Switch(w, w->BatDia));
    ASSERT_TRUE(Keys(w->BatDia, "ctrl+w"));
    ASSERT_TRUE(WaitFor([&] { return !w->BatDia; }, 10000));
    ExpectAlive(QStringLiteral("the battery editor closed"));

    // Back to the motor view from the reconfigurator's button.
    ASSERT_TRUE(toViewButtons());
    ASSERT_TRUE(Keys(w, "Up"));
    ASSERT_TRUE(WaitFor([&] { return w->OnDisplay == 1; }, 10000)) << "Up from the reconfigurator";
    ASSERT_TRUE(Keys(w, "Up"));
    ASSERT_TRUE(WaitFor([&] { return w->OnDisplay == 0; }, 10000));
    ExpectAlive(QStringLiteral("the reconfigurator left"));

    // The views that a button taking no focus opens: the scan's (Match Prop) and the
    // comparisons (the little arrows beside the motor and the propeller picker), clicked,
    // then walked with the keyboard and left from the view buttons: the scan's by the
    // arrow keys, a comparison, which shows no button of its own, by the space bar on the
    // button of the view it falls back to.
    const struct {
        QAbstractButton* button;
        int view;
        int stop;          // the view button Tab comes to
        const char* key;   // the key there that leaves the view
        int next;          // for this view
    } clicked[] = {
        {w->PushScan, 2, 2, "Up", 1},
        {w->MotorSelect[0]->DownButton(), 4, 0, "space", 0},
        {w->findChild<LittleArrows*>("PropSelect")->DownButton(), 5, 1, "space", 1},
    };
    for (const auto& c : clicked) {
        const QString step = QStringLiteral("view %1").arg(c.view);
        if (c.view == 4) {
            // The first motor of the picker, whose next one it is compared with.
            ASSERT_TRUE(TabTo(w, w->PopupMotors));
            ASSERT_TRUE(Keys(w, "Home"));
            ASSERT_TRUE(WaitFor([&] { return w->PopupMotors->currentIndex() == 0; }, 10000));
        }
        ASSERT_TRUE(KeyboardAt(w));
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return w->OnDisplay == c.view; }, 10000)) << step.toStdString();
        ExpectAlive(step);
        TabRound(w, step);
        ASSERT_TRUE(toViewButtons());
        EXPECT_EQ(QApplication::focusWidget(), w->RadioMain[c.stop])
            << step.toStdString() << ": Tab comes to " << Named(QApplication::focusWidget()).toStdString();
        ASSERT_TRUE(Keys(w, c.key));
        ASSERT_TRUE(WaitFor([&] { return w->OnDisplay == c.next; }, 10000)) << c.key << " leaves " << step.toStdString();
        ExpectAlive(step + QStringLiteral(" left"));
    }

    // The windows the menus open.
    for (const char* item :
         {"FileDatabaseUpdate", "FileDataSubmission", "FilePrintSelection", "FilePreferences", "EditAddBookmark",
          "EditEditBookmarks", "EditFindName", "EditFindKV", "EditFindWeight", "EditBattery", "EditESC", "EditGearbox",
          "EditMotor", "EditPropeller", "EditStator", "ToolsSimplePropCalculator", "ToolsRotorCalculator",
          "ToolsWireCalculator", "ToolsUnitconversion", "AppleAboutQuarnel"}) {
        const QString step = QString::fromLatin1(item);
        SCOPED_TRACE(item);
        const QString keys = KeysOf(item);
        ASSERT_FALSE(keys.isEmpty()) << item;
        QPointer<QWidget> window = OpenedBy<QWidget>([&] {
            ASSERT_TRUE(Keys(w, keys));
            WaitFor(
                [&] {
                    QWidget* front = QApplication::activeWindow();
                    return front && front != w;
                },
                10000);
        });
        ASSERT_TRUE(window) << keys.toStdString() << " opens no window";
        ASSERT_TRUE(ComesToFront(window)) << step.toStdString();
        ExpectAlive(step);
        TabRound(window, step);
        ASSERT_TRUE(window);
        if (!window->isModal()) {
            EXPECT_TRUE(Switch(window, w)) << step.toStdString() << ": the main window does not come to the front";
            ExpectAlive(step + QStringLiteral(", the main window in front"));
            EXPECT_TRUE(Switch(w, window)) << step.toStdString() << ": the window does not come back";
        }
        ASSERT_TRUE(window);
        ASSERT_TRUE(CloseByKeys(window)) << step.toStdString();
        EXPECT_TRUE(WaitFor([&] { return !window || !window->isVisible(); }, 10000)) << step.toStdString() << ": closing";
        ExpectAlive(step + QStringLiteral(", closed"));
        CloseAllButMain();
    }
}

// A menu opened by its access key takes the focus from the field being typed in for a
// moment; the field's entry is applied only when the user leaves the field: not as the
// menu opens, nor as Escape closes it and the focus comes back, but at the Tab after. A
// new stator height in the reconfigurator (Alt+T opened Tools and rewound the motor from
// the half-typed height), and an altitude that is no number (Alt+E opened a message box
// inside the menu bar's handling of the key, and the Edit menu closed under it).
TEST_P(DesktopWalk, AMenuOpenedByItsAccessKeyAppliesNoField)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const EnglishAfter english;
    ASSERT_TRUE(Use(GetParam()));
    on = QStringLiteral(" on the %1 desktop").arg(QLatin1String(GetParam().name));
    main = Open(Wound);
    ASSERT_TRUE(Keys(w, KeysOf("ToolsReconfigurator")));
    ASSERT_TRUE(WaitFor([&] { return w->OnDisplay == 3; }, 10000));
    const double ke = w->drvm1->m.ke;
    const QString altitude = w->EditMain[1]->text();
    dialogs.Clear();
    const struct {
        int field;
        const char* typed;
        const char* menu;                      // the menu opened meanwhile
        std::function<bool()> applied;         // whether leaving the field applied the entry
    } cases[] = {
        {5, "15", "ToolsMenu", [&] { return w->drvm1->m.ke != ke; }},
        {1, "abc", "BearbeitenMenu",
         [&] { return dialogs.Messages().size() == 1 && w->EditMain[1]->text() == altitude; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        QLineEdit* field = w->EditMain[c.field];
        ASSERT_TRUE(TabTo(w, field));
        ASSERT_TRUE(Keys(w, QStringLiteral("ctrl+a ") + QString::fromLatin1(c.typed).split("").join(' ').trimmed()));
        ASSERT_TRUE(WaitFor([&] { return field->text() == c.typed; }, 10000));
        QMenu* menu = app->InstalledMenuBar()->Menu(QString::fromLatin1(c.menu));
        ASSERT_TRUE(Keys(w, QStringLiteral("alt+") + Keyboard::AccessKey(menu->menuAction()->text())));
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 10000)) << "the menu opens";
        EXPECT_FALSE(c.applied()) << "the menu opening applies the field";
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        ASSERT_TRUE(DesktopSession::Keys("Escape"));
        ASSERT_TRUE(WaitFor([&] { return !menu->isVisible(); }, 10000));
        // The bar, which Escape leaves highlighted, gives the keys back to the field. On a
        // busy desktop that key can reach the X server before the closed menu's keyboard
        // grab has ended, and goes with the menu: the user types it again while the bar
        // still holds the keys.
        for (int typed = 0; typed < 5 && QApplication::focusWidget() != field
                            && (typed == 0 || qobject_cast<QMenuBar*>(QApplication::focusWidget()));
             ++typed) {
            ASSERT_TRUE(DesktopSession::Keys("Escape"));
            WaitFor([&] { return QApplication::focusWidget() == field; }, 10000);
        }
        ASSERT_EQ(QApplication::focusWidget(), field)
            << "the focus is at " << Named(QApplication::focusWidget()).toStdString();
        EXPECT_FALSE(c.applied()) << "the menu closing applies the field";
        EXPECT_EQ(field->text(), QString::fromLatin1(c.typed));
        ASSERT_TRUE(Keys(w, "Tab"));
        EXPECT_TRUE(WaitFor(c.applied, 10000)) << "leaving the field applies it";
        dialogs.Clear();
        told = 0;
        ExpectAlive(QString::fromLatin1(c.menu));
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopWalk, ::testing::ValuesIn(DesktopTest::EnglishAndGerman()),
                         [](const ::testing::TestParamInfo<DesktopTest::DesktopLanguage>& info) {
                             return std::string(info.param.name);
                         });

}
