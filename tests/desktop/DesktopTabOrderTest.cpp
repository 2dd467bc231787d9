// Tab typed on the desktop's keyboard goes through each window in reading order: every
// control a user can reach, once, row by row from the top and left to right within a row
// (a window of two columns side by side read one column after the other), and from the
// last back to the first.

#include "DesktopFixture.h"
#include "ShownBox.h"
#include "app/MenuBars.h"
#include "app/QtDialogHost.h"
#include "core/Globals.h"
#include "editors/ComponentEditor.h"
#include "editors/ConstantsWindow.h"
#include "editors/MessmotorWindow.h"
#include "editors/PropDialog.h"
#include "tools/ToolsMenu.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPointer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace {

class DesktopTabOrder : public DesktopTest {
protected:
    DesktopTabOrder() { ToolsMenu::AddMenuHandlers(*app); }

    static QRect Place(const QWidget* window, const QWidget* control)
    {
        return {control->mapTo(window, QPoint(0, 0)), control->size()};
    }
    // Whether `b` comes after `a` for a reader: on the same row (level with each other:
    // sharing half the height of the taller) further right, or on a lower row; in a window
    // read by columns also at the top of a column to the right.
    static bool Follows(const QRect& a, const QRect& b, bool columns)
    {
        const int shared = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
        if (shared > 0 && 2 * shared >= std::max(a.height(), b.height()))
            return b.center().x() > a.center().x();
        return b.center().y() > a.center().y() || (columns && b.left() >= a.right());
    }
    // The controls of the window a user can reach: shown, enabled, taking the focus by
    // Tab themselves (not a list's or a combo box's inner parts).
    static QSet<QWidget*> Reachable(QWidget* window)
    {
        QSet<QWidget*> reachable;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(window) || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)
                || control->focusProxy() || control->isWindow())
                continue;
            bool inner = false;
            for (QWidget* up = control->parentWidget(); up && up != window; up = up->parentWidget())
                inner = inner || qobject_cast<QAbstractScrollArea*>(up) || qobject_cast<QComboBox*>(up)
                    || qobject_cast<QAbstractSpinBox*>(up);
            if (!inner)
                reachable.insert(control);
        }
        return reachable;
    }
    // Whether the control stands wholly in the part of its window shown: inside every
    // panel that holds it (a panel scrolled or cut by the window's height shows part of it).
    static bool InView(const QWidget* window, const QWidget* control)
    {
        const QRect place = Place(window, control);
        for (const QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
            if (!QRect(up == window ? QPoint(0, 0) : up->mapTo(window, QPoint(0, 0)), up->size()).contains(place))
                return false;
            if (up == window)
                break;
        }
        return true;
    }
    static QString Named(const QWidget* control)
    {
        QString name = QString::fromLatin1(control->metaObject()->className());
        if (!control->objectName().isEmpty())
            name += " " + control->objectName();
        if (control->property("index").isValid())
            name += QStringLiteral("(%1)").arg(control->property("index").toInt());
        if (const auto* button = qobject_cast<const QAbstractButton*>(control); button && !button->text().isEmpty())
            name += " \"" + button->text() + "\"";
        return name;
    }

    // Types Tab in the window until the focus comes back where it began, and checks the
    // stops: every reachable control once, each after the one before in reading order but
    // for the one step from the last back to the first, and in a window of `columns`
    // columns one step up into the next column between them.
    void WalkTab(QWidget* window, const QString& what, int columns = 1)
    {
        ASSERT_TRUE(window) << what.toStdString();
        ASSERT_TRUE(KeyboardAt(window)) << what.toStdString();
        QList<QWidget*> stops;
        QStringList outOfView;
        QString fault;
        for (int presses = 0; presses < 200; ++presses) {
            QWidget* before = QApplication::focusWidget();
            if (!DesktopSession::Keys("Tab")) {
                fault = "Tab cannot be typed";
                break;
            }
            if (!WaitFor([before] { return QApplication::focusWidget() != before; }, 10000)) {
                if (before && Reachable(window) == QSet<QWidget*>({before})) {
                    stops = {before};   // the window's one control
                    break;
                }
                fault = "Tab stays at " + (before ? Named(before) : QString("nothing"));
                break;
            }
            QWidget* now = QApplication::focusWidget();
            if (!now || now->window() != window) {
                fault = "Tab leaves the window";
                break;
            }
            if (!stops.isEmpty() && now == stops.front())
                break;
            if (stops.contains(now)) {
                fault = "Tab comes to " + Named(now) + " twice before it is back at the first";
                break;
            }
            // The control the focus comes to is in view: a panel scrolls to show it.
            if (!InView(window, now))
                outOfView << Named(now);
            stops << now;
        }
        ASSERT_TRUE(fault.isEmpty()) << what.toStdString() << ": " << fault.toStdString();
        // The order is the layout's, as it stands unscrolled.
        for (QScrollBar* bar : window->findChildren<QScrollBar*>())
            bar->setValue(bar->minimum());
        EXPECT_TRUE(outOfView.isEmpty()) << what.toStdString() << ": the focus out of view at "
                                         << outOfView.join(", ").toStdString();

        const QSet<QWidget*> reachable = Reachable(window);
        for (QWidget* control : reachable)
            EXPECT_TRUE(stops.contains(control)) << what.toStdString() << ": Tab never reaches " << Named(control).toStdString();
        QStringList order, backs;
        int up = 0;
        for (int i = 0; i < stops.size(); ++i) {
            QWidget* a = stops[i];
            QWidget* b = stops[(i + 1) % stops.size()];
            order << Named(a);
            const QRect from = Place(window, a), to = Place(window, b);
            if (!Follows(from, to, columns > 1))
                backs << Named(a) + " -> " + Named(b);
            else if (to.center().y() < from.center().y() && !(to.bottom() >= from.top() && to.top() <= from.bottom()))
                ++up;
        }
        EXPECT_EQ(backs.size(), 1) << what.toStdString() << ": steps back " << backs.join(", ").toStdString()
                                   << "\nin " << order.join(", ").toStdString();
        EXPECT_EQ(up, columns - 1) << what.toStdString() << ": steps up into a column to the right, in "
                                   << order.join(", ").toStdString();
    }
};

// The main window: the battery picker, Hold and the cells beside it, the speed controller;
// the motor picker and its limits; the gearbox; the propeller filters with altitude and
// temperature; the propeller picker. (Tab ran motor picker, speed controller, cells, weight
// limit, ..., battery picker, and the propeller picker came 17 stops after the cells.)
TEST_F(DesktopTabOrder, TheMainWindowInReadingOrder)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    WalkTab(w, "the main window");
    // The cells follow the battery picker, Hold between them.
    ASSERT_TRUE(KeyboardAt(w));
    w->PopupBat->setFocus();
    ASSERT_TRUE(DesktopSession::Keys("Tab Tab"));
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == w->EditMain[0]; }, 10000));
}

// Every editor and calculator, opened from the main window's bar, and the constants and
// measuring-motor windows of the propeller editor: the winding calculator reads its two
// columns one after the other (the stator's chooser, remarks and slot, then the wire and
// the turns).
TEST_F(DesktopTabOrder, EveryEditorAndCalculatorInReadingOrder)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    const struct {
        const char* command;
        int columns;
    } windows[] = {
        {"EditBattery", 1},          {"EditESC", 1},
        {"EditGearbox", 1},          {"EditMotor", 1},
        {"EditPropeller", 1},        {"ToolsWireCalculator", 2},
        {"ToolsSimplePropCalculator", 1}, {"ToolsRotorCalculator", 1},
        {"ToolsUnitconversion", 1},
    };
    for (const auto& window : windows) {
        QWidget* opened = Chosen(window.command);
        WalkTab(opened, QString::fromLatin1(window.command), window.columns);
        CloseAllButMain();
    }
    auto* editor = qobject_cast<PropDialog*>(Chosen("EditPropeller"));
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->GeneratePwr, Qt::LeftButton);
    QPointer<ConstantsWindow> power = editor->PwrConstantsDW;
    WalkTab(power, "the power constants window");
    ASSERT_TRUE(power);
    QTest::mouseClick(power->BevelButtonMM, Qt::LeftButton);
    WalkTab(power->MessMotW, "the measuring-motor window");
}

// The windows beside the editors that the main window's bar opens: the same order, and a
// list or table is one stop that Tab leaves (Tab went round the bookmarks' cells for ever).
TEST_F(DesktopTabOrder, TheOtherWindowsInReadingOrderAListOneStop)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DevVersion = true;   // the maintainers' windows too
    Open();
    app->InstallMenuBar(Mainmenu::Instance());
    // Bookmarked motors and propellers: tables with rows.
    ASSERT_TRUE(db->Execute("update Motors set match=1"));
    ASSERT_TRUE(db->Execute("update Props set match=1"));
    for (const char* command : {"FilePreferences", "EditAddBookmark", "EditEditBookmarks", "EditFindName",
                                "FilePrintSelection", "FileDataSubmission", "FileDatabaseUpdate", "FileWebEval",
                                "FileImportTolvaData"}) {
        WalkTab(Chosen(command), QString::fromLatin1(command));
        CloseAllButMain();
    }
    Globals::DevVersion = false;
}


// The reconfigurator view in a window lower than the panel, as on a small screen: Shift+Tab
// from the first stop round to the Termination field, below the part shown, scrolls it into
// view, Shift+Tab goes on to the wire diameter above it and Tab from it on to the stop after
// it (Shift+Tab left it out of view, and Tab then went back up to the view's button); Tab
// goes through the whole view in reading order, each stop in view.
TEST_F(DesktopTabOrder, TheReconfiguratorInReadingOrderEveryStopInView)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    ASSERT_TRUE(Front(w));
    w->resize(w->width(), 560);   // the user makes the window lower
    ASSERT_TRUE(WaitFor([&] { return w->height() == 560 && w->ScrollBarY->maximum() > 0; }, 10000));
    ASSERT_TRUE(Front(w));
    ItemOf(w, "ToolsReconfigurator")->trigger();
    ASSERT_EQ(w->OnDisplay, 3);
    QLineEdit* const termination = w->EditMain[8];
    ASSERT_FALSE(InView(w, termination)) << "the field lies below the part shown";

    ASSERT_TRUE(KeyboardAt(w));
    w->PopupBat->setFocus();
    for (int presses = 0; presses < 5 && QApplication::focusWidget() != termination; ++presses) {
        QWidget* before = QApplication::focusWidget();
        ASSERT_TRUE(DesktopSession::Keys("shift+Tab"));
        ASSERT_TRUE(WaitFor([before] { return QApplication::focusWidget() != before; }, 10000));
    }
    ASSERT_EQ(QApplication::focusWidget(), termination);
    EXPECT_TRUE(InView(w, termination)) << "Shift+Tab into it scrolls it into view";
    ASSERT_TRUE(DesktopSession::Keys("shift+Tab"));
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == w->EditMain[7]; }, 10000));
    ASSERT_TRUE(DesktopSession::Keys("Tab Tab"));
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() != termination && QApplication::focusWidget() != w->EditMain[7]; }, 10000));
    EXPECT_NE(QApplication::focusWidget(), w->RadioMain[3]) << "Tab from it goes back up to the view's button";

    WalkTab(w, "the reconfigurator view");
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// The button of the view shown stays the view buttons' Tab stop wherever the focus comes
// back to: with the focus at the motor view's button, Match Prop chosen by its keys shows
// the scan view; another window comes to the front and is closed, and the focus comes back
// to the motor view's button; Tab on from there comes to the scan view's button, whose Up
// goes on to the propeller view. (The focus given back made the motor view's button the
// stop: Tab came to it, and Up there switched nothing. On a busy machine the scan's
// progress window did the same.)
TEST_F(DesktopTabOrder, TheShownViewsButtonStaysTheStopWhenTheFocusComesBackToAnother)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    ASSERT_TRUE(Front(w));
    ASSERT_EQ(w->OnDisplay, 0);
    ASSERT_TRUE(TabTo(w, w->RadioMain[0]));
    ASSERT_TRUE(ChosenByKeys(w, "ToolsMatchProp"));
    ASSERT_TRUE(WaitFor([&] { return w->OnDisplay == 2; }, 10000)) << "the scan view shows";

    ASSERT_TRUE(ChosenByKeys(w, "EditBattery"));
    ASSERT_TRUE(WaitFor([&] { return w->BatDia && QApplication::activeWindow() == w->BatDia; }, 10000));
    ASSERT_TRUE(Keys(w->BatDia, "ctrl+w"));
    ASSERT_TRUE(WaitFor([&] { return !w->BatDia; }, 10000));
    ASSERT_TRUE(KeyboardAt(w));
    ASSERT_EQ(QApplication::focusWidget(), w->RadioMain[0]) << "the focus comes back where it was";

    ASSERT_TRUE(TabTo(w, [&](QWidget* focus) {
        return focus != w->RadioMain[0] && std::find(w->RadioMain.begin(), w->RadioMain.end(), focus) != w->RadioMain.end();
    })) << "Tab comes to no other view's button";
    EXPECT_EQ(QApplication::focusWidget(), w->RadioMain[2]);
    ASSERT_TRUE(DesktopSession::Keys("Up"));
    EXPECT_TRUE(WaitFor([&] { return w->OnDisplay == 1; }, 10000)) << "Up goes on to the propeller view";
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// The focus that comes back to the window after a box stands wholly in view, on a French
// and a German desktop with the window as it opens: the reconfigurator by its keys, the
// turns clicked and typed, Tab, and Return on the box that tells the stator height is
// missing: the focus is in the wire diameter, in view; a wire diameter typed, Tab, Return
// on the box: the focus is in the Termination field, in view, and "Y" typed goes there.
// (The wire diameter stood 5 px below the part shown, the Termination field wholly below
// it, and the "Y" went into the hidden field.)
class DesktopFocusBack : public DesktopTabOrder, public ::testing::WithParamInterface<DesktopTest::DesktopLanguage> {};

TEST_P(DesktopFocusBack, TheFocusComingBackAfterABoxStandsInView)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    const EnglishAfter english;
    ASSERT_TRUE(Use(GetParam()));
    // The desktop's own boxes, each answered by Return typed once it has the keyboard.
    QtDialogHost desktopBoxes;
    struct Restore {
        DialogHost* host;
        ~Restore() { SetDialogHost(host); }
    } restore{SetDialogHost(&desktopBoxes)};
    QStringList boxes;
    QPointer<QMessageBox> answered;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(ShownBox());
        if (!box || box == answered || !box->isVisible() || DesktopSession::KeyboardFocus() != box->winId())
            return;
        answered = box;
        boxes << box->text();
        EXPECT_TRUE(DesktopSession::Keys("Return"));
    });
    look.start();

    ASSERT_TRUE(Front(w));
    ASSERT_TRUE(ChosenByKeys(w, "ToolsReconfigurator"));
    ASSERT_TRUE(WaitFor([&] { return w->OnDisplay == 3 && w->EditMain[6]->isVisible(); }, 10000));
    QLineEdit* const turns = w->EditMain[6];
    QLineEdit* const wire = w->EditMain[7];
    QLineEdit* const termination = w->EditMain[8];
    ASSERT_TRUE(InView(w, turns));
    ASSERT_FALSE(InView(w, termination)) << "the field lies below the part shown";
    ASSERT_TRUE(KeyboardAt(w));
    QTest::mouseClick(turns, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return turns->hasFocus(); }, 10000));

    const auto leaveThroughABox = [&](const QString& keys, QLineEdit* next) {
        const qsizetype before = boxes.size();
        ASSERT_TRUE(DesktopSession::Keys(keys));
        ASSERT_TRUE(WaitFor([&] { return boxes.size() > before && !ShownBox(); }, 30000))
            << "no box";
        ASSERT_TRUE(KeyboardAt(w));
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == next; }, 10000));
        EXPECT_TRUE(WaitFor([&] { return InView(w, next); }, 10000))
            << Named(next).toStdString() << " at " << Place(w, next).y() << "+" << next->height() << ", within "
            << [&] {
                   std::string parents;
                   for (const QWidget* up = next->parentWidget(); up && up != w; up = up->parentWidget())
                       parents += Named(up).toStdString() + " " + std::to_string(up->mapTo(w, QPoint(0, 0)).y()) + "+"
                                  + std::to_string(up->height()) + "; ";
                   return parents;
               }();
    };
    leaveThroughABox(QStringLiteral("ctrl+a 1 2 Tab"), wire);
    ASSERT_FALSE(HasFatalFailure());
    leaveThroughABox(QStringLiteral("ctrl+a 0 comma 5 Tab"), termination);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(boxes, QStringList(2, "Please enter a stator height, a number of turns and a wire diameter above 0."));
    ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a shift+y")));
    EXPECT_TRUE(WaitFor([&] { return termination->text() == "Y"; }, 10000)) << termination->text().toStdString();
    EXPECT_TRUE(InView(w, termination));
    look.stop();
}

INSTANTIATE_TEST_SUITE_P(FrenchAndGerman, DesktopFocusBack,
                         ::testing::Values(DesktopTest::French(), DesktopTest::EnglishAndGerman()[1]),
                         [](const auto& info) { return std::string(info.param.name); });

// Tab through the reconfigurator's fields of a motor without winding data (the fixture's
// motors have no stator height and no turns), unchanged, raises nothing; a field changed
// and left tells its refusal once, and passing through again says nothing more. (Each pass
// raised "Please enter a stator height, a number of turns and a wire diameter above 0."
// three times.)
TEST_F(DesktopTabOrder, LeavingAnUnchangedReconfiguratorFieldRaisesNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    ASSERT_TRUE(Front(w));
    ItemOf(w, "ToolsReconfigurator")->trigger();
    ASSERT_EQ(w->OnDisplay, 3);
    ASSERT_EQ(w->EditMain[6]->text(), "0");
    const auto through = [&] {
        // Into the stator height, then Tab through the four fields and out of them.
        w->EditMain[5]->setFocus();
        EXPECT_TRUE(DesktopSession::Keys("Tab Tab Tab Tab"));
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget() != w->EditMain[8]
                                         && !w->EditMain[5]->hasFocus() && !w->EditMain[6]->hasFocus()
                                         && !w->EditMain[7]->hasFocus(); }, 10000));
    };
    ASSERT_TRUE(KeyboardAt(w));
    through();
    through();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();

    // The turns typed: the stator height is still 0, which is told once.
    ASSERT_TRUE(KeyboardAt(w));
    w->EditMain[6]->setFocus();
    w->EditMain[6]->selectAll();
    ASSERT_TRUE(DesktopSession::Keys("1 2 Tab"));
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }, 10000));
    EXPECT_EQ(dialogs.Messages(),
              QStringList({"Please enter a stator height, a number of turns and a wire diameter above 0."}));
    ASSERT_TRUE(KeyboardAt(w));
    through();
    EXPECT_EQ(dialogs.Messages().size(), 1);
}

}
