#include "tools/SimpleCalc.h"

#include "app/ElidedTips.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "tools/Converter.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "model/DriveQueries.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "tools/UnitConversion.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStandardRho = 1.225;

} // namespace

SimpleCalc::SimpleCalc(std::shared_ptr<ClassDB> db, QWidget* main, std::function<int()> shownPropellerId)
    : ToolWindow(QStringLiteral("Simple Prop Calculator"), 280, 248, QStringLiteral("SimpleCalc"), main)
    , db(std::move(db))
    , main(main)
    , shownPropellerId(std::move(shownPropellerId))
{
    StaticT.resize(8);
    auto label = [this](int index, const QString& text, QRect place, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("StaticT%1").arg(index));
        l->setGeometry(place);
        l->setAlignment(align | Qt::AlignVCenter);
        // Only the thrust read-out reacts to a contextual click.
        l->setContextMenuPolicy(Qt::PreventContextMenu);
        StaticT[index] = l;
    };
    // A field takes any text: what is no number is refused by name when it is computed.
    auto field = [this](QRect place) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QStringLiteral("EditS%1").arg(EditS.size()));
        f->setGeometry(place);
        f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ApplyLayoutFont(f, {.points = 12});
        CalculateOnLeave(f);
        EditS.push_back(f);
    };

    PopupProps = new QComboBox(this);
    PopupProps->setObjectName(QStringLiteral("PopupProps"));
    PopupProps->setGeometry(20, 60, 240, 20);
    ApplyLayoutFont(PopupProps, {.points = 12});
    // The speed, voltage and current fields, one column as wide as the widest of their
    // numbers need; the read-outs right of it.
    field({104, 100, 50, 20});
    field({104, 160, 50, 20});
    field({104, 190, 50, 20});
    const NumberRoom rooms[3] = {Plausible::Speed, Plausible::Voltage, Plausible::Current};
    int column = 0;
    for (int i = 0; i < 3; ++i)
        column = std::max(column, NumberFieldWidth(EditS[i], rooms[i]));
    for (QLineEdit* f : EditS)
        f->resize(column, f->height());
    const int readouts = 104 + column + 7;
    label(0, Caption(0), {39, 100, 60, 20}, Qt::AlignRight);
    label(1, Caption(1), {readouts, 130, 110, 20}, Qt::AlignLeft);
    label(2, Caption(2), {readouts, 100, 110, 20}, Qt::AlignLeft);
    label(3, Caption(3), {20, 160, 80, 20}, Qt::AlignRight);
    label(4, Caption(4), {readouts, 160, 110, 20}, Qt::AlignLeft);
    label(5, Caption(5), {20, 190, 80, 20}, Qt::AlignRight);
    label(6, Caption(6), {readouts, 190, 110, 20}, Qt::AlignLeft);
    label(7, Caption(7), {20, 20, 240, 35}, Qt::AlignHCenter);
    setFixedWidth(std::max(width(), readouts + 110 + 9));
    StaticT[7]->setStyleSheet(QStringLiteral("color: #3E3E3E"));
    setTabOrder(EditS[0], EditS[1]);
    setTabOrder(EditS[1], EditS[2]);

    // The thrust read-out opens the converter on the thrust at the speed typed.
    Converter::Attach(StaticT[2], QStringLiteral("g_oz"), [this] {
        const double value = prop.RawThrust(UnitConversion::FieldValue(EditS[0]->text()), GetRho());
        return std::isfinite(value) ? value : 0.0;
    });

    if (main)
        main->installEventFilter(this);
    PopupProps_Open();
    connect(PopupProps, &QComboBox::currentIndexChanged, this, &SimpleCalc::PopupProps_Change);
    // The propellers as stored now: the list, and the figures of the one picked.
    ChangeNotices::Follow(this, this->db.get(), {Schema::TableId::Props}, [this] { FollowPropellers(); });
    // The air set in any window: the figures are computed in it at once.
    connect(&ChangeNotices::Instance(), &ChangeNotices::PreferencesChanged, this, [this](const Prefs::Keys& changed) {
        if (changed.Any({Prefs::Key::Altitude, Prefs::Key::Temp}))
            Calculate();
    });
}

QString SimpleCalc::Caption(int index)
{
    static const char* const captions[] = {"rpm", "Pout", "Thrust", "Voltage [V]", "Pin", "Current [A]", "Eta",
                                           "Computes static thrust, \npower draw, and efficiency"};
    return QString::fromLatin1(captions[index]);
}

bool SimpleCalc::eventFilter(QObject* watched, QEvent* event)
{
    // Every calculator closes with its main window, not only the one it refers to:
    // a calculator left open would read a closed database.
    if (watched == main && event->type() == QEvent::Close)
        close();
    return ToolWindow::eventFilter(watched, event);
}

bool SimpleCalc::MainIsOpen() const
{
    return Globals::WindowExists(main.data());
}

double SimpleCalc::GetRho()
{
    return Globals::CalcRho(Prefs::Number(Prefs::Key::Altitude), Prefs::Number(Prefs::Key::Temp));
}

void SimpleCalc::DB2PopupProps()
{
    if (!db)
        return;
    const std::optional<RecordSet> rs =
        db->GetRecordSet(QStringLiteral("Select myid, Name, Dia, Pitch, Folder,Hub from Props order by Dia,Pitch,Name,Hub"));
    if (!rs)
        return;
    PopupProps->clear();
    for (RecordSet r = *rs; !r.AtEnd(); r.MoveNext()) {
        if (r.Text(QStringLiteral("Name")).startsWith(QLatin1Char(' ')))
            continue;
        // The same row as in the main window's propeller picker.
        PopupProps->addItem(Pickers::PropRowText(r), r.Int(QStringLiteral("myid")));
    }
}

void SimpleCalc::PopupProps_Open()
{
    rec = DatabaseRecord();
    {
        const QSignalBlocker quiet(PopupProps);
        DB2PopupProps();
        PopupProps->setCurrentIndex(-1);
    }
    Globals::SetToTag(PopupProps, MainIsOpen() && shownPropellerId ? shownPropellerId() : 1);
    if (PopupProps->currentIndex() >= 0)
        PopupProps_Change();
}

void SimpleCalc::FollowPropellers()
{
    if (!db || db->Busy())
        return;
    const int picked = PopupProps->currentIndex() >= 0 ? Globals::TagOf(PopupProps, PopupProps->currentIndex()) : 0;
    {
        const QSignalBlocker quiet(PopupProps);
        DB2PopupProps();
        PopupProps->setCurrentIndex(PopupProps->findData(picked));
    }
    if (PopupProps->currentIndex() >= 0) {
        PopupProps_Change();
        return;
    }
    // The propeller picked is gone: no figures of it stay.
    rec = DatabaseRecord();
    prop = StaticProp();
    for (int i : {1, 2, 6}) {
        ShowElided(StaticT[i], Caption(i));
        StaticT[i]->show();
    }
}

void SimpleCalc::PopupProps_Change()
{
    if (!db || PopupProps->count() == 0 || PopupProps->currentIndex() < 0)
        return;
    db->GetRecord(QStringLiteral("Props"), rec, Globals::TagOf(PopupProps, PopupProps->currentIndex()));
    prop.pa = rec.Double(QStringLiteral("a"));
    prop.pb = rec.Double(QStringLiteral("b"));
    prop.pc = rec.Double(QStringLiteral("c"));
    prop.pd = rec.Double(QStringLiteral("d"));
    if (MainIsOpen()) {
        prop.RhoThr = Globals::CalcRho(rec.Int(QStringLiteral("AltThr")), rec.Double(QStringLiteral("TmpThr")));
        prop.RhoPwr = Globals::CalcRho(rec.Int(QStringLiteral("AltPwr")), rec.Double(QStringLiteral("TmpPwr")));
    } else {
        prop.RhoThr = prop.RhoPwr = kStandardRho;
    }
    Calculate();
}

void SimpleCalc::Calculate()
{
    const double rho = MainIsOpen() ? GetRho() : kStandardRho;
    // A field that holds no number is named, and computes nothing.
    const std::optional<double> speed = Globals::TypedNumber(EditS[0], StaticT[0]->text());
    const std::optional<double> voltage = Globals::TypedNumber(EditS[1], StaticT[3]->text());
    const std::optional<double> current = Globals::TypedNumber(EditS[2], StaticT[5]->text());
    for (const auto& [field, read] : {std::pair{EditS[0], speed}, {EditS[1], voltage}, {EditS[2], current}})
        if (read)
            Globals::ShowAsRead(field);
    const double n = speed.value_or(0);
    // A refused field shows nothing computed from what it held before: the read-outs that
    // rest on it show their captions again, and the efficiency waits for a power of its own.
    const auto uncomputed = [this](std::initializer_list<int> readouts) {
        for (int i : readouts) {
            ShowElided(StaticT[i], Caption(i));
            StaticT[i]->show();
        }
    };
    if (!speed) {
        Pout = 0;
        uncomputed({1, 2, 6});
    }
    // Without a picked propeller there are no constants and no densities: nothing to show.
    if (n > 0 && PopupProps->currentIndex() >= 0) {
        Pout = prop.Power(n, rho);
        // A figure wider than its label (a speed and a propeller at their limits) is cut
        // short and whole as tooltip.
        ShowElided(StaticT[1], QStringLiteral("P ") + Globals::Format(Pout, QStringLiteral("###.0")) + QStringLiteral(" W"));
        StaticT[1]->show();
        if (const std::optional<double> thrust = prop.Thrust(n, rho)) {
            Thrust = *thrust;
            ShowElided(StaticT[2], QStringLiteral("Thrust ") + Globals::Format(Thrust, QStringLiteral("#####"))
                                       + QStringLiteral(" g"));
        } else {
            ShowElided(StaticT[2], QStringLiteral("Thrust n.a."));
        }
        StaticT[2]->show();
    }
    const double U = voltage.value_or(0);
    const double I = current.value_or(0);
    if (!voltage || !current)
        uncomputed({4, 6});
    if (U > 0 && I > 0) {
        Pin = U * I;
        ShowElided(StaticT[4], QStringLiteral("Pin ") + Globals::Format(Pin, QStringLiteral("###.0")) + QStringLiteral(" W"));
        StaticT[4]->show();
        // Without a power of its own (the speed refused) the efficiency keeps its caption.
        if (speed && Pout < Pin) {
            ShowElided(StaticT[6], QStringLiteral("Eta ") + Globals::Format(Pout / Pin * 100, QStringLiteral("##.0"))
                                       + QStringLiteral("%"));
            StaticT[6]->show();
        } else if (speed) {
            StaticT[6]->hide();
        }
    }
}
