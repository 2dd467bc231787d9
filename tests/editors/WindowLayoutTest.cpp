// The windows beside the editors as the user meets them, each opened by its menu
// command or button with long but plausible contents: forty-character names,
// three-digit values, long settings and a long file path. Nothing is clipped and
// nothing overlaps.

#include "EveryWindowLayout.h"
#include "LayoutCheck.h"

namespace {

TEST_F(WindowLayout, EveryWindowShowsLongContentsWhole)
{
    CheckEveryWindowsLayout();
}

TEST_F(WindowLayout, EveryEditorShowsNumbersWithThreeDecimalsWhole)
{
    CheckThreeDecimalsShowWhole();
}


// Every window opens wholly on a screen of 1366 x 768, the main window too: opened from
// a main window the user moved to the lower right corner, and shown again after it was
// last placed where it would reach past the screen's lower edge (where windows of 368
// pixels stood at 651 on a desktop of 1000).
TEST_F(WindowLayout, EveryWindowOpensOnTheScreenWhereverItWasLastPlaced)
{
    ToolsMenu::AddMenuHandlers(*app);
    Open(LongDrive);
    const QRect screen = w->screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1366, 768));
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << "main window";
    w->move(screen.right() - 300, screen.bottom() - 200);   // dragged there by the user

    QStringList outside;
    const auto check = [&](QWidget* window, const QString& name) {
        if (!window) {
            ADD_FAILURE() << "no window: " << name.toStdString();
            return;
        }
        QApplication::processEvents();
        if (!screen.contains(window->frameGeometry()))
            outside << name + ": " + LayoutCheck::PlacementFaults(window).join(' ');
        // Shown again after it was last placed too low.
        window->hide();
        window->move(600, 651);
        window->show();
        QApplication::processEvents();
        if (!screen.contains(window->frameGeometry()))
            outside << name + ", shown again: " + LayoutCheck::PlacementFaults(window).join(' ');
    };
    const auto command = [&](const char* name) {
        Activate(w);
        EXPECT_TRUE(app->Dispatch(name)) << name;
    };

    command("EditPropeller");
    auto* prop = qobject_cast<PropDialog*>(w->propdia.data());
    check(prop, "propeller editor");
    if (prop) {
        QTest::mouseClick(prop->GenerateThr, Qt::LeftButton);
        check(prop->ThrConstantsDW, "Generate thrust constants");
        QTest::mouseClick(prop->GeneratePwr, Qt::LeftButton);
        ConstantsWindow* power = prop->PwrConstantsDW;
        check(power, "Generate power constants");
        if (power) {
            power->BevelButtonMM->click();
            check(power->MessMotW, "measuring motor");
        }
    }
    command("ToolsWireCalculator");
    check(w->StatDia, "Wire & Stator Calculator");
    command("EditMotor");
    auto* motor = qobject_cast<MotDialog*>(w->MotDia.data());
    check(motor, "motor editor");
    if (motor) {
        motor->move(screen.right() - motor->frameGeometry().width(), 40);   // at the right edge
        motor->PopupAcq->setCurrentIndex(4);
        check(motor->capture->wuni(), "Unitest Data Logger");
        motor->PopupAcq->setCurrentIndex(0);
        Activate(motor);
        ToolTest::ContextClick(motor->EditF[MotorFields::Temperature(5)]);
        const QList<Converter*> converters = ToolTest::OpenConverters();
        check(converters.isEmpty() ? nullptr : converters.back(), "converter");
        ToolTest::CloseConverters();
    }
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> windows = {
        {"ToolsRotorCalculator", [&] { return Command<RotorCalc>("ToolsRotorCalculator"); }},
        {"ToolsSimplePropCalculator", [&] { return Command<SimpleCalc>("ToolsSimplePropCalculator"); }},
        {"ToolsUnitconversion", [&] { return Command<Units>("ToolsUnitconversion"); }},
        {"FilePreferences", [&] { return Command<PrefsDia>("FilePreferences"); }},
        {"FilePrintSelection", [&] { return Command<PrintSelect>("FilePrintSelection"); }},
        {"EditAddBookmark", [&] { return Command<BookmarkAdd>("EditAddBookmark"); }},
        {"EditEditBookmarks", [&] { return Command<BookmarkEdit>("EditEditBookmarks"); }},
        {"EditFindName", [&] { return Command<SearchPalette>("EditFindName"); }},
        {"FileDataSubmission", [&] { return Command<Submit>("FileDataSubmission"); }},
        {"FileDatabaseUpdate", [&] { return Command<UpdateWindow>("FileDatabaseUpdate"); }},
        {"FileWebEval", [&] { return Command<PropEvalWindow>("FileWebEval"); }},
        {"FileImportTolvaData", [&] { return Command<TolvaWindow>("FileImportTolvaData"); }},
        {"FileEditDatabase",
         [&] {
             dialogs.files.push_back(db->File());
             return Command<EditBase>("FileEditDatabase");
         }},
        {"AppleAboutQuarnel", [&] { return Command<About>("AppleAboutQuarnel"); }},
    };
    for (const auto& [name, open] : windows)
        check(open(), name);
    EXPECT_TRUE(outside.isEmpty()) << outside.join('\n').toStdString();
}

// The developer build's Recalc button stands beside the motor's remark, which a long
// remark does not run past: it is cut short and whole as its tooltip.
TEST_F(WindowLayout, DeveloperBuildShowsRecalcBesideALongRemark)
{
    Globals::DevVersion = true;
    Open(WideDrive);
    Globals::DevVersion = false;
    Activate(w);
    ASSERT_TRUE(w->RecalcButton->isVisible());
    EXPECT_EQ(w->StaticRem->toolTip(), WideRemark);
    EXPECT_TRUE(w->StaticRem->text().endsWith(QChar(0x2026))) << w->StaticRem->text().toStdString();
    EXPECT_TRUE(WideRemark.startsWith(w->StaticRem->text().chopped(1)));
    EXPECT_EQ(LayoutCheck::Faults(w, "developer build"), QStringList());
    // A short remark shows whole, without a tooltip.
    w->PopupMotors->setCurrentIndex(Globals::IndexFromTag(w->PopupMotors, LongDrive));
    EXPECT_EQ(w->StaticRem->text(), LongName);
    EXPECT_EQ(w->StaticRem->toolTip(), "");
}
}
