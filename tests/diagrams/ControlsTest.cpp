// The diagram canvas and the custom controls, driven by real mouse events.

#include "diagrams/ClassDiaCanvas.h"
#include "diagrams/MyCombo.h"
#include "diagrams/StaticDoubleClk.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// A press, move or release sent to the widget; true when the widget accepted it.
bool Send(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A release reports no button as held, since Qt gives the state after the event. A move
    // reports the button argument as held, so with the default it looks like a drag with the left
    // button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(x, y), w->mapToGlobal(QPointF(x, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    // Delivery is synchronous, so the accepted flag that the widget leaves in the event can be
    // read straight afterwards.
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
}

// Puts double-click timing under the test's control: ticks come from `now`, which stands still
// until a test moves it, so no result depends on how fast the test runs.
class Controls : public ::testing::Test {
protected:
    Controls()
    {
        ClickTiming::SetTickSource([this] { return now; });
        interval = ClickTiming::DoubleClickTicks();
    }
    // The tick source captures this fixture, so it has to be taken out before the fixture is gone.
    ~Controls() override { ClickTiming::SetTickSource({}); }
    void Click(QWidget* w, int x, int y)
    {
        Send(w, QEvent::MouseButtonPress, x, y);
        Send(w, QEvent::MouseButtonRelease, x, y);
    }
    // Starts far from the 0 that a new canvas holds as its last click time, so that a first click
    // is not paired with it.
    qint64 now = 100000;
    qint64 interval = 0;
};

// Writes four canvas signals into one list, so a comparison checks their order as well as their
// values. The connections hold the recorder's address, so it must stay in place once connected.
struct Recorder {
    QStringList events;
    void Connect(ClassDiaCanvas& c)
    {
        QObject::connect(&c, &ClassDiaCanvas::MouseClick, [this](int x, int y) { events << QStringLiteral("click %1 %2").arg(x).arg(y); });
        QObject::connect(&c, &ClassDiaCanvas::RightClick, [this](int x, int y) { events << QStringLiteral("right %1 %2").arg(x).arg(y); });
        QObject::connect(&c, &ClassDiaCanvas::DoubleClick, [this](int x, int y) { events << QStringLiteral("double %1 %2").arg(x).arg(y); });
        QObject::connect(&c, &ClassDiaCanvas::ValueDragged, [this](int dx, int dy, int x, int y) {
            events << QStringLiteral("drag %1 %2 %3 %4").arg(dx).arg(dy).arg(x).arg(y);
        });
    }
};

TEST_F(Controls, CanvasOwnsAnUnscaledChart)
{
    ClassDiaCanvas canvas;
    ASSERT_NE(canvas.dia, nullptr);
    EXPECT_EQ(canvas.dia->sizeX, 0);
    EXPECT_EQ(canvas.MouseStartX, 0);
    EXPECT_EQ(canvas.clicks.lastClickTicks, 0);
}

TEST_F(Controls, CanvasReportsClicksAndDragDeltas)
{
    ClassDiaCanvas canvas;
    canvas.resize(704, 332);
    Recorder r;
    r.Connect(canvas);
    EXPECT_TRUE(Send(&canvas, QEvent::MouseButtonPress, 100, 50));
    Send(&canvas, QEvent::MouseMove, 103, 47);
    Send(&canvas, QEvent::MouseMove, 103, 47);  // same place: nothing
    Send(&canvas, QEvent::MouseMove, 90, 60);
    Send(&canvas, QEvent::MouseButtonRelease, 90, 60);
    Send(&canvas, QEvent::MouseMove, 10, 10);  // no button held: nothing
    // A delta is the old position minus the new one: 100 - 103 = -3 and 50 - 47 = 3, then 103 - 90
    // = 13 and 47 - 60 = -13. The second delta counts from the first move, not from the press.
    EXPECT_EQ(r.events, QStringList({"click 100 50", "drag -3 3 103 47", "drag 13 -13 90 60"}));
    EXPECT_EQ(canvas.MouseStartX, 90);
    EXPECT_EQ(canvas.MouseStartY, 60);
}

TEST_F(Controls, CanvasDoubleClickByIntervalAndFivePixelSquare)
{
    ClassDiaCanvas canvas;
    Recorder r;
    r.Connect(canvas);
    Click(&canvas, 200, 100);  // the first release is never a double click
    now += interval;
    Click(&canvas, 205, 105);  // exactly one interval later, 5 px right and down
    now += interval + 1;
    Click(&canvas, 205, 105);  // one tick too late
    now += 1;
    Click(&canvas, 211, 105);  // 6 px right
    now += 1;
    Click(&canvas, 211, 99);   // 6 px up
    EXPECT_EQ(r.events.filter("double"), QStringList({"double 205 105"}));

    // Three quick releases at one place: the second and the third complete a double click.
    r.events.clear();
    // The last release was at 211, 99, far outside the square around 50, 50, so the first click
    // below starts afresh however long the interval is.
    now += 1000;
    for (int i = 0; i < 3; ++i)
        Click(&canvas, 50, 50);
    EXPECT_EQ(r.events, QStringList({"click 50 50", "click 50 50", "double 50 50", "click 50 50", "double 50 50"}));
}

TEST_F(Controls, CanvasContextualPressRaisesOnlyRightClick)
{
    ClassDiaCanvas canvas;
    Recorder r;
    r.Connect(canvas);
    // Leaves a release 2 px and no ticks away from the right press that follows. If contextual
    // releases counted as clicks, a double click would appear in the list.
    Click(&canvas, 10, 20);
    Send(&canvas, QEvent::MouseButtonPress, 12, 22, Qt::RightButton);
    Send(&canvas, QEvent::MouseMove, 40, 40, Qt::RightButton);
    Send(&canvas, QEvent::MouseButtonRelease, 12, 22, Qt::RightButton);
    Send(&canvas, QEvent::MouseButtonPress, 13, 23, Qt::LeftButton, Qt::ControlModifier);
    Send(&canvas, QEvent::MouseButtonRelease, 13, 23, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(r.events, QStringList({"click 10 20", "right 12 22", "right 13 23"}));
    EXPECT_EQ(canvas.MouseStartX, 10);
    EXPECT_EQ(canvas.clicks.lastClickX, 10);
    EXPECT_EQ(canvas.clicks.lastClickTicks, now);
}

TEST_F(Controls, LabelReportsDoubleAndRightClicks)
{
    StaticDoubleClk label("Weight");
    QStringList events;
    QObject::connect(&label, &StaticDoubleClk::DoubleClick, [&](int x, int y) {
        events << QStringLiteral("double %1 %2").arg(x).arg(y);
        return true;
    });
    Click(&label, 3, 4);
    now += 1;
    Click(&label, 4, 4);
    EXPECT_EQ(events, QStringList({"double 4 4"}));
    EXPECT_EQ(label.clicks.lastClickX, 4);

    // A contextual press is unhandled while nobody answers it, handled when the handler says so.
    EXPECT_FALSE(Send(&label, QEvent::MouseButtonPress, 3, 3, Qt::RightButton));
    QObject::connect(&label, &StaticDoubleClk::RightClick, [&] {
        events << "right";
        return true;
    });
    EXPECT_TRUE(Send(&label, QEvent::MouseButtonPress, 3, 3, Qt::RightButton));
    EXPECT_TRUE(Send(&label, QEvent::MouseButtonPress, 3, 3));
    // The left press was accepted without adding an entry; a double click is reported on the
    // release.
    EXPECT_EQ(events.last(), "right");
}

TEST(MyComboTest, StartsWithEmptyFields)
{
    MyCombo combo;
    EXPECT_EQ(combo.ctext, "");
    EXPECT_EQ(combo.LIndex, 0);
    EXPECT_FALSE(combo.ChangedOne);
}

}
