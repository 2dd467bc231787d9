// The thrust-data windows reached through their menu commands: "Website Evaluation"
// with its list, entry row, readers, store, browser and drop; the synonyms window it
// opens; and "ImportTolvaData". The web page comes from a loopback server.

#include "AppFixture.h"
#include "LayoutCheck.h"
#include "LoopbackServer.h"
#include "RedrawInterval.h"
#include "core/ClassDB.h"
#include "core/Globals.h"
#include "app/MenuBars.h"
#include "app/ProgressDialog.h"
#include "core/RowStream.h"
#include "core/ShownText.h"
#include "dialogs/PropEvalWindow.h"
#include "dialogs/PropSynWindow.h"
#include "dialogs/TolvaWindow.h"
#include "mainwindow/MainWindow.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <malloc.h>
#include <sys/stat.h>

namespace {

class ThrustWindows : public AppTest {
protected:
    ThrustWindows()
    {
        db = NewCurrentDocument();
        EXPECT_TRUE(db->Execute("insert into Props(myid, Name, Dia, Pitch, Folder, Hub) values "
                                "(1, 'Sport', 10, 6, 0, 0), (2, 'Prop', 10, 7, 1, 8)"));
        w = new MainWindow(db);
        Globals::IsOpen = true;
        w->EditMain[1]->setText("300");
        w->EditMain[2]->setText("15");
        Activate(w);
        dialogs.Clear();
    }
    ~ThrustWindows() override
    {
        Globals::IsOpen = false;
        ProgressDialog::RedrawIntervalMs = 50;
    }

    PropEvalWindow* OpenEval()
    {
        Activate(w);
        app->Dispatch("FileWebEval");
        const auto windows = w->findChildren<PropEvalWindow*>();
        return windows.isEmpty() ? nullptr : windows.last();
    }
    // "ImportTolvaData" chosen in the main window: its new "Dr. Tolva" window.
    TolvaWindow* OpenTolva()
    {
        Activate(w);
        app->Dispatch("FileImportTolvaData");
        const auto windows = w->findChildren<TolvaWindow*>();
        return windows.isEmpty() ? nullptr : windows.last();
    }
    // Its button reads the file chosen.
    void ImportTolva(QWidget* tolva, const QString& file)
    {
        dialogs.files.push_back(file);
        Click(static_cast<TolvaWindow*>(tolva)->PushFileUpdate);
    }
    // Chooses an item of the window's own menu bar, as the user does with the window in
    // front: false when the bar has no such item or its menu shows it greyed.
    static bool Choose(QWidget* window, const QString& name)
    {
        for (QMenuBar* bar : window->findChildren<QMenuBar*>())
            for (QAction* title : bar->actions())
                if (QMenu* menu = title->menu())
                    for (QAction* item : menu->actions())
                        if (item->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                            menu->popup(bar->mapToGlobal(QPoint(0, bar->height())));
                            const bool enabled = item->isVisible() && item->isEnabled();
                            menu->close();
                            if (enabled)
                                item->trigger();
                            return enabled;
                        }
        return false;
    }
    static QStringList Row(const PropEvalWindow* e, int row)
    {
        const ThrustData::Cells cells = e->Rows().at(row);
        return QStringList(cells.begin(), cells.end());
    }
    static QStringList Items(const QComboBox* box)
    {
        QStringList rows;
        for (int i = 0; i < box->count(); ++i)
            rows << box->itemText(i);
        return rows;
    }
    void Type(PropEvalWindow* e, const QStringList& fields)
    {
        for (int i = 0; i < fields.size(); ++i) {
            e->EditF[i]->clear();
            QTest::keyClicks(e->EditF[i], fields[i]);
        }
    }
    static void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    static int Listed(const PropEvalWindow* e) { return e->ListBox1->model()->rowCount(); }
    // Types over a cell of the list as the user does: the cell chosen, F2 opens its
    // editor, and Return keeps the text typed over it.
    static void EditCell(PropEvalWindow* e, int row, int column, const QString& text)
    {
        QTableView* list = e->ListBox1;
        const QModelIndex cell = list->model()->index(row, column);
        list->scrollTo(cell);
        list->setCurrentIndex(cell);
        QTest::keyClick(list, Qt::Key_F2);
        auto* editor = list->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();   // the view takes the text after the key
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // and the editor goes
        EXPECT_EQ(list->model()->index(row, column).data().toString(), text);
    }
    int Count(const QString& sql) { return db->Count(sql); }
    // Two points of the stored propeller "Sport" typed into the list, to be stored under "Bench A".
    void ListTwoPoints(PropEvalWindow* e)
    {
        Type(e, {"Sport", "10", "6", "", "6000", "900"});
        Click(e->PushAdd);
        Type(e, {"Sport", "10", "6", "", "7000", "1100"});
        Click(e->PushAdd);
        e->Combo->setFocus();
        QTest::keyClicks(e->Combo, "Bench A");
    }
    // Runs `act` once the shared progress window shows (every step lets events run).
    void WhenProgressShows(const std::function<void()>& act)
    {
        ProgressDialog::RedrawIntervalMs = 0;
        auto* poll = new QTimer(w);
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<ProgressDialog*>(top); progress && progress->isVisible()) {
                    poll->stop();
                    poll->deleteLater();
                    act();
                    return;
                }
        });
        poll->start();
    }

    // Whether a progress window shows.
    static bool ProgressShown()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<ProgressDialog*>(top) && top->isVisible())
                return true;
        return false;
    }

    std::shared_ptr<ClassDB> db;
    QPointer<MainWindow> w;
};

TEST_F(ThrustWindows, OpeningMakesTheTablesAndTakesTypedPoints)
{
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->windowTitle(), "Website Evaluation");
    EXPECT_TRUE(db->HasTable("PData") && db->HasTable("PropSources") && db->HasTable("Synonyms"));
    EXPECT_EQ(e->EditF[6]->text(), "300");
    EXPECT_EQ(e->EditF[7]->text(), "15");
    EXPECT_FALSE(e->PushAdd->isEnabled());
    EXPECT_FALSE(e->PushEval->isEnabled());
    EXPECT_TRUE(e->PushSave->isEnabled());
    EXPECT_EQ(Items(e->PopupProps), QStringList({"none selected"}));

    // Every key typed stays; a text that is no number is refused by name at Add.
    Type(e, {"Sport", "1a0", "6", "", "8000", "1500"});
    EXPECT_EQ(e->EditF[1]->text(), "1a0");
    EXPECT_TRUE(e->PushAdd->isEnabled());
    dialogs.Clear();
    Click(e->PushAdd);
    EXPECT_EQ(dialogs.Messages(), QStringList({"The entry row, \"Dia\": \"1a0\" is not a number."}));
    EXPECT_EQ(Listed(e), 0);
    dialogs.Clear();
    Type(e, {"Sport", "10"});
    e->EditF[7]->clear();
    EXPECT_FALSE(e->PushAdd->isEnabled());
    QTest::keyClicks(e->EditF[7], "21.5");
    Click(e->PushAdd);
    EXPECT_EQ(Row(e, 0), QStringList({"Sport", "10", "6", "", "8000", "1500", "300", "21.5"}));
    EXPECT_EQ(e->EditF[0]->text(), "");
    EXPECT_EQ(e->EditF[6]->text(), "300");
    EXPECT_FALSE(e->PushAdd->isEnabled());
    Type(e, {"Other", "9", "5", "", "7000", "900"});
    EXPECT_TRUE(e->PushAdd->isEnabled()) << e->EditF[0]->text().toStdString() << "|" << e->EditF[4]->text().toStdString();
    Click(e->PushAdd);
    EXPECT_EQ(Listed(e), 2);
    Type(e, {"Third", "9", "5", "", "7000", "900"});
    Click(e->PushAdd);
    e->ListBox1->selectRow(1);
    Click(e->BevelDelete);
    EXPECT_EQ(Listed(e), 2);
    EXPECT_EQ(e->StaticText2->text(), "2");
    EXPECT_EQ(Row(e, 1)[0], "Third");

    // A double click on the list opens a synonyms window each time.
    QTest::mouseDClick(e->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(e->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    const auto synonyms = e->findChildren<PropSynWindow*>();
    ASSERT_EQ(synonyms.size(), 2);
    EXPECT_EQ(e->synwin, synonyms.last());
    synonyms.last()->close();
    EXPECT_EQ(e->synwin, nullptr);

    Click(e->BevelClear);
    EXPECT_EQ(Listed(e), 0);
    EXPECT_EQ(e->StaticText2->text(), "0");
    e->close();
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(ThrustWindows, CollectReadsTheLoopbackPageAndReportsFailures)
{
    LoopbackServer server;
    ASSERT_GT(server.Port(), 0);
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    e->fetchTimeoutSeconds = 1;
    Click(e->PushCollect);  // no address: nothing
    EXPECT_TRUE(dialogs.log.empty());
    e->EditField1->setText(server.Url("page"));
    Click(e->PushCollect);
    ASSERT_EQ(Listed(e), 1);
    EXPECT_EQ(Row(e, 0), QStringList({"Prop", "10", "7", "8", "8450", "1000", "300", "15"}));
    EXPECT_EQ(e->TagOf(0, 0), 0);
    EXPECT_EQ(e->StaticText2->text(), "1");
    EXPECT_TRUE(dialogs.log.empty());

    const struct {
        const char* path;
        const char* message;
    } failures[] = {{"missing", "status 404"}, {"silent", "did not answer"}, {"big", "larger than"},
                    {"notable", "holds no thrust table"}};
    for (const auto& f : failures) {
        dialogs.Clear();
        e->EditField1->setText(server.Url(f.path));
        Click(e->PushCollect);
        ASSERT_EQ(dialogs.Messages().size(), 1) << f.path;
        EXPECT_TRUE(dialogs.Messages()[0].contains(f.message)) << dialogs.Messages()[0].toStdString();
        EXPECT_EQ(Listed(e), 1);
        EXPECT_TRUE(e->PushCollect->isEnabled());
    }
    EXPECT_EQ(e->StaticText2->text(), "1");
}

TEST_F(ThrustWindows, FilesAreReadStoredUnderTheirSourceAndBrowsed)
{
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    // A thrust report and a Tolva file through the window's menu commands.
    dialogs.files.push_back(WriteFile("report.txt", "Schub Drehzahl\n1250 9800 a b c d e 10 x6 Sport AXI 2212\n"));
    Activate(e);
    ASSERT_TRUE(Choose(e, "FileFileEval"));
    dialogs.files.push_back(WriteFile("tolva.csv", "AXI 2212;APC 10x6;10;6;11.1;9.5;x;6000;a;b;900\n"
                                                   "AXI 2212;APC 10x6;10;6;11.1;9.5;x;7000;a;b;1100\n"));
    ASSERT_TRUE(Choose(e, "FileTolvaEval"));
    ASSERT_EQ(Listed(e), 3);
    EXPECT_EQ(Row(e, 0), QStringList({" Sport", "10", "6", "", "9800", "1250", "300", "15"}));
    EXPECT_EQ(Row(e, 1)[0], "10x6");
    // The report names its propeller with a blank in front: corrected in place.
    EditCell(e, 0, 0, "Sport");
    EditCell(e, 1, 0, "APC");
    EditCell(e, 2, 0, "APC");
    EXPECT_EQ(Row(e, 0), QStringList({"Sport", "10", "6", "", "9800", "1250", "300", "15"}));

    // Typed source; Store keeps the rows whose propeller is unknown.
    e->Combo->setFocus();
    QTest::keyClicks(e->Combo, "Bench A");
    EXPECT_EQ(e->srcname, "Bench A");
    Click(e->PushSave);
    EXPECT_EQ(Count("select 1 from PData where prop_id=1 and src_id=1 and n=9800 and thr=1250 and Alt=300"), 1);
    EXPECT_EQ(Count("select 1 from PropSources where name='Bench A'"), 1);
    EXPECT_EQ(Listed(e), 2);
    EXPECT_EQ(e->StaticText3->text(), "1");
    EXPECT_EQ(e->Combo->currentText(), "Bench A");

    // The synonyms window maps "APC" to "Sport": the same rows then store.
    QTest::mouseDClick(e->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    PropSynWindow* syn = e->synwin;
    ASSERT_NE(syn, nullptr);
    ASSERT_EQ(syn->ListBox1->rowCount(), 2);
    EXPECT_EQ(syn->ListBox1->item(0, 1)->text(), "APC");
    syn->ListBox1->item(0, 0)->setText("Sport");
    syn->ListBox1->selectRow(0);
    Click(syn->BevelTransfer);
    EXPECT_EQ(syn->ListBox1->item(1, 0)->text(), "Sport");
    Click(syn->PushSave);
    EXPECT_EQ(Count("select 1 from Synonyms where name='APC' and type='Sport'"), 1);
    Click(syn->BevelAll);
    EXPECT_EQ(syn->ListBox1->rowCount(), 1);
    // A name typed and left: Reload and closing ask first. Cancel keeps it; with a hub that
    // is no number the question says why it cannot be saved; given up, nothing is stored.
    {
        QPointer<PropSynWindow> typed = syn;
        typed->ListBox1->item(0, 0)->setText("Sport 2");
        dialogs.Clear();
        dialogs.answers.push_back(DialogHost::Answer::Cancel);
        Click(typed->BevelReload);
        EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
        EXPECT_EQ(dialogs.log.back().over, typed.data());
        ASSERT_EQ(typed->ListBox1->rowCount(), 1);
        EXPECT_EQ(typed->ListBox1->item(0, 0)->text(), "Sport 2");
        typed->ListBox1->item(0, 4)->setText("x1");
        dialogs.Clear();
        dialogs.answers.push_back(DialogHost::Answer::Default);   // "Go Back"
        typed->close();
        EXPECT_EQ(dialogs.Texts("ask"), QStringList({"These changes cannot be saved yet."}));
        EXPECT_TRUE(dialogs.log.back().explanation.contains("\"Hub\"")) << dialogs.log.back().explanation.toStdString();
        ASSERT_TRUE(typed && typed->isVisible());
        EXPECT_EQ(typed->ListBox1->item(0, 0)->text(), "Sport 2");
        dialogs.Clear();
        dialogs.answers.push_back(DialogHost::Answer::Alternate);   // "Give Up Changes"
        typed->close();
        QApplication::processEvents();
        EXPECT_FALSE(typed && typed->isVisible());
        EXPECT_EQ(Count("select 1 from Synonyms where type='Sport 2'"), 0);
        dialogs.Clear();
    }
    Click(e->PushSave);
    EXPECT_EQ(Listed(e), 0);
    EXPECT_EQ(Count("select 1 from PData"), 3);

    // The browser: the propeller's points by speed; a click sets the source box.
    EXPECT_EQ(Items(e->PopupProps), QStringList({"none selected", "10x6 Sport"}));
    e->PopupProps->setCurrentIndex(1);
    emit e->PopupProps->activated(1);
    ASSERT_EQ(Listed(e), 3);
    EXPECT_EQ(Row(e, 0)[4], "6000");
    EXPECT_EQ(Row(e, 2)[4], "9800");
    EXPECT_TRUE(e->PushEval->isEnabled());
    e->Combo->setCurrentIndex(0);
    emit e->Combo->activated(0);
    EXPECT_EQ(e->srcname, "");
    QTest::mousePress(e->ListBox1->viewport(), Qt::LeftButton, {}, e->ListBox1->visualRect(e->ListBox1->model()->index(0, 1)).center());
    EXPECT_EQ(e->srcname, "Bench A");
    // Evaluate hands the propeller and its listed points on.
    QSignalSpy evaluate(e, &PropEvalWindow::EvaluateRequested);
    Click(e->PushEval);
    ASSERT_EQ(evaluate.size(), 1);
    EXPECT_EQ(evaluate[0][0].toInt(), 1);

    // Store without a source asks first; Cancel writes nothing.
    dialogs.Clear();
    e->Combo->setCurrentIndex(0);
    emit e->Combo->activated(0);
    dialogs.answers.push_back(DialogHost::Answer::Cancel);
    Click(e->PushSave);
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].text, "Source not specified");

    // Drop Tables after "Delete": every table gone, the choosers empty; a second drop asks only.
    dialogs.answers.push_back(DialogHost::Answer::Cancel);
    Click(e->BevelDrop);
    EXPECT_FALSE(db->HasTable("PData") || db->HasTable("PropSources") || db->HasTable("Synonyms"));
    EXPECT_EQ(Items(e->PopupProps), QStringList({"none selected"}));
    EXPECT_EQ(Items(e->Combo), QStringList({""}));
    EXPECT_EQ(Listed(e), 0);
    dialogs.Clear();
    dialogs.answers.push_back(DialogHost::Answer::Cancel);
    Click(e->BevelDrop);
    EXPECT_EQ(dialogs.Messages().size(), 0);
}

// Points read from a file and not yet stored: every way out of the window, the main
// window's closing and Quit ask "Store Points?" over it; Cancel keeps the window and its
// list, which Store (from the question) then stores, the rows whose propeller is unknown
// staying listed. Showing a propeller's stored points over the list asks too. "Don't
// store" drops the list; a cell that is no number, or values typed in the entry row and
// not added, say why the changes cannot be stored yet.
TEST_F(ThrustWindows, EveryWayOutOfAListNotStoredAsksToStoreIt)
{
    const QString file = WriteFile("collected.csv", "AXI 2212;APC Sport;10;6;11.1;9.5;x;6000;a;b;900\n"
                                                    "AXI 2212;APC Sport;10;6;11.1;9.5;x;7000;a;b;1100\n"
                                                    "AXI 2212;APC Other;9;5;11.1;9.5;x;7000;a;b;800\n");
    const auto read = [this, &file](PropEvalWindow* e) {
        Activate(e);
        dialogs.files.push_back(file);
        ASSERT_TRUE(Choose(e, "FileTolvaEval"));
        ASSERT_EQ(Listed(e), 3);
    };
    QPointer<PropEvalWindow> e = OpenEval();
    ASSERT_TRUE(e);
    read(e);
    e->Combo->setFocus();
    QTest::keyClicks(e->Combo, "Bench A");
    const QString about = "The 3 points collected in the \"Website Evaluation\" window are not stored yet. Store "
                          "keeps those whose propeller is known, under the source \"Bench A\".";
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"its close box", [&] { e->close(); }},
        {"Ctrl+W", [&] {
             Activate(e);
             QTest::keyClick(e, Qt::Key_W, Qt::ControlModifier);
         }},
        {"Close Window in its own bar", [&] {
             Activate(e);
             EXPECT_TRUE(Choose(e, "FileCloseWindow"));
         }},
        {"the main window closed", [&] { w->close(); }},
        {"Quit", [&] {
             Activate(w);
             app->Dispatch("AblageBeenden");
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        dialogs.Clear();
        dialogs.answers.push_back(DialogHost::Answer::Cancel);
        way.leave();
        QApplication::processEvents();
        ASSERT_EQ(dialogs.Texts("ask"), QStringList({"Store Points?"}));
        EXPECT_EQ(dialogs.log.back().explanation, about);
        EXPECT_EQ(dialogs.log.back().buttons, QStringList({"Store", "Cancel", "Don't store"}));
        EXPECT_EQ(dialogs.log.back().over, e.data());
        ASSERT_TRUE(e && e->isVisible());
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_EQ(Listed(e), 3);
        EXPECT_EQ(Row(e, 2), QStringList({"Other", "9", "5", "", "7000", "800", "300", "15"}));
    }
    // Escape is no way out of this window: it stays with its list, unasked.
    dialogs.Clear();
    Activate(e);
    QTest::keyClick(e, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.log.empty());
    ASSERT_TRUE(e && e->isVisible());
    EXPECT_EQ(Listed(e), 3);

    // Store, answered: the points of the known propeller are stored under the source; the
    // one whose propeller is unknown stays listed, which is said, and the window stays.
    dialogs.answers.push_back(DialogHost::Answer::Default);   // "Store"
    e->close();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Store Points?"}));
    EXPECT_EQ(dialogs.Messages(),
              QStringList({"1 of the 3 points was not stored: no propeller of its name and size is known (a synonym "
                           "can give its name one). It stays in the list."}));
    EXPECT_EQ(Count("select 1 from PData where prop_id=1 and src_id=1"), 2);
    ASSERT_TRUE(e && e->isVisible());
    ASSERT_EQ(Listed(e), 1);
    EXPECT_EQ(Row(e, 0)[0], "Other");
    // Cleared by the user, the list is gone by the user's word: closing asks nothing.
    Click(e->BevelClear);
    dialogs.Clear();
    e->close();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_FALSE(e && e->isVisible());

    // A propeller's stored points would take the list's place: asked, Cancel keeps the list.
    e = OpenEval();
    ASSERT_TRUE(e);
    read(e);
    ASSERT_EQ(Items(e->PopupProps), QStringList({"none selected", "10x6 Sport"}));
    dialogs.Clear();
    dialogs.answers.push_back(DialogHost::Answer::Cancel);
    e->PopupProps->setCurrentIndex(1);
    emit e->PopupProps->activated(1);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Store Points?"}));
    EXPECT_EQ(e->PopupProps->currentIndex(), 0);
    EXPECT_EQ(Listed(e), 3);
    EXPECT_EQ(Row(e, 0)[4], "6000");
    // "Don't store": the window goes, nothing more is stored.
    dialogs.Clear();
    dialogs.answers.push_back(DialogHost::Answer::Alternate);   // "Don't store"
    e->close();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Store Points?"}));
    EXPECT_FALSE(e && e->isVisible());
    EXPECT_EQ(Count("select 1 from PData"), 2);

    // A cell typed over into no number: the box says why the list cannot be stored yet;
    // Go Back keeps it, Give Up Changes lets the main window close with it.
    e = OpenEval();
    ASSERT_TRUE(e);
    read(e);
    EditCell(e, 1, ThrustData::Dia, "1x0");
    dialogs.Clear();
    dialogs.answers.push_back(DialogHost::Answer::Default);   // "Go Back"
    e->close();
    QApplication::processEvents();
    ASSERT_EQ(dialogs.Texts("ask"), QStringList({"These changes cannot be saved yet."}));
    EXPECT_TRUE(dialogs.log.back().explanation.contains("Row 2, \"Dia\": \"1x0\" is not a number."))
        << dialogs.log.back().explanation.toStdString();
    ASSERT_TRUE(e && e->isVisible());
    EXPECT_EQ(Row(e, 1)[ThrustData::Dia], "1x0");
    // Values typed in the entry row and not added: asked about too, and kept on Go Back.
    Type(e, {"Sport", "10", "6", "", "8000"});
    dialogs.Clear();
    dialogs.answers.push_back(DialogHost::Answer::Default);   // "Go Back"
    Activate(e);
    QTest::keyClick(e, Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(dialogs.Texts("ask"), QStringList({"These changes cannot be saved yet."}));
    EXPECT_TRUE(dialogs.log.back().explanation.contains(
        "The entry row holds values not added to the list: Add takes them in."))
        << dialogs.log.back().explanation.toStdString();
    ASSERT_TRUE(e && e->isVisible());
    EXPECT_EQ(e->EditF[4]->text(), "8000");
    EXPECT_EQ(Listed(e), 3);
    dialogs.Clear();
    dialogs.answers.push_back(DialogHost::Answer::Alternate);   // "Give Up Changes"
    w->close();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"These changes cannot be saved yet."}));
    EXPECT_FALSE(e && e->isVisible());
    EXPECT_FALSE(w && w->isVisible());
    EXPECT_FALSE(db->IsOpen());
}

TEST_F(ThrustWindows, StoreIsOneTransactionThatARefusalOrAStopLeavesOut)
{
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    ListTwoPoints(e);
    // The database refuses the second point: nothing is stored, every row stays, and the
    // message says why.
    ASSERT_TRUE(db->Execute("create trigger refuse before insert on PData when new.n=7000 begin "
                            "select raise(abort, 'refused by the test'); end"));
    Click(e->PushSave);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    const QString told = dialogs.Messages()[0];
    EXPECT_TRUE(told.contains("row 2") && told.contains("refused by the test")
                && told.endsWith("No point was stored, and the list is as it was."))
        << told.toStdString();
    EXPECT_EQ(Count("select 1 from PData"), 0);
    EXPECT_EQ(Count("select 1 from PropSources"), 0);
    EXPECT_EQ(Listed(e), 2);
    // Stop in the progress window: nothing either.
    ASSERT_TRUE(db->Execute("drop trigger refuse"));
    dialogs.Clear();
    WhenProgressShows([] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<ProgressDialog*>(top); progress && progress->isVisible())
                progress->PushStop->click();
    });
    Click(e->PushSave);
    EXPECT_EQ(dialogs.Messages(), QStringList{"Store was stopped: no point was stored, and the list is as it was."});
    EXPECT_EQ(Count("select 1 from PData"), 0);
    EXPECT_EQ(Listed(e), 2);
    // Then Store stores the list.
    dialogs.Clear();
    Click(e->PushSave);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(Count("select 1 from PData where src_id=1"), 2);
    EXPECT_EQ(Listed(e), 0);
    EXPECT_EQ(e->StaticText3->text(), "2");
}

// Stop in the Store of collected points at its last point leaves every point out and the
// list as it was; pressed once the points are stored (heard as the run ends), the window
// says that they were, and the list has given them up.
TEST_F(ThrustWindows, AStopAsTheStoreEndsSaysWhatTheDocumentHolds)
{
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    const RedrawInterval everyStep(0);
    // Read on a connection of its own: what the file holds, the run's writes once committed
    // (none while the commit holds the file).
    const auto storedInFile = [this] {
        try {
            SQLite::Database file(db->File().toStdString(), SQLite::OPEN_READONLY);
            return file.execAndGet("select count(*) from sqlite_master where name='PData'").getInt() > 0
                       ? file.execAndGet("select count(*) from PData").getInt()
                       : 0;
        } catch (const SQLite::Exception&) {
            return 0;
        }
    };
    const struct {
        const char* moment;
        std::function<bool(const ProgressDialog&)> when;
        int stored;
        QStringList told;
    } moments[] = {
        {"at the last point", [](const ProgressDialog& p) { return p.Bar->value() == p.Bar->maximum(); }, 0,
         {"Store was stopped: no point was stored, and the list is as it was."}},
        {"once the points are stored", [&](const ProgressDialog&) { return storedInFile() > 0; }, 2,
         {"Stop came after the last point: 2 of the 2 points were stored."}},
    };
    ListTwoPoints(e);
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        dialogs.Clear();
        const StopWhen stop(m.when);
        Click(e->PushSave);
        ASSERT_TRUE(stop.clicked);
        EXPECT_EQ(dialogs.Messages(), m.told);
        EXPECT_EQ(Count("select 1 from PData"), m.stored);
        EXPECT_EQ(Listed(e), 2 - m.stored);
    }
}

// Stop pressed a quarter into the Store of a long list is heard at the next point: the
// Store draws no further step, the document holds none of the points, the list is as it
// was, and the window says so. Store then stores the whole list.
TEST_F(ThrustWindows, StopWhileTheStoreWritesItsPointsIsHeardAtTheNextPoint)
{
    constexpr int points = 1000;
    ASSERT_TRUE(db->Execute("insert into Props(myid, Name, Dia, Pitch, Folder, Hub) values (3, '10x6', 10, 6, 0, 0)"));
    QByteArray file;
    for (int i = 0; i < points; ++i)
        file += "AXI 2212;APC 10x6;10;6;11.1;9.5;x;" + QByteArray::number(3000 + i) + ";a;b;900\n";
    dialogs.files.push_back(WriteFile("points.csv", file));
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    Activate(e);
    ASSERT_TRUE(Choose(e, "FileTolvaEval"));
    ASSERT_EQ(Listed(e), points);
    e->Combo->setFocus();
    QTest::keyClicks(e->Combo, "Bench A");
    dialogs.Clear();
    {
        const RedrawInterval everyStep(0);
        const StopWhen stop([](const ProgressDialog& p) {
            return p.Headline->text() == "Storing points ..." && p.Bar->value() >= p.Bar->maximum() / 4;
        });
        Click(e->PushSave);
        ASSERT_TRUE(stop.clicked);
        EXPECT_EQ(stop.maximum, points);
        EXPECT_LT(stop.value, points / 2) << "pressed while the points were written";
        EXPECT_LE(stop.drawnAfter.size(), 1)
            << "the Store went on after the press up to " << stop.drawnAfter.value(stop.drawnAfter.size() - 1).toStdString();
    }
    EXPECT_EQ(dialogs.Messages(), QStringList{"Store was stopped: no point was stored, and the list is as it was."});
    EXPECT_EQ(Count("select 1 from PData"), 0);
    EXPECT_EQ(Count("select 1 from PropSources"), 0);
    EXPECT_EQ(Listed(e), points);
    EXPECT_EQ(Row(e, points - 1)[ThrustData::Rpm], QString::number(3000 + points - 1));
    dialogs.Clear();
    Click(e->PushSave);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(Count("select 1 from PData where prop_id=3 and src_id=1"), points);
    EXPECT_EQ(Listed(e), 0);
}

TEST_F(ThrustWindows, OnAWriteProtectedDocumentStoreSaysWhyAndKeepsTheList)
{
    // The tables exist; then the document is opened again from a write-protected file.
    OpenEval()->close();
    const QString file = db->File();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ::chmod(QFile::encodeName(file).constData(), 0444);
    db = std::make_shared<ClassDB>();
    ASSERT_EQ(db->OpenDB(file), ClassDB::Opened);
    ASSERT_TRUE(db->ReadOnly());
    w = new MainWindow(db);
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    ListTwoPoints(e);
    dialogs.Clear();
    Click(e->PushSave);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    EXPECT_EQ(dialogs.Messages(), QStringList{"The source could not be stored: The database is open read-only. "
                                              "No point was stored, and the list is as it was."});
    EXPECT_EQ(Listed(e), 2);
}

TEST_F(ThrustWindows, ClosingTheMainWindowDuringAStoreOrATolvaImportWaitsForItsStop)
{
    const QString file = db->File();
    const struct {
        const char* run;
        std::function<void()> start;
        const char* told;
        QStringList asked;
    } runs[] = {
        {"Store",
         [this] {
             PropEvalWindow* e = OpenEval();
             ASSERT_NE(e, nullptr);
             ListTwoPoints(e);
             dialogs.Clear();
             // The list stopped from storing is asked about as the window then closes.
             dialogs.answers.push_back(DialogHost::Answer::Alternate);   // "Don't store"
             Click(e->PushSave);
         },
         "Store was stopped: no point was stored, and the list is as it was.", {"Store Points?"}},
        {"ImportTolvaData",
         [this] {
             TolvaWindow* tolva = OpenTolva();
             ASSERT_NE(tolva, nullptr);
             dialogs.files.push_back(WriteFile("t.csv", "AXI 2212;APC 10x7;10;7;11.1;9.5;x;8450;a;b;1000\n"
                                                            "AXI 2814;APC 12x6;12;6;11.1;20;x;7000;a;b;1500\n"));
             dialogs.Clear();
             Click(tolva->PushFileUpdate);
         },
         "Stopped: no record of \"t.csv\" was stored.", {}},
    };
    // The message box that says so runs an event loop, as a real one does: the windows
    // stay while it is shown, and close after it.
    for (const bool messageLoop : {false, true})
    for (const auto& r : runs) {
        if (!w) {
            db = std::make_shared<ClassDB>();
            ASSERT_EQ(db->OpenDB(file), ClassDB::Opened);
            w = new MainWindow(db);
        }
        QPointer<MainWindow> shown(w);
        bool closedWhileTold = false;
        bool progressWhileTold = false;
        dialogs.messageLoop = messageLoop;
        dialogs.onMessage = [&progressWhileTold](const QString&) { progressWhileTold = ProgressShown(); };
        dialogs.messageLoopUntil = [&shown, &closedWhileTold] { return closedWhileTold = shown.isNull(); };
        WhenProgressShows([this] { w->close(); });
        r.start();
        dialogs.messageLoop = false;
        dialogs.onMessage = {};
        dialogs.messageLoopUntil = {};
        EXPECT_FALSE(closedWhileTold) << r.run;
        EXPECT_FALSE(progressWhileTold) << r.run << ": the progress window has gone";
        // The run stopped as its Stop stops it, then the window closed with its document.
        EXPECT_TRUE(WaitFor([&shown] { return shown.isNull() || !shown->isVisible(); }, 10000)) << r.run;
        EXPECT_FALSE(db->IsOpen()) << r.run;
        EXPECT_EQ(dialogs.Messages(), QStringList{r.told}) << r.run;
        EXPECT_EQ(dialogs.Texts("ask"), r.asked) << r.run;
        ClassDB again;
        ASSERT_EQ(again.OpenDB(file), ClassDB::Opened);
        for (const char* table : {"PData", "PropSources", "TolvaData"})
            EXPECT_EQ(again.HasTable(table) ? again.Count(QString("select 1 from ") + table) : 0, 0) << r.run << table;
        again.CloseDB();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A desktop logout or another program closes the Store's or Tolva import's own window:
// while the run goes on, it stops as its Stop stops it; while the message that tells of
// the stopped run is shown (its box runs events), the window stays, and closes once that
// has been told.
TEST_F(ThrustWindows, ClosingTheWindowOfAStoreOrATolvaImportClosesItOnceTold)
{
    const QString tolvaFile = WriteFile("t.csv", "AXI 2212;APC 10x7;10;7;11.1;9.5;x;8450;a;b;1000\n"
                                                 "AXI 2814;APC 12x6;12;6;11.1;20;x;7000;a;b;1500\n");
    const struct {
        const char* run;
        std::function<QWidget*()> open;   // the window, ready for its button
        std::function<void(QWidget*)> start;
        const char* stopped;
        const char* table;
        QStringList asked;
    } runs[] = {
        {"Store",
         [this]() -> QWidget* {
             PropEvalWindow* e = OpenEval();
             if (e)
                 ListTwoPoints(e);
             return e;
         },
         [this](QWidget* window) {
             // The list stopped from storing is asked about as the window then closes.
             dialogs.answers.push_back(DialogHost::Answer::Alternate);   // "Don't store"
             Click(static_cast<PropEvalWindow*>(window)->PushSave);
         },
         "Store was stopped: no point was stored, and the list is as it was.", "PData", {"Store Points?"}},
        {"ImportTolvaData", [this]() -> QWidget* { return OpenTolva(); },
         [this, tolvaFile](QWidget* window) { ImportTolva(window, tolvaFile); },
         "Stopped: no record of \"t.csv\" was stored.", "TolvaData", {}},
    };
    for (const bool duringRun : {true, false})
        for (const auto& r : runs) {
            QPointer<QWidget> window(r.open());
            ASSERT_TRUE(window) << r.run;
            dialogs.Clear();
            bool closedWhileTold = false;
            bool progressWhileTold = false;
            dialogs.messageLoop = true;
            if (duringRun) {
                WhenProgressShows([&window] { window->close(); });
                dialogs.onMessage = [&progressWhileTold](const QString&) { progressWhileTold = ProgressShown(); };
            } else {
                WhenProgressShows([] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (auto* progress = qobject_cast<ProgressDialog*>(top); progress && progress->isVisible())
                            progress->PushStop->click();
                });
                dialogs.onMessage = [&window, &progressWhileTold](const QString&) {
                    progressWhileTold = ProgressShown();
                    QTimer::singleShot(0, window, [window] { window->close(); });   // from the box's event loop
                };
            }
            dialogs.messageLoopUntil = [&window, &closedWhileTold] { return closedWhileTold = window.isNull(); };
            r.start(window);
            dialogs.messageLoop = false;
            dialogs.onMessage = {};
            dialogs.messageLoopUntil = {};
            EXPECT_FALSE(closedWhileTold) << r.run << duringRun;
            EXPECT_FALSE(progressWhileTold) << r.run << duringRun << ": the progress window has gone";
            EXPECT_TRUE(WaitFor([&window] { return window.isNull() || !window->isVisible(); }, 10000)) << r.run << duringRun;
            EXPECT_EQ(dialogs.Messages(), QStringList{r.stopped}) << r.run << duringRun;
            EXPECT_EQ(dialogs.Texts("ask"), r.asked) << r.run << duringRun;
            EXPECT_EQ(db->HasTable(r.table) ? Count(QString("select 1 from ") + r.table) : 0, 0) << r.run;
            EXPECT_TRUE(w && w->isVisible()) << "the main window stays";
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
}

// Stop pressed a quarter into the reading of a long Tolva file is heard at the next line:
// the import draws no further step, stores none of the file's records and says so. The
// file imported again is stored whole.
TEST_F(ThrustWindows, StopWhileATolvaFileIsReadIsHeardAtTheNextLine)
{
    constexpr int lines = 3000;
    QByteArray file;
    for (int i = 0; i < lines; ++i)
        file += "AXI " + QByteArray::number(i) + ";APC 10x7;10;7;11.1;9.5;x;8450;a;b;1000\n";
    const QString path = WriteFile("long.csv", file);
    TolvaWindow* tolva = OpenTolva();
    ASSERT_NE(tolva, nullptr);
    dialogs.Clear();
    {
        const RedrawInterval everyStep(0);
        const StopWhen stop([](const ProgressDialog& p) {
            return p.Headline->text() == "Lese Tolva-Daten ..." && p.Bar->value() >= p.Bar->maximum() / 4;
        });
        ImportTolva(tolva, path);
        ASSERT_TRUE(stop.clicked);
        EXPECT_EQ(stop.maximum, file.size());
        EXPECT_LT(stop.value, file.size() / 2) << "pressed while the lines were read";
        EXPECT_LE(stop.drawnAfter.size(), 1)
            << "the import went on after the press up to " << stop.drawnAfter.value(stop.drawnAfter.size() - 1).toStdString();
    }
    EXPECT_EQ(dialogs.Messages(), QStringList{"Stopped: no record of \"long.csv\" was stored."});
    EXPECT_EQ(db->HasTable("TolvaData") ? Count("select 1 from TolvaData") : 0, 0);
    EXPECT_TRUE(tolva->Protocol->toPlainText().endsWith("0 Datensätze\nStopped: no record of \"long.csv\" was stored.\n"))
        << tolva->Protocol->toPlainText().right(200).toStdString();
    dialogs.Clear();
    ImportTolva(tolva, path);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(Count("select 1 from TolvaData"), lines);
}

// Names with what cannot be seen or turns the text: the Dr. Tolva list of a file's motors
// and the Website Evaluation's list show them as the protocol does, what cannot be seen
// escaped and a turn of the writing direction isolated, so that no row turns or hides
// the rest of its line or the rows after it; what is stored is the name as read or typed.
// (The Tolva list showed "AXIOLR 8022" for a name holding a right-to-left override, the
// lists an ESC byte as a box and a soft hyphen, a word joiner and tag characters not at all.)
TEST_F(ThrustWindows, NamesInTheListsShowWhatCannotBeSeenEscapedAndTurnsIsolated)
{
    const QStringList names = {QString::fromUtf8("AXI \u202eRLO 2208"), QString::fromUtf8("Turn\x1b[31m red"),
                               QString::fromUtf8("Li\u00adPo\u2060 \U000E0041tag")};
    QByteArray file;
    for (const QString& name : names)
        file += name.toUtf8() + ";APC 10x7;10;7;11.1;9.5;x;8450;a;b;1000\n";
    const QString tolvaFile = WriteFile("names.csv", file);
    TolvaWindow* tolva = OpenTolva();
    ASSERT_NE(tolva, nullptr);
    ImportTolva(tolva, tolvaFile);
    const QStringList lines = tolva->Protocol->toPlainText().split('\n');
    for (const QString& name : names) {
        SCOPED_TRACE(ShownText::Visible(name).toStdString());
        EXPECT_TRUE(lines.contains(ShownText::Isolated(name)));
        EXPECT_FALSE(lines.contains(name)) << "listed raw";
    }
    EXPECT_EQ(ShownText::Isolated(names[0]), QString::fromUtf8("AXI \u2068\u202eRLO 2208\u202c\u2069"));
    EXPECT_EQ(ShownText::Isolated(names[1]), "Turn\\x1B[31m red");
    EXPECT_EQ(ShownText::Isolated(names[2]), "Li\\xADPo\\u2060 \\U000E0041tag");
    EXPECT_EQ(Count("select 1 from TolvaData"), 3);
    for (const QString& name : names)
        EXPECT_EQ(Count("select 1 from TolvaData where Motorname=" + Globals::SingleDblQuote(name)), 1)
            << "stored as read";
    tolva->close();

    // The names pasted into the Website Evaluation's name field and added: the list holds
    // them as pasted, its rows show them as the protocol does.
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    for (const QString& name : names) {
        Type(e, {"", "10", "6", "", "6000", "900"});
        QApplication::clipboard()->setText(name);
        e->EditF[0]->setFocus();
        QTest::keyClick(e->EditF[0], Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(e->EditF[0]->text(), name);
        Click(e->PushAdd);
    }
    ASSERT_EQ(Listed(e), 3);
    auto* cells = qobject_cast<QStyledItemDelegate*>(e->ListBox1->itemDelegate());
    ASSERT_NE(cells, nullptr);
    for (int row = 0; row < 3; ++row) {
        const QModelIndex cell = e->ListBox1->model()->index(row, 0);
        const QString held = cell.data().toString();
        EXPECT_TRUE(names.contains(held)) << "held as typed";
        EXPECT_EQ(cells->displayText(cell.data(), QLocale()), ShownText::Isolated(held));
    }
}

// The source chooser is typed in: its list shows the sources' names as the protocol does
// (an override isolated, an ESC byte and a soft hyphen escaped), while its field and
// Store keep the name itself: a source typed with such a name, stored, then picked from
// the list again, shows in the field as typed and stores its points under the same
// source, never a new one named by the escaped text.
TEST_F(ThrustWindows, TheSourceChooserShowsNamesEscapedAndKeepsThemAsTyped)
{
    const QString name = QString::fromUtf8("Bench \u202eA\x1b[1m Li\u00adPo");
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    Type(e, {"Sport", "10", "6", "", "6000", "900"});
    Click(e->PushAdd);
    QApplication::clipboard()->setText(name);
    e->Combo->setFocus();
    QTest::keyClick(e->Combo, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(e->Combo->currentText(), name);
    Click(e->PushSave);
    ASSERT_EQ(Count("select 1 from PropSources where name=" + Globals::SingleDblQuote(name)), 1) << "stored as typed";
    ASSERT_EQ(Count("select 1 from PData"), 1);

    // The list: the row holds the name, and shows it as the protocol does.
    const int row = e->Combo->findData(1);   // the one source
    ASSERT_GT(row, 0);
    EXPECT_EQ(e->Combo->itemText(row), name);
    QAbstractItemView* list = e->Combo->view();
    auto* shown = qobject_cast<QStyledItemDelegate*>(list->itemDelegate());
    ASSERT_NE(shown, nullptr);
    const QModelIndex item = list->model()->index(row, 0);
    EXPECT_EQ(shown->displayText(item.data(), QLocale()), ShownText::Isolated(name));
    EXPECT_EQ(ShownText::Isolated(name), QString::fromUtf8("Bench \u2068\u202eA\\x1B[1m Li\\xADPo\u202c\u2069"));

    // Another row, then the source picked from the open list with the keys: the field
    // holds the name as stored, and a second Store writes under that source.
    e->Combo->setCurrentIndex(0);
    emit e->Combo->activated(0);
    ASSERT_EQ(e->srcname, "");
    e->Combo->setFocus();
    e->Combo->showPopup();
    ASSERT_TRUE(list->isVisible());
    list->setCurrentIndex(item);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 5000));
    EXPECT_EQ(e->Combo->currentText(), name);
    EXPECT_EQ(e->srcname, name);
    Type(e, {"Sport", "10", "6", "", "7000", "1100"});
    Click(e->PushAdd);
    Click(e->PushSave);
    EXPECT_EQ(Count("select 1 from PropSources"), 1) << "no second source";
    EXPECT_EQ(Count("select 1 from PData where src_id=(select myid from PropSources where name="
                    + Globals::SingleDblQuote(name) + ")"), 2);
    EXPECT_EQ(dialogs.Messages(), QStringList());
}

// A run's progress window takes the keyboard as it comes up, also when the window system has
// yet to give it back after the file chooser as the run begins; when it closes, the window it
// stood over is the active window again: its own keys reach it (Ctrl+W closes it, asking first
// about a list not stored). The user gone on to another program meanwhile keeps it there.
TEST_F(ThrustWindows, AfterAProgressWindowTheWindowItStoodOverTakesItsOwnKeysAgain)
{
    const QString tolvaFile = WriteFile("t.csv", "AXI 2212;APC 10x7;10;7;11.1;9.5;x;8450;a;b;1000\n"
                                                 "AXI 2814;APC 12x6;12;6;11.1;20;x;7000;a;b;1500\n");
    const struct {
        const char* run;
        std::function<QWidget*()> open;
        std::function<void(QWidget*)> start;
        QStringList asked;   // on Ctrl+W after the run
    } runs[] = {
        {"Tolva .csv File Eval.", [this]() -> QWidget* { return OpenEval(); },
         [this, tolvaFile](QWidget* window) {
             dialogs.files.push_back(tolvaFile);
             ASSERT_TRUE(Choose(window, "FileTolvaEval"));
             ASSERT_EQ(Listed(static_cast<PropEvalWindow*>(window)), 2);
         },
         {"Store Points?"}},
        {"ImportTolvaData", [this]() -> QWidget* { return OpenTolva(); },
         [this, tolvaFile](QWidget* window) { ImportTolva(window, tolvaFile); },
         {}},
    };
    // Who has the keyboard as the run begins and while its progress window shows.
    const struct {
        const char* when;
        bool noneAtBegin;      // the file chooser closed, the window system yet to give it back
        bool progressActive;   // else another program has it
    } states[] = {
        {"the window, then the progress window", false, true},
        {"no window, then the progress window", true, true},
        {"the window, then another program", false, false},
    };
    for (const auto& state : states)
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string(r.run) + ": " + state.when);
        QPointer<QWidget> window = r.open();
        ASSERT_TRUE(window);
        Activate(window);
        bool progressShown = false;
        WhenProgressShows([&state, &progressShown] {
            progressShown = true;
            QCoreApplication::processEvents();   // the window system's word on the progress window first
            QApplication::setActiveWindow(state.progressActive ? QApplication::activeModalWidget() : nullptr);
        });
        if (state.noneAtBegin)
            dialogs.onFile = [] { QApplication::setActiveWindow(nullptr); };
        r.start(window);
        dialogs.onFile = {};
        ASSERT_TRUE(progressShown);
        ASSERT_FALSE(ProgressShown());
        if (!state.progressActive) {
            EXPECT_EQ(QApplication::activeWindow(), nullptr) << "the keyboard stays with the other program";
            Activate(window);
        }
        EXPECT_EQ(QApplication::activeWindow(), window.data())
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        dialogs.Clear();
        dialogs.answers.push_back(DialogHost::Answer::Alternate);   // "Don't store"
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_EQ(dialogs.Texts("ask"), r.asked);
        EXPECT_TRUE(WaitFor([&window] { return !window || !window->isVisible(); })) << "Ctrl+W closed the window";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Another program holds the document under its exclusive lock: a Store or a Tolva import
// says so in one message that names that cause, keeps what it had, and once the lock is
// gone the same button stores.
TEST_F(ThrustWindows, AStoreOrTolvaImportUnderAnotherProgramsLockSaysSoOnce)
{
    const QString name = QFileInfo(db->File()).fileName();
    const QString tolvaFile = WriteFile("t.csv", "AXI 2212;APC 10x7;10;7;11.1;9.5;x;8450;a;b;1000\n");
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    ListTwoPoints(e);
    TolvaWindow* tolva = OpenTolva();
    ASSERT_NE(tolva, nullptr);
    const struct {
        const char* run;
        std::function<void()> click;
        QString told;
        const char* table;
        int stored;
    } runs[] = {
        {"Store", [e] { Click(e->PushSave); },
         QString("The database \"%1\" is in use by another program. No point was stored, and the list is as it "
                 "was.").arg(name),
         "PData", 2},
        {"ImportTolvaData",
         [this, tolva, tolvaFile] {
             dialogs.files.push_back(tolvaFile);
             Click(tolva->PushFileUpdate);
         },
         QString("The database \"%1\" is in use by another program. No record of \"t.csv\" was stored.").arg(name),
         "TolvaData", 1},
    };
    for (const auto& r : runs) {
        dialogs.Clear();
        {
            SQLite::Database holder(db->File().toStdString(), SQLite::OPEN_READWRITE);
            holder.exec("begin exclusive");
            r.click();
            holder.exec("rollback");
        }
        EXPECT_EQ(dialogs.Messages(), QStringList{r.told}) << r.run;
        EXPECT_EQ(db->HasTable(r.table) ? Count(QString("select 1 from ") + r.table) : 0, 0) << r.run;
        dialogs.Clear();
        r.click();
        EXPECT_EQ(dialogs.Messages(), QStringList()) << r.run;
        EXPECT_EQ(Count(QString("select 1 from ") + r.table), r.stored) << r.run;
    }
    EXPECT_EQ(Listed(e), 0) << "the points stored leave the list";
}

// The bytes the heap holds now.
size_t HeapBytes()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// A long Tolva file listed through "Tolva .csv File Eval.": the list holds about what
// the rows' texts take (a cell object each took some 200 bytes), and it is used as a
// short one: scrolled to its end, a row deleted, a cell edited and stored.
TEST_F(ThrustWindows, ALongListedFileTakesAboutWhatItsTextsTake)
{
    constexpr int lines = 20000;
    QByteArray file;
    for (int i = 0; i < lines; ++i)
        file += "AXI 2212;APC 10x6;10;6;11.1;9.5;x;" + QByteArray::number(3000 + i) + ";a;b;"
                + QByteArray::number(300 + i % 2000) + ".25;c;d\n";
    dialogs.files.push_back(WriteFile("long.csv", file));
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    Activate(e);
    const size_t before = HeapBytes();
    ASSERT_TRUE(Choose(e, "FileTolvaEval"));
    QCoreApplication::processEvents();
    const size_t held = HeapBytes() - std::min(before, HeapBytes());
    ASSERT_EQ(Listed(e), lines);
    EXPECT_LT(held / lines, 200u) << "bytes per listed row";

    e->ListBox1->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(e->ListBox1->indexAt(QPoint(5, e->ListBox1->viewport()->height() - 5)).row(), lines - 1);
    EXPECT_EQ(Row(e, lines - 1), QStringList({"10x6", "10", "6", "", "22999", "2299.25", "300", "15"}));
    e->ListBox1->selectRow(1);
    Click(e->BevelDelete);
    EXPECT_EQ(e->StaticText2->text(), QString::number(lines - 1));
    EXPECT_EQ(Row(e, 1)[ThrustData::Rpm], "3002");
    EditCell(e, 0, 0, "Sport");
    e->Combo->setFocus();
    QTest::keyClicks(e->Combo, "Bench A");
    Click(e->PushSave);
    EXPECT_EQ(Count("select 1 from PData where prop_id=1 and n=3000"), 1);
    EXPECT_EQ(Listed(e), lines - 2) << "the row of the stored propeller left the list";
    EXPECT_EQ(Row(e, 0)[ThrustData::Rpm], "3002");
}

// A Tolva file is read by the desktop's convention, in File > ImportTolvaData and in the
// collection window alike: on a German desktop "11,100" V and "1,250" A are 11.1 and
// 1.25, and the line whose speed is "12.000" is left out by file, line and field; on an
// English desktop "12.000" is 12, and "11,100" is the line left out. The collection
// window lists what it read in the desktop's form.
TEST_F(ThrustWindows, ATolvaFileIsReadByTheDesktopsConvention)
{
    ASSERT_TRUE(db->Execute("insert into Props(myid, Name, Dia, Pitch, Folder, Hub) values (3, 'Zinger', 10.5, 6, 0, 0)"));
    const QByteArray file = "Motor;Propeller;Dia;Pitch;Volts;Amps;x;rpm;a;b;thrust\n"
                            "AXI 2212;Zinger 10,5x6;10,5;6;11,100;1,250;x;8450;a;b;1000,5\n"
                            "AXI 2212;Zinger 10,5x6;10,5;6;11,1;4,7;x;12.000;a;b;1150\n"
                            "AXI 2212;Zinger 10,5x6;10.5;6;11.1;4.7;x;9000;a;b;1150\n";
    const QString heading = "\"tolva.csv\", line 1, field 3 (diameter): \"Dia\" is not a number. The line was left out.";
    const struct {
        const char* locale;
        QString importRefusal;       // File > ImportTolvaData, after the heading line's
        QString evalRefusal;         // the collection window's, after the heading line's
        int imported;                // rows of TolvaData after the import
        const char* importedCheck;   // a condition of TolvaData rows that holds for one of them
        QStringList firstRow;        // the collection window's first row
        int listed;
    } desktops[] = {
        {"de_DE",
         "\"tolva.csv\", line 3, field 8 (rpm): \"12.000\" is not a number: \".\" may separate thousands or decimals; "
         "write 12000, or 12,0. The line was left out.",
         "\"tolva.csv\", line 3, \"rpm\": \"12.000\" is not a number: \".\" may separate thousands or decimals; "
         "write 12000, or 12,0. The line was left out.",
         2, "Volts=11.1 and Amps=1.25 and rpm=8450 and thrust=1000.5",
         {"10,5x6", "10,5", "6", "", "8450", "1000,5", "", ""}, 2},
        {"en_US",
         "\"tolva.csv\", line 2, field 5 (volts): \"11,100\" is not a number: \",\" may separate thousands or decimals; "
         "write 11100, or 11.1. The line was left out.",
         {},   // the collection window reads no voltage
         4, "Volts=11.1 and Amps=4.7 and rpm=12",
         {"10,5x6", "10.5", "6", "", "8450", "1000.5", "", ""}, 3},
    };
    for (const auto& d : desktops) {
        SCOPED_TRACE(d.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(d.locale)));
        // The import of the collection.
        TolvaWindow* t = OpenTolva();
        ASSERT_NE(t, nullptr);
        dialogs.Clear();
        ImportTolva(t, WriteFile("tolva.csv", file));
        EXPECT_EQ(dialogs.Messages(), QStringList({heading + "\n" + d.importRefusal}));
        EXPECT_EQ(Count("select 1 from TolvaData"), d.imported);
        EXPECT_EQ(Count("select 1 from TolvaData where Dia=10.5 and Pitch=6"), d.imported);
        EXPECT_EQ(Count(QStringLiteral("select 1 from TolvaData where ") + d.importedCheck), 1);
        t->close();

        // The collection window's reader, and its Store.
        PropEvalWindow* e = OpenEval();
        ASSERT_NE(e, nullptr);
        Activate(e);
        e->EditF[6]->clear();
        e->EditF[7]->clear();
        dialogs.Clear();
        dialogs.files.push_back(WriteFile("tolva.csv", file));
        ASSERT_TRUE(Choose(e, "FileTolvaEval"));
        const QString evalHeading = "\"tolva.csv\", line 1, \"Dia\": \"Dia\" is not a number. The line was left out.";
        EXPECT_EQ(dialogs.Messages(),
                  QStringList({d.evalRefusal.isEmpty() ? evalHeading : evalHeading + "\n" + d.evalRefusal}));
        ASSERT_EQ(Listed(e), d.listed);
        EXPECT_EQ(Row(e, 0), d.firstRow);
        for (int r = 0; r < d.listed; ++r)
            EditCell(e, r, 0, "Zinger");
        e->Combo->setFocus();
        QTest::keyClicks(e->Combo, "Tolva");
        // A cell edited into a text that is no number stops the store, naming it.
        EditCell(e, 1, 5, "1150 g");
        dialogs.Clear();
        Click(e->PushSave);
        EXPECT_EQ(dialogs.Messages(),
                  QStringList({"Row 2, \"Thrust\": \"1150 g\" is not a number. Nothing was stored."}));
        EXPECT_EQ(Listed(e), d.listed);
        EditCell(e, 1, 5, "1150");
        Click(e->PushSave);
        EXPECT_EQ(Listed(e), 0) << "every row found its propeller";
        e->close();
    }
    // The speeds stored: 8450 and 9000 from the German desktop's reading, 12 from the English one's.
    EXPECT_EQ(Count("select 1 from PData where prop_id=3"), 3);
    EXPECT_EQ(Count("select 1 from PData where prop_id=3 and n=12 and thr=1150"), 1);
    QLocale::setDefault(QLocale::c());
}

// The entry row of "Website Evaluation" keeps every key typed; a number that is not
// plainly one, or a fraction where the collection keeps whole numbers, is refused by
// name (the way to write a grouped speed or thrust offering only whole numbers) and
// nothing is listed. A row taken is listed as read, in the desktop's form.
TEST_F(ThrustWindows, TheEntryRowKeepsEveryKeyAndRefusesWhatItCannotKeepAsTyped)
{
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    Activate(e);
    const struct {
        QStringList fields;
        QString refusal;
    } cases[] = {
        {{"Sport", "10,5", "6", "", "6000,5", "900"}, "The entry row, \"rpm\": \"6000,5\" is not a whole number."},
        {{"Sport", "10,5", "6", "", "6000", "1.234,5"},
         "The entry row, \"Thrust\": \"1.234,5\" is not a number: thousands separators are not read; write 1234, or "
         "1235."},
        {{"Sport", "10,5", "6", "", "7,000", "900"},
         "The entry row, \"rpm\": \"7,000\" is not a number: \",\" may separate thousands or decimals; write 7000, or 7."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        Type(e, c.fields);
        for (int i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(e->EditF[i]->text(), c.fields[i]) << "no key was eaten";
        dialogs.Clear();
        Click(e->PushAdd);
        EXPECT_EQ(dialogs.Messages(), QStringList({c.refusal}));
        EXPECT_EQ(Listed(e), 0);
    }
    Type(e, {"Sport", "10,5", "6", "", "6000", "900"});
    dialogs.Clear();
    Click(e->PushAdd);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    ASSERT_EQ(Listed(e), 1);
    EXPECT_EQ(Row(e, 0)[ThrustData::Dia], "10.5");
}

TEST_F(ThrustWindows, TheWindowsShowTheirTextsWhole)
{
    PropEvalWindow* e = OpenEval();
    ASSERT_NE(e, nullptr);
    QTest::mouseDClick(e->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(e->synwin, nullptr);
    Activate(w);
    app->Dispatch("FileImportTolvaData");
    QStringList faults = LayoutCheck::Faults(e, "Website Evaluation");
    faults << LayoutCheck::Faults(e->synwin, "Synonyms");
    for (TolvaWindow* t : w->findChildren<TolvaWindow*>())
        faults << LayoutCheck::Faults(t, "Dr. Tolva");
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// "ImportTolvaData" in the developer menu: enabled while the main window is in front,
// it opens a further "Dr. Tolva" on every use and reports the command handled.
TEST_F(ThrustWindows, ImportTolvaDataOpensAWindowOnEveryUseAndIsHandled)
{
    Activate(w);
    QMenu* file = Mainmenu::Instance()->Menu("AblageMenu");
    QAction* item = Mainmenu::Instance()->Item("FileImportTolvaData");
    ASSERT_TRUE(file && item);
    emit file->aboutToShow();
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_EQ(w->findChildren<TolvaWindow*>().size(), 1);
    Activate(w);
    EXPECT_TRUE(app->Dispatch("FileImportTolvaData")) << "the command was handled";
    const auto windows = w->findChildren<TolvaWindow*>();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(windows.first()->isVisible() && windows.last()->isVisible());
}

TEST_F(ThrustWindows, TolvaImportFromItsWindow)
{
    Activate(w);
    app->Dispatch("FileImportTolvaData");
    const auto windows = w->findChildren<TolvaWindow*>();
    ASSERT_EQ(windows.size(), 1);
    TolvaWindow* t = windows.first();
    EXPECT_EQ(t->windowTitle(), "Dr. Tolva");
    dialogs.files.push_back(WriteFile("tolva.csv", "AXI 2212;APC 10x7;10;7;11.1;9.5;x;8450;a;b;1000\n"
                                                   "AXI 2814;APC 12x6;12;6;11.1;20;x;7000;a;b;1500\n"
                                                   "AXI 4120;APC 14x7;14;7;22.2;30;x;6000;a;b;2500\n"));
    Click(t->PushFileUpdate);
    EXPECT_EQ(Count("select 1 from TolvaData where myid in (1,2,3)"), 3);
    EXPECT_TRUE(t->Protocol->toPlainText().endsWith("\n3 Datensätze\n")) << t->Protocol->toPlainText().toStdString();
    EXPECT_TRUE(t->Protocol->toPlainText().startsWith("AXI 2212\nAXI 2814\nAXI 4120\n"));
    // A binary file: a message naming it, nothing stored.
    QByteArray binary("x;y\n\0\0\0", 7);
    dialogs.files.push_back(WriteFile("binary.csv", binary));
    Click(t->PushFileUpdate);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("\"binary.csv\", line 2"));
    EXPECT_EQ(Count("select 1 from TolvaData"), 3);
}

// Stop in the Tolva import of a long file at several moments: while its lines are read, the
// bar showing how far, and as the storing of its rows begins, nothing is stored and the
// window says so; pressed while the rows were being stored (heard as the run ends), every
// row is stored and the window says that too. What the window says is what the document holds.
TEST_F(ThrustWindows, StopInTheTolvaImportSaysWhatTheDocumentHolds)
{
    QByteArray lines;
    for (int i = 0; i < 2000; ++i)
        lines += "AXI " + QByteArray::number(i) + ";APC 10x7;10;7;11.1;9.5;x;8450;a;b;1000\n";
    const QString file = WriteFile("long.csv", lines);
    TolvaWindow* tolva = OpenTolva();
    ASSERT_NE(tolva, nullptr);
    const RedrawInterval everyStep(0);
    const auto reading = [](double part) {
        return [part](const ProgressDialog& p) {
            return p.Headline->text() == "Lese Tolva-Daten ..." && p.Bar->value() >= part * p.Bar->maximum();
        };
    };
    const auto storing = [](bool done) {
        return [done](const ProgressDialog& p) {
            return p.Headline->text() == "Speichere Tolva-Daten ..." && (p.Bar->value() == p.Bar->maximum()) == done;
        };
    };
    const QString none = "Stopped: no record of \"long.csv\" was stored.";
    const struct {
        const char* moment;
        std::function<bool(const ProgressDialog&)> when;
        int stored;
        QString told;
    } moments[] = {
        {"a third read", reading(1.0 / 3), 0, none},
        {"two thirds read", reading(2.0 / 3), 0, none},
        {"the storing begins", storing(false), 0, none},
        {"while the rows are stored", storing(true), 2000,
         "Stop came after every line was read: all 2000 records of \"long.csv\" were stored."},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        dialogs.Clear();
        const StopWhen stop(m.when);
        ImportTolva(tolva, file);
        ASSERT_TRUE(stop.clicked);
        EXPECT_EQ(stop.value == stop.maximum, m.stored > 0) << "the bar is full once the rows are stored";
        EXPECT_EQ(dialogs.Messages(), QStringList{m.told});
        EXPECT_TRUE(tolva->Protocol->toPlainText().endsWith(m.told + "\n")) << tolva->Protocol->toPlainText().toStdString();
        EXPECT_EQ(db->HasTable("TolvaData") ? Count("select 1 from TolvaData") : 0, m.stored);
    }
}

}
