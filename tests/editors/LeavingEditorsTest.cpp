// Leaving what was typed in an editor, as the user leaves it: changes that cannot be saved
// yet are asked about on every way out, with the reason, and going back keeps them as
// typed; the question after a Save about a row received with an update stands over its
// editor, names the record and keeps the chooser on it; the measuring motor hears only
// its own fields.

#include "EditorFixture.h"
#include "core/ShownText.h"
#include "editors/BatDialog.h"
#include "editors/ConstantsWindow.h"
#include "editors/ESCDialog.h"
#include "editors/EditorFields.h"
#include "editors/GearDialog.h"
#include "editors/MessmotorWindow.h"
#include "editors/MotDialog.h"
#include "editors/MotorFields.h"
#include "editors/PropDialog.h"
#include "editors/WireDialog.h"
#include "model/RecordOps.h"

#include <QTableWidget>
#include <QToolButton>

#include <functional>

namespace {

const QString CannotSave = QStringLiteral("These changes cannot be saved yet.");
const QString Modify = QStringLiteral("Do you really want to modify this database entry?");

QString GiveUpExplanation(const QString& about, const QString& why)
{
    return about + QStringLiteral("\n\n") + why
        + QStringLiteral("\n\nGo back to the changes to complete them, or give them up.");
}

QString Changed(const QString& kind, const QString& name, const QString& window)
{
    return QStringLiteral("Your changes to the %1 \"%2\" in the \"%3\" window are not saved yet.")
        .arg(kind, ShownText::Isolated(name), window);
}

class LeavingEditors : public EditorTest {
protected:
    // The editor an Edit menu item opens, in front.
    template <typename Editor>
    QPointer<Editor> FromEditMenu(const char* item, QPointer<QWidget>& property)
    {
        Activate(w);
        EXPECT_TRUE(app->Dispatch(item));
        QPointer<Editor> e = qobject_cast<Editor*>(property.data());
        if (e)
            Activate(e);
        return e;
    }
    // Ctrl+W typed in the window.
    static void CtrlW(QWidget* window)
    {
        Activate(window);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QApplication::processEvents();
    }
    // The id of the chooser's row shown (0 for a new record).
    static int ShownId(const ComponentEditor* e) { return e->Combo->currentData().toInt(); }
    // The chooser's text each time a question is asked.
    std::function<void()> NoteChooser(ComponentEditor* e, QStringList& shown)
    {
        return [e, &shown] { shown << e->Combo->currentText(); };
    }
};

// A stored battery whose Cell voltage was typed out of range (Save disabled): every way out
// asks, says why, and "Go Back" keeps the battery and what was typed, the chooser on it.
// A text that is no number is kept as typed too and named as the reason. Given up, the
// editor goes on and the row keeps what it held; typed right, the next Save stores it.
TEST_F(LeavingEditors, ChangesThatCannotBeSavedYetAreAskedAboutOnEveryWayOut)
{
    Open();
    QPointer<BatDialog> b = FromEditMenu<BatDialog>("EditBattery", w->BatDia);
    ASSERT_TRUE(b);
    const int stored = b->bat.id;
    const QString name = b->bat.Name;
    const QString other = stored == Pack5000 ? "LiPo 2200" : "LiPo 5000";
    const double volt = Column("Batteries", "Volt", stored).toDouble();
    const QString about = Changed("battery", name, "Battery");
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"another row picked", [&] { PickRow(b, other); }},
        {"the battery shown picked again", [&] { PickRow(b, name); }},
        {"New", [&] { Click(b, 1); }},
        {"Ctrl+W", [&] { CtrlW(b); }},
        {"the window closed", [&] { b->close(); }},
        {"New Battery picked in the main window", [&] { Activate(w); Pick(w->PopupBat, "New Battery"); }},
        {"Quit", [&] { Activate(w); app->Dispatch("AblageBeenden"); }},
    };
    // A number out of range is shown as the record holds it; a text that is no number
    // stays as typed.
    const struct {
        const char* typed;
        const char* kept;
        QString why;
    } typings[] = {
        {"9", "9.0", "Please enter the single cell voltage"},
        {"3,x", "3,x", EditorFields::NumberRefusal("Cell voltage [V]", "3,x")},
    };
    for (const auto& typing : typings) {
        Activate(b);
        Type(b->EditF[6], typing.typed);
        ASSERT_FALSE(b->SaveEnabled());
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(typing.typed) + ", " + way.way);
            dialogs.Clear();
            QStringList chooser;
            dialogs.onAsk = NoteChooser(b, chooser);
            dialogs.answers.push_back(Answer::Default);   // "Go Back"
            way.leave();
            QApplication::processEvents();
            dialogs.onAsk = {};
            ASSERT_EQ(dialogs.Texts("ask"), QStringList({CannotSave}));
            EXPECT_EQ(dialogs.log.back().explanation, GiveUpExplanation(about, typing.why));
            EXPECT_EQ(dialogs.log.back().buttons, (QStringList{"Go Back", "", "Give Up Changes"}));
            EXPECT_EQ(dialogs.log.back().over, b.data());
            EXPECT_EQ(chooser, QStringList{name}) << "the chooser shows the battery asked about";
            ASSERT_TRUE(b && b->isVisible());
            ASSERT_TRUE(w && w->isVisible());
            EXPECT_EQ(b->bat.id, stored);
            EXPECT_EQ(b->Combo->currentText(), name);
            EXPECT_EQ(b->EditF[6]->text(), typing.kept);
            EXPECT_FALSE(b->SaveEnabled());
        }
    }

    // Given up: the editor shows the other battery, the row keeps its voltage.
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Alternate);   // "Give Up Changes"
    PickRow(b, other);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({CannotSave}));
    EXPECT_EQ(b->Combo->currentText(), other);
    EXPECT_DOUBLE_EQ(Column("Batteries", "Volt", stored).toDouble(), volt);
    // Left unchanged, the other battery goes without a question; typed right, the first
    // one is saved.
    dialogs.Clear();
    PickRow(b, name);
    EXPECT_TRUE(dialogs.log.empty());
    Type(b->EditF[6], "3,8");
    ASSERT_TRUE(b->SaveEnabled());
    Click(b, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_DOUBLE_EQ(Column("Batteries", "Volt", stored).toDouble(), 3.8);
    dialogs.Clear();
    b->close();
    EXPECT_TRUE(dialogs.log.empty()) << "saved, the editor closes without a question";
}

// Ctrl+S with a text Save cannot take yet (Save disabled: the propeller's Diameter, the
// gearbox's Ratio, that does not read): it says why, in the words leaving the record says it
// in, and stores nothing; the text stays for its correction.
TEST_F(LeavingEditors, CtrlSWithATextSaveCannotTakeSaysWhy)
{
    Open();
    const struct Case {
        const char* item;
        QPointer<QWidget> MainWindow::*editor;
        int id, field;
        const char* typed;
        QString why;
        const char* table;
        const char* column;
    } cases[] = {
        {"EditPropeller", &MainWindow::propdia, Sport, 1, "10x", EditorFields::NumberRefusal("Diameter [inch]", "10x"),
         "Props", "Dia"},
        {"EditGearbox", &MainWindow::GearDia, Planetary, 0, "2:1", EditorFields::NumberRefusal("Gear ratio", "2:1"),
         "Gear", "ratG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QPointer<ComponentEditor> e = FromEditMenu<ComponentEditor>(c.item, w->*c.editor);
        ASSERT_TRUE(e);
        PickRow(e, e->Combo->findData(c.id));
        const double stored = Column(c.table, c.column, c.id).toDouble();
        Type(e->EditF[c.field], c.typed);
        ASSERT_FALSE(e->SaveEnabled());
        dialogs.Clear();
        QTest::keyClick(e->EditF[c.field], Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(dialogs.Messages(), QStringList({CannotSave + " " + c.why}));
        EXPECT_EQ(e->EditF[c.field]->text(), c.typed);
        EXPECT_DOUBLE_EQ(Column(c.table, c.column, c.id).toDouble(), stored);
        dialogs.answers.push_back(Answer::Alternate);   // "Give Up Changes"
        e->close();
    }
}

// The record shown asked for again: Edit > Battery from the main window showing that pack
// brings the editor forward with what was typed, without a question; the same row picked
// again in the chooser reads the record again only on the user's word ("Save Changes?":
// Cancel keeps the typed weight, Don't save shows the stored one).
TEST_F(LeavingEditors, TheRecordShownAskedForAgainKeepsWhatWasTyped)
{
    Open();
    QPointer<BatDialog> b = FromEditMenu<BatDialog>("EditBattery", w->BatDia);
    ASSERT_TRUE(b);
    const int stored = b->bat.id;
    const QString name = b->bat.Name;
    const double weight = Column("Batteries", "Weight", stored).toDouble();
    Type(b->EditF[4], "135.5");
    QTest::keyClick(b->EditF[4], Qt::Key_Tab);
    ASSERT_TRUE(b->SaveEnabled());
    dialogs.Clear();
    EXPECT_EQ(FromEditMenu<BatDialog>("EditBattery", w->BatDia), b);
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_EQ(b->Combo->currentText(), name);
    EXPECT_EQ(b->EditF[4]->text(), "135.5");
    EXPECT_TRUE(b->SaveEnabled());

    dialogs.answers.push_back(Answer::Cancel);
    PickRow(b, name);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    EXPECT_EQ(dialogs.log.back().over, b.data());
    EXPECT_EQ(b->EditF[4]->text(), "135.5");
    EXPECT_TRUE(b->SaveEnabled());
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
    PickRow(b, name);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Save Changes?"}));
    EXPECT_DOUBLE_EQ(EditorFields::Number(b->EditF[4]->text()), weight);
    EXPECT_FALSE(b->SaveEnabled());
    EXPECT_DOUBLE_EQ(Column("Batteries", "Weight", stored).toDouble(), weight);
    // Nothing of the user's: picked again, it is read again without a question.
    dialogs.Clear();
    PickRow(b, name);
    EXPECT_TRUE(dialogs.log.empty());
}

// A new propeller without constants (Save disabled): Cancel, Ctrl+W and a row picked each
// ask why it cannot be saved; "Go Back" keeps it as typed, and the main window's "New
// Propeller" row, which asks for what the editor shows, keeps it without a question.
// "Give Up Changes" on Cancel goes back to the propeller shown before, nothing stored.
TEST_F(LeavingEditors, ANewPropellerWithoutConstantsIsAskedAboutOnEveryWayOut)
{
    Open();
    QPointer<PropDialog> p = FromEditMenu<PropDialog>("EditPropeller", w->propdia);
    ASSERT_TRUE(p);
    const int before = p->Prop.id;
    const QString shownBefore = p->Combo->currentText();
    Click(p, 1);
    ASSERT_EQ(p->Prop.id, 0);
    TypeName(p, "Fresh 9");
    Type(p->EditF[1], "9");
    Type(p->EditF[2], "5");
    ASSERT_FALSE(p->SaveEnabled());
    const int props = db->GetID("select count(*) from Props");
    const QString why = QStringLiteral("You cannot register a propeller without power data. Please fill in either "
                                       "power factor and exponent or n100W");
    const QString about = QStringLiteral("The new propeller \"%1\" in the \"Propeller\" window is not saved yet.")
                              .arg(ShownText::Isolated("Fresh 9"));
    const struct {
        const char* way;
        std::function<void()> leave;
        bool asks;
    } ways[] = {
        {"Cancel", [&] { Click(p, 3); }, true},
        {"Ctrl+W", [&] { CtrlW(p); }, true},
        {"a type row picked", [&] { PickRow(p, 1); }, true},
        {"New Propeller picked in the main window", [&] { Activate(w); Pick(w->PopupProps, "New Propeller"); }, false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Default);   // "Go Back"
        way.leave();
        QApplication::processEvents();
        dialogs.answers.clear();
        if (way.asks) {
            ASSERT_EQ(dialogs.Texts("ask"), QStringList({CannotSave}));
            EXPECT_EQ(dialogs.log.back().explanation, GiveUpExplanation(about, why));
            EXPECT_EQ(dialogs.log.back().over, p.data());
        } else {
            EXPECT_TRUE(dialogs.log.empty()) << dialogs.Messages().join('\n').toStdString();
        }
        ASSERT_TRUE(p && p->isVisible());
        EXPECT_EQ(p->Prop.id, 0);
        EXPECT_EQ(p->Combo->currentText(), "Fresh 9");
        EXPECT_DOUBLE_EQ(EditorFields::Number(p->EditF[1]->text()), 9.0);
        EXPECT_DOUBLE_EQ(EditorFields::Number(p->EditF[2]->text()), 5.0);
        EXPECT_FALSE(p->SaveEnabled());
        EXPECT_EQ(p->EditF[10]->text(), "") << "the power factor left empty";
    }
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Alternate);   // "Give Up Changes"
    Click(p, 3);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({CannotSave}));
    EXPECT_EQ(p->Prop.id, before);
    EXPECT_EQ(p->Combo->currentText(), shownBefore);
    EXPECT_EQ(db->GetID("select count(*) from Props"), props);
    dialogs.Clear();
    p->close();
    EXPECT_TRUE(dialogs.log.empty());
}

// Every editor opened from its Edit item (the winding calculator aside, whose new stator
// without a name is the figures it computes with): a new record given a number but no name
// cannot be saved; Ctrl+W asks why, "Go Back" keeps the window and the number, "Give Up Changes"
// closes it and stores nothing. A new record left untouched closes without a question.
TEST_F(LeavingEditors, EveryEditorAsksAboutANewRecordThatCannotBeSavedYet)
{
    using namespace MotorFields;
    const struct {
        const char* item;
        QPointer<QWidget> MainWindow::*editor;
        const char* table;
        int field;
        const char* kind;
    } editors[] = {
        {"EditESC", &MainWindow::EscDia, "ESC", 1, "speed controller"},
        {"EditGearbox", &MainWindow::GearDia, "Gear", 3, "gearbox"},
        {"EditBattery", &MainWindow::BatDia, "Batteries", 3, "battery"},
        {"EditMotor", &MainWindow::MotDia, "Motors", Weight, "motor"},
    };
    Open();
    for (const auto& c : editors) {
        SCOPED_TRACE(c.item);
        QPointer<ComponentEditor> e = FromEditMenu<ComponentEditor>(c.item, w->*c.editor);
        ASSERT_TRUE(e);
        const int rows = db->GetID(QStringLiteral("select count(*) from ") + c.table);
        if (ShownId(e) > 0)
            Click(e, 1);
        ASSERT_EQ(ShownId(e), 0);
        dialogs.Clear();
        Type(e->EditF[c.field], "77");
        ASSERT_FALSE(e->SaveEnabled());
        dialogs.answers.push_back(Answer::Default);   // "Go Back"
        CtrlW(e);
        ASSERT_EQ(dialogs.Texts("ask"), QStringList({CannotSave}));
        const QString about = QStringLiteral("The new %1 in the \"%2\" window (still without a name) is not saved yet.")
                                  .arg(c.kind, e->windowTitle());
        EXPECT_EQ(dialogs.log.back().explanation,
                  GiveUpExplanation(about, RecordOps::EmptyNameMessage() + QLatin1Char('.')));
        EXPECT_EQ(dialogs.log.back().over, e.data());
        ASSERT_TRUE(e && e->isVisible());
        EXPECT_EQ(e->EditF[c.field]->text(), "77");
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Alternate);   // "Give Up Changes"
        CtrlW(e);
        EXPECT_EQ(dialogs.Texts("ask"), QStringList({CannotSave}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(e && e->isVisible());
        EXPECT_EQ(db->GetID(QStringLiteral("select count(*) from ") + c.table), rows);

        // Untouched, a new record goes without a word.
        e = FromEditMenu<ComponentEditor>(c.item, w->*c.editor);
        ASSERT_TRUE(e);
        if (ShownId(e) > 0)
            Click(e, 1);
        dialogs.Clear();
        CtrlW(e);
        EXPECT_TRUE(dialogs.log.empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(e && e->isVisible());
    }
}

// A row received with an update, changed in its editor and saved on the way out: "Do you
// really want to modify this database entry?" stands over the editor, names the record as
// its list does (a propeller by its size and name, which others may share) and its window,
// and the chooser shows that record while it asks (on "another row" too). "No"
// keeps the editor on the record with its change; the Save that follows stores it after Yes.
TEST_F(LeavingEditors, TheQuestionAfterSaveStandsOverItsEditorAndNamesTheRecord)
{
    const struct {
        const char* way;
        const char* item;
        QPointer<QWidget> MainWindow::*editor;
        const char* table;
        int id;
        int field;
        const char* typed;
        const char* kind;
        const char* window;
        std::function<void(ComponentEditor*, MainWindow*)> leave;
        bool saveChanges;   // asked "Save Changes?" first
    } ways[] = {
        {"Quit", "EditBattery", &MainWindow::BatDia, "Batteries", Pack2200, 4, "123", "battery", "Battery",
         [](ComponentEditor*, MainWindow* w) { Activate(w); App::Instance()->Dispatch("AblageBeenden"); }, true},
        {"another row", "EditBattery", &MainWindow::BatDia, "Batteries", Pack2200, 4, "124", "battery", "Battery",
         [](ComponentEditor* e, MainWindow*) { PickRow(e, "LiPo 5000"); }, true},
        {"Save", "EditESC", &MainWindow::EscDia, "ESC", Hawk, 1, "42", "speed controller", "ESC",
         [](ComponentEditor* e, MainWindow*) { Click(e, 2); }, false},
        {"propeller: New Propeller in the main window", "EditPropeller", &MainWindow::propdia, "Props", Sport, 4, "13",
         "propeller", "Propeller",
         [](ComponentEditor*, MainWindow* w) { Activate(w); Pick(w->PopupProps, "New Propeller"); }, true},
        {"propeller: New", "EditPropeller", &MainWindow::propdia, "Props", Sport, 4, "14", "propeller", "Propeller",
         [](ComponentEditor* e, MainWindow*) { Click(e, 1); }, true},
    };
    Open();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ASSERT_TRUE(db->Execute(QStringLiteral("update %1 set tbs=4 where myid=?").arg(way.table), {way.id}));
        QPointer<ComponentEditor> e = FromEditMenu<ComponentEditor>(way.item, w->*way.editor);
        ASSERT_TRUE(e);
        if (ShownId(e) != way.id) {
            PickRow(e, static_cast<int>(e->Combo->findData(way.id)));
            Activate(e);
        }
        ASSERT_EQ(ShownId(e), way.id);
        const QString name = e->Combo->currentText();
        const QString listed = e->Combo->itemText(e->Combo->currentIndex());
        const QVariant before = Column(way.table, "ts", way.id);
        Type(e->EditF[way.field], way.typed);
        ASSERT_TRUE(e->SaveEnabled());
        dialogs.Clear();
        QStringList chooser;
        dialogs.onAsk = NoteChooser(e, chooser);
        if (way.saveChanges)
            dialogs.answers.push_back(Answer::Default);   // "Save"
        dialogs.answers.push_back(Answer::Default);       // "No"
        way.leave(e, w);
        QApplication::processEvents();
        dialogs.onAsk = {};
        const QStringList asked = way.saveChanges ? QStringList{"Save Changes?", Modify} : QStringList{Modify};
        ASSERT_EQ(dialogs.Texts("ask"), asked);
        EXPECT_EQ(dialogs.log.back().explanation,
                  QStringLiteral("The %1 \"%2\" in the \"%3\" window came with a database update: Yes writes your "
                                 "changes over it.")
                      .arg(way.kind, listed, e->windowTitle()));
        if (QString(way.table) == "Props") {
            EXPECT_EQ(listed, "10x6 Sport");
        }
        EXPECT_EQ(dialogs.log.back().over, e.data());
        EXPECT_EQ(chooser, QStringList(asked.size(), name)) << "the chooser shows the record asked about";
        ASSERT_TRUE(e && e->isVisible());
        ASSERT_TRUE(w && w->isVisible());
        EXPECT_EQ(ShownId(e), way.id);
        EXPECT_EQ(e->Combo->currentText(), name);
        EXPECT_DOUBLE_EQ(EditorFields::Number(e->EditF[way.field]->text()), QString(way.typed).toDouble());
        EXPECT_TRUE(e->SaveEnabled());
        EXPECT_EQ(Column(way.table, "ts", way.id), before) << "nothing written";
        // Saved after Yes.
        dialogs.Clear();
        dialogs.answers.push_back(Answer::Alternate);   // "Yes"
        Click(e, 2);
        EXPECT_EQ(dialogs.Texts("ask"), QStringList({Modify}));
        EXPECT_EQ(dialogs.log.back().over, e.data());
        EXPECT_FALSE(e->SaveEnabled());
        EXPECT_EQ(Column(way.table, "tbs", way.id).toInt(), 0);
        dialogs.Clear();
        e->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialogs.log.empty());
    }
}

// Pairs typed into a constants window of the propeller editor (Generate, keys, Return adds
// each): every way out asks over that window. Where Set can hand them over, "Set Constants?"
// (Cancel keeps them); where it cannot yet, because the entry row holds a speed that is no
// number, why, with Go Back, which keeps the pairs and the typed text. Given up, nothing
// reaches the editor; the close after Go Back asks again, and Set there hands the fit over.
TEST_F(LeavingEditors, PairsTypedIntoAConstantsWindowAreAskedAboutOnEveryWayOut)
{
    Open();
    QPointer<PropDialog> p = FromEditMenu<PropDialog>("EditPropeller", w->propdia);
    ASSERT_TRUE(p);
    const QString factorBefore = p->EditF[4]->text();
    QPointer<ConstantsWindow> c;
    const auto generate = [&] {
        Activate(p);
        QTest::mouseClick(p->GenerateThr, Qt::LeftButton);
        c = p->ThrConstantsDW;
        ASSERT_TRUE(c);
        Activate(c);
        for (const auto& [speed, thrust] : {std::pair{"8000", "1500"}, std::pair{"10000", "2300"}}) {
            c->EditF[0]->setFocus();
            QTest::keyClicks(c->EditF[0], speed);
            QTest::keyClick(c->EditF[0], Qt::Key_Tab);
            QTest::keyClicks(c->EditF[1], thrust);
            QTest::keyClick(c->EditF[1], Qt::Key_Return);
        }
        ASSERT_EQ(c->ListPairs->rowCount(), 2);
        ASSERT_TRUE(c->ButtonSet->isEnabled());
    };
    generate();
    const QString about = QStringLiteral("The pairs in the \"Generate thrust constants\" window for the propeller "
                                         "\"%1\" are not set yet.")
                              .arg(p->Prop.SizeName());
    const struct {
        const char* way;
        std::function<void()> leave;
    } ways[] = {
        {"the window closed", [&] { c->close(); }},
        {"Escape", [&] { Activate(c); QTest::keyClick(c->EditF[0], Qt::Key_Escape); }},
        {"Cancel", [&] { QTest::mouseClick(c->ButtonCancel, Qt::LeftButton); }},
        {"Close Window", [&] { Activate(c); app->Dispatch("FileCloseWindow"); }},
        {"the editor's Ctrl+W", [&] { CtrlW(p); }},
        {"Quit", [&] { Activate(w); app->Dispatch("AblageBeenden"); }},
    };
    const QString refused = Globals::NotANumber("\"Prop speed [rpm]\"", "9x00");
    const struct {
        const char* typed;   // into the entry row's speed, not added
        QString question;
        QString explanation;
        QStringList buttons;
        Answer stay;
    } cases[] = {
        {"", "Set Constants?", about + " Set hands their factor and exponent to the propeller editor.",
         {"Set", "Cancel", "Don't set"}, Answer::Cancel},
        {"9x00", CannotSave, GiveUpExplanation(about, refused), {"Go Back", "", "Give Up Changes"}, Answer::Default},
    };
    for (const auto& typing : cases) {
        Activate(c);
        Type(c->EditF[0], typing.typed);
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(typing.typed) + ", " + way.way);
            dialogs.Clear();
            dialogs.answers.push_back(typing.stay);
            way.leave();
            QApplication::processEvents();
            dialogs.answers.clear();
            ASSERT_EQ(dialogs.Texts("ask"), QStringList{typing.question});
            EXPECT_EQ(dialogs.log.back().explanation, typing.explanation);
            EXPECT_EQ(dialogs.log.back().buttons, typing.buttons);
            EXPECT_EQ(dialogs.log.back().over, c.data());
            ASSERT_TRUE(c && c->isVisible());
            ASSERT_TRUE(p && p->isVisible());
            ASSERT_TRUE(w && w->isVisible());
            EXPECT_EQ(c->ListPairs->rowCount(), 2);
            EXPECT_EQ(c->EditF[0]->text(), typing.typed);
            EXPECT_EQ(p->EditF[4]->text(), factorBefore);
        }
    }

    // Given up: the window goes, the editor keeps its constants and nothing to save.
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Alternate);   // "Give Up Changes"
    Activate(c);
    QTest::keyClick(c->EditF[0], Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{CannotSave});
    EXPECT_FALSE(c && c->isVisible());
    EXPECT_FALSE(p->ThrConstantsDW);
    EXPECT_EQ(p->EditF[4]->text(), factorBefore);
    EXPECT_FALSE(p->SaveEnabled());

    // Typed again, the entry row mended after Go Back: the next close asks to set, and Set
    // hands the fit to the editor, whose own Ctrl+W then asks about its changes.
    generate();
    Type(c->EditF[0], "9x00");
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Default);   // "Go Back"
    CtrlW(p);
    ASSERT_EQ(dialogs.Texts("ask"), QStringList{CannotSave});
    ASSERT_TRUE(c && p && p->isVisible());
    Type(c->EditF[0], "");
    dialogs.Clear();
    dialogs.answers.push_back(Answer::Default);   // "Set"
    dialogs.answers.push_back(Answer::Cancel);    // the editor's "Save Changes?"
    CtrlW(p);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList({"Set Constants?", "Save Changes?"}));
    EXPECT_EQ(dialogs.log.back().over, p.data());
    EXPECT_FALSE(c && c->isVisible());
    ASSERT_TRUE(p && p->isVisible());
    EXPECT_NE(p->EditF[4]->text(), factorBefore);
    EXPECT_EQ(p->EditF[9]->text(), "QX generated");
    EXPECT_TRUE(p->SaveEnabled());

    // A window opened and left as it opened goes without a word.
    Activate(p);
    QTest::mouseClick(p->GeneratePwr, Qt::LeftButton);
    QPointer<ConstantsWindow> power = p->PwrConstantsDW;
    ASSERT_TRUE(power);
    dialogs.Clear();
    QTest::mouseClick(power->ButtonCancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_FALSE(power && power->isVisible());
}

// The measuring motor hears the whole program only for the windows that come to the front:
// a field of another window left or confirmed computes nothing of it, its own fields do.
class CountingMessmotor final : public MessmotorWindow {
public:
    using MessmotorWindow::MessmotorWindow;
    int calculated = 0;

protected:
    void Calculate() override { ++calculated; }
};

TEST_F(LeavingEditors, TheMeasuringMotorComputesOnlyForItsOwnFields)
{
    Open();
    QPointer<CountingMessmotor> m = new CountingMessmotor(w, nullptr, nullptr);
    Activate(w);
    QLineEdit* other = w->EditMain[0];
    other->setFocus();
    QApplication::processEvents();
    // Its own field, left as the main window came to the front, was its own to compute.
    m->calculated = 0;
    QTest::keyClick(other, Qt::Key_Return);
    w->EditMain[1]->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(m->calculated, 0) << "a field of the main window";
    Activate(m);
    m->EditFieldU->setFocus();
    QTest::keyClick(m->EditFieldU, Qt::Key_Return);
    EXPECT_GT(m->calculated, 0) << "its own field";
    m->close();
}

}
