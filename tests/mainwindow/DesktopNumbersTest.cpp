// One form of a number on each desktop: the main window's read-out, its picker rows and
// the Simple Prop Calculator's propeller list write numbers with the desktop's decimal
// separator, while names keep the form they are stored in.

#include "CompositionFixture.h"
#include "tools/SimpleCalc.h"

#include <QRegularExpression>

namespace {

using enum ReadoutLabel;

struct Desktop {
    const char* locale;
    // The texts below, as this desktop shows them.
    const char* packWeight;
    const char* batteryWarning;
    const char* escNote;
    const char* gearWeight;
    const char* totalWeight;
    const char* gearRow;
    const char* propRow;
    const char* foldingRow;
    const char* otherDecimal;   // a decimal separator the desktop never shows
};
void PrintTo(const Desktop& d, std::ostream* os) { *os << d.locale; }

class DesktopNumbersTest : public CompositionTest, public ::testing::WithParamInterface<Desktop> {
protected:
    static constexpr int Pack1800 = 4, Eagle = 5, Reduction = 5, Apc = 6, Folding = 7, DriveC = 4;

    DesktopNumbersTest()
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
        // Components with fractions: 3 cells of 14.4 g, a continuous current of 0.5 A that
        // any drive passes, a controller of 25.2 g, a 1.5:1 gearbox of 10.8 g; a
        // propeller of 4.7 pitch whose stored name holds a "." itself.
        Insert("Batteries", {"myid", "Name", "Capacity", "Imax", "Ipeak", "Ri", "Volt", "Weight"},
               {Pack1800, "LiPo 1800", 1800.0, 0.5, 0.0, 5.0, 3.7, 14.4});
        Insert("ESC", {"myid", "Name", "Imax", "Ipeak", "R", "Weight"}, {Eagle, "Eagle 25", 60.0, 80.0, 8.0, 25.2});
        Insert("Gear", {"myid", "Name", "ratG", "EtaG", "weight"}, {Reduction, "Reduction", 1.5, 0.9, 10.8});
        AddProp(Apc, "APC 10x4.7E", 10, 4.7, 12.6, 2.0, 0.129, 3.2, 8000, false, 0);
        AddProp(Folding, "Folder 2", 12.5, 6.5, 20.0, 2.0, 0.3, 3.2, 6000, true, 42.5);
        AddDrive(DriveC, "Geared C", 1, Eagle, Pack1800, Reduction, Apc, 11.1);
        db->Commit();
    }
    ~DesktopNumbersTest() override { QLocale::setDefault(QLocale::c()); }

    static QStringList RowTexts(const QComboBox* popup)
    {
        QStringList texts;
        for (int i = 0; i < popup->count(); ++i)
            texts << popup->itemText(i);
        return texts;
    }
};

TEST_P(DesktopNumbersTest, TheReadOutAndThePropellerListsWriteTheDesktopsNumbers)
{
    const Desktop& d = GetParam();
    Open(DriveC);
    ASSERT_EQ(w->drv->id, DriveC);
    ASSERT_GT(w->drv->Prop_I, 0.5) << dialogs.Messages().join('|').toStdString();

    // The read-out of the drive as the window shows it.
    EXPECT_EQ(Text(PackWeight), d.packWeight);
    EXPECT_EQ(Text(BatteryWarning), d.batteryWarning);
    EXPECT_EQ(Text(EscNote), d.escNote);
    EXPECT_EQ(Text(GearEfficiency), "Gear eta 90 %");
    EXPECT_EQ(Text(GearWeight), d.gearWeight);
    EXPECT_EQ(Text(TotalWeight), d.totalWeight);   // 3 x 14.4 g + 25.2 g + 150 g + 10.8 g
    // No label the window shows writes a number with the other separator.
    const QRegularExpression other(QStringLiteral("\\d\\") + QLatin1String(d.otherDecimal) + QStringLiteral("\\d"));
    for (const QLabel* label : w->findChildren<QLabel*>()) {
        if (label->isVisibleTo(w)) {
            EXPECT_FALSE(label->text().contains(other)) << label->objectName().toStdString() << ": "
                                                        << label->text().toStdString();
        }
    }

    // The pickers compose their rows from numbers in the desktop's form; names stay.
    EXPECT_EQ(w->PopupGear->currentText(), d.gearRow);
    EXPECT_EQ(w->PopupProps->currentText(), d.propRow);
    EXPECT_TRUE(RowTexts(w->PopupProps).contains(d.foldingRow)) << RowTexts(w->PopupProps).join('|').toStdString();

    // The Simple Prop Calculator of the Tools menu lists the propellers as the main window
    // does, on the drive's propeller.
    Activate(w);
    app->Dispatch("ToolsSimplePropCalculator");
    auto* calc = qobject_cast<SimpleCalc*>(w->SimpleCalcWindow.data());
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->PopupProps->currentText(), d.propRow);
    const QStringList rows = RowTexts(calc->PopupProps);
    EXPECT_TRUE(rows.contains(d.foldingRow)) << rows.join('|').toStdString();
    // A propeller in both lists reads alike in both (the main picker has a " not registered"
    // row of its own).
    int both = 0;
    for (int i = 0; i < calc->PopupProps->count(); ++i) {
        const int main = w->PopupProps->findData(Globals::TagOf(calc->PopupProps, i));
        if (main < 0 || Globals::TagOf(calc->PopupProps, i) == 0)
            continue;
        ++both;
        EXPECT_EQ(calc->PopupProps->itemText(i), w->PopupProps->itemText(main));
    }
    EXPECT_EQ(both, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopNumbersTest,
    ::testing::Values(
        Desktop{"en_US", "Weight 43.2 g", "Battery continuous current max 0.5 A", "Weight 25.2 g", "Weight 10.8 g",
                "Total weight 229.2 g", "Reduction 1.5:1", "10x4.7 APC 10x4.7E", "12.5x6.5 Folder 2 42.5mm", ","},
        Desktop{"de_DE", "Weight 43,2 g", "Battery continuous current max 0,5 A", "Weight 25,2 g", "Weight 10,8 g",
                "Total weight 229,2 g", "Reduction 1,5:1", "10x4,7 APC 10x4.7E", "12,5x6,5 Folder 2 42,5mm", "."}),
    [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.locale); });

}
