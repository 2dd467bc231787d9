#pragma once
// A main window on the engine's component fixture with three stored drives: two
// motors that suit the 10x6 propeller on the 3-cell pack ("Outrunner A", "Twin") and
// one it overloads ("Hot"). All of them are products, and the filter boxes let every
// drive and propeller through: the pickers list the drives by name and the propellers
// by size, each ending in a separator and a "New ..." row.

#include "core/ClassDB.h"
#include "DriveFixture.h"
#include "app/GlobalsGui.h"
#include "mainwindow/MainWindow.h"

#include <QComboBox>
#include <QPointer>

class WindowFixture : public DriveTest {
protected:
    static constexpr int Outrunner = 1, Twin = 2, Hot = 3;

    WindowFixture()
    {
        AddMotor(2, "Twin", 1000, 0.05, 30);
        AddPoints(2, {{11.0, 1.2, 10300, true}, {11.0, 10, 9600, false}, {10.0, 20, 8000, false}});
        AddDrive(Twin, "Twin", 2, 3, Pack, 1, Prop10x6, 11.1);
        AddMotor(3, "Hot", 2500, 0.02, 30);
        AddDrive(Hot, "Hot", 3, Esc, Pack, 1, Prop10x6, 11.1);
        db.Execute("update Motors set custom=0");
        db.Commit();
        for (Prefs::Key key : {Prefs::Key::series, Prefs::Key::custom, Prefs::Key::fixed, Prefs::Key::Folder})
            EXPECT_TRUE(Prefs::Set(key, true));
        doc = std::make_shared<ClassDB>();
        EXPECT_EQ(doc->OpenDB(TempPath("model.qxd")), ClassDB::Opened);
        w = new MainWindow(doc);
        w->drv->LoadDrv(w, Outrunner);
        Globals::SetToTag(w->PopupMotors, Outrunner);
        Globals::IsOpen = true;
        dialogs.Clear();
    }
    ~WindowFixture() override
    {
        if (w)
            w->close();
        delete w.data();
    }

    // Picks a stored drive as the drive shown.
    void Show(int id)
    {
        Globals::SetToTag(w->PopupMotors, id);
        w->drv->LoadDrv(w, id);
    }
    double Imatch(int id) const { return doc->GetEntry("DriveSets", "Imatch", id).toDouble(); }
    int ShownTag() const { return Globals::TagOf(w->PopupMotors, w->PopupMotors->currentIndex()); }

    std::shared_ptr<ClassDB> doc;
    QPointer<MainWindow> w;
};
