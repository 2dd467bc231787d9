// Lists, tables and texts of the program's windows on a desktop with a window manager,
// in the desktop's style, as a user sees them.

#include "EveryWindowLayout.h"
#include "ShownBox.h"
#include "LayoutCheck.h"
#include "SmtpServer.h"
#include "app/MailPassword.h"
#include "app/QtDialogHost.h"
#include "dialogs/BrowseModel.h"
#include "dialogs/NewName.h"

#include <QMessageBox>
#include <SQLiteCpp/Database.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

class DesktopLists : public WindowLayout {};

// Every window beside the editors opened with long contents: its labels, captions,
// numbers, headings and the cells in view are whole or cut short with their whole
// text as tooltip, and no column is wider than its list.
TEST_F(DesktopLists, EveryWindowShowsLongContentsWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Where each window stands is the placement tests' to check.
    CheckEveryWindowsLayout(LayoutCheck::OutsideTheScreen);
}

// The editors and the windows they open, on records whose numbers have three decimals,
// on an English and a German desktop: every number and text shows whole.
TEST_F(DesktopLists, EveryEditorShowsNumbersWithThreeDecimalsWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    CheckThreeDecimalsShowWhole(LayoutCheck::OutsideTheScreen);
}

}

namespace {

// The texts a user met cut short on the desktop, each where the user meets it.
class DesktopTexts : public WindowLayout {
protected:
    DesktopTexts()
    {
        ToolsMenu::AddMenuHandlers(*app);
        Open(LongDrive);
    }
    // What LayoutCheck finds wrong in the window, where it stands on the screen left to
    // the placement tests.
    // "Data Submission" with the long motor marked, its mail going to the loopback server
    // at `port` without a login.
    Submit* OpenSubmission(int port)
    {
        MailPassword::UseKeyring(false);
        EXPECT_TRUE(Prefs::Set(Prefs::Key::SMTP, QStringLiteral("127.0.0.1")));
        EXPECT_TRUE(Prefs::Set(Prefs::Key::Port, port));
        EXPECT_TRUE(Prefs::Set(Prefs::Key::User, QString()));
        EXPECT_TRUE(Prefs::Set(Prefs::Key::UseProxy, false));
        EXPECT_TRUE(db->Execute("update Motors set tbs=1 where myid=?", {LongMotor}));
        db->Commit();
        return Command<Submit>("FileDataSubmission");
    }
    static QStringList Faults(QWidget* window, const QString& state)
    {
        QStringList faults = LayoutCheck::Faults(window, state);
        faults.removeIf([](const QString& fault) { return fault.contains(LayoutCheck::OutsideTheScreen); });
        return faults;
    }
};

// A pair the measuring motor hands to the power constants' list shows its altitude and
// temperature whole, as long as the measuring motor's fields take them.
TEST_F(DesktopTexts, TheMeasuringMotorsAltitudeShowsWholeInThePairsList)
{
    ConstantsWindow* power = nullptr;
    MessmotorWindow* motor = OpenMeasuringMotor(power);
    ASSERT_TRUE(motor);
    Activate(motor);   // which sets the altitude and temperature of the preferences
    Enter(motor->EditFieldH, "2250.5");
    Enter(motor->EditFieldT, "32.5");
    Enter(motor->EditFieldU, "11.1");
    Enter(motor->EditFieldrpm, "12500");
    ASSERT_TRUE(motor->ButtonAdd->isEnabled());
    QTest::mouseClick(motor->ButtonAdd, Qt::LeftButton);
    const int row = power->ListPairs->rowCount() - 1;
    ASSERT_GE(row, 0);
    ASSERT_EQ(power->ListPairs->item(row, 2)->text(), "2250.5");
    ASSERT_EQ(power->ListPairs->item(row, 3)->text(), "32.5");
    Activate(power);
    power->ListPairs->scrollToBottom();
    EXPECT_EQ(Faults(power, "power constants"), QStringList());
}

// "Please wait..." while the marked rows are on their way to the mail server.
TEST_F(DesktopTexts, TheSubmissionsWaitShowsWhole)
{
    SmtpServer server(QStringLiteral("hold"));
    ASSERT_GT(server.Port(), 0);
    auto* submit = OpenSubmission(server.Port());
    ASSERT_TRUE(submit);
    ASSERT_TRUE(submit->PushSubmit->isEnabled());
    QTest::mouseClick(submit->PushSubmit, Qt::LeftButton);
    ASSERT_TRUE(submit->Sending());
    ASSERT_TRUE(submit->WaitText->isVisible());
    EXPECT_EQ(Faults(submit, "data submission, sending"), QStringList());
    server.Release();
    EXPECT_TRUE(WaitFor([&] { return !submit->Sending(); }, 20000));
    MailPassword::UseKeyring(true);
}

// The update window's headline names the script it runs.
TEST_F(DesktopTexts, TheUpdatesHeadlineNamesTheScriptWhole)
{
    auto* update = Command<UpdateWindow>("FileDatabaseUpdate");
    ASSERT_TRUE(update);
    Activate(update);
    QStringList statements;
    for (int i = 0; i < 50; ++i)
        statements << QStringLiteral("update Motors set Rem='scripted %1' where myid=%2").arg(i).arg(LongMotor);
    dialogs.files.push_back(WriteFile("scr0001.txt", (statements.join('\n') + '\n').toUtf8()));
    // Looked at while the script runs.
    QStringList faults;
    QString headline;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!update->Headline->isVisible())
            return;
        look.stop();
        headline = update->Headline->text();
        faults = Faults(update, "database update, running a script");
    });
    look.start();
    QTest::mouseClick(update->PushFileUpdate, Qt::LeftButton);
    look.stop();
    EXPECT_EQ(headline, "Executing script scr0001.txt ...");
    EXPECT_EQ(faults, QStringList());
    EXPECT_EQ(db->GetEntry("Motors", "Rem", LongMotor).toString(), "scripted 49");
}

// The thrust window counts a list of ten thousand rows read from a file.
TEST_F(DesktopTexts, TheThrustWindowsCountShowsWhole)
{
    auto* eval = Command<PropEvalWindow>("FileWebEval");
    ASSERT_TRUE(eval);
    QByteArray report = "Schub Drehzahl\n";
    for (int i = 0; i < 10000; ++i)
        report += "1250 9800 a b c d e 10 x6 Sport AXI 2212\n";
    dialogs.files.push_back(WriteFile("report.txt", report));
    Activate(eval);
    ASSERT_TRUE(app->Dispatch("FileFileEval"));
    ASSERT_TRUE(WaitFor([&] { return eval->StaticText2->text() == "10000"; }, 20000)) << eval->StaticText2->text().toStdString();
    Activate(eval);
    EXPECT_EQ(Faults(eval, "Website Evaluation, a file of 10,000 rows"), QStringList());
}

// A message box's title, "Quarnel", shows whole on the window manager's title bar: the
// short message that the marked rows were sent.
TEST_F(DesktopTexts, AMessagesTitleShowsWholeOnItsTitleBar)
{
    SmtpServer server(QStringLiteral("store"));
    ASSERT_GT(server.Port(), 0);
    Submit* submit = OpenSubmission(server.Port());
    ASSERT_TRUE(submit);
    QtDialogHost host;
    DialogHost* scripted = SetDialogHost(&host);
    // The box as the window manager framed it, then closed with its button. Whatever else
    // comes up modal is closed too and named. On a machine so busy that the frame is not
    // told within 10 s the box's own width is taken, and the bar of the submission window
    // (no frame is narrower than its window): the case never waits for ever.
    QString title;
    int width = 0, bar = 0;
    QStringList others;
    QPointer<QWidget> seen;
    QElapsedTimer sinceSeen;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* modal = ShownBox();
        if (!modal || !modal->isVisible())
            return;
        if (modal != seen) {
            seen = modal;
            sinceSeen.start();
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        const bool framed = modal->frameGeometry().top() != modal->geometry().top();
        if (box && !framed && !sinceSeen.hasExpired(10000))
            return;
        if (box && title.isEmpty()) {
            title = box->windowTitle();
            width = box->frameGeometry().width();
            bar = framed ? box->geometry().top() - box->frameGeometry().top()
                         : submit->geometry().top() - submit->frameGeometry().top();
        } else {
            others << QStringLiteral("%1 \"%2\"").arg(QLatin1String(modal->metaObject()->className()),
                                                     box ? box->text() : modal->windowTitle());
        }
        if (QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr)
            ok->click();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    look.start();
    QTest::mouseClick(submit->PushSubmit, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !submit->Sending() && !ShownBox(); }, 20000));
    look.stop();
    EXPECT_EQ(others, QStringList());
    SetDialogHost(scripted);
    MailPassword::UseKeyring(true);
    ASSERT_EQ(server.Received(), 1);
    ASSERT_EQ(title, "Quarnel");
    // The bar holds the window's icon and three buttons, each about as wide as the bar is
    // high, and a margin of that much at each end, beside the title in bold.
    QFont bold = QApplication::font();
    bold.setBold(true);
    ASSERT_GT(bar, 0);
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 6 * bar) << "a bar of height " << bar;
}

// The update window's list of a name conflict: an update file brings a pack of the name
// of the user's own, with other contents and a long remark. The fields and both records
// show whole, or cut short and whole as tooltip, in columns no wider than the list.
TEST_F(DesktopTexts, ANameConflictsListShowsBothRecords)
{
    const QString remark = "Stored by " + LongName + " on the bench at 125.5 V";
    Insert("Batteries", {"myid", "tbs", "Name", "Rem", "Imax", "Ipeak", "Capacity", "Weight", "Ri", "Volt"},
           {77, 0, LongName, WideRemark, 20.0, 30.0, 2200.0, 180.0, 0.01, 3.7});
    db->Commit();
    const QString file = WriteFile("up212346.csv", QStringLiteral("v32;Batteries;78;7;%1;%2;40;60;5000;520;0.004;3.7;"
                                                                  "2025-03-04 05:06:07\n")
                                                       .arg(LongName, remark)
                                                       .toUtf8());
    auto* update = Command<UpdateWindow>("FileDatabaseUpdate");
    ASSERT_TRUE(update);
    Activate(update);
    QStringList faults, tips;
    dialogs.modals.push_back([&](QDialog* d) {
        auto* conflict = qobject_cast<NewName*>(d);
        if (!conflict)
            return 0;
        Activate(conflict);
        faults = Faults(conflict, "name conflict");
        QTreeWidget* list = conflict->ListBox1;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
                tips << TipOf(list, row, column);
        conflict->PushDiscard->click();
        return conflict->result();
    });
    dialogs.files.push_back(file);
    QTest::mouseClick(update->PushFileUpdate, Qt::LeftButton);
    ASSERT_TRUE(dialogs.modals.empty()) << "no name conflict was asked";
    EXPECT_EQ(faults, QStringList());
    // The names and the remarks are cut short: whole as tooltip; the field names show whole.
    EXPECT_EQ(tips, QStringList({"", LongName, LongName, "", WideRemark, remark}));
}

// Rows of the database browser that cannot be read, as the document is held by another
// program, say so in red in the cells the grid shows: "not read" shows whole.
TEST_F(DesktopTexts, TheBrowsersRowsNotReadSaySoInView)
{
    {
        ClassDB::Batch batch(*db);
        for (int id = 100; id <= 2100; ++id)
            db->Execute("insert into Motors(myid, Name, Rem) values(?, ?, ?)", {id, "Motor " + QString::number(id), LongName});
        ASSERT_TRUE(batch.Commit());
    }
    dialogs.files.push_back(db->File());
    auto* browser = Command<EditBase>("FileEditDatabase");
    ASSERT_TRUE(browser);
    browser->PopupTabs->setCurrentText("Motors");
    QTableView* grid = browser->ListBoxTab;
    SQLite::Database holder(db->File().toStdString(), SQLite::OPEN_READWRITE);
    holder.exec("begin exclusive");
    const int last = grid->model()->rowCount() - 1;
    grid->scrollTo(grid->model()->index(last, 0), QAbstractItemView::PositionAtBottom);
    QApplication::processEvents();
    Activate(browser);
    // The last row's cells in view show the marker whole in red, the first among them
    // (once the grid has drawn the rows and widened its columns for them).
    QStringList shown, cut, unmarked;
    const auto look = [&] {
        shown.clear();
        cut.clear();
        unmarked.clear();
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            const QModelIndex cell = grid->model()->index(last, c);
            const QString heading = grid->model()->headerData(c, Qt::Horizontal).toString();
            if (cell.data().toString() != BrowseModel::NotRead()
                || cell.data(Qt::ForegroundRole).value<QColor>() != QColor(Qt::red))
                unmarked << heading;
            const QRect r = grid->visualRect(cell);
            if (r.left() < 0 || r.right() >= grid->viewport()->width())
                continue;
            QStyleOptionViewItem option;
            option.initFrom(grid);
            option.rect = r;
            option.text = BrowseModel::NotRead();
            option.features = QStyleOptionViewItem::HasDisplay;
            const QRect room = grid->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, grid);
            (grid->fontMetrics().horizontalAdvance(option.text) <= room.width() - 2 * margin ? shown : cut) << heading;
        }
        return cut.isEmpty() && !shown.isEmpty();
    };
    WaitFor(look, 10000);
    EXPECT_EQ(unmarked, QStringList());
    EXPECT_EQ(cut, QStringList());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), "myid");
    holder.exec("rollback");
}

}
namespace {

// The Data Submission list shows every category whole beside its tick, each name whole
// or cut short and whole as tooltip.
TEST_F(DesktopTexts, TheSubmissionListShowsEveryCategoryWhole)
{
    for (const char* table : {"Batteries", "ESC", "Gear", "Motors", "Props"})
        EXPECT_TRUE(db->Execute(QString("update %1 set tbs=0").arg(table)));
    auto* submit = Command<Submit>("FileDataSubmission");
    ASSERT_TRUE(submit);
    Activate(submit);
    QTableWidget* list = submit->ListBox1;
    QStringList categories, cut;
    for (int row = 0; row < list->rowCount(); ++row) {
        const QModelIndex category = list->model()->index(row, 1);
        if (categories.contains(category.data().toString()))
            continue;
        categories << category.data().toString();
        list->scrollTo(category);
        if (const auto [needed, room] = LayoutCheck::CellRoom(list, category); needed > room)
            cut << QStringLiteral("%1 needs %2, has %3").arg(category.data().toString()).arg(needed).arg(room);
        EXPECT_EQ(Faults(submit, "data submission at " + categories.back()), QStringList());
    }
    EXPECT_EQ(categories.size(), 5) << categories.join(", ").toStdString();
    EXPECT_EQ(cut, QStringList());
}

}
