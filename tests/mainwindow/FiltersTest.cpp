// The motor and propeller filters: their SQL, and what they let through a real database.

#include "mainwindow/Filters.h"

#include "../model/ModelFixture.h"

namespace {

// Checks the filters in two ways: the exact where clause and bound values built from a set of
// inputs, and the drives a real select returns with that clause. The motor tests mostly start from
// inputs with both kind boxes on, which add no clause, so what appears comes from the one input
// under test. The database tests share five motors whose names, speeds and weights sit on or just
// inside the limits being tried.
MotorFilterInputs AllKinds()
{
    MotorFilterInputs in;
    in.box[0] = in.box[1] = true;
    return in;
}

TEST(MotorFilter, ClausesInTheirOrder)
{
    MotorFilterInputs measured = AllKinds();
    measured.box[3] = true;
    EXPECT_EQ(BuildMotorFilter(measured), (SqlFilter{" where Motors.meas>1", {}}));

    MotorFilterInputs reconfig;
    // With box 0 off and box 1 on, only custom=1 remains; view 3 extends the match clause of box 2
    // with the five winding values, each of which must be above zero.
    reconfig.box[1] = reconfig.box[2] = true;
    reconfig.view = 3;
    EXPECT_EQ(BuildMotorFilter(reconfig).where,
              " where Motors.custom=1 and Motors.match=1 and Motors.StatDia>0 and Motors.StatH>0 and "
              "Motors.Turns>0 and Motors.WireDia>0 and Motors.Delta>0");

    EXPECT_TRUE(BuildMotorFilter(AllKinds()).IsEmpty());

    MotorFilterInputs none;  // both kinds off: nothing can pass
    EXPECT_EQ(BuildMotorFilter(none).where, " where Motors.custom=1 and Motors.custom=0");

    MotorFilterInputs scan = AllKinds();
    scan.box[4] = true;
    scan.view = 2;
    scan.ShowScantagged = true;
    EXPECT_EQ(BuildMotorFilter(scan).where, " where DriveSets.Imatch>0 and DriveSets.Imatch<10000");
    // Only the view changes here: the upper bound of 10000 belongs to view 2, and view 0 keeps
    // just the lower one.
    scan.view = 0;
    EXPECT_EQ(BuildMotorFilter(scan).where, " where DriveSets.Imatch>0");
}

TEST(MotorFilter, LimitsAreBoundNumbersAndNeedTheirBox)
{
    // A limit counts only if its box is on and its value is above zero: empty, -5 and 0 all leave
    // the filter empty. Turning include off adds weight>0 in front, but only together with a valid
    // limit.
    struct Case {
        bool box5, include;
        std::optional<double> weight;
        bool box6;
        std::optional<double> current;
        SqlFilter expected;
    } cases[] = {
        {true, true, 500, false, {}, {" where Motors.weight<=?", {500.0}}},
        {true, false, 500, false, {}, {" where Motors.weight>0 and Motors.weight<=?", {500.0}}},
        {true, false, {}, false, {}, {}},
        {true, false, -5, false, {}, {}},
        {false, false, 500, false, {}, {}},
        {false, false, {}, true, 35, {" where DriveSets.Imatch<=?", {35.0}}},
        {false, false, {}, false, 35, {}},
        {true, true, 0, true, 0, {}},
    };
    for (const Case& c : cases) {
        MotorFilterInputs in = AllKinds();
        in.box[5] = c.box5;
        in.includeUnweighed = c.include;
        in.weightLimit = c.weight;
        in.box[6] = c.box6;
        in.currentLimit = c.current;
        EXPECT_EQ(BuildMotorFilter(in), c.expected) << c.weight.value_or(-1) << " " << c.current.value_or(-1);
    }
}

TEST(PropFilter, ClausesAndTheDriveRange)
{
    PropFilterInputs in;
    in.box = {true, true, false, true};
    in.speedRange = SpeedRange{9500, 11800};
    // The bounds are compared as qint64 parameters and are exclusive, so 9500 and 11800 themselves
    // do not pass.
    EXPECT_EQ(BuildPropFilter(in), (SqlFilter{" where n100W>? and n100W<?", {qint64(9500), qint64(11800)}}));
    in.speedRange.reset();  // a drive without a range leaves the box without effect
    EXPECT_TRUE(BuildPropFilter(in).IsEmpty());

    in.box = {false, true, true, false};
    EXPECT_EQ(BuildPropFilter(in).where, " where folder=1 and match=1");
    in.box = {false, false, false, false};
    EXPECT_EQ(BuildPropFilter(in).where, " where folder=1 and folder=0");
}

// ---------------------------------------------------------------------------
// Against a database
// ---------------------------------------------------------------------------

class MotorFilterDb : public ModelTest {
protected:
    MotorFilterDb()
    {
        // Motors 2 and 3 lie exactly on the band edges tried below (970 and 1030, 190 and 210),
        // while 4 and 5 lie 0.1 inside. Names 3 and 4 differ only where an unescaped "_" would
        // match both.
        AddMotor(1, "Joe's 50% motor", "", 1000, 120);
        AddMotor(2, "500 Series", "", 970, 190);
        AddMotor(3, "A_B motor", "", 1030, 210);
        AddMotor(4, "AxB motor", "tuned by Joe's club", 1029.9, 209.9);
        AddMotor(5, "Plain", "", 970.1, 190.1);
    }
    void AddMotor(int id, const QString& name, const QString& rem, double kv, double weight)
    {
        Insert("Motors", {"myid", "Name", "Rem", "kV", "Weight"}, {id, name, rem, kv, weight});
        // A drive with the motor's own id lets the inner join in Listed find each motor exactly
        // once.
        Insert("DriveSets", {"myid", "Name", "mot_id"}, {id, name, id});
    }
    // The names of the drives the motor picker would list.
    QStringList Listed(const MotorFilterInputs& in)
    {
        const SqlFilter f = BuildMotorFilter(in);
        // The clause brings its own leading " where", so an empty filter still leaves a valid
        // select. The fixed order makes the expected lists comparable.
        auto rs = db.GetRecordSet("SELECT DriveSets.myid,DriveSets.name FROM DriveSets INNER JOIN Motors ON "
                                  "(DriveSets.mot_id = Motors.myid) "
                                      + f.where + " ORDER BY DriveSets.myid",
                                  f.params);
        EXPECT_TRUE(rs.has_value()) << f.where.toStdString();
        QStringList names;
        // A failed select is reported above and then yields an empty list, because rs is tested
        // before it is used.
        for (; rs && !rs->AtEnd(); rs->MoveNext())
            names << rs->Text("name");
        return names;
    }
    QStringList Search(const QString& text)
    {
        MotorFilterInputs in = AllKinds();
        in.searchstring = text;
        return Listed(in);
    }
};

TEST_F(MotorFilterDb, SearchTextIsMatchedLiterallyInNameAndRemark)
{
    // The second hit comes from its remark, though the list shows only names.
    EXPECT_EQ(Search("Joe's"), QStringList({"Joe's 50% motor", "AxB motor"}));
    EXPECT_EQ(Search("50%"), QStringList({"Joe's 50% motor"}));
    EXPECT_EQ(Search("A_B"), QStringList({"A_B motor"}));
    EXPECT_EQ(Search("a_b"), QStringList({"A_B motor"})) << "letter case does not matter";
    EXPECT_EQ(Search("%"), QStringList({"Joe's 50% motor"}));
    EXPECT_EQ(Search("\\"), QStringList());
    for (const char* hostile : {"' or 1=1 --", "%' or '1'='1", "x') or (1=1"})
        EXPECT_EQ(Search(hostile), QStringList()) << hostile;
    EXPECT_EQ(dialogs.Messages(), QStringList()) << "no text makes the select fail";
    EXPECT_EQ(db.Count("select myid from Motors"), 5) << "no text changes the database";
}

TEST_F(MotorFilterDb, KvAndWeightBandsAreStrict)
{
    MotorFilterInputs kv = AllKinds();
    kv.searchKV = 1000;
    // 970 and 1030 are left out, 970.1 and 1029.9 are kept.
    EXPECT_EQ(Listed(kv), QStringList({"Joe's 50% motor", "AxB motor", "Plain"}));

    MotorFilterInputs weight = AllKinds();
    weight.SearchWght = 200;
    EXPECT_EQ(Listed(weight), QStringList({"AxB motor", "Plain"}));

    // The conditions add up: the weight band leaves motors 4 and 5, both also within the speed
    // band, and "Joe" then keeps only 4, through its remark.
    MotorFilterInputs both = weight;
    both.searchKV = 1000;
    both.searchstring = "Joe";
    EXPECT_EQ(Listed(both), QStringList({"AxB motor"}));
}

TEST_F(MotorFilterDb, WeightLimitKeepsOrHidesMotorsWithoutWeight)
{
    // A weight of 0 means unknown. It would pass any "<=" limit, which is why hiding such motors
    // needs a clause of its own.
    Insert("Motors", {"myid", "Name", "Weight"}, {6, "Unweighed", 0.0});
    Insert("DriveSets", {"myid", "Name", "mot_id"}, {6, "Unweighed", 6});
    MotorFilterInputs in = AllKinds();
    in.box[5] = true;
    in.weightLimit = 190;
    in.includeUnweighed = true;
    // This limit is inclusive, unlike the bands: 190 stays and 190.1 goes.
    EXPECT_EQ(Listed(in), QStringList({"Joe's 50% motor", "500 Series", "Unweighed"}));
    in.includeUnweighed = false;
    EXPECT_EQ(Listed(in), QStringList({"Joe's 50% motor", "500 Series"}));
}

}
