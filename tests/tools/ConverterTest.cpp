/*
 * Checks the unit converter window: where it opens, what it shows at first, how typing in one
 * field fills the other, how it closes, and how a contextual click on another control opens it.
 * Most conversion cases build a window with Make, type through the shared helpers as a user would,
 * and compare the text of the two fields. Expected values are exact strings, so a change of a
 * factor or of the number of digits shown fails them.
 */
#include "tools/Converter.h"
#include "TestEnvironment.h"
#include "ToolTestSupport.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace {

using namespace ToolTest;

class ConverterTest : public QuarnelTest {
protected:
    // Runs after a failed ASSERT too, and before the base fixture takes down the temporary folder
    // and the dialog host.
    ~ConverterTest() override { CloseConverters(); }

    Converter* Make(double value, const QString& kind)
    {
        auto* c = new Converter(500, 300, value, kind);
        c->show();
        return c;
    }
};

TEST_F(ConverterTest, PlacedAboveTheControlButNotOffTheScreenEdge)
{
    // The window goes 110 pixels left of the given point and 54 above it: 500 - 110 = 390 and 300
    // - 54 = 246. For the second one, 100 - 110 and 80 - 54 both fall below 40, the least either
    // coordinate may be.
    Converter far(500, 300, 1, "g_oz");
    EXPECT_EQ(far.pos(), QPoint(390, 246));
    Converter near(100, 80, 1, "g_oz");
    EXPECT_EQ(near.pos(), QPoint(40, 40));
    EXPECT_EQ(near.windowTitle(), "Converter");
    EXPECT_EQ(near.size(), QSize(320, 50));
}

TEST_F(ConverterTest, OpensWithTheValueConvertedAndTheUnitsOfItsKind)
{
    Converter* c = Make(100, "g_oz");
    EXPECT_EQ(c->MetricUnit->text(), "g");
    EXPECT_EQ(c->ImpUnit->text(), "oz");
    EXPECT_EQ(c->Metric->text(), "100");
    // The expected figures rest on 28.349 g to the ounce: 100 / 28.349 = 3.527461. A more exact
    // factor would change the last digits here and in the typing case below.
    EXPECT_EQ(c->Imperial->text(), "3.527461");

    // 0 stands for an empty field: nothing is shown, but typing converts.
    Converter* empty = Make(0, "mm2_in2");
    EXPECT_EQ(empty->Metric->text(), "");
    EXPECT_EQ(empty->Imperial->text(), "");
    EXPECT_EQ(empty->MetricUnit->text(), "mm^2");
    Type(empty->Imperial, "1");
    // One inch is 25.4 mm, so a square inch is 25.4 * 25.4 = 645.16 square millimetres.
    EXPECT_EQ(empty->Metric->text(), "645.16");
}

TEST_F(ConverterTest, TemperaturesAtAndBelowFreezingConvert)
{
    // -5 * 9 / 5 + 32 = 23. At -40 the two scales meet, so a sign or offset error shows up in
    // either direction.
    Converter* c = Make(-5, "C_F");
    EXPECT_EQ(c->Metric->text(), "-5");
    EXPECT_EQ(c->Imperial->text(), "23");
    Type(c->Imperial, "-40");
    EXPECT_EQ(c->Metric->text(), "-40");
    Type(c->Metric, "0");
    EXPECT_EQ(c->Imperial->text(), "32");

    // For a temperature 0 is a real reading, not the mark of an empty field, so both fields must
    // be filled.
    Converter* freezing = Make(0, "C_F");
    EXPECT_EQ(freezing->Metric->text(), "0");
    EXPECT_EQ(freezing->Imperial->text(), "32");
}

TEST_F(ConverterTest, WireGaugeBothWaysAndNoGaugeForNoDiameter)
{
    Converter* c = Make(1, "mm_AWG");
    EXPECT_EQ(c->Imperial->text(), "18");
    Type(c->Metric, "10");
    // Gauges are whole numbers and run below 0 for thick wire: by the usual gauge formula 10 mm
    // comes to about -1.66, shown as -2. For the same reason gauge 18, found for 1 mm above, gives
    // 1.023641 mm when typed back.
    EXPECT_EQ(c->Imperial->text(), "-2");
    // A gauge comes from a logarithm of the diameter, which has no value at 0 or below. The other
    // field must be emptied, not left with the -2 of the step before.
    Type(c->Metric, "0");
    EXPECT_EQ(c->Imperial->text(), "");
    Type(c->Metric, "-0.5");
    EXPECT_EQ(c->Imperial->text(), "");
    Type(c->Imperial, "18");
    EXPECT_EQ(c->Metric->text(), "1.023641");
    Type(c->Imperial, "0");
    EXPECT_EQ(c->Metric->text(), "8.252629");
}

TEST_F(ConverterTest, OnlyTypedTextConverts)
{
    Converter* c = Make(100, "g_oz");
    // Emptying the field being edited, or typing no number, leaves the other field standing.
    Type(c->Metric, "");
    EXPECT_EQ(c->Imperial->text(), "3.527461");
    Type(c->Metric, "abc");
    EXPECT_EQ(c->Imperial->text(), "3.527461");
    // Text set from outside never starts a conversion.
    c->Imperial->setText("10");
    EXPECT_EQ(c->Metric->text(), "abc");
    // Keystroke by keystroke.
    Type(c->Imperial, "");
    // Each key converts the whole text so far: "2" gives 2 * 28.349 = 56.698, then "20" gives
    // 566.98.
    QTest::keyClick(c->Imperial, Qt::Key_2);
    EXPECT_EQ(c->Metric->text(), "56.698");
    QTest::keyClick(c->Imperial, Qt::Key_0);
    EXPECT_EQ(c->Metric->text(), "566.98");
}

TEST_F(ConverterTest, ClosedByItsButtonAndByCloseWindow)
{
    QPointer<Converter> byButton = Make(1, "g_oz");
    byButton->BevelButton1->click();
    QApplication::processEvents();
    // Holds whether closing deletes the window, which clears the QPointer, or only hides it.
    EXPECT_FALSE(byButton && byButton->isVisible());

    QWidget behind;
    ASSERT_TRUE(ShowActive(&behind));
    QPointer<Converter> c = Converter::Open(&behind, 1, "g_oz");
    ASSERT_TRUE(ShowActive(c));
    QTest::keyClick(c->Metric, Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(c && c->isVisible());
    // The shortcut must close the converter alone and not reach the window it was opened over.
    EXPECT_TRUE(behind.isVisible());
}

TEST_F(ConverterTest, AttachedControlsOpenAConverterOnAContextualClick)
{
    QWidget window;
    window.setGeometry(200, 300, 300, 200);
    auto* field = new QLineEdit(&window);
    field->setGeometry(30, 40, 80, 22);
    field->setText("2.5");
    Converter::Attach(field, "mm_in");
    auto* readout = new QLabel("Thrust 900 g", &window);
    readout->setGeometry(30, 80, 100, 20);
    // The callback captures this variable by reference, so changing it later shows when it is
    // read. It also differs from the 900 in the label, so a value parsed from the text would be
    // noticed.
    double thrust = 912.25;
    Converter::Attach(readout, "g_oz", [&] { return thrust; });
    window.show();

    EXPECT_TRUE(ContextClick(field));
    ASSERT_EQ(OpenConverters().size(), 1);
    Converter* c = OpenConverters().front();
    const QPoint corner = field->mapToGlobal(QPoint(0, 0));
    // The same offsets and lower limit as for a window placed directly: a field corner at (230,
    // 340) puts the converter at (120, 286).
    EXPECT_EQ(c->pos(), QPoint(std::max(40, corner.x() - 110), std::max(40, corner.y() - 54)));
    EXPECT_EQ(c->unitstring, "mm_in");
    EXPECT_EQ(c->unitval, 2.5);
    EXPECT_TRUE(c->isModal());
    EXPECT_EQ(field->text(), "2.5");
    // This one is modal and would also be counted below, where exactly one open converter is
    // expected.
    CloseConverters();

    // A read-out hands on the quantity behind it, at full precision, at the time of the click.
    thrust = 1000.125;
    EXPECT_TRUE(ContextClick(readout));
    ASSERT_EQ(OpenConverters().size(), 1);
    EXPECT_EQ(OpenConverters().front()->unitval, 1000.125);
    EXPECT_EQ(OpenConverters().front()->unitstring, "g_oz");
    CloseConverters();

    // A field without a number opens with 0.
    field->setText("abc");
    ContextClick(field);
    ASSERT_EQ(OpenConverters().size(), 1);
    EXPECT_EQ(OpenConverters().front()->unitval, 0);
}

}
