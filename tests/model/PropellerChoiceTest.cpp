// A drive without propeller is given the middle one of the propellers that pass the
// window's three propeller boxes and the drive's speed window, in the order of their
// n100W. The choice is made from the propellers in memory; it must be the row the
// select over the table finds, whatever the table holds.
#include "DriveFixture.h"
#include "core/SqlFilter.h"

namespace {

class PropChoice : public ModelTest {
protected:
    PropChoice()
    {
        Globals::SetDefaultPrefs();
        // Out of n100W order, and the rows of equal n100W out of myid order.
        const struct { QVariant id, n100W, folder, match; } rows[] = {
            {17, 5000, 1, QVariant()}, {10, 5000, 1, 1}, {11, 5000.0, 0, 0}, {12, QVariant(), 1, QVariant()},
            {13, "fast", 0, 1}, {14, 0, QVariant(), 1}, {15, 3000, 2, 0}, {16, 7000, 1, 1},
            {18, 4000.5, 0, 1}, {19, -100, 1, 0}, {20, "12abc", 1, 1}, {21, "6000", "1", 1},
            {22, 6000, "yes", 1}, {23, 9000, 0, 1.5}, {24, 2000, 0.5, 1}, {25, QByteArray("\x01"), 1, 1},
            {26.5, 8000, 0, 1}, {"p27", 8500, 1, 1}, {28, 4000, 1, "1"}, {29, 6000.0, 0, 1},
            {30, " 7000 ", 0, 1}, {31, 1e9, 1, 1},
        };
        for (const auto& r : rows)
            Insert("Props", {"myid", "Name", "n100W", "Folder", "match"}, {r.id, "P", r.n100W, r.folder, r.match});
    }

    // The propeller the select over the table takes: the row in the middle of those passing.
    int BySql(bool fixed, bool folding, bool bookmarkedOnly, const std::optional<SpeedRange>& range)
    {
        SqlFilter filter;
        if (!fixed)
            filter.Add("folder=1");
        if (!folding)
            filter.Add("folder=0");
        if (bookmarkedOnly)
            filter.Add("match=1");
        if (range)
            filter.Add("n100W>? and n100W<?", {range->above, range->below});
        auto rs = db.GetRecordSet("Select myid,n100W from Props" + filter.where + " order by n100W", filter.params);
        EXPECT_TRUE(rs);
        if (!rs)
            return -1;
        const int half = rs->RecordCount() / 2;
        for (int i = 0; i < half; ++i)
            rs->MoveNext();
        return rs->AtEnd() ? 0 : rs->Int("myid");
    }

    // The propeller a drive fits with the window's boxes ticked as given and its speed window.
    int Fitted(bool fixed, bool folding, bool bookmarkedOnly, const std::optional<SpeedRange>& range)
    {
        host.propFilter = {fixed, folding, bookmarkedOnly};
        DriveSet d(&host, &db);
        // The characteristic values give the speed window directly: at 100 W the
        // window's bounds are the speeds themselves.
        d.HasKennwerte = true;
        d.IndexAtEtamax = 3;
        d.Pout_Imax = range ? 100 : 0;  // no power at the current limit: no window
        d.n_Imax = range ? static_cast<double>(range->above) : 0;
        d.n[3] = range ? static_cast<double>(range->below) : 0;
        d.Pout[3] = 100;
        EXPECT_EQ(d.n100WRange(), range);
        return d.FitProp();
    }

    // Every combination of the boxes with every window; the number of them that found a propeller.
    int CompareAll()
    {
        const std::optional<SpeedRange> ranges[] = {
            std::nullopt,
            SpeedRange{0, 100000},     // leaves out 0, the negative and the huge one
            SpeedRange{4000, 6000},    // cuts at stored values: both bounds excluded
            SpeedRange{3999, 6001},    // the same values included
            SpeedRange{4999, 5001},    // the equal ones only
            SpeedRange{-1000, 1},
            SpeedRange{10000, 20000},  // none
        };
        int found = 0;
        for (int boxes = 0; boxes < 8; ++boxes) {
            const bool fixed = boxes & 1, folding = boxes & 2, bookmarked = boxes & 4;
            for (const auto& range : ranges) {
                SCOPED_TRACE(testing::Message() << "fixed " << fixed << " folding " << folding << " bookmarked "
                                                << bookmarked << " range "
                                                << (range ? QStringLiteral("%1..%2").arg(range->above).arg(range->below)
                                                          : QStringLiteral("none")).toStdString());
                const int expected = BySql(fixed, folding, bookmarked, range);
                EXPECT_EQ(Fitted(fixed, folding, bookmarked, range), expected);
                if (expected != 0)
                    ++found;
            }
        }
        return found;
    }

    FakeHost host;
};

TEST_F(PropChoice, TheMiddleOfThePassingPropellersIsTheRowTheSelectFinds)
{
    // A few by hand, so that the comparison is known to compare something.
    EXPECT_EQ(BySql(true, true, false, SpeedRange{4999, 5001}), 10);  // 17, 10, 11 by row order
    EXPECT_EQ(BySql(false, true, false, std::nullopt), 21);  // folding: 12 19 28 17 10 [21] 16 p27 31 20 25
    EXPECT_EQ(BySql(true, true, false, SpeedRange{10000, 20000}), 0);
    EXPECT_GT(CompareAll(), 30);
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(PropChoice, ChangedPropellersShowInTheNextChoice)
{
    ASSERT_GT(CompareAll(), 30);  // the choice is kept now
    const struct { const char* what; std::function<void()> change; } changes[] = {
        {"a speed changed by id", [this] { db.SetEntry("Props", "n100W", 16, 4500); }},
        {"a folding one made fixed", [this] { db.SetEntry("Props", "Folder", 10, 0); }},
        {"a new row", [this] { Insert("Props", {"myid", "n100W", "Folder", "match"}, {40, 5000, 1, 1}); }},
        {"a bookmark taken away by a plain update", [this] { db.Execute("update Props set match=0 where myid=17"); }},
        {"a row deleted", [this] { db.DeleteRecord("Props", 11); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        CompareAll();
    }
    EXPECT_TRUE(dialogs.log.empty());
}

}
