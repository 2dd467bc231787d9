// The views of a drive loaded from a database and computed by the engine.

#include "diagrams/DiagramViews.h"
#include "DriveFixture.h"
#include "diagrams/RecordingGraphics.h"

namespace {

using Kind = RecordingGraphics::Kind;

class ComputedDrive : public DriveTest {
protected:
    ComputedDrive() : drive(&host, &db), views(dia, state)
    {
        drive.LoadDrv(&host, 1);
        drive.CalculateOp();
        state.drv = &drive;
        views.GetRho = [this] { return host.GetRho(); };
    }
    int CurveSegments(Graphics::Color color) const
    {
        int count = 0;
        for (const auto& op : g.Of(Kind::Line, color))
            count += op.penWidth == 2 && op.y2 <= dia.LBaseY;
        return count;
    }
    DriveSet drive;
    ClassDiagram dia;
    DiagramState state;
    DiagramViews views;
    RecordingGraphics g;
};

TEST_F(ComputedDrive, EveryViewShowsItsCurvesInsideThePlotArea)
{
    ASSERT_GT(drive.Prop_n, 0);
    const struct {
        int view;
        std::vector<Graphics::Color> curves;
    } cases[] = {
        {0, {0x0000FF, 0xB40000, 0x008000}},
        {1, {0x0000FF, 0xB40000}},
        {6, {0x0000FF, 0xFF0000, 0xB40000, 0x008000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        g.Clear();
        state.OnDisplay = c.view;
        views.Plot_Dia(g);
        // The maxima come from the drive, so its curves stay almost wholly inside the area.
        for (Graphics::Color colour : c.curves)
            EXPECT_GE(CurveSegments(colour), 45) << std::hex << colour;
        EXPECT_EQ(g.Texts().filter("Select").size(), 0);
        EXPECT_TRUE(dialogs.log.empty());
    }
    // The operating point lies on the speed curve's mark in the motor view.
    g.Clear();
    state.OnDisplay = 0;
    views.Plot_Dia(g);
    int column = 0, row = 0;
    ASSERT_TRUE(dia.MapX(drive.Prop_I, 7, column));
    ASSERT_TRUE(dia.MapY(1, drive.Prop_n, 7, row));
    const auto marks = g.Of(Kind::Oval, 0x00EE00);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(std::make_pair(marks[0].x, marks[0].y), std::make_pair(column, row));
}

}
