/*
 * Operates the unit conversion window, in which pairs of fields convert into each other. The
 * window remembers the field that has the focus in "focussed" and converts from it on Convert, on
 * Return or when the field is left. The tests therefore move the focus for real, which needs an
 * active window. Expected texts have at most seven significant digits and the decimal separator of
 * the default locale.
 */
#include "TestEnvironment.h"
#include "ToolTestSupport.h"
#include "tools/UnitConversion.h"
#include "tools/Units.h"

#include <QLocale>

#include <QPointer>
#include <QPushButton>

namespace {

using namespace ToolTest;

class UnitsTest : public QuarnelTest {
protected:
    UnitsTest() : units(new Units) { EXPECT_TRUE(ShowActive(units)); }
    // The pointer becomes null if the window has already been destroyed, and deleting null does
    // nothing.
    ~UnitsTest() override { delete units; }

    // Types into a field and presses Convert.
    void Enter(QLineEdit* field, const QString& text)
    {
        // The focus comes first because it decides which field is converted; click() presses the
        // button without moving the focus away.
        field->setFocus();
        Type(field, text);
        units->PushConvert->click();
    }

    QPointer<Units> units;
};

TEST_F(UnitsTest, EveryRowConvertsToItsPartner)
{
    struct Row {
        QLineEdit* source;
        const char* typed;
        QLineEdit* target;
        const char* shown;
    };
    const Row rows[] = {
        {units->Editg, "1000", units->Editoz, "35.27461"},
        {units->Editoz, "2", units->Editg, "56.698"},
        {units->EditNcm, "10", units->Editozinch, "14.16"},
        {units->Editozinch, "14.16", units->EditNcm, "10"},
        {units->Editcm, "2.54", units->Editinch, "1"},
        {units->Editinch, "10", units->Editcm, "25.4"},
        {units->Editm, "2", units->Editft, "6.56"},
        {units->Editft, "3.28", units->Editm, "1"},
        {units->Editkm, "5", units->Editmiles, "3.1"},
        {units->Editmiles, "0.62", units->Editkm, "1"},
        {units->EditC, "100", units->EditF, "212"},
        {units->EditF, "-40", units->EditC, "-40"},
        {units->EditC, "-10", units->EditF, "14"},
        {units->Editmm, "25.4", units->EditAWG, "-10"},
        {units->EditAWG, "18.5", units->Editmm, "0.9659808"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source->objectName().toStdString());
        // Empties the results of the previous row, so a text found in another field can only come
        // from this conversion.
        units->PushClear->click();
        Enter(row.source, row.typed);
        EXPECT_EQ(row.target->text(), row.shown);
        // The source keeps what was typed and is not rewritten in the window's own number format.
        EXPECT_EQ(row.source->text(), row.typed);
        // Only that row changes.
        for (QLineEdit* other : units->findChildren<QLineEdit*>()) {
            if (other != row.source && other != row.target) {
                EXPECT_EQ(other->text(), "") << other->objectName().toStdString();
            }
        }
    }
}

TEST_F(UnitsTest, LeavingAFieldConvertsFromIt)
{
    units->Editg->setFocus();
    QTest::keyClicks(units->Editg, "100");
    QTest::keyClick(units->Editg, Qt::Key_Tab);
    EXPECT_EQ(units->Editoz->text(), "3.527461");
    EXPECT_TRUE(units->Editoz->hasFocus());
    EXPECT_EQ(units->focussed, units->Editoz);
    // The second Tab passes through the ounces the window wrote: nothing is converted back.
    QTest::keyClick(units->Editoz, Qt::Key_Tab);
    EXPECT_EQ(units->Editg->text(), "100");
    EXPECT_EQ(units->Editoz->text(), "3.527461");
    EXPECT_EQ(units->focussed, units->EditNcm);
    // Back in the grams, Tab again: still as typed. Typed ounces convert.
    QTest::keyClick(units->EditNcm, Qt::Key_Backtab);
    QTest::keyClick(units->Editoz, Qt::Key_Backtab);
    ASSERT_EQ(units->focussed, units->Editg);
    QTest::keyClick(units->Editg, Qt::Key_Tab);
    QTest::keyClick(units->Editoz, Qt::Key_Tab);
    EXPECT_EQ(units->Editg->text(), "100");
    units->Editoz->setFocus();
    // Typed text counts as an entry even in a field the window had filled, so leaving it now
    // converts: 2 · 28.349 = 56.698.
    Type(units->Editoz, "2");
    QTest::keyClick(units->Editoz, Qt::Key_Tab);
    EXPECT_EQ(units->Editg->text(), "56.698");
    units->PushClear->click();
    units->EditNcm->setFocus();

    // Typing alone converts nothing; Return does.
    QTest::keyClicks(units->EditNcm, "10");
    EXPECT_EQ(units->Editozinch->text(), "");
    QTest::keyClick(units->EditNcm, Qt::Key_Return);
    EXPECT_EQ(units->Editozinch->text(), "14.16");
}

TEST_F(UnitsTest, ACommaOrAPointConvertsOnEveryDesktopAndAnythingElseIsNamed)
{
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        units->PushClear->click();
        // Computed inside the loop because the separator follows the locale: "3.545099" for en_US
        // and "3,545099" for de_DE. The comma in "100,5" must read as a decimal separator in both,
        // not as a grouping mark.
        const QString ounces = UnitConversion::NumberText(100.5 / 28.349);
        for (const char* grams : {"100,5", "100.5"}) {
            Enter(units->Editg, grams);
            EXPECT_EQ(units->Editoz->text(), ounces) << grams;
        }
        dialogs.Clear();
        // FieldValue alone would turn such a text into 0; the window reports it instead and writes
        // nothing.
        Enter(units->Editg, "12 g");
        EXPECT_EQ(dialogs.Messages(), QStringList({"\"g\": \"12 g\" is not a number."}));
        EXPECT_EQ(units->Editoz->text(), ounces) << "the partner stays";
    }
    // Restores the process-wide locale for the tests that follow.
    QLocale::setDefault(QLocale::c());
}

TEST_F(UnitsTest, EmptyFieldsAndClearConvertNothing)
{
    Enter(units->EditC, "20");
    EXPECT_EQ(units->EditF->text(), "68");
    // Leaving an empty field leaves its partner standing.
    Enter(units->EditC, "");
    EXPECT_EQ(units->EditF->text(), "68");

    // Clear (also by Escape) empties every field; leaving the field afterwards converts nothing.
    Enter(units->Editm, "2");
    QTest::keyClick(units->Editm, Qt::Key_Escape);
    for (QLineEdit* f : units->findChildren<QLineEdit*>())
        EXPECT_EQ(f->text(), "") << f->objectName().toStdString();
    // Clear leaves the focus where it was, so moving on to the feet leaves an empty field and has
    // nothing to convert.
    EXPECT_EQ(units->focussed, units->Editm);
    units->Editft->setFocus();
    EXPECT_EQ(units->Editft->text(), "");

    // Convert with no field entered since the last one was left does nothing.
    units->Editkm->setText("5");
    // setText does not move the focus, and the remembered field is cleared by hand, so Convert has
    // no source although the kilometres hold a number.
    units->focussed = nullptr;
    units->PushConvert->click();
    EXPECT_EQ(units->Editmiles->text(), "");
}

TEST_F(UnitsTest, NoGaugeForADiameterOfZeroOrLess)
{
    // Fills the gauge first, so that the zero below visibly removes it. Unlike an empty entry, a
    // number without a counterpart clears its partner.
    Enter(units->Editmm, "1");
    EXPECT_EQ(units->EditAWG->text(), "18");
    Enter(units->Editmm, "0");
    EXPECT_EQ(units->EditAWG->text(), "");
    Enter(units->Editmm, "-2");
    EXPECT_EQ(units->EditAWG->text(), "");
    // Zero is a valid gauge, although it is not a valid diameter.
    Enter(units->EditAWG, "0");
    EXPECT_EQ(units->Editmm->text(), "8.252629");
}

}
