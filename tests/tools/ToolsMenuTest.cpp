// The tool windows inside the program: Tools menu, Window menu, Close Window and help.

#include "AppFixture.h"
#include "core/ClassDB.h"
#include "app/ContextHelp.h"
#include "tools/Converter.h"
#include "core/Globals.h"
#include "mainwindow/MainWindow.h"
#include "tools/RotorCalc.h"
#include "tools/SimpleCalc.h"
#include "ToolTestSupport.h"
#include "tools/ToolsMenu.h"
#include "tools/Units.h"
#include "app/WindowMenuItem.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>

namespace {

// Chooses menu items by their command names, as the program does, and then looks at the visible
// windows and the Window menu.
class ToolsMenuTest : public AppTest {
protected:
    // The tool commands need their handlers registered with the application before a test
    // dispatches one.
    ToolsMenuTest() { ToolsMenu::AddMenuHandlers(*app); }

    QStringList WindowItems() const
    {
        QStringList items;
        // The cast keeps only the entries that stand for windows, in menu order, so fixed commands
        // in the same menu do not disturb the comparisons.
        for (QAction* a : app->InstalledMenuBar()->Menu("WindowMenu")->actions())
            if (qobject_cast<WindowMenuItem*>(a))
                items << MenuText(a->text());
        return items;
    }
    template <class W>
    static QList<W*> Open()
    {
        // Counts visible windows only, so a closed window drops out even if its object still
        // exists.
        return ToolTest::OpenWindows<W>();
    }
    std::shared_ptr<ClassDB> Document()
    {
        // Creates the file through a temporary ClassDB and returns a second one that has it open,
        // ready to be handed to a main window.
        const QString path = TempPath("QXbase.qxd");
        EXPECT_TRUE(ClassDB().NewDB(path));
        auto db = std::make_shared<ClassDB>();
        EXPECT_EQ(db->OpenDB(path), ClassDB::Opened);
        return db;
    }
};

TEST_F(ToolsMenuTest, EveryChoiceOpensAnotherWindowListedWhileOpen)
{
    // The developer bar names the unit conversion item "ToolsUnitconversion".
    app->Dispatch("ToolsRotorCalculator");
    app->Dispatch("ToolsRotorCalculator");
    app->Dispatch("ToolsUnitconversion");
    ASSERT_EQ(Open<RotorCalc>().size(), 2);
    ASSERT_EQ(Open<Units>().size(), 1);
    EXPECT_EQ(WindowItems(), QStringList({"Rotor Calculator", "Rotor Calculator", "Unit Conversion"}));

    // Close Window closes the window in front and takes only its item away.
    RotorCalc* front = Open<RotorCalc>().front();
    // Close Window acts on the window in front, so one of the two calculators is activated
    // explicitly.
    Activate(front);
    app->Dispatch("FileCloseWindow");
    // Lets events posted by the close arrive before windows and menu items are counted.
    QApplication::processEvents();
    EXPECT_EQ(Open<RotorCalc>().size(), 1);
    EXPECT_EQ(WindowItems(), QStringList({"Rotor Calculator", "Unit Conversion"}));

    // Choosing an item brings its window to the front.
    Units* units = Open<Units>().front();
    // Puts another window in front first; otherwise the unit window might already be active and
    // the check would prove nothing.
    Activate(Open<RotorCalc>().front());
    // Relies on the window items standing at the end of the menu, with Unit Conversion last as the
    // list above shows.
    app->InstalledMenuBar()->Menu("WindowMenu")->actions().back()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), units);
}

TEST_F(ToolsMenuTest, SimplePropCalculatorBelongsToTheMainWindow)
{
    auto* main = new MainWindow(Document());
    main->show();
    Activate(main);
    app->Dispatch("ToolsSimplePropCalculator");
    // The first calculator may have become the active window, so the main window is brought
    // forward again before the second choice.
    Activate(main);
    app->Dispatch("ToolsSimplePropCalculator");
    const QList<SimpleCalc*> calcs = Open<SimpleCalc>();
    ASSERT_EQ(calcs.size(), 2);
    // The main window refers to a single calculator, yet both must close with it.
    EXPECT_TRUE(calcs.contains(main->SimpleCalcWindow.data()));
    EXPECT_EQ(WindowItems().count("Simple Prop Calculator"), 2);

    // Closing the main window closes both calculators, not only the one it refers to.
    main->close();
    QApplication::processEvents();
    EXPECT_TRUE(Open<SimpleCalc>().isEmpty());
    EXPECT_EQ(WindowItems().count("Simple Prop Calculator"), 0);
}

TEST_F(ToolsMenuTest, CalculatorsSetTheirHelpContextAndOpenItFromTheBackground)
{
    // The anchor has the same name as the help context that the calculator sets.
    ASSERT_TRUE(ToolTest::WriteHelpFile("<html><body>\n<a name=\"RotorCalc\">Rotor</a>\n</body></html>\n"));

    app->Dispatch("ToolsRotorCalculator");
    RotorCalc* rotor = Open<RotorCalc>().front();
    // Starts from a different context, so the next check shows that activating the calculator
    // changed it.
    Globals::context = "mainwindow";
    Activate(rotor);
    EXPECT_EQ(Globals::context, "RotorCalc");

    // A label opens no help; the background does.
    ToolTest::ContextClick(rotor->StaticT[0]);
    EXPECT_TRUE(dialogs.Texts("document").isEmpty());
    // Built by hand because ContextClick uses the point (2, 2) of a control, while this click is
    // meant for (300, 285) in the window.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(300, 285), rotor->mapToGlobal(QPoint(300, 285)));
    QApplication::sendEvent(rotor, &click);
    EXPECT_EQ(dialogs.Texts("document"), QStringList({QDir(Help::HelpFolder()).filePath("RotorCalc.html")}));
}

TEST_F(ToolsMenuTest, CloseWindowClosesTheConverterNotTheWindowBehind)
{
    app->Dispatch("ToolsRotorCalculator");
    RotorCalc* rotor = Open<RotorCalc>().front();
    Activate(rotor);
    ToolTest::ContextClick(rotor->EditF[0]);
    ASSERT_EQ(ToolTest::OpenConverters().size(), 1);
    QPointer<Converter> converter = ToolTest::OpenConverters().front();
    Activate(converter);
    // The key goes to a field inside the converter, so Ctrl+W has to reach Close Window from there
    // and leave the calculator behind it open.
    QTest::keyClick(converter->Metric, Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(ToolTest::OpenConverters().isEmpty());
    EXPECT_TRUE(rotor->isVisible());
}

}
