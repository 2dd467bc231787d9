/*
 * Lays out the calculator window from a table of eight rows and carries typed numbers through a
 * RotorDesign to the read-outs. Leaving a field, or Return in it, runs Calculate, which reads all
 * the fields, copies their numbers into rotor, lets it compute and shows as many results as it
 * reached. The converter callbacks read that same rotor, so what they hand over is the latest
 * computed state, not the text on screen. Fields go by their position in EditF and labels by their
 * number in StaticT; the code depends on these two numberings staying matched.
 */
#include "tools/RotorCalc.h"

#include "tools/Converter.h"
#include "core/Globals.h"
#include "app/ElidedTips.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "tools/UnitConversion.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <array>

namespace {

// The most poles or magnets a rotor is computed with.
constexpr double MaxCount = 32767;

}

RotorCalc::RotorCalc(QWidget* parent)
    : ToolWindow(QStringLiteral("Rotor Calculator"), 500, 296, QStringLiteral("RotorCalc"), parent)
{
    StaticText1 = new QLabel(QStringLiteral("Computes rotor dimensions and magnet distance\n"
                                            "Result applies to flat, sharp-edged magnets; with rounded edges "
                                            "air gap and magnet distance are somewhat larger."),
                             this);
    StaticText1->setGeometry(20, 16, 460, 54);
    StaticText1->setWordWrap(true);
    StaticText1->setStyleSheet(QStringLiteral("color: rgb(66, 66, 66)"));

    StaticT.resize(24);
    struct Row {
        int inputLabel;
        const char* inputText;
        int resultLabel;
        const char* resultText;
        int readout;
    };
    // One row on screen per entry: an input with its caption, then a result with its caption. The
    // three index columns together use each number from 0 to 23 exactly once, so the loop below
    // leaves no null pointer in StaticT; a new row needs a larger resize above as well. The order
    // of the rows is also the order of EditF, on which Calculate relies.
    static const Row rows[] = {
        {0, "Stator Diameter [mm]", 7, "Rotor inner diameter [mm]", 12},
        {1, "Magnet width [mm]", 8, "Rotor outer diameter [mm]", 13},
        {2, "Magnet thickness [mm]", 9, "Magnet coverage", 14},
        {3, "Poles", 10, "Inner magnet distance [mm]", 15},
        {4, "Magnets per pole stacked", 11, "Outer magnet distance [mm]", 16},
        {5, "Desired air gap [mm]", 17, "Magnet weight [g]", 18},
        {6, "Flux ring thickness [mm]", 20, "Flux ring weight [g]", 21},
        {19, "Rotor Height [mm]", 22, "Total weight [g]", 23},
    };
    auto label = [this](int index, const QString& text, QRect place) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("StaticT%1").arg(index));
        l->setGeometry(place);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        StaticT[index] = l;
    };
    int top = 80;
    for (const Row& row : rows) {
        // Labels are right-aligned to the designed right edges and reach further left,
        // so that longer texts of the system font are not cut.
        label(row.inputLabel, QString::fromLatin1(row.inputText), {2, top, 158, 20});
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("EditF%1").arg(EditF.size()));
        field->setGeometry(165, top, 60, 22);
        // Poles and magnets are counts; the rest lengths in mm.
        const bool count = row.inputLabel == 3 || row.inputLabel == 4;
        // This may change the field's width, so it has to come before the result caption is placed
        // from that width.
        FitNumberField(field, count ? WholeRoom(0, MaxCount) : Plausible::Length);
        CalculateOnLeave(field);
        EditF.push_back(field);
        // A field still 60 wide ends at 165 + 60 = 225, so the caption starts at 228; a wider
        // field pushes it to the right.
        label(row.resultLabel, QString::fromLatin1(row.resultText),
              QRect(std::max(228, field->x() + field->width() + 3), top, 189, 20));
        // The result to the window's right margin; a figure wider than that (lengths and
        // counts at their limits give ten digits) is cut short and shows whole as tooltip.
        label(row.readout, QStringLiteral("Text:"), {422, top, 500 - 4 - 422, 20});
        QLabel* readout = StaticT[row.readout];
        // Replaces the right alignment that the label helper gives to captions, so that figures
        // start right beside them.
        readout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QFont bold = readout->font();
        bold.setBold(true);
        readout->setFont(bold);
        // The placeholder text is never meant to be seen: the read-out stays hidden until Show has
        // a figure for it.
        readout->hide();
        top += 24;
    }
    // Ties the fields into one tab chain from top to bottom, in the order the rows were added.
    for (size_t i = 1; i < EditF.size(); ++i)
        setTabOrder(EditF[i - 1], EditF[i]);

    // Lengths and weights open the converter; every other contextual click on a
    // field or label is consumed.
    for (int i : {0, 1, 2, 5, 6, 7})
        Converter::Attach(EditF[i], QStringLiteral("mm_in"));
    for (int i : {3, 4})
        EditF[i]->setContextMenuPolicy(Qt::PreventContextMenu);
    for (QLabel* l : StaticT)
        l->setContextMenuPolicy(Qt::PreventContextMenu);
    const QString mm = QStringLiteral("mm_in"), g = QStringLiteral("g_oz");
    // Each callback captures the window and reads rotor when it is called, so it returns the
    // result in full precision rather than the rounded figure in the label. Before the first
    // calculation these are the zeros rotor starts with. Read-out 14, the coverage, has no
    // converter because it is a percentage.
    Converter::Attach(StaticT[12], mm, [this] { return rotor.InnerDia; });
    Converter::Attach(StaticT[13], mm, [this] { return rotor.OuterDia(); });
    Converter::Attach(StaticT[15], mm, [this] { return rotor.InnerDist; });
    Converter::Attach(StaticT[16], mm, [this] { return rotor.OuterDist; });
    Converter::Attach(StaticT[18], g, [this] { return rotor.MagWeight; });
    Converter::Attach(StaticT[21], g, [this] { return rotor.FluxWeight; });
    Converter::Attach(StaticT[23], g, [this] { return rotor.TotalWeight; });
}

void RotorCalc::Show(int index, double value, const QString& pattern, const QString& suffix)
{
    // The label may be hidden, either since construction or, for the outer diameter, by a
    // calculation without a flux ring.
    StaticT[index]->show();
    ShowElided(StaticT[index], Globals::Format(value, pattern) + suffix);
}

void RotorCalc::Calculate()
{
    // A field that holds no number is named, and nothing is computed.
    static const int captions[] = {0, 1, 2, 3, 4, 5, 6, 19};
    // Numbers are gathered here first and reach rotor only when all eight fields have been read. A
    // refused entry therefore leaves both rotor and the read-outs as the previous calculation left
    // them, never half updated.
    std::array<double, 8> typed{};
    for (int i = 0; i < 8; ++i) {
        // Poles and magnets per pole are counts.
        const std::optional<double> value = i == 3 || i == 4
                                                ? Globals::TypedWhole(EditF[i], StaticT[captions[i]]->text(), 0, MaxCount)
                                                : Globals::TypedNumber(EditF[i], StaticT[captions[i]]->text());
        if (!value)
            return;
        typed[static_cast<size_t>(i)] = *value;
    }
    // Runs as a second pass so that no field is rewritten while a later one may still be refused.
    for (int i = 0; i < 8; ++i)
        Globals::ShowAsRead(EditF[i]);
    auto number = [&typed](int i) { return typed[static_cast<size_t>(i)]; };
    rotor.Statdia = number(0);
    rotor.Magw = number(1);
    rotor.MagT = number(2);
    rotor.Poles = Globals::ToInt(number(3));
    rotor.Magpp = Globals::ToInt(number(4));
    rotor.Airgap = number(5);
    rotor.Fluxring = number(6);
    rotor.RotorH = number(7);

    // From here on the result decides how much is shown: Nothing leaves every read-out alone,
    // Diameters updates the two diameters, and All goes on to coverage, distances and weights.
    const RotorDesign::Reached reached = rotor.Calculate();
    if (reached == RotorDesign::Reached::Nothing)
        return;
    Show(12, rotor.InnerDia, QStringLiteral("###.0#"));
    // Without a flux ring OuterDia would only repeat the inner diameter, so its read-out is
    // hidden. With an inner diameter of 60 and a ring of 1.5 it shows 60 + 2 * 1.5 = 63.
    if (rotor.Fluxring > 0)
        Show(13, rotor.OuterDia(), QStringLiteral("###.0#"));
    else
        StaticT[13]->hide();
    if (reached != RotorDesign::Reached::All)
        return;
    // The coverage is kept as a share, so 0.85 is shown as 85 percent.
    Show(14, rotor.coverage * 100, QStringLiteral("##.0#"), QStringLiteral("%"));
    Show(15, rotor.InnerDist, QStringLiteral("##.0#"));
    Show(16, rotor.OuterDist, QStringLiteral("##.0#"));
    Show(18, rotor.MagWeight, QStringLiteral("###.00"));
    Show(21, rotor.FluxWeight, QStringLiteral("###.00"));
    Show(23, rotor.TotalWeight, QStringLiteral("###.00"));
}
