#include "Propeller.h"

#include "Globals.h"
#include "RecordIO.h"

#include <cmath>

namespace {
const QString Table = QStringLiteral("Props");
}

Propeller::Propeller(ClassDB* database) : db(database) {}

int Propeller::DB2P(int newId) { return RecordIO::LoadRecord(*this, Table, newId, &Propeller::Rec2P); }

bool Propeller::P2DB() { return RecordIO::SaveRecord(*this, Table, &Propeller::Prop2Rec); }

void Propeller::Rec2P(const DatabaseRecord& r)
{
    id = r.Int(QStringLiteral("myid"));
    tbs = r.Int(QStringLiteral("tbs"));
    Rely = r.Int(QStringLiteral("Rely"));
    Name = r.Text(QStringLiteral("Name"));
    Dia = r.Double(QStringLiteral("Dia"));
    Pitch = r.Double(QStringLiteral("Pitch"));
    pa = r.Double(QStringLiteral("a"));
    pb = r.Double(QStringLiteral("b"));
    AltThr = r.Int(QStringLiteral("AltThr"));
    TmpThr = Globals::ToInt(r.Double(QStringLiteral("TmpThr")));
    SrcThr = r.Text(QStringLiteral("srcThr"));
    pc = r.Double(QStringLiteral("c"));
    pd = r.Double(QStringLiteral("d"));
    AltPwr = r.Int(QStringLiteral("AltPwr"));
    TmpPwr = Globals::ToInt(r.Double(QStringLiteral("TmpPwr")));
    SrcPwr = r.Text(QStringLiteral("srcPwr"));
    n10N = r.Double(QStringLiteral("n10N"));
    n100W = r.Double(QStringLiteral("n100W"));
    Folder = r.Bool(QStringLiteral("Folder"));
    Hub = r.Double(QStringLiteral("Hub"));
    MaxRPM = r.Int(QStringLiteral("MaxRPM"));
    bookmarked = r.Bool(QStringLiteral("match"));
    ts = RecordIO::ReadTs(r);
    SetMaxn();
    RhoThr = Globals::CalcRho(AltThr, TmpThr);
    RhoPwr = Globals::CalcRho(AltPwr, TmpPwr);
}

void Propeller::SetMaxn(double excessPercent)
{
    maxn = MaxRPM;
    // Without a diameter there is no limit to derive; maxn stays 0.
    if (MaxRPM == 0)
        maxn = Globals::ToInt(144000 / Dia);
    maxn = Globals::ToInt(maxn * (excessPercent + 100) / 100);
}

QString Propeller::FullName() const
{
    QString name = SizeName();
    if (Folder)
        name += QLatin1Char(' ') + Globals::Str(Hub) + QStringLiteral("mm");
    return name;
}

QString Propeller::SizeName() const
{
    return Globals::Str(Dia) + QLatin1Char('x') + Globals::Str(Pitch) + QLatin1Char(' ') + Name;
}

DatabaseRecord& Propeller::Prop2Rec(DatabaseRecord& r) const
{
    r.IntegerColumn(QStringLiteral("myid"), id);
    r.IntegerColumn(QStringLiteral("tbs"), tbs);
    r.IntegerColumn(QStringLiteral("Rely"), Rely);
    r.Column(QStringLiteral("Name"), Name);
    r.DoubleColumn(QStringLiteral("Dia"), Dia);
    r.DoubleColumn(QStringLiteral("Pitch"), Pitch);
    r.DoubleColumn(QStringLiteral("a"), pa);
    r.DoubleColumn(QStringLiteral("b"), pb);
    r.IntegerColumn(QStringLiteral("AltThr"), Globals::ToInt(AltThr));
    r.DoubleColumn(QStringLiteral("TmpThr"), TmpThr);
    r.Column(QStringLiteral("srcThr"), SrcThr);
    r.DoubleColumn(QStringLiteral("c"), pc);
    r.DoubleColumn(QStringLiteral("d"), pd);
    r.IntegerColumn(QStringLiteral("AltPwr"), Globals::ToInt(AltPwr));
    r.DoubleColumn(QStringLiteral("TmpPwr"), TmpPwr);
    r.Column(QStringLiteral("srcPwr"), SrcPwr);
    r.DoubleColumn(QStringLiteral("n10N"), n10N);
    r.DoubleColumn(QStringLiteral("n100W"), n100W);
    r.DoubleColumn(QStringLiteral("Hub"), Hub);
    r.BooleanColumn(QStringLiteral("Folder"), Folder);
    r.IntegerColumn(QStringLiteral("MaxRPM"), MaxRPM);
    r.BooleanColumn(QStringLiteral("match"), bookmarked);
    RecordIO::WriteTs(r, ts);
    return r;
}

int Propeller::CalcConstants(const std::vector<double>& speeds, const std::vector<double>& values, double& factor,
                             double& exponent)
{
    double smallest = 999999, largest = 0;
    double Sx = 0, Sy = 0, Sxy = 0, Sxx = 0, slope = 0;
    int N = 0;
    const size_t count = speeds.size();
    for (size_t i = 0; i < count; ++i) {
        const double speed = speeds[i];
        const double value = i < values.size() ? values[i] : 0.0;
        // The logarithm of a speed or value not above 0 is no number: such a pair is left out.
        if (!(speed > 0 && value > 0))
            continue;
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
        const double x = std::log(speed);
        const double y = std::log(value);
        Sx += x;
        Sy += y;
        Sxy += x * y;
        Sxx += x * x;
        ++N;
    }
    const int highest = static_cast<int>(count) - 1;
    if (N == 0)
        return highest;
    if (N >= 2 && largest / smallest > 1.2)
        slope = (Sxy - Sx * Sy / N) / (Sxx - Sx * Sx / N);
    if (std::fabs(1 - slope / exponent) < 0.15)
        exponent = slope;
    factor = std::exp(Sy / N - exponent * Sx / N) * std::pow(1000.0, exponent);
    return highest;
}
