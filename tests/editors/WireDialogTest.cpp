// The winding calculator as the user reaches it from the Tools and Edit menus: the
// worked stator typed in, the turns following the maximum or typed, stator records
// saved, copied, deleted and reopened by "stator_id", and its contextual clicks.

#include "EditorFixture.h"
#include "LayoutCheck.h"
#include "ToolTestSupport.h"
#include "app/ContextHelp.h"
#include "core/Prefs.h"
#include "editors/WireDialog.h"

#include <QDir>
#include <QFile>

namespace {

class WireCalcTest : public EditorTest {
protected:
    // Opens the calculator with a menu command of the main window.
    WireDialog* Calculator(const char* command = "ToolsWireCalculator")
    {
        if (!w)
            Open();
        Activate(w);
        EXPECT_TRUE(app->Dispatch(command)) << command;
        auto* e = qobject_cast<WireDialog*>(w->StatDia.data());
        if (e)
            Activate(e);
        return e;
    }
    // Types a field's text and presses Return.
    static void Enter(WireDialog* e, int field, const QString& text)
    {
        Type(e->EditF[field], text);
        QTest::keyClick(e->EditF[field], Qt::Key_Return);
    }
    static void EnterExample(WireDialog* e)
    {
        for (const auto& [field, text] : {std::pair{0, "0.5"}, {1, "1"}, {2, "10"}, {3, "3"}, {4, "5"}, {5, "4"},
                                          {6, "10"}, {8, "3"}})
            Enter(e, field, text);
    }
    // The read-outs from top to bottom: text, or "(hidden)".
    static QStringList Readouts(const WireDialog* e)
    {
        QStringList shown;
        for (int i : {3, 5, 7, 9, 11, 21, 19, 24, 32, 26, 28, 30, 36})
            shown << (e->StaticT[i]->isHidden() ? QStringLiteral("(hidden)") : e->StaticT[i]->text());
        return shown;
    }
    int AddStator(int id, const QString& name, double wireDia, double slotWi, double turns)
    {
        Insert("Stators",
               {"myid", "tbs", "Name", "Rem", "StatorDia", "StatorH", "SlotL", "SlotWa", "SlotWi", "ToothW", "Teethpp",
                "turns", "WireDia", "Wirecount", "ts"},
               {id, 0, name, "a note", 28.0, 10.0, 10.0, 5.0, slotWi, 4.0, 3, turns, wireDia, 1, "2024-03-04 05:06:07"});
        return id;
    }
};

const QStringList kExampleReadouts = {"0.196",  "(hidden)", "37.44", "12.73", "22.06",  "18-18-17-12-4", "69",
                                      "7217",  "13.55",    "654.3", "1308.5", "436.2", "38.09"};

}

TEST_F(WireCalcTest, TheWorkedStatorTypedIntoTheCalculatorOfTheToolsMenu)
{
    WireDialog* e = Calculator();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "Wire & Stator Calculator");
    EXPECT_TRUE(WindowMenu().contains("Wire & Stator Calculator"));
    // Its Window-menu item brings it to the front.
    Activate(w);
    for (QAction* item : app->InstalledMenuBar()->Menu("WindowMenu")->actions())
        if (MenuText(item->text()) == "Wire & Stator Calculator")
            item->trigger();
    EXPECT_TRUE(QTest::qWaitFor([e] { return QApplication::activeWindow() == e; }));
    EXPECT_EQ(ChooserRows(e), QStringList({""})) << "no stator stored: a new one";
    EXPECT_EQ(e->stat.id, 0);
    EXPECT_FALSE(e->PushB[0]->isEnabled());
    EXPECT_FALSE(e->PushB[1]->isEnabled());
    EXPECT_EQ(Readouts(e), QStringList(13, "(hidden)"));

    EnterExample(e);
    EXPECT_EQ(Readouts(e), kExampleReadouts);
    EXPECT_EQ(e->EditF[10]->text(), "69");
    EXPECT_FALSE(e->PushB[2]->isEnabled()) << "no name: nothing to save";

    // Two wires in parallel: the respective diameter shows with its label.
    Enter(e, 1, "2");
    EXPECT_EQ(e->StaticT[5]->text(), "0.707");
    EXPECT_FALSE(e->StaticT[4]->isHidden());
    EXPECT_EQ(e->StaticT[19]->text(), "34.5");
    EXPECT_EQ(e->EditF[10]->text(), "34.5") << "the turns follow the new maximum";
    EXPECT_EQ(e->StaticT[24]->text(), "3630");
    Enter(e, 1, "1");
    EXPECT_EQ(e->EditF[10]->text(), "69");
    EXPECT_TRUE(e->StaticT[4]->isHidden());

    // Turns typed while the maximum shows are kept, up to 2.3 times the maximum.
    Type(e->EditF[10], "200");
    EXPECT_FALSE(e->StaticT[19]->isHidden()) << "typing turns leaves the maximum";
    QTest::keyClick(e->EditF[10], Qt::Key_Return);
    EXPECT_EQ(e->EditF[10]->text(), "159");
    EXPECT_EQ(e->StaticT[24]->text(), "16575");
    e->EditF[10]->setFocus();
    Type(e->EditF[10], "40");
    QTest::keyClick(e->EditF[10], Qt::Key_Tab);   // leaving the field computes as well
    EXPECT_FALSE(e->EditF[10]->hasFocus());
    EXPECT_EQ(e->EditF[10]->text(), "40");
    EXPECT_EQ(e->StaticT[32]->text(), "7.85");
    // Another field edited: the maximum hides until the next calculation, which
    // brings the turns back to the maximum.
    Type(e->EditF[5], "4.0");
    EXPECT_TRUE(e->StaticT[19]->isHidden());
    QTest::keyClick(e->EditF[5], Qt::Key_Return);
    EXPECT_EQ(e->EditF[10]->text(), "69");

    // Inputs no stator has end in no figure rather than a hang or "nan"; a text that is
    // no number is named once, however the field is left.
    for (const char* absurd : {"1e308", "-3", "0", "abc", "1e-320"}) {
        for (int field : {0, 1, 2, 3, 4, 5, 6, 8, 10}) {
            dialogs.Clear();
            Enter(e, field, absurd);
            QTest::keyClick(e->EditF[field], Qt::Key_Tab);
            for (const QString& text : Readouts(e))
                EXPECT_FALSE(text.contains("nan", Qt::CaseInsensitive)) << absurd << " in " << field;
            if (QString(absurd) == "abc") {
                EXPECT_EQ(dialogs.Messages().size(), 1) << field;
                EXPECT_TRUE(dialogs.Messages().value(0).endsWith(": \"abc\" is not a number.")) << field;
            }
        }
        EnterExample(e);
    }
    EXPECT_EQ(Readouts(e), kExampleReadouts);
    dialogs.Clear();

    // Named and saved: every field but the turns is stored.
    TypeName(e, "Test stator");
    Type(e->EditF[7], "28");
    Type(e->EditF[9], "first try");
    Click(e, 2);
    const int id = IdOf("Stators", "Test stator");
    ASSERT_EQ(id, 1);
    const struct { const char* column; double value; } stored[] = {
        {"WireDia", 0.5}, {"Wirecount", 1}, {"SlotL", 10}, {"SlotWi", 3}, {"SlotWa", 5}, {"ToothW", 4},
        {"StatorH", 10},  {"StatorDia", 28}, {"Teethpp", 3}, {"turns", 0}, {"tbs", 0},
    };
    for (const auto& s : stored)
        EXPECT_DOUBLE_EQ(Column("Stators", s.column, id).toDouble(), s.value) << s.column;
    EXPECT_EQ(Column("Stators", "Rem", id).toString(), "first try");
    EXPECT_EQ(Globals::TagOf(e->Combo, e->Combo->currentIndex()), id);
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    EXPECT_TRUE(e->PushB[0]->isEnabled());
    EXPECT_EQ(e->StaticT[0]->text(), e->stat.ts.section(' ', 0, 0)) << "the record's date";
    EXPECT_EQ(e->EditF[10]->text(), "69") << "a record shown takes the maximum turns";
    EXPECT_EQ(Readouts(e), kExampleReadouts);
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // The stator command of the Edit menu re-targets the open calculator to a new stator.
    Activate(w);
    ASSERT_TRUE(app->Dispatch("EditStator"));
    EXPECT_EQ(w->StatDia.data(), e);
    EXPECT_EQ(ToolTest::OpenWindows<WireDialog>().size(), 1);
    EXPECT_EQ(e->Combo->currentIndex(), 0);
    EXPECT_EQ(e->EditF[0]->text(), "");
}

TEST_F(WireCalcTest, StatorsAreSavedCopiedDeletedAndTheLastOneOpensAgain)
{
    const int alpha = AddStator(1, "Alpha", 0.5, 3, 12);
    const int beta = AddStator(2, "Beta", 0.4, 3.5, 20);
    db->Commit();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::stator_id, beta));
    WireDialog* e = Calculator("EditStator");
    ASSERT_TRUE(e);
    EXPECT_EQ(ChooserRows(e), QStringList({"", "Alpha", "Beta"}));
    EXPECT_EQ(e->Combo->currentText(), "Beta");
    EXPECT_EQ(e->EditF[0]->text(), "0.4");
    EXPECT_EQ(e->EditF[3]->text(), "3.5");
    EXPECT_EQ(e->EditF[8]->text(), "3");
    EXPECT_EQ(e->EditF[9]->text(), "a note");
    EXPECT_EQ(e->StaticT[0]->text(), "2024-03-04");
    EXPECT_FALSE(e->StaticT[19]->isHidden());
    EXPECT_EQ(e->EditF[10]->text(), e->StaticT[19]->text()) << "the turns follow the maximum";
    EXPECT_TRUE(e->PushB[0]->isEnabled());
    EXPECT_TRUE(e->PushB[1]->isEnabled());
    EXPECT_FALSE(e->PushB[2]->isEnabled());

    // The turns typed are no edit of the record; a new wire is.
    Type(e->EditF[10], "30");
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    Type(e->EditF[0], "0.45");
    EXPECT_TRUE(e->PushB[2]->isEnabled()) << "a wire edit is an unsaved change";
    EXPECT_DOUBLE_EQ(e->stat.WireDia, 0.45);
    // Leaving the stator asks, and "Save" keeps the new wire.
    dialogs.answers.push_back(Answer::Default);
    PickRow(e, "Alpha");
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    EXPECT_DOUBLE_EQ(Column("Stators", "WireDia", beta).toDouble(), 0.45);
    EXPECT_DOUBLE_EQ(Column("Stators", "turns", beta).toDouble(), 20.0) << "the stored turns stay as they were";
    EXPECT_EQ(e->stat.id, alpha);
    EXPECT_EQ(e->EditF[0]->text(), "0.5");
    EXPECT_EQ(Readouts(e), kExampleReadouts);

    // "Save Configuration" saves like the Save button and is off while Save is.
    EXPECT_FALSE(app->Dispatch("FileSaveConfiguration"));
    Type(e->EditF[1], "2");
    EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
    EXPECT_DOUBLE_EQ(Column("Stators", "Wirecount", alpha).toDouble(), 2.0);
    EXPECT_FALSE(e->PushB[2]->isEnabled());

    // Shift-click on New copies the stator; the copy is saved after an edit.
    dialogs.Clear();
    Click(e, 1, Qt::ShiftModifier);
    EXPECT_EQ(e->Combo->currentText(), "Alpha copy");
    EXPECT_EQ(e->EditF[1]->text(), "2");
    EXPECT_EQ(e->stat.id, 0);
    EXPECT_FALSE(e->PushB[2]->isEnabled());
    Type(e->EditF[6], "12");
    Click(e, 2);
    const int copy = IdOf("Stators", "Alpha copy");
    EXPECT_EQ(copy, 3);
    EXPECT_DOUBLE_EQ(Column("Stators", "StatorH", copy).toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(Column("Stators", "Wirecount", copy).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(Column("Stators", "turns", copy).toDouble(), 12.0);
    EXPECT_EQ(ChooserRows(e), QStringList({"", "Alpha", "Alpha copy", "Beta"}));

    // A new stator may not take a stored name.
    Click(e, 1);
    EXPECT_EQ(e->EditF[0]->text(), "");
    EXPECT_EQ(e->EditF[1]->text(), "");
    TypeName(e, "Beta");
    Click(e, 2);
    EXPECT_TRUE(dialogs.Messages().contains("Beta is already registered. Please choose a unique name"));
    EXPECT_EQ(db->Count("select myid from Stators"), 3);

    // Deleting the copy shows the stator above it.
    dialogs.answers.push_back(Answer::Alternate);   // "Don't save" the refused stator
    PickRow(e, "Alpha copy");
    dialogs.answers.push_back(Answer::Cancel);   // "Delete"
    Click(e, 0);
    EXPECT_FALSE(Column("Stators", "Name", copy).isValid());
    EXPECT_EQ(e->Combo->currentText(), "Alpha");
    EXPECT_EQ(e->stat.id, alpha);

    // Closing keeps the stator for the next opening.
    EXPECT_TRUE(e->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->StatDia);
    EXPECT_EQ(Prefs::Int(Prefs::Key::stator_id), alpha);
    EXPECT_FALSE(WindowMenu().contains("Wire & Stator Calculator"));
    e = Calculator();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->stat.id, alpha);
    EXPECT_EQ(e->Combo->currentText(), "Alpha");

    // A cancelled close keeps the window and writes nothing; a new stator is kept as 0.
    Type(e->EditF[2], "11");
    dialogs.answers.push_back(Answer::Cancel);
    EXPECT_FALSE(e->close());
    dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
    Click(e, 1);
    EXPECT_EQ(e->Combo->currentIndex(), 0);
    EXPECT_TRUE(e->close());
    EXPECT_EQ(Prefs::Int(Prefs::Key::stator_id), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A stator that is gone: the middle row of the chooser.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::stator_id, 99));
    e = Calculator();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Combo->currentText(), "Alpha");
}

TEST_F(WireCalcTest, ContextualClicksOpenConvertersOnLengthsAndHelpOnTheBackground)
{
    ASSERT_TRUE(ToolTest::WriteHelpFile("<html>\n<a name=\"WireCalc\"></a>\nWire\n<a name=\"other\"></a>\n</html>\n"));

    WireDialog* e = Calculator();
    ASSERT_TRUE(e);
    EnterExample(e);
    Type(e->EditF[7], "28");
    const struct {
        QWidget* control;
        const char* kind;   // none: the click opens nothing
        double value;
    } clicks[] = {
        {e->EditF[0], "mm_AWG", 0.5},
        {e->EditF[2], "mm_in", 10},
        {e->EditF[7], "mm_in", 28},
        {e->EditF[1], nullptr, 0},
        {e->EditF[8], nullptr, 0},
        {e->EditF[9], nullptr, 0},
        {e->EditF[10], nullptr, 0},
        {e->StaticT[3], "mm2_in2", e->Figures().CrossSec},
        {e->StaticT[24], "mm_in", 7217.1},
        {e->StaticT[32], "mm2_in2", e->Figures().CrossSec * 69},
        {e->StaticT[36], "g_oz", e->Figures().CopperWeight()},
        {e->StaticT[7], nullptr, 0},    // a read-out without converter
        {e->StaticT[2], nullptr, 0},    // a label
        {e->StaticT[33], nullptr, 0},   // the wire diameter's label
    };
    for (const auto& c : clicks) {
        const QString name = c.control->property("index").toString();
        EXPECT_TRUE(ToolTest::ContextClick(c.control)) << name.toStdString() << " takes the click";
        const QList<Converter*> open = ToolTest::OpenConverters();
        if (c.kind) {
            ASSERT_EQ(open.size(), 1) << name.toStdString();
            EXPECT_EQ(open[0]->unitstring, c.kind);
            EXPECT_NEAR(open[0]->unitval, c.value, 1e-6);
        } else {
            EXPECT_TRUE(open.isEmpty()) << name.toStdString();
        }
        ToolTest::CloseConverters();
    }
    EXPECT_TRUE(dialogs.Texts("document").isEmpty()) << "no control opened the help";

    // Every click opens a converter of its own; without turns the copper is 0.
    ToolTest::ContextClick(e->EditF[0]);
    ToolTest::ContextClick(e->EditF[0]);
    EXPECT_EQ(ToolTest::OpenConverters().size(), 2);
    ToolTest::CloseConverters();
    Type(e->EditF[10], "");
    ToolTest::ContextClick(e->StaticT[32]);
    ASSERT_EQ(ToolTest::OpenConverters().size(), 1);
    EXPECT_EQ(ToolTest::OpenConverters()[0]->unitval, 0.0);
    ToolTest::CloseConverters();

    // The background opens the calculator's help.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(520, 530), e->mapToGlobal(QPoint(520, 530)));
    QApplication::sendEvent(e, &event);
    EXPECT_EQ(dialogs.Texts("document"), QStringList({QDir(Help::HelpFolder()).filePath("WireCalc.html")}));
    EXPECT_EQ(Globals::context, "WireCalc");
}

// What the layout check finds wrong with the read-outs (the typed fields aside).
QString ReadoutFaults(WireDialog* e)
{
    return LayoutCheck::Faults(e).filter(QRegularExpression("^StaticT")).join("\n");
}

TEST_F(WireCalcTest, HugeInputsShowNotAvailableWhereNoStatorHasTheFigure)
{
    WireDialog* e = Calculator();
    ASSERT_TRUE(e);
    EnterExample(e);
    // A wire 1e30 mm thick: no cross-section or density to show, and no wire fits.
    Enter(e, 0, "1e30");
    EXPECT_EQ(Readouts(e).mid(0, 7),
              QStringList({"n.a.", "(hidden)", "n.a.", "n.a.", "n.a.", "", "0"}));
    EXPECT_EQ(ReadoutFaults(e), "");
    // 999999999 teeth per phase: a winding of kilometres.
    EnterExample(e);
    Enter(e, 8, "999999999");
    const QStringList shown = Readouts(e);
    EXPECT_EQ(shown.mid(0, 7), kExampleReadouts.mid(0, 7)) << "the wire and the slot as before";
    EXPECT_EQ(shown.mid(7), QStringList({"n.a.", "13.55", "n.a.", "n.a.", "n.a.", "n.a."}));
    EXPECT_EQ(ReadoutFaults(e), "");
    // A slot a kilometre deep for a thin wire: counts no read-out can hold.
    EnterExample(e);
    Enter(e, 0, "0.01");
    Enter(e, 2, "1e6");
    EXPECT_EQ(e->StaticT[21]->text(), "n.a.");
    EXPECT_EQ(e->StaticT[19]->text(), "n.a.");
    EXPECT_EQ(ReadoutFaults(e), "");
}

TEST_F(WireCalcTest, EveryTextFitsWithAllFiguresShown)
{
    WireDialog* e = Calculator();
    ASSERT_TRUE(e);
    EnterExample(e);
    Enter(e, 1, "2");
    TypeName(e, "A stator with a long name");
    Enter(e, 9, "Remarks");
    ASSERT_FALSE(e->StaticT[19]->isHidden());
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("QUARNEL_PNG_DIR"))
        e->grab().save(qEnvironmentVariable("QUARNEL_PNG_DIR") + "/wirecalc.png");
    const QStringList faults = LayoutCheck::Faults(e);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

namespace {

// The desktop's convention for one test: a system set to another language.
class DesktopLocale {
public:
    explicit DesktopLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DesktopLocale() { QLocale::setDefault(QLocale::c()); }
};

// A figure of the table, "." as written here, in the desktop's form.
QString Desktop(const char* text)
{
    return QString::fromLatin1(text).replace('.', QLocale().decimalPoint());
}

}

TEST_F(WireCalcTest, TheWorkedStatorForOneToNineParallelWiresShowsItsTurnsRoundedOnEachDesktop)
{
    // Each turn takes every wire: the 69 wires of the slot make 69 / n turns, shown with
    // as many decimals as the read-out holds; the copper in the slot stays the same.
    const struct {
        const char* wires;
        const char* maximum;
        double turns;   // what the turns field reads back as
        const char* length;
    } rows[] = {
        {"1", "69", 69, "7217"},           {"2", "34.5", 34.5, "3630"},       {"3", "23", 23, "2434"},
        {"4", "17.25", 17.25, "1836"},     {"5", "13.8", 13.8, "1478"},       {"6", "11.5", 11.5, "1239"},
        {"7", "9.85714", 9.85714, "1068"}, {"8", "8.625", 8.625, "940"},      {"9", "7.66667", 7.66667, "840"},
    };
    for (const char* locale : {"en_US", "de_DE"}) {
        const DesktopLocale desktop(locale);
        WireDialog* e = Calculator();
        ASSERT_TRUE(e) << locale;
        EnterExample(e);
        for (const auto& r : rows) {
            const std::string what = std::string(locale) + ", " + r.wires + " wires";
            Enter(e, 1, r.wires);
            EXPECT_EQ(e->StaticT[19]->text(), Desktop(r.maximum)) << what;
            EXPECT_EQ(Globals::ValTyped(e->EditF[10]->text()), std::optional(r.turns))
                << what << ": " << e->EditF[10]->text().toStdString();
            EXPECT_EQ(e->StaticT[24]->text(), r.length) << what;
            EXPECT_EQ(e->StaticT[32]->text(), Desktop("13.55")) << what;
            EXPECT_EQ(LayoutCheck::Faults(e), QStringList()) << what;
            // The turns shown, read back as the user leaves their field, change no figure.
            const QStringList shown = Readouts(e);
            const QString turns = e->EditF[10]->text();
            e->EditF[10]->setFocus();
            QTest::keyClick(e->EditF[10], Qt::Key_Tab);
            EXPECT_EQ(e->EditF[10]->text(), turns) << what;
            EXPECT_EQ(Readouts(e), shown) << what;
        }
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();
        EXPECT_TRUE(e->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(WireCalcTest, AbsurdAndZeroInputsShowNotAvailableOnlyBeyondSense)
{
    const DesktopLocale desktop("de_DE");
    WireDialog* e = Calculator();
    ASSERT_TRUE(e);
    const struct {
        const char* what;
        int field;
        const char* text;
        const char* layers;    // the read-outs of the slot and the turns field; "-" hidden
        const char* maximum;
        const char* turns;
        const char* length;
    } cases[] = {
        {"a slot 1e300 mm deep", 2, "1e300", "n.a.", "n.a.", "", "-"},
        {"no wire", 0, "0", "-", "-", "", "-"},   // the turns field left as it was
        {"no parallel wires", 1, "0", "-", "-", "", "-"},
        {"a slot without depth", 2, "0", "-", "-", "", "-"},
        {"an outer width of 0", 4, "0", "-", "-", "", "-"},
        {"no tooth", 5, "0", "18-18-17-12-4", "69", "69", "-"},
        {"no teeth", 8, "0", "18-18-17-12-4", "69", "69", "-"},
        {"no turns typed", 10, "0", "18-18-17-12-4", "69", "0", "-"},
        {"fewer turns typed", 10, "40,5", "18-18-17-12-4", "69", "40,5", "4142"},
    };
    for (const auto& c : cases) {
        EnterExample(e);
        Enter(e, c.field, QString::fromLatin1(c.text));
        const auto shown = [e](int i) {
            return e->StaticT[i]->isHidden() ? QStringLiteral("-") : e->StaticT[i]->text();
        };
        EXPECT_EQ(shown(21), c.layers) << c.what;
        EXPECT_EQ(shown(19), c.maximum) << c.what;
        if (c.field > 1) {
            EXPECT_EQ(e->EditF[10]->text(), c.turns) << c.what;
        }
        EXPECT_EQ(shown(24), c.length) << c.what;
        for (const QString& text : Readouts(e))
            EXPECT_FALSE(text.contains("nan", Qt::CaseInsensitive) || text.contains("inf", Qt::CaseInsensitive))
                << c.what;
        EXPECT_EQ(ReadoutFaults(e), "") << c.what;
    }
    // Turns typed while the maximum shows "n.a." are kept, and nothing is figured from them.
    EnterExample(e);
    Enter(e, 2, "1e300");
    Type(e->EditF[10], "50");
    QTest::keyClick(e->EditF[10], Qt::Key_Return);
    EXPECT_EQ(e->StaticT[19]->text(), "n.a.");
    EXPECT_EQ(e->EditF[10]->text(), "50");
    EXPECT_TRUE(e->StaticT[24]->isHidden());
    // A stator again: every figure as before.
    EnterExample(e);
    EXPECT_EQ(e->EditF[10]->text(), "69");
    EXPECT_EQ(e->StaticT[24]->text(), "7217");
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();
}

// The figures read as their values say, on an English and a German desktop: the layers of
// an ordinary stator whatever their number, "n.a." only for a value no stator has and
// then for every figure computed from it alike, whole figures without a separator; and
// every figure shown whole in its read-out.
TEST_F(WireCalcTest, FiguresShowWhatTheirValuesAreAndNotAvailableOnlyTogether)
{
    for (const char* locale : {"en_US", "de_DE"}) {
        const DesktopLocale desktop(locale);
        WireDialog* e = Calculator();
        ASSERT_TRUE(e) << locale;
        const auto enter = [e](const std::initializer_list<std::pair<int, const char*>>& fields) {
            EnterExample(e);
            for (const auto& [field, text] : fields)
                Enter(e, field, Desktop(text));
        };
        const auto shown = [e](int i) { return e->StaticT[i]->isHidden() ? QStringLiteral("-") : e->StaticT[i]->text(); };

        // An ordinary stator: ten layers of a 0.25 mm wire.
        enter({{0, "0.25"}, {2, "8"}});
        EXPECT_EQ(shown(21), "29-28-28-28-28-28-26-19-13-7") << locale;
        EXPECT_EQ(shown(19), "234") << locale;
        EXPECT_EQ(LayoutCheck::Faults(e), QStringList()) << locale;
        // Ten layers of three digits, and a WYE resistance beyond its read-out: the
        // resistances show "n.a." together; the length and the copper show.
        enter({{0, "0.05"}, {8, "15"}});
        EXPECT_EQ(shown(21), "155-154-154-154-154-154-154-154-154-154") << locale;
        EXPECT_EQ(QStringList({shown(24), shown(26), shown(28), shown(30), shown(32), shown(36)}),
                  QStringList({"728676", "n.a.", "n.a.", "n.a.", Desktop("3.03"), Desktop("38.46")}))
            << locale;
        EXPECT_EQ(LayoutCheck::Faults(e), QStringList()) << locale;
        // Ten teeth: resistances of seven digits, whole in their read-outs.
        enter({{0, "0.05"}, {8, "10"}});
        EXPECT_EQ(QStringList({shown(26), shown(28), shown(30)}), QStringList({"4403860", "8807720", "2935907"}))
            << locale;
        EXPECT_EQ(LayoutCheck::Faults(e), QStringList()) << locale;
        // A slot 100 m deep: no count and no maximum to show, so no turns and no figure
        // of the winding at all, rather than a resistance beside an unknown multiple.
        enter({{2, "100000"}});
        EXPECT_EQ(QStringList({shown(21), shown(19), e->EditF[10]->text()}), QStringList({"n.a.", "n.a.", ""}))
            << locale;
        for (int i : {24, 26, 28, 30, 32, 36})
            EXPECT_EQ(shown(i), "-") << locale << " read-out " << i;
        // Whole figures: the respective diameter of four and of sixteen wires of 0.5 mm,
        // a copper weight of 38.997 g.
        enter({{1, "4"}});
        EXPECT_EQ(shown(5), "1") << locale;
        enter({{1, "16"}});
        EXPECT_EQ(shown(5), "2") << locale;
        enter({{6, "10.377"}});
        EXPECT_EQ(shown(36), "39") << locale;
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();
        EXPECT_TRUE(e->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
