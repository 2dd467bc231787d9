// A database made with File > New Database holds only the built-in direct drive and
// constant-voltage supply: its window's pickers show them and reach their "New ..."
// rows, and a gearbox made from the picker is picked.

#include "AppFixture.h"
#include "core/ClassDB.h"
#include "app/GlobalsGui.h"
#include "editors/ComponentEditors.h"
#include "editors/GearDialog.h"
#include "mainwindow/MainWindow.h"
#include "model/DriveSet.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class NewDatabase : public AppTest {
protected:
    NewDatabase()
    {
        ComponentEditors::Register();
        MainWindow::AvailableHeight = [] { return 1000; };
        Globals::SetDefaultPrefs();
        app->SetMainWindowFactory([](std::shared_ptr<ClassDB> db) { return new MainWindow(std::move(db)); });
    }
    ~NewDatabase() override
    {
        app->SetMainWindowFactory({});
        MainWindow::AvailableHeight = {};
    }

    // File > New Database, as the user chooses it, and the window it opens.
    MainWindow* Create(const QString& name)
    {
        dialogs.files = {TempPath(name)};
        app->Dispatch(QStringLiteral("FileNewDatabase"));
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<MainWindow*>(window); w && w->isVisible()) {
                Activate(w);
                return w;
            }
        return nullptr;
    }
    static QStringList Rows(const QComboBox* popup)
    {
        QStringList rows;
        for (int i = 0; i < popup->count(); ++i)
            rows << popup->itemText(i);
        return rows;
    }
};

TEST_F(NewDatabase, ThePickersShowTheBuiltInComponentsAndReachTheirNewRows)
{
    MainWindow* w = Create("QXbase_new.qxd");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->drv->id, 0);
    EXPECT_EQ(w->PopupGear->currentText(), " Direct drive");

    // The supply voltage typed shows the drive again.
    w->EditMain[0]->setFocus();
    w->EditMain[0]->selectAll();
    QTest::keyClicks(w->EditMain[0], "12");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    EXPECT_TRUE(w->PopupGear->isEnabled());
    EXPECT_EQ(Rows(w->PopupGear), QStringList({" Direct drive", "", "New Gearbox"}));
    EXPECT_EQ(w->PopupGear->currentText(), " Direct drive");
    EXPECT_EQ(Globals::TagOf(w->PopupGear, w->PopupGear->currentIndex()), 1);
    EXPECT_TRUE(w->PopupBat->isEnabled());
    EXPECT_EQ(w->PopupBat->currentText(), "  Constant voltage");

    // The gearbox picker's New row opens the editor on a new gearbox.
    w->PopupGear->setCurrentIndex(w->PopupGear->findText("New Gearbox"));
    auto* e = qobject_cast<GearDialog*>(w->GearDia.data());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->gear.id, 0);
    EXPECT_TRUE(w->NewGear);
    EXPECT_EQ(w->PopupGear->currentText(), " Direct drive") << "the picker goes back to the drive's gearbox";

    // The gearbox saved is listed and picked.
    e->Combo->lineEdit()->selectAll();
    QTest::keyClicks(e->Combo->lineEdit(), "Spur");
    e->EditF[0]->selectAll();
    QTest::keyClicks(e->EditF[0], "3");
    ASSERT_TRUE(e->PushB[2]->isEnabled());
    QTest::mouseClick(e->PushB[2], Qt::LeftButton);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("\n").toStdString();
    EXPECT_EQ(w->PopupGear->currentText(), "Spur 3:1");
    EXPECT_EQ(w->drv->gear.Name, "Spur");
    EXPECT_FALSE(w->NewGear);
}

}
