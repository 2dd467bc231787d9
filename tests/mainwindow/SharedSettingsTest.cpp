// What several windows share of the preferences, as the user meets it: the air typed in
// one main window is the air every window shows and computes with.

#include "CompositionFixture.h"
#include "core/Prefs.h"
#include "dialogs/PrefsDia.h"
#include "tools/SimpleCalc.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>

namespace {

class SharedSettings : public CompositionTest {
protected:
    // A main window on `document`, as the program opens a document.
    MainWindow* OpenOn(std::shared_ptr<ClassDB> document)
    {
        std::swap(db, document);
        MainWindow* window = Open();
        std::swap(db, document);
        return window;
    }
    // A second document, a copy of the fixture's.
    std::shared_ptr<ClassDB> SecondDocument()
    {
        db->CloseDB();
        EXPECT_TRUE(QFile::copy(TempPath("QXbase.qxd"), TempPath("Second.qxd")));
        DocumentOpenAgain();
        auto second = std::make_shared<ClassDB>();
        EXPECT_EQ(second->OpenDB(TempPath("Second.qxd")), ClassDB::Opened);
        return second;
    }
    // Clicks into a field of the window in front, types `text` over what it holds (nothing:
    // only the key) and the key.
    static void TypeInto(MainWindow* window, int field, const QString& text, Qt::Key key)
    {
        Activate(window);
        QLineEdit* edit = window->EditMain[field];
        edit->setFocus();
        if (!text.isEmpty()) {
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        if (key != Qt::Key_unknown)
            QTest::keyClick(edit, key);
    }
    static QString Thrust(const MainWindow* window) { return window->Label(ReadoutLabel::StaticThrust)->text(); }
    static QStringList Air(const MainWindow* window)
    {
        return {window->EditMain[1]->text(), window->EditMain[2]->text()};
    }
    PrefsDia* OpenPrefs(MainWindow* window)
    {
        EXPECT_TRUE(ChooseItem(window, "FilePreferences"));
        QApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* prefs = qobject_cast<PrefsDia*>(top); prefs && prefs->isVisible())
                return prefs;
        return nullptr;
    }
};

// Two documents in two main windows: the altitude typed in one (Return) is shown and
// computed with in the other at once; Return in the other's supply and altitude fields then
// keeps it, and the temperature typed there reaches the first. The calculator that takes
// the air computes in it at once.
TEST_F(SharedSettings, TheAirTypedInOneMainWindowIsTheAirOfEveryWindow)
{
    const std::shared_ptr<ClassDB> second = SecondDocument();
    MainWindow* a = OpenOn(db);
    MainWindow* b = OpenOn(second);
    const QString seaLevel = Thrust(a);
    ASSERT_EQ(Thrust(b), seaLevel);

    TypeInto(a, 1, "3000", Qt::Key_Return);
    const QString high = Thrust(a);
    ASSERT_NE(high, seaLevel);
    EXPECT_EQ(Air(b), QStringList({"3000", "15"}));
    EXPECT_EQ(Thrust(b), high);
    EXPECT_DOUBLE_EQ(b->GetRho(), Globals::CalcRho(3000, 15));

    // Return in the other window's supply field, then in its altitude field.
    TypeInto(b, 0, {}, Qt::Key_Return);
    EXPECT_EQ(Air(b), QStringList({"3000", "15"}));
    EXPECT_EQ(Thrust(b), high);
    TypeInto(b, 1, {}, Qt::Key_Return);
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "3000");
    EXPECT_EQ(Thrust(b), high);
    TypeInto(a, 0, {}, Qt::Key_Return);
    EXPECT_EQ(Air(a), QStringList({"3000", "15"}));
    EXPECT_EQ(Thrust(a), high);

    // The temperature typed in the second reaches the first.
    TypeInto(b, 2, "35", Qt::Key_Tab);
    EXPECT_EQ(Air(a), QStringList({"3000", "35"}));
    EXPECT_EQ(Thrust(a), Thrust(b));
    EXPECT_NE(Thrust(a), high);

    // An altitude typed and left for the other window without Return is applied as the
    // window loses the focus: the other window shows it.
    TypeInto(b, 1, "12", Qt::Key_unknown);
    Activate(a);
    ASSERT_TRUE(WaitFor([&] { return Air(a).at(0) == "12"; }, 10000));
    EXPECT_EQ(Thrust(a), Thrust(b));

    // The calculator opened from the first window computes in the air set in the second.
    Activate(a);
    ASSERT_TRUE(ChooseItem(a, "ToolsSimplePropCalculator"));
    auto* calculator = qobject_cast<SimpleCalc*>(a->SimpleCalcWindow.data());
    ASSERT_TRUE(calculator);
    calculator->EditS[0]->setFocus();
    QTest::keyClicks(calculator->EditS[0], "9000");
    QTest::keyClick(calculator->EditS[0], Qt::Key_Return);
    const QString low = calculator->StaticT[2]->text();
    TypeInto(b, 1, "3000", Qt::Key_Return);
    const QString thin = calculator->StaticT[2]->text();
    EXPECT_NE(thin, low);
    TypeInto(b, 1, "12", Qt::Key_Return);
    EXPECT_EQ(calculator->StaticT[2]->text(), low);
    calculator->close();
    b->close();
}

}
