/*
 * Checks how the model's records load, derive values, save and present themselves, against a test
 * database and without any drive around them. A record is filled by its DB2 method, which takes an
 * id and returns 0 when no row is found, and is written back by the matching 2DB method under the
 * id it holds. An id of 0 means a new row, and a successful save puts the new id into the record.
 * The later tests call the arithmetic directly: loss resistance, battery limits, propeller speed
 * limits, the power-law fit and motor rewinding. Expected numbers are mostly worked out beside the
 * check, so a changed formula shows up here.
 */
#include "model/Battery.h"
#include "model/ESControl.h"
#include "model/Gearbox.h"
#include "ModelFixture.h"
#include "model/Motor.h"
#include "model/Propeller.h"
#include "model/Stator.h"
#include "core/Prefs.h"
#include "model/DriveQueries.h"

#include <cmath>

namespace {

using Records = ModelTest;

// Names are paired with the values of the Insert below by position, so a column added or moved
// here needs the same change in that list.
const QStringList MotorColumns = {"myid", "tbs", "Name", "Rem", "custom", "meas", "match", "StatDia", "StatH",
                                  "Turns", "WireDia", "Delta", "Imax", "Weight", "mgear_id", "mesc_id",
                                  "kV", "Rm", "K", "MvK", "kL", "ts"};

TEST_F(Records, MotorReadsEveryColumnDerivesItsConstantsAndWritesThemBack)
{
    // The row uses a different value in nearly every column, so that a field read from the wrong
    // column is noticed. The 2 stored under match is deliberate: it loads as false and is
    // therefore written back as 0.
    Insert("Motors", MotorColumns,
           {7, 3, "Outrunner 2830", "from the maker", 1, 1, 2, 28.0, 30.0, 12.0, 0.5, 2, 35.0, 120.5, 1, 4,
            1000.0, 0.1, 1e-5, 0.02, 2e-6, "2024-03-05 10:20:30"});
    Motor m(&db);
    ASSERT_EQ(m.DB2M(7), 7);
    EXPECT_EQ(m.id, 7);
    EXPECT_EQ(m.tbs, 3);
    EXPECT_EQ(m.Name, "Outrunner 2830");
    EXPECT_EQ(m.Remarks, "from the maker");
    EXPECT_TRUE(m.custom);
    EXPECT_FALSE(m.bookmarked);  // a stored 2 is not "true"
    EXPECT_EQ(m.meas, 1);
    EXPECT_EQ(m.Delta, 2);
    EXPECT_EQ(m.mesc_id, 4);
    EXPECT_EQ(m.mgear_id, 1);
    EXPECT_DOUBLE_EQ(m.Imax, 35.0);
    EXPECT_DOUBLE_EQ(m.Kv, 1000.0);
    // Derived from kV as 30 / (pi * 1000).
    EXPECT_DOUBLE_EQ(m.ke, 0.009549296585513721);
    EXPECT_DOUBLE_EQ(m.Rm, 0.1);
    EXPECT_DOUBLE_EQ(m.R, 0.153);  // one measured point: Rm*1.5 + 0.003
    EXPECT_DOUBLE_EQ(m.kL, 2e-6);
    EXPECT_EQ(m.ts, "2024-03-05 10:20:30");

    // Saving an unchanged record must give back the stored columns and not the derived ones: R is
    // 0.153 at this point, while the Rm column has to stay 0.1.
    m.M2DB();
    ASSERT_EQ(m.id, 7);
    DatabaseRecord row;
    ASSERT_EQ(db.GetRecord("Motors", row, 7), 7);
    EXPECT_EQ(row.Int("match"), 0);
    EXPECT_EQ(row.Int("custom"), 1);
    EXPECT_EQ(row.Double("kV"), 1000.0);
    EXPECT_EQ(row.Double("Rm"), 0.1);  // R is never written
    EXPECT_EQ(row.Double("WireDia"), 0.5);
    EXPECT_EQ(row.Text("ts"), "2024-03-05 10:20:30");

    // With two measured points R is Rm itself, without the 1.5 factor and the 0.003. The same
    // object is loaded again, so a derived value left over from the first load would be caught.
    db.Execute("update Motors set meas=2 where myid=7");
    m.DB2M(7);
    EXPECT_DOUBLE_EQ(m.R, 0.1);

    db.Execute("update Motors set kV=0 where myid=7");  // no speed constant: no voltage constant, not infinity
    m.DB2M(7);
    EXPECT_EQ(m.ke, 0);
}

// A failed load resets only the id among the fields checked here; the name and constants of the
// record loaded before remain. Callers therefore have to look at the returned id, not at whether
// the fields are filled.
TEST_F(Records, MissingRowLeavesTheFieldsAndLoadingReadsNoPreference)
{
    // The limit excesses are the drive's settings: loading a record leaves them as set.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ExcMotImax, 10));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ExcBatIpeak, 10));
    Insert("Motors", {"myid", "Name", "kV"}, {3, "M3", 900.0});
    Motor m(&db);
    m.ExcImax = 1.3;
    ASSERT_EQ(m.DB2M(3), 3);
    EXPECT_DOUBLE_EQ(m.ExcImax, 1.3);
    EXPECT_EQ(m.DB2M(42), 0);
    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(m.Name, "M3");
    EXPECT_DOUBLE_EQ(m.Kv, 900.0);
    EXPECT_DOUBLE_EQ(m.ExcImax, 1.3);

    Battery b(&db);
    b.Name = "kept";
    // The preference of 10 % would appear as 1.1, so 1.25 staying in place shows that the load did
    // not apply it.
    b.ExcIpeak = 1.25;
    EXPECT_EQ(b.DB2Bat(42), 0);
    EXPECT_EQ(b.Name, "kept");
    EXPECT_DOUBLE_EQ(b.ExcIpeak, 1.25);
}

// The first save takes the largest id plus one (9 + 1 = 10) and stores it in the object, which
// makes the second save an update of the same row. The time stamp goes into the row only: the
// object's ts stays empty until the record is loaded again.
TEST_F(Records, SavingANewRecordInsertsAboveTheLargestIdAndKeepsAnEmptyTimeStamp)
{
    Insert("Gear", {"myid", "Name", "ratG", "EtaG"}, {9, "G9", 3.0, 0.9});
    const QDateTime now(QDate(2025, 6, 7), QTime(8, 9, 10));
    Globals::SetClock([now] { return now; });
    Gearbox g(&db);
    g.Name = "New";
    g.ratio = 4;
    g.G2DB();
    EXPECT_EQ(g.id, 10);
    EXPECT_TRUE(g.ts.isEmpty());
    EXPECT_EQ(Cell("select ts from Gear where myid=10").toString(), "2025-06-07 08:09:10");
    g.Name = "Renamed";
    g.G2DB();
    EXPECT_EQ(g.id, 10);
    // One gear from the fixture, G9 and the new one: the renamed save added no fourth row.
    EXPECT_EQ(db.Count("select * from Gear"), 3);
    EXPECT_EQ(Cell("select Name from Gear where myid=10").toString(), "Renamed");
}

// Covers two updates and one insert that the database refuses. The id must survive a failure
// unchanged, 9 and 4 for the loaded records and 0 for the new one, because the id decides which
// row the retry writes.
TEST_F(Records, AFailedSaveKeepsTheIdAndTheNextSaveWritesTheSameRow)
{
    Insert("Gear", {"myid", "Name", "ratG", "EtaG"}, {9, "G9", 3.0, 0.9});
    Insert("Motors", {"myid", "Name", "kV"}, {4, "M4", 900.0});
    ASSERT_TRUE(db.Commit());
    Gearbox g(&db);
    ASSERT_EQ(g.DB2G(9), 9);
    Motor m(&db);
    ASSERT_EQ(m.DB2M(4), 4);
    Battery fresh(&db);  // a new record: no row yet
    fresh.Name = "Pack";

    // The disk refuses every write for a while.
    for (const char* table : {"Gear", "Motors", "Batteries"})
        for (const char* action : {"update", "insert"})
            ASSERT_TRUE(db.Execute(QStringLiteral("create trigger refuse_%1_%2 before %2 on %1 begin "
                                                  "select raise(abort, 'disk is full'); end")
                                       .arg(table, action)));
    // Empties the log so that the three messages counted below come from the three saves, one for
    // each.
    dialogs.Clear();
    g.Name = "Renamed";
    m.Name = "M4 renamed";
    EXPECT_FALSE(g.G2DB());
    EXPECT_FALSE(m.M2DB());
    EXPECT_FALSE(fresh.Bat2DB());
    EXPECT_EQ(dialogs.Messages(), QStringList({"disk is full", "disk is full", "disk is full"}));
    EXPECT_EQ(g.id, 9);
    EXPECT_EQ(m.id, 4);
    EXPECT_EQ(fresh.id, 0);

    // Once it writes again, each record goes to its own row: no second row of the same one.
    for (const char* table : {"Gear", "Motors", "Batteries"})
        for (const char* action : {"update", "insert"})
            ASSERT_TRUE(db.Execute(QStringLiteral("drop trigger refuse_%1_%2").arg(table, action)));
    dialogs.Clear();
    EXPECT_TRUE(g.G2DB());
    EXPECT_TRUE(m.M2DB());
    EXPECT_TRUE(fresh.Bat2DB());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_EQ(g.id, 9);
    EXPECT_EQ(m.id, 4);
    // The fixture already holds battery 1, so the retried insert gets id 2; the refused attempt
    // used up no number.
    EXPECT_EQ(fresh.id, 2);
    EXPECT_EQ(db.Count("select * from Gear"), 2);
    EXPECT_EQ(db.Count("select * from Motors"), 1);
    EXPECT_EQ(db.Count("select * from Batteries"), 2);
    EXPECT_EQ(Cell("select Name from Gear where myid=9").toString(), "Renamed");
    EXPECT_EQ(Cell("select Name from Motors where myid=4").toString(), "M4 renamed");
}

// When the update finds no row, the record is inserted under the id it already has. Taking a fresh
// number instead would give 9 here, above M8, and whatever refers to motor 3 would no longer find
// it.
TEST_F(Records, ARecordWhoseRowIsGoneIsWrittenUnderItsOwnId)
{
    Insert("Motors", {"myid", "Name"}, {3, "M3"});
    Insert("Motors", {"myid", "Name"}, {8, "M8"});
    Motor m(&db);
    ASSERT_EQ(m.DB2M(3), 3);
    db.Execute("delete from Motors where myid=3");  // deleted elsewhere meanwhile
    m.Name = "M3 again";
    EXPECT_TRUE(m.M2DB());
    EXPECT_EQ(m.id, 3);
    EXPECT_EQ(Cell("select Name from Motors where myid=3").toString(), "M3 again");
    EXPECT_EQ(Cell("select Name from Motors where myid=8").toString(), "M8");
    EXPECT_EQ(db.Count("select * from Motors"), 2);
}

// One row of the loss table. An escId below 0 passes no controller at all, while 0 passes a
// controller object without an id; both must end in the estimate from the motor's current. escR is
// in milliohms, expected in ohms.
struct RLossCase {
    const char* what;
    int escId;
    double escR, escImax, escIpeak, motorImax;
    double expected;
};

TEST_F(Records, LossResistanceOfControllerAndWiring)
{
    // The estimate for a 40 A controller, about 0.00437 ohm. A peak current of 50 with no Imax
    // leads to the same figure. Without a controller, the current put into the formula is 1.5
    // times the motor's Imax: 20 gives 30, and 30 gives 45.
    const double fromImax40 = 0.224 * std::pow(40.0, -1.0671);
    const RLossCase cases[] = {
        {"controller resistance in mOhm", 5, 8, 0, 0, 35, 0.011},
        {"from the controller's Imax", 5, 0, 40, 0, 35, fromImax40 + 0.003},
        {"from the controller's Ipeak", 5, 0, 0, 50, 35, fromImax40 + 0.003},
        {"no controller, motor Imax 20", -1, 0, 0, 0, 20, 0.224 * std::pow(30.0, -1.0671) + 0.0076},
        {"controller with id 0 counts as none", 0, 8, 0, 0, 20, 0.224 * std::pow(30.0, -1.0671) + 0.0076},
        {"no controller, no motor Imax", -1, 0, 0, 0, 0, 0.0126},
        {"30 A takes the small-motor wiring", -1, 0, 0, 0, 30, 0.224 * std::pow(45.0, -1.0671) + 0.0076},
    };
    for (const auto& c : cases) {
        Motor m(&db);
        m.Imax = c.motorImax;
        ESControl esc(&db);
        esc.id = c.escId;
        esc.R = c.escR;
        esc.Imax = c.escImax;
        esc.Ipeak = c.escIpeak;
        m.SetRLoss(c.escId < 0 ? nullptr : &esc);
        EXPECT_NEAR(m.RLoss, c.expected, 1e-12) << c.what;
    }
    // The table computes its expectations with the same formula as the estimate, so this case pins
    // the result to a plain number: 0.0043721 + 0.003.
    Motor m(&db);
    m.Imax = 35;
    ESControl esc(&db);
    esc.id = 5;
    esc.Imax = 40;
    m.SetRLoss(&esc);
    EXPECT_NEAR(m.RLoss, 0.0073721, 1e-7);
}

// Voltage falls with current by Ri, in milliohms per cell: 3 * (3.7 - 20 * 0.005) = 10.8. The
// limit is Ipeak times the excess, 40 * 1.1 = 44, and a peak of 0 means unlimited, given as
// 999999.
TEST_F(Records, BatteryVoltageAndCurrentLimit)
{
    Insert("Batteries", {"myid", "Name", "Capacity", "Ipeak", "Ri", "Volt"}, {3, "Pack", 2200.0, 40.0, 5.0, 3.7});
    Battery pack(&db);
    ASSERT_EQ(pack.DB2Bat(3), 3);
    pack.ExcIpeak = 1.1;   // 10 % over the peak current, as a drive sets it
    EXPECT_EQ(pack.Capacity, 2200);
    pack.cells = 3;
    EXPECT_DOUBLE_EQ(pack.GetU(20), 10.8);
    EXPECT_DOUBLE_EQ(pack.GetU(0), 3 * 3.7);
    EXPECT_DOUBLE_EQ(pack.GetImax(), 44.0);
    pack.Ipeak = 0;
    EXPECT_EQ(pack.GetImax(), 999999);

    // Battery 1 behaves as a supply: its voltage is the set U at any current, and its current
    // limit stays at 999999 even though an Ipeak of 40 is set.
    Battery supply(&db);
    ASSERT_EQ(supply.DB2Bat(1), 1);
    supply.U = 12;
    supply.Ipeak = 40;
    for (double I : {0.0, 20.0, 500.0})
        EXPECT_EQ(supply.GetU(I), 12);
    EXPECT_EQ(supply.GetImax(), 999999);
}

// A ratio of 1 replaces the name altogether, and that text begins with a space. At other ratios an
// empty name is shown as "Standard".
TEST_F(Records, GearboxDisplayName)
{
    Gearbox g(&db);
    g.Name = "Planetary";
    g.ratio = 1;
    EXPECT_EQ(g.Fullname(), " Direct drive");
    g.ratio = 4.4;
    EXPECT_EQ(g.Fullname(), "Planetary 4.4:1");
    g.Name.clear();
    g.ratio = 4;
    EXPECT_EQ(g.Fullname(), "Standard 4:1");
}

TEST_F(Records, DisplayNamesWriteTheirNumbersInTheDesktopsFormAndTheNameAsStored)
{
    const struct {
        const char* locale;
        const char* gearbox;
        const char* full;
        const char* size;
        const char* row;
    } desktops[] = {
        {"en_US", "Planet 1.5 4.4:1", "10.5x4.7 APC 4.7E 42.5mm", "10.5x4.7 APC 4.7E", "0.5x4.7 APC 4.7E 42.5mm"},
        {"de_DE", "Planet 1.5 4,4:1", "10,5x4,7 APC 4.7E 42,5mm", "10,5x4,7 APC 4.7E", "0,5x4,7 APC 4.7E 42,5mm"},
    };
    for (const auto& d : desktops) {
        QLocale::setDefault(QLocale(QString::fromLatin1(d.locale)));
        Gearbox g(&db);
        g.Name = "Planet 1.5";
        g.ratio = 4.4;
        Propeller p(&db);
        p.Name = "APC 4.7E";
        p.Dia = 10.5;
        p.Pitch = 4.7;
        p.Folder = true;
        p.Hub = 42.5;
        const QString gearbox = g.Fullname(), full = p.FullName(), size = p.SizeName();
        // Every propeller list: a diameter below 1 gives no size, but the hub of a folding one.
        const QString row = Pickers::PropRowText(p.Name, 0.5, 4.7, true, 42.5);
        // The default locale belongs to the whole process, so the texts are built first and the
        // locale is put back before anything is compared.
        QLocale::setDefault(QLocale::c());
        EXPECT_EQ(gearbox, d.gearbox) << d.locale;
        EXPECT_EQ(full, d.full) << d.locale;
        EXPECT_EQ(size, d.size) << d.locale;
        // The table spells the row with its size, and the part up to the first space is cut off
        // here: "0.5x4.7 APC 4.7E 42.5mm" becomes "APC 4.7E 42.5mm", since a diameter of 0.5 shows
        // no size.
        EXPECT_EQ(row, QString(d.row).section(' ', 1)) << d.locale;
    }
}

// Unlike a motor whose row is missing, a controller loaded with id 0 loses its old values.
// Otherwise the 6 milliohms of the previous controller could stay behind; the loss resistance at
// the end shows that the emptied object counts as no controller.
TEST_F(Records, ControllerWithoutIdIsEmptiedWithoutReading)
{
    Insert("ESC", {"myid", "Name", "Imax", "Ipeak", "R", "NiMHmin", "NiMHmax", "LiPomin", "LiPomax"},
           {4, "Hawk 40", 40.0, 55.0, 6.0, 6, 18, 2, 5});
    ESControl esc(&db);
    ASSERT_EQ(esc.DB2ESC(4), 4);
    EXPECT_EQ(esc.Lipomax, 5);
    EXPECT_DOUBLE_EQ(esc.NiMHmax, 18);
    EXPECT_EQ(esc.DB2ESC(0), 0);
    EXPECT_EQ(esc.id, 0);
    EXPECT_EQ(esc.R, 0);
    EXPECT_EQ(esc.Imax, 0);
    EXPECT_EQ(esc.Ipeak, 0);
    EXPECT_TRUE(esc.Name.isEmpty());
    Motor m(&db);
    m.Imax = 20;
    m.SetRLoss(&esc);
    EXPECT_NEAR(m.RLoss, 0.224 * std::pow(30.0, -1.0671) + 0.0076, 1e-12);
}

// Each line break becomes one space in the stored text, and "\r\n" counts as a single break. Only
// the row is changed: the object that was saved keeps its lines, so it differs from the record
// until loaded again.
TEST_F(Records, StatorRemarksAreStoredOnOneLine)
{
    Stator s(&db);
    s.Name = "LRK 24";
    s.Remarks = "first line\nsecond\r\nthird";
    s.WireCount = 3;
    s.S2DB();
    ASSERT_GT(s.id, 0);
    EXPECT_EQ(s.Remarks, "first line\nsecond\r\nthird");
    Stator back(&db);
    ASSERT_EQ(back.DB2S(s.id), s.id);
    EXPECT_EQ(back.Remarks, "first line second third");
    EXPECT_EQ(back.Name, "LRK 24");
    EXPECT_DOUBLE_EQ(back.WireCount, 3);
}

// With MaxRPM at 0 the limit comes from the diameter, 144000 / 10 = 14400. The 5 % preference
// would make it 15120, so the check also shows that loading ignores it.
TEST_F(Records, PropellerDerivesSpeedLimitAndDensitiesAndKeepsTheTemperaturesFraction)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ExcPropRPM, 5));   // not read: the excess is the drive's setting
    Insert("Props", {"myid", "Name", "Dia", "Pitch", "a", "b", "AltThr", "TmpThr", "AltPwr", "TmpPwr", "Folder",
                     "Hub", "MaxRPM", "match"},
           {5, "Sport", 10.0, 6.0, 8.0, 2.0, 0, 15.6, 0, 0.0, 1, 42.0, 0, 1});
    Propeller p(&db);
    ASSERT_EQ(p.DB2P(5), 5);
    EXPECT_EQ(p.maxn, 14400);
    EXPECT_EQ(p.TmpThr, 15.6);
    EXPECT_DOUBLE_EQ(p.RhoPwr, 1.2922707303679297);
    EXPECT_DOUBLE_EQ(p.RhoThr, Globals::CalcRho(0, 15.6));
    EXPECT_TRUE(p.Folder);
    EXPECT_TRUE(p.bookmarked);
    EXPECT_EQ(p.FullName(), "10x6 Sport 42mm");
    EXPECT_EQ(p.SizeName(), "10x6 Sport");
    p.Folder = false;
    EXPECT_EQ(p.FullName(), "10x6 Sport");

    p.P2DB();
    EXPECT_EQ(Cell("select TmpThr from Props where myid=5").toDouble(), 15.6);
    EXPECT_EQ(Cell("select Folder from Props where myid=5").toInt(), 0);

    // SetMaxn takes the excess in percent: 20000 with 5 gives 21000. A given MaxRPM is used before
    // the diameter is considered.
    const struct { int maxRpm; double dia; double exc; int expected; } limits[] = {
        {20000, 10, 5, 21000},
        {0, 9.5, 5, 15914},  // 144000/9.5 = 15157.9 made whole first, then 15914.85
        {0, 10, 0, 14400},
        {0, 0, 5, 0},        // no diameter: no limit derived
    };
    for (const auto& c : limits) {
        p.MaxRPM = c.maxRpm;
        p.Dia = c.dia;
        p.SetMaxn(c.exc);
        EXPECT_EQ(p.maxn, c.expected) << c.maxRpm << " " << c.dia;
    }
}

// Fits value = factor * (n / 1000) ^ exponent. The exponent passed in is the expected one and is
// replaced only by a slope within 15 % of it: for 3, a slope of 2.9 is taken and 2.5 is not. When
// it is kept, the factor is still fitted as the logarithmic mean over the pairs.
TEST_F(Records, PowerLawFit)
{
    const auto law = [](double k, double e, double n) { return k * std::pow(n / 1000, e); };
    const std::vector<double> speeds = {6000, 8000, 10000};
    struct Case { const char* what; std::vector<double> n, v; double factor, exponent; int result; };
    const Case cases[] = {
        {"one pair keeps the exponent", {10000}, {500}, 0.5, 3, 0},
        {"slope within 15 % is adopted", speeds,
         {law(2, 2.9, 6000), law(2, 2.9, 8000), law(2, 2.9, 10000)}, 2, 2.9, 2},
        {"slope too far off keeps the exponent", speeds,
         {law(2, 2.5, 6000), law(2, 2.5, 8000), law(2, 2.5, 10000)}, 0.7147537722384105, 3, 2},
        {"values within a ratio of 1.2 keep it", {5000, 10000}, {100, 120}, std::exp((std::log(100.0) + std::log(120.0)) / 2 - 3 * (std::log(5000.0) + std::log(10000.0)) / 2) * 1e9, 3, 1},
    };
    for (const auto& c : cases) {
        double factor = -1, exponent = 3;
        EXPECT_EQ(Propeller::CalcConstants(c.n, c.v, factor, exponent), c.result) << c.what;
        EXPECT_NEAR(exponent, c.exponent, 1e-12) << c.what;
        EXPECT_NEAR(factor, c.factor, 1e-9 * c.factor) << c.what;
    }
    double factor = -1, exponent = 3;
    // Nothing to fit returns -1 and leaves both outputs alone. Otherwise the result is the number
    // of pairs passed in less one, and the pair dropped below still counts: two pairs give 1,
    // though only 500 / 10^3 = 0.5 enters the factor.
    EXPECT_EQ(Propeller::CalcConstants({}, {}, factor, exponent), -1);
    EXPECT_EQ(factor, -1);
    EXPECT_EQ(exponent, 3);
    // A pair without a speed is left out rather than turning the fit into no number.
    EXPECT_EQ(Propeller::CalcConstants({0, 10000}, {50, 500}, factor, exponent), 1);
    EXPECT_NEAR(factor, 0.5, 1e-12);
}

// S is the motor as wound, and Reconfig fills another motor from it for a new stator height,
// turns, wire diameter and Delta. MvK and RLoss are not taken over from S; the target keeps its
// own.
TEST_F(Records, RewindingScalesTheConstants)
{
    Motor S(&db);
    S.R = 0.06;
    S.K = 2e-5;
    S.ke = 0.008;
    S.kL = 3e-6;
    S.StatH = 20;
    S.Turns = 10;
    S.WireDia = 0.8;
    S.Delta = 1;
    S.MvK = 0.01;
    const double As = 0.8 * 0.8 * M_PI / 4;
    // The part of R that rewinding does not scale, at most a third of R. Here it is about 0.0085,
    // below the cap of 0.02, so doubling the turns gives 2 * 0.0515 + 0.0085 = 0.1115.
    const double RW = std::min(0.0178 * 0.24 / As, S.R / 3);

    Motor same(&db);
    same.MvK = 0.02;
    same.RLoss = 0.01;
    same.StatH = 20;
    ASSERT_TRUE(same.Reconfig(S, 20, 10, 0.8, 1));
    EXPECT_NEAR(same.R, S.R, 1e-15);
    EXPECT_NEAR(same.K, S.K, 1e-18);
    EXPECT_NEAR(same.ke, S.ke, 1e-15);
    EXPECT_NEAR(same.kL, S.kL, 1e-18);
    EXPECT_NEAR(same.Kv, 30 / (M_PI * same.ke), 1e-9);
    EXPECT_EQ(same.MvK, 0.02);
    EXPECT_EQ(same.RLoss, 0.01);

    Motor twice(&db);
    twice.Reconfig(S, 20, 20, 0.8, 1);
    EXPECT_NEAR(twice.ke, 2 * S.ke, 1e-15);
    EXPECT_NEAR(twice.R, 2 * (S.R - RW) + RW, 1e-15);
    EXPECT_NEAR(twice.kL, S.kL, 1e-18);

    Motor delta(&db);
    delta.Reconfig(S, 20, 10, 0.8, 3);
    EXPECT_NEAR(delta.ke, S.ke / std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(delta.R, (S.R - RW) / 3 + RW, 1e-15);

    Motor thin(&db);
    // The uncapped part would be about 0.54, so the cap of 0.02 applies and doubled turns give 2 *
    // 0.04 + 0.02 = 0.1. S keeps this diameter for the checks that follow.
    S.WireDia = 0.1;  // its fixed part would exceed a third of R
    thin.Reconfig(S, 20, 20, 0.1, 1);
    EXPECT_NEAR(thin.R, 2 * (S.R - S.R / 3) + S.R / 3, 1e-15);

    Motor wire(&db);
    wire.Reconfig(S, 20, 10, 0.5, 1);
    EXPECT_NEAR(wire.Imax, 12.734, 5e-4);
    // Delta 3 raises the current limit by the square root of 3, from 12.734 to about 22.057, just
    // as it lowers ke by that factor.
    wire.Reconfig(S, 20, 10, 0.5, 3);
    EXPECT_NEAR(wire.Imax, 22.057, 5e-4);

    // Without a stator height the ratios are no numbers: the motor stays as it was.
    S.StatH = 0;
    EXPECT_FALSE(wire.Reconfig(S, 20, 10, 0.8, 1));
    EXPECT_NEAR(wire.Imax, 22.057, 5e-4);
    EXPECT_TRUE(std::isfinite(wire.ke));
}

}
