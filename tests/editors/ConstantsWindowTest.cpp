// The constants windows, reached from the propeller editor's Generate buttons: pairs
// from the stored measurements, typed, from the measuring motor and from the Tolva
// collection; the fit, its diagram and Set, which hands the constants to the propeller
// the window was opened for; the sibling estimate of developer builds.

#include "EditorFixture.h"
#include "LayoutCheck.h"
#include "ToolTestSupport.h"
#include "app/ContextHelp.h"
#include "core/Prefs.h"
#include "diagrams/ClassDiaCanvas.h"
#include "diagrams/ConstantsDiagram.h"
#include "diagrams/RecordingGraphics.h"
#include "editors/ConstantsWindow.h"
#include "editors/MessmotorWindow.h"
#include "dialogs/PropEvalWindow.h"
#include "editors/PropDialog.h"
#include "model/Motor.h"
#include "model/PropellerFit.h"
#include "model/ThrustData.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>
#include <numbers>

namespace {

class ConstantsWindowTest : public EditorTest {
protected:
    ~ConstantsWindowTest() override { Globals::DevVersion = false; }

    // The propeller editor from the Edit menu, on the drive's propeller (Sport).
    PropDialog* Editor()
    {
        Activate(w);
        EXPECT_TRUE(app->Dispatch("EditPropeller"));
        return qobject_cast<PropDialog*>(w->propdia.data());
    }
    static ConstantsWindow* Generate(PropDialog* e, bool power)
    {
        QTest::mouseClick(power ? e->GeneratePwr : e->GenerateThr, Qt::LeftButton);
        ConstantsWindow* c = power ? e->PwrConstantsDW.data() : e->ThrConstantsDW.data();
        if (c)
            Activate(c);
        return c;
    }
    // The user types a pair into the entry row and presses Add.
    static void AddPair(ConstantsWindow* c, const QString& speed, const QString& value, const QString& altitude = {},
                        const QString& temperature = {})
    {
        const QString texts[4] = {speed, value, altitude, temperature};
        for (int i = 0; i < 4; ++i)
            Type(c->EditF[static_cast<size_t>(i)], texts[i]);
        ASSERT_TRUE(c->ButtonAdd->isEnabled());
        QTest::mouseClick(c->ButtonAdd, Qt::LeftButton);
    }
    static QStringList Row(const ConstantsWindow* c, int row)
    {
        QStringList texts;
        for (int col = 0; col < 4; ++col)
            texts << c->ListPairs->item(row, col)->text();
        return texts;
    }
    static void Select(ConstantsWindow* c, int row)
    {
        c->ListPairs->setFocus();
        c->ListPairs->selectRow(row);
    }
};

TEST_F(ConstantsWindowTest, PowerWindowFitsTheMeasurementsMadeWithThePropellerAndSetGoesIntoTheSave)
{
    // The loaded points of the fixture's motor were measured with Sport, one at 300 m.
    ASSERT_TRUE(db->Execute("update MData set prop_id=?, Alt=0, Temp=15 where IsNoLoad=0", {Sport}));
    ASSERT_TRUE(db->Execute("update MData set Alt=300, Temp=25 where myid=4"));
    Open();
    PropDialog* e = Editor();
    ASSERT_TRUE(e);
    ConstantsWindow* c = Generate(e, true);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->windowTitle(), "Generate power constants");
    EXPECT_TRUE(WindowMenu().contains("Generate power constants"));
    EXPECT_EQ(c->width(), 480);
    EXPECT_TRUE(c->BevelButtonMM->isVisible());
    EXPECT_FALSE(c->ButtonMix->isVisible());
    EXPECT_EQ(c->Headline->text(), "10x6 Sport");
    EXPECT_TRUE(c->StaticText6->isVisible()) << "Sport has power constants";
    EXPECT_EQ(c->StaticText6->text(), "Factor\n0.129\n\nExponent\n3.2");
    EXPECT_EQ(LayoutCheck::Faults(c), QStringList());

    // One row per loaded point, by speed, power from the motor's model.
    ASSERT_EQ(c->ListPairs->rowCount(), 4);
    const auto points = PropellerFit::PowerOfMeasurements(*db, Sport);
    ASSERT_TRUE(points && points->size() == 4u);
    QStringList speeds;
    for (int row = 0; row < 4; ++row) {
        speeds << c->ListPairs->item(row, 0)->text();
        EXPECT_EQ(c->ListPairs->item(row, 0)->data(Qt::UserRole).toInt(), 1);
    }
    EXPECT_EQ(speeds, QStringList({"8666.0", "8833.0", "10000.0", "10333.0"}));
    const auto& p10000 = (*points)[1];   // point 4, in id order
    ASSERT_EQ(p10000.n, 10000);
    EXPECT_EQ(Row(c, 2), QStringList({"10000.0", Globals::Format(*p10000.power, "#####.0000"), "300", "25.0"}));
    // The fit of those pairs, the one at 300 m and 25 degC counted in the propeller's air.
    std::vector<PropellerFit::Pair> pairs;
    for (const auto& p : *points)
        pairs.push_back({p.n, std::stod(Globals::Format(*p.power, "#####.0000").toStdString()), p.altitude,
                         p.temperature});
    const auto fit = PropellerFit::Fit(pairs, 1.225, true);
    ASSERT_TRUE(fit.Usable());
    EXPECT_EQ(c->StaticText1->text(),
              "Factor\n" + QString::number(fit.factor, 'g', 10) + "\n\nExponent\n"
                  + QString::number(fit.exponent, 'g', 10));
    EXPECT_TRUE(c->StaticText8->isVisible());

    // The diagram: the four pairs, the fitted and the stored curve.
    RecordingGraphics g;
    emit c->Canvas1->Paint(g);
    EXPECT_EQ(g.Of(RecordingGraphics::Kind::Oval, ConstantsDiagram::FittedColor).size(), 4u);
    EXPECT_FALSE(g.Of(RecordingGraphics::Kind::Line, ConstantsDiagram::FittedColor).empty());
    EXPECT_EQ(c->ScaleTitle[0]->text(), "Power [W]");

    // Set: the editor's power group as if typed, with the source and the reliability.
    ASSERT_TRUE(c->ButtonSet->isEnabled());
    QTest::mouseClick(c->ButtonSet, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(e->PwrConstantsDW) << "Set closes the window";
    EXPECT_FALSE(WindowMenu().contains("Generate power constants"));
    EXPECT_EQ(e->EditF[10]->text(), Globals::Str(fit.factor));
    EXPECT_EQ(e->EditF[11]->text(), Globals::Str(fit.exponent));
    EXPECT_EQ(e->EditF[15]->text(), "QX generated");
    EXPECT_EQ(e->Prop.Rely, 4);
    EXPECT_NEAR(e->Prop.n100W, 1000 * std::pow(100 / fit.factor, 1 / fit.exponent), 0.06) << "n100W follows";
    EXPECT_DOUBLE_EQ(Column("Props", "c", Sport).toDouble(), 0.129) << "nothing stored before Save";
    Click(e, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();
    EXPECT_DOUBLE_EQ(Column("Props", "c", Sport).toDouble(), fit.factor);
    EXPECT_DOUBLE_EQ(Column("Props", "d", Sport).toDouble(), fit.exponent);
    EXPECT_EQ(Column("Props", "srcPwr", Sport).toString(), "QX generated");
    EXPECT_EQ(Column("Props", "Rely", Sport).toInt(), 4);
}

TEST_F(ConstantsWindowTest, TypedPairsAreSortedByNumberAndOnlyUsableConstantsCanBeSet)
{
    Open();
    PropDialog* e = Editor();
    ConstantsWindow* c = Generate(e, false);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->windowTitle(), "Generate thrust constants");
    EXPECT_FALSE(c->BevelButtonMM->isVisible());
    EXPECT_FALSE(c->ButtonSet->isEnabled());

    Type(c->EditF[0], "10000");
    EXPECT_FALSE(c->ButtonAdd->isEnabled()) << "no value yet";
    AddPair(c, "10000", "1000");
    EXPECT_EQ(Row(c, 0), QStringList({"10000", "1000", "0", "15"}));
    EXPECT_TRUE(c->EditF[0]->text().isEmpty());
    EXPECT_TRUE(c->EditF[0]->hasFocus());
    EXPECT_FALSE(c->ButtonAdd->isEnabled());
    EXPECT_EQ(c->StaticText1->text(), "Factor\n10\n\nExponent\n2") << "one pair: the start exponent";
    EXPECT_TRUE(c->ButtonSet->isEnabled());

    AddPair(c, "900", "8", "200", "20");
    EXPECT_EQ(Row(c, 0), QStringList({"900", "8", "200", "20"})) << "sorted by number, not by text";
    EXPECT_EQ(c->EditF[2]->text(), "200") << "the air stays for the next pair";

    // An edited speed moves its row when the editing ends, and the pairs are fitted again.
    const QString fitted = c->StaticText1->text();
    EditCell(c->ListPairs, 1, 0, "500");
    EXPECT_EQ(Row(c, 0), QStringList({"500", "1000", "0", "15"}));
    EXPECT_NE(c->StaticText1->text(), fitted);
    EditCell(c->ListPairs, 0, 0, "10000");
    EXPECT_EQ(c->StaticText1->text(), fitted) << "back where it was";

    // The value labels open the converter in grams.
    ASSERT_TRUE(ToolTest::ContextClick(c->StaticT[6]));
    const auto converters = ToolTest::OpenConverters();
    ASSERT_EQ(converters.size(), 1);
    EXPECT_EQ(converters.front()->unitstring, "g_oz");
    EXPECT_EQ(converters.front()->unitval, Globals::ValShown(c->StaticT[6]->text()));
    converters.front()->close();

    // A pair without a value is left out of the fit.
    const QString twoPairs = c->StaticText1->text();
    AddPair(c, "5000", "0");
    EXPECT_EQ(c->StaticText1->text(), twoPairs);

    // Only that pair left: no constants, Set disabled.
    Select(c, 0);
    QTest::keyClick(c->ListPairs, Qt::Key_Delete);
    Select(c, 1);
    EXPECT_TRUE(c->ButtonRemove->isEnabled());
    QTest::mouseClick(c->ButtonRemove, Qt::LeftButton);
    ASSERT_EQ(c->ListPairs->rowCount(), 1);
    EXPECT_EQ(c->ListPairs->item(0, 1)->text(), "0");
    EXPECT_EQ(c->StaticText1->text(), "Factor\nn.a.\n\nExponent\nn.a.");
    EXPECT_FALSE(c->ButtonSet->isEnabled());

    // Cancel hands nothing over: the typed pair, which gives no constants, is given up.
    const QString before = e->EditF[4]->text();
    dialogs.Clear();
    dialogs.answers.push_back(DialogHost::Answer::Alternate);   // "Give Up Changes"
    QTest::mouseClick(c->ButtonCancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"These changes cannot be saved yet."});
    EXPECT_FALSE(e->ThrConstantsDW);
    EXPECT_EQ(e->EditF[4]->text(), before);
    EXPECT_FALSE(e->PushB[2]->isEnabled());
}

TEST_F(ConstantsWindowTest, ConstantsGoOnlyIntoThePropellerTheWindowWasOpenedFor)
{
    Open();
    PropDialog* e = Editor();
    ConstantsWindow* c = Generate(e, false);
    AddPair(c, "10000", "1000");
    // The editor moves on to another propeller; Set brings it back first.
    PickRow(e, "12x8 Folder 40mm");
    ASSERT_EQ(e->Prop.id, Folder);
    QTest::mouseClick(c->ButtonSet, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(e->Prop.id, Sport);
    EXPECT_EQ(e->EditF[4]->text(), "10");
    EXPECT_EQ(e->EditF[9]->text(), "QX generated");
    EXPECT_DOUBLE_EQ(Column("Props", "a", Folder).toDouble(), 20);

    // A window of a new propeller that the editor has left: nothing is set, it stays.
    Click(e, 1);
    ASSERT_EQ(e->Prop.id, 0);
    c = Generate(e, false);
    EXPECT_DOUBLE_EQ(c->Rho, Globals::CalcRho(e->Prop.AltThr, e->Prop.TmpThr)) << "the air the new one is given";
    AddPair(c, "8000", "640");
    dialogs.answers.push_back(Answer::Alternate);   // "Save Changes?": don't save
    QTest::mouseClick(e->PushCancel, Qt::LeftButton);
    ASSERT_EQ(e->Prop.id, Sport);
    dialogs.Clear();
    const QString thrust = e->EditF[4]->text();
    QTest::mouseClick(c->ButtonSet, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(e->EditF[4]->text(), thrust);
    EXPECT_TRUE(c->isVisible());
    c->close();

    // Two windows of a kind: the editor closes the one it refers to; the other stays,
    // and its Set reaches no closed editor.
    QPointer<ConstantsWindow> first = Generate(e, false);
    QPointer<ConstantsWindow> second = Generate(e, false);
    AddPair(first, "10000", "1000");
    e->PushB[2]->setEnabled(false);
    dialogs.answers.push_back(Answer::Alternate);
    e->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    dialogs.Clear();
    QTest::mouseClick(first->ButtonSet, Qt::LeftButton);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(ConstantsWindowTest, SetForAPropellerDeletedMeanwhileSaysSoAndLeavesTheEditorAlone)
{
    Open();
    PropDialog* e = Editor();
    ASSERT_EQ(e->Prop.id, Sport);
    ConstantsWindow* c = Generate(e, false);
    AddPair(c, "10000", "1000");
    // Sport is deleted in the editor (its drive moves to Folder), which then shows
    // another propeller and takes an edit.
    AnswerDeleteWithSubstitute(Folder);
    Click(e, 0);
    ASSERT_FALSE(Column("Props", "Name", Sport).isValid());
    const int shown = e->Prop.id;
    ASSERT_NE(shown, Sport);
    Type(e->EditF[0], "7777");
    ASSERT_TRUE(e->PushB[2]->isEnabled());

    dialogs.Clear();
    QTest::mouseClick(c->ButtonSet, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Messages(),
              QStringList({"The propeller this window was opened for has been deleted: the constants cannot be set."}));
    EXPECT_TRUE(dialogs.Texts("ask").isEmpty()) << "no save question";
    EXPECT_EQ(e->Prop.id, shown);
    EXPECT_EQ(e->EditF[0]->text(), "7777");
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    EXPECT_TRUE(c->isVisible());
}

TEST_F(ConstantsWindowTest, TheMeasuringMotorHandsPowerAndThrustPairs)
{
    EXPECT_EQ(MessmotorWindow::CurrentText(10.5, "10"), "10.50 (+5.00%)");
    EXPECT_EQ(MessmotorWindow::CurrentText(9.5, "10"), "9.50 (-5.00%)");
    EXPECT_EQ(MessmotorWindow::CurrentText(9.5, ""), "");
    EXPECT_EQ(MessmotorWindow::PowerText(123.456), "123.46W");

    Open();
    PropDialog* e = Editor();
    ConstantsWindow* c = Generate(e, true);
    ASSERT_TRUE(c);
    const int rows = c->ListPairs->rowCount();
    QTest::mouseClick(c->BevelButtonMM, Qt::LeftButton);
    QPointer<MessmotorWindow> m = c->MessMotW;
    ASSERT_TRUE(m);
    EXPECT_TRUE(WindowMenu().contains("Messmotor"));
    EXPECT_EQ(LayoutCheck::Faults(m), QStringList());
    Activate(m);
    EXPECT_EQ(m->windowTitle(), "Measured using " + w->drv->Name);

    Type(m->EditFieldU, "11");
    EXPECT_FALSE(m->ButtonAdd->isEnabled());
    Type(m->EditFieldrpm, "9000");
    ASSERT_TRUE(m->ButtonAdd->isEnabled());
    const Motor& motor = w->drv->m;
    const double omega = 9000 * std::numbers::pi / 30;
    const double current = (11 - motor.ke * omega) / (motor.R + motor.K * omega + motor.RLoss);
    const double power = (motor.ke * current - motor.kL * omega - motor.MvK) * w->drv->gear_eta * omega;
    EXPECT_EQ(m->StaticP->text(), MessmotorWindow::PowerText(power));
    EXPECT_FALSE(m->StaticText7->isVisible());
    Type(m->EditFieldA, "10");
    EXPECT_TRUE(m->StaticText7->isVisible());
    EXPECT_EQ(m->StaticA->text(), MessmotorWindow::CurrentText(current, "10"));

    Type(m->EditFieldThr, "500");
    ASSERT_FALSE(e->ThrConstantsDW);
    QTest::mouseClick(m->ButtonAdd, Qt::LeftButton);
    EXPECT_EQ(c->ListPairs->rowCount(), rows + 1);
    ConstantsWindow* t = e->ThrConstantsDW;
    ASSERT_TRUE(t) << "a thrust window opens for the thrust";
    ASSERT_EQ(t->ListPairs->rowCount(), 1);
    EXPECT_EQ(Row(t, 0), QStringList({"9000", "500", Prefs::Text(Prefs::Key::Altitude), Prefs::Text(Prefs::Key::Temp)}));
    EXPECT_TRUE(m->EditFieldU->text().isEmpty());
    EXPECT_FALSE(m->ButtonAdd->isEnabled());

    t->close();
    QApplication::processEvents();
    ASSERT_FALSE(m) << "the thrust window it opened closes it";

    // An older measuring window outlives its power window: its Add reaches no closed window.
    QTest::mouseClick(c->BevelButtonMM, Qt::LeftButton);
    QPointer<MessmotorWindow> older = c->MessMotW;
    QTest::mouseClick(c->BevelButtonMM, Qt::LeftButton);
    QPointer<MessmotorWindow> newer = c->MessMotW;
    c->close();
    QApplication::processEvents();
    EXPECT_FALSE(newer);
    ASSERT_TRUE(older);
    Type(older->EditFieldU, "11");
    Type(older->EditFieldrpm, "9000");
    QTest::mouseClick(older->ButtonAdd, Qt::LeftButton);
    EXPECT_TRUE(older->EditFieldU->text().isEmpty());
}

// A refused entry's message box takes the activation from the measuring-motor window and
// gives it back when it closes: that is no return of the user, so the altitude and the
// temperature typed stay and the next pair goes in at them. Coming back from another
// window takes those of the preferences again.
TEST_F(ConstantsWindowTest, TheMeasuringMotorsOwnMessageKeepsTheTypedAltitudeAndTemperature)
{
    Open();
    PropDialog* e = Editor();
    ConstantsWindow* c = Generate(e, true);
    ASSERT_TRUE(c);
    c->ListPairs->setRowCount(0);
    QTest::mouseClick(c->BevelButtonMM, Qt::LeftButton);
    QPointer<MessmotorWindow> m = c->MessMotW;
    ASSERT_TRUE(m);
    Activate(m);
    ASSERT_EQ(m->EditFieldH->text(), Prefs::Text(Prefs::Key::Altitude));
    Type(m->EditFieldH, "2250");
    Type(m->EditFieldT, "32");
    Type(m->EditFieldU, "11 V");
    Type(m->EditFieldrpm, "9000");

    // The box as a real one: a window of its own, in front while its loop runs, closed by
    // its button; the window it came from is in front again.
    dialogs.messageLoop = true;
    QStringList activeDuringBox;
    dialogs.onMessage = [&](const QString& text) {
        auto* box = new QMessageBox(QMessageBox::NoIcon, "Quarnel", text, QMessageBox::Ok, m);
        box->setAttribute(Qt::WA_DeleteOnClose);
        Activate(box);
        activeDuringBox << (QApplication::activeWindow() == box ? "box" : "not the box");
        box->button(QMessageBox::Ok)->click();
        Activate(m);
    };
    QTest::mouseClick(m->ButtonAdd, Qt::LeftButton);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("\"Voltage [V]\"")) << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(activeDuringBox, QStringList({"box"}));
    Activate(m);
    EXPECT_EQ(m->EditFieldH->text(), "2250");
    EXPECT_EQ(m->EditFieldT->text(), "32");
    EXPECT_EQ(c->ListPairs->rowCount(), 0);

    Type(m->EditFieldU, "11");
    QTest::mouseClick(m->ButtonAdd, Qt::LeftButton);
    ASSERT_EQ(c->ListPairs->rowCount(), 1);
    EXPECT_EQ(Row(c, 0).mid(2), QStringList({"2250", "32"}));
    EXPECT_EQ(m->EditFieldH->text(), "2250") << "Add keeps them for the next reading";

    // A return from the constants window is one.
    Activate(c);
    Activate(m);
    EXPECT_EQ(m->EditFieldH->text(), Prefs::Text(Prefs::Key::Altitude));
    EXPECT_EQ(m->EditFieldT->text(), Prefs::Text(Prefs::Key::Temp));
    dialogs.messageLoop = false;
    dialogs.onMessage = nullptr;
}

TEST_F(ConstantsWindowTest, DeveloperBuildsEstimateFromASiblingAndReadTheTolvaCollection)
{
    Globals::DevVersion = true;
    AddProp(7, "Folder", 12, 8, 20.0, 2.0, 0, 0, 0, true, 50);
    ASSERT_TRUE(db->Execute("update Props set n100W=0, c=0, d=0 where myid=7"));
    ASSERT_TRUE(db->Execute("create table TolvaData (myid integer, Motorname VarChar, Propname VarChar, Dia double, "
                            "Pitch double, Volts double, Amps double, rpm double, thrust double, Notes VarChar, ts "
                            "Timestamp)"));
    const QStringList columns = {"myid", "Propname", "Dia", "Pitch", "rpm", "thrust", "Notes"};
    Insert("TolvaData", columns, {1, "10x6 Sport", 10.0, 6.0, 9000.0, 800.0, "pusher"});
    Insert("TolvaData", columns, {2, "10x6 Sport", 10.0, 6.0, 7000.0, 500.0, ""});
    Insert("TolvaData", columns, {3, "9x5 O'Small", 9.0, 5.0, 8000.0, 400.0, ""});
    Open();
    PropDialog* e = Editor();
    ASSERT_TRUE(e->HubVarsButton->isVisible());

    // The sibling: same name, diameter and pitch, 10 mm less hub.
    e->SelectMsg(7);
    ASSERT_EQ(e->Prop.id, 7);
    QTest::mouseClick(e->HubVarsButton, Qt::LeftButton);
    const double k = PropellerFit::HubFactor(12, 10);
    EXPECT_NEAR(e->Prop.pc, 0.3 / k, 1e-12);
    EXPECT_DOUBLE_EQ(e->Prop.pd, 3.2);
    EXPECT_EQ(e->Prop.SrcPwr, "QX generated");
    EXPECT_EQ(e->Prop.Rely, 13);
    EXPECT_TRUE(e->PushB[2]->isEnabled());
    dialogs.answers.push_back(Answer::Alternate);
    e->SelectMsg(Sport);
    ASSERT_EQ(e->Prop.id, Sport);

    ConstantsWindow* c = Generate(e, false);
    EXPECT_EQ(c->width(), 640);
    EXPECT_EQ(LayoutCheck::Faults(c), QStringList());
    EXPECT_EQ(c->PushClear->text(), "Clear") << "the window speaks English";
    EXPECT_TRUE(c->CheckPushers->isChecked());
    ASSERT_EQ(c->ListTolva->count(), 1) << "pushers only";
    c->CheckPushers->setChecked(false);
    ASSERT_EQ(c->ListTolva->count(), 2);
    EXPECT_EQ(c->ListTolva->currentItem()->text(), "10x6 Sport") << "the propeller edited";
    AddPair(c, "3000", "100");
    emit c->ListTolva->itemDoubleClicked(c->ListTolva->currentItem());
    ASSERT_EQ(c->ListPairs->rowCount(), 2) << "the typed pair is replaced";
    EXPECT_EQ(Row(c, 0), QStringList({"7000.0", "500", "200", "20"}));
    EXPECT_EQ(c->Editmix->text(), "2");

    // Pairs generated from the stored constants.
    Type(c->Editmix, "4");
    QTest::mouseClick(c->ButtonMix, Qt::LeftButton);
    EXPECT_EQ(c->ListPairs->rowCount(), 6);

    // Rows handed over by another window: columns 4 to 7.
    c->GetThrData({{"", "", "", "", "6000", "300", "0", "15"}});
    EXPECT_EQ(c->ListPairs->rowCount(), 7);
    EXPECT_TRUE(c->EditF[0]->hasFocus());
    c->close();

    // 150 pairs generated from the stored power law: the reliability is capped at 100.
    ConstantsWindow* p = Generate(e, true);
    ASSERT_TRUE(p);
    Type(p->Editmix, "150");
    QTest::mouseClick(p->ButtonMix, Qt::LeftButton);
    ASSERT_EQ(p->ListPairs->rowCount(), 150);
    QTest::mouseClick(p->ButtonSet, Qt::LeftButton);
    EXPECT_EQ(e->Prop.Rely, 100);
    EXPECT_EQ(e->RelyField->text(), "100");
    EXPECT_NEAR(e->Prop.pc, 0.129, 1e-9) << "the stored law is found again";
    EXPECT_NEAR(e->Prop.pd, 3.2, 1e-9);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();
}

TEST_F(ConstantsWindowTest, AMotorsMeasuredPointSeedsANewPropellersPowerLaw)
{
    // Points stored without a propeller are no measurements of a new one.
    ASSERT_TRUE(db->Execute("update MData set prop_id=0"));
    Open();
    PropDialog* e = Editor();
    Motor m(db.get());
    ASSERT_GT(m.DB2M(1), 0);
    m.DB2A(1);
    ASSERT_GT(m.a.Om[2], 0);
    ASSERT_TRUE(e->OpenNewFor([&] { EXPECT_TRUE(e->SeedPower(m, 2)); }, {}));
    const double omega = m.a.Om[2];
    const double power = PropellerFit::ShaftPower(m, m.a.Um[2], omega, m.g.eta);
    const double n = omega * 30 / std::numbers::pi;
    ASSERT_GT(power, 0);
    EXPECT_NEAR(e->Prop.pc, power / std::pow(n / 1000, 3), 1e-12 * e->Prop.pc);
    EXPECT_EQ(e->EditF[11]->text(), "3");
    EXPECT_EQ(e->EditF[15]->text(), "QX generated");
    EXPECT_EQ(e->EditF[14]->text(), Globals::Format(1000 * std::cbrt(100 / e->Prop.pc), "######"));
    EXPECT_EQ(e->Prop.pa, 0) << "the thrust group stays as a new record has it";

    ConstantsWindow* c = Generate(e, true);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ListPairs->rowCount(), 0);
    EXPECT_DOUBLE_EQ(c->Rho, Globals::CalcRho(e->Prop.AltPwr, e->Prop.TmpPwr))
        << "the air of the point the power law was seeded from, which the editor saves with it";
    c->close();

    // A motor without loss constants, or a point without power, seeds nothing.
    const double seeded = e->Prop.pc;
    m.kL = 0;
    EXPECT_FALSE(e->SeedPower(m, 2));
    m.kL = 1e-6;
    EXPECT_FALSE(e->SeedPower(m, 5 + 1)) << "an empty slot";
    EXPECT_DOUBLE_EQ(e->Prop.pc, seeded);
}

TEST_F(ConstantsWindowTest, TheGenerateButtonsAndTheWindowsOpenTheirHelp)
{
    ASSERT_TRUE(ToolTest::WriteHelpFile("<html><body>\n<a name=\"generate\">Generate</a>\n</body></html>\n"));
    Open();
    PropDialog* e = Editor();
    const QString page = QDir(Help::HelpFolder()).filePath("generate.html");
    ToolTest::ContextClick(e->GeneratePwr);
    EXPECT_EQ(dialogs.Texts("document"), QStringList({page}));
    EXPECT_FALSE(e->PwrConstantsDW) << "a contextual click opens no window";

    ConstantsWindow* c = Generate(e, true);
    Globals::context = "mainwindow";
    Activate(e);
    Activate(c);
    EXPECT_EQ(Globals::context, "generate");
    dialogs.Clear();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(470, 610), c->mapToGlobal(QPoint(470, 610)));
    QApplication::sendEvent(c, &click);
    EXPECT_EQ(dialogs.Texts("document"), QStringList({page}));
    // Close Window closes the constants window.
    app->Dispatch("FileCloseWindow");
    QApplication::processEvents();
    EXPECT_FALSE(e->PwrConstantsDW);
}

}

namespace {

TEST_F(ConstantsWindowTest, EvaluateInWebsiteEvaluationHandsTheStoredPointsToAThrustWindowOfThePropeller)
{
    ASSERT_EQ(ThrustData::EnsureEvalTables(*db), QString());
    ASSERT_TRUE(db->Execute("insert into PData(prop_id,src_id,n,thr,Alt,Temp) values(?,0,6000,500,0,15)", {Sport}));
    ASSERT_TRUE(db->Execute("insert into PData(prop_id,src_id,n,thr,Alt,Temp) values(?,0,8000,900,0,15)", {Sport}));
    Open();
    Activate(w);
    ASSERT_TRUE(app->Dispatch("FileWebEval"));
    const auto windows = w->findChildren<PropEvalWindow*>();
    ASSERT_FALSE(windows.isEmpty());
    PropEvalWindow* eval = windows.last();
    const int row = eval->PopupProps->findData(Sport);
    ASSERT_GT(row, 0);
    eval->PopupProps->setCurrentIndex(row);
    emit eval->PopupProps->activated(row);
    ASSERT_TRUE(eval->PushEval->isEnabled());
    QTest::mouseClick(eval->PushEval, Qt::LeftButton);

    auto* e = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Prop.id, Sport);
    ConstantsWindow* c = e->ThrConstantsDW.data();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->ListPairs->rowCount() - (c->ListPairs->rowCount() > 2 ? 1 : 0), 2)
        << "the two stored points (and at most the entry row)";
    EXPECT_EQ(Row(c, 0)[0], "6000");
    EXPECT_EQ(Row(c, 1)[0], "8000");
}

}

TEST_F(ConstantsWindowTest, AGermanDesktopShowsFactorPairsAndScalesWithItsDecimalComma)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto english = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    Open();
    PropDialog* e = Editor();
    ASSERT_TRUE(e);
    ConstantsWindow* c = Generate(e, false);
    ASSERT_TRUE(c);
    // The stored constants of Sport (12.6, 2) and its name, the numbers as the desktop writes them.
    EXPECT_EQ(c->Headline->text(), "10x6 Sport");
    EXPECT_EQ(c->StaticText6->text(), "Factor\n12,6\n\nExponent\n2");

    // Pairs typed with the desktop's comma are listed and fitted as typed.
    AddPair(c, "5000", "0,35");
    AddPair(c, "8000", "0,82");
    EXPECT_EQ(Row(c, 0), QStringList({"5000", "0,35", "0", "15"}));
    EXPECT_EQ(Row(c, 1), QStringList({"8000", "0,82", "0", "15"}));
    const auto fit = PropellerFit::Fit({{5000, 0.35, 0, 15}, {8000, 0.82, 0, 15}}, 1.225, false);
    ASSERT_TRUE(fit.Usable());
    ASSERT_NE(fit.factor, std::round(fit.factor)) << "a factor with decimals";
    // Ten significant digits, as Qt writes them for this desktop.
    const QLocale german;
    EXPECT_EQ(c->StaticText1->text(), "Factor\n" + german.toString(fit.factor, 'g', 10) + "\n\nExponent\n"
                                          + german.toString(fit.exponent, 'g', 10));
    EXPECT_FALSE(c->StaticText1->text().contains('.'));

    // The scale numbers of the diagram, in tenths of a gram here.
    QStringList scales;
    for (const QLabel* label : c->StaticT)
        if (label && label->isVisible())
            scales << label->text();
    EXPECT_TRUE(scales.contains("0,2")) << scales.join(' ').toStdString();
    EXPECT_FALSE(scales.join(' ').contains('.')) << scales.join(' ').toStdString();
    EXPECT_EQ(LayoutCheck::Faults(c), QStringList());
}

// The pairs list needs no scroll bar, empty or with figures at their fields' limits, and
// shows them whole ("-20,125" showed "-20,12" on a German desktop); a figure typed over a
// cell longer than any field lets in is cut short and shows whole as its tooltip.
TEST_F(ConstantsWindowTest, ThePairsListShowsItsFiguresWholeWithoutAScrollBar)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto english = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    Open();
    ConstantsWindow* c = Generate(Editor(), false);
    ASSERT_TRUE(c);
    const QScrollBar* across = c->ListPairs->horizontalScrollBar();
    EXPECT_FALSE(across->isVisible()) << "empty";
    AddPair(c, "8000", "1500", "2250", "-20,125");
    AddPair(c, "99999,999", "99999,999", "16948,999", "-273,149");
    EXPECT_FALSE(across->isVisible());
    EXPECT_EQ(LayoutCheck::Faults(c), QStringList());

    const QString longer = "123456789012345,5";
    EditCell(c->ListPairs, 0, 0, longer);
    const QTableWidgetItem* speed = c->ListPairs->item(c->ListPairs->rowCount() - 1, 0);
    ASSERT_EQ(speed->text(), longer) << "the fastest last";
    EXPECT_FALSE(across->isVisible());
    EXPECT_EQ(LayoutCheck::TipOf(c->ListPairs, c->ListPairs->indexFromItem(speed)), longer);
}
