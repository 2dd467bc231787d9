#include "core/Prefs.h"

#include "core/BuildInfo.h"
#include "core/ChangeNotices.h"
#include "core/Globals.h"

#include <array>
#include <cmath>
#include <bitset>

namespace Prefs {

namespace {

// name, default, kind, written by SetDefaults, may be set by a preference-update file,
// the numbers it takes. An update may set the settings of the preferences window that are the maker's to
// recommend (the limit excesses, which motors the weight limit and Match Prop take in)
// and the keys only an update sets ("scr", "msg", "U"); never what the user keeps as
// their own: the document, the window's places, the drive shown, the air, the lists'
// boxes and limits, the print selection, the saving, the update server, mail and proxy.
constexpr Range ExcessRange{0, 50, true};
constexpr Range PortRange{1, 65535, true};

constexpr KeyInfo Entries[] = {
    {Key::version, "version", nullptr, Kind::Text, true, false},
    {Key::file, "file", "QXbase.qxd", Kind::Text, true, false},
    {Key::MainLeft, "MainLeft", "50", Kind::Number, true, false},
    {Key::MainTop, "MainTop", "50", Kind::Number, true, false},
    {Key::MainWidth, "MainWidth", "720", Kind::Number, true, false},
    {Key::MainHeight, "MainHeight", "800", Kind::Number, true, false},
    {Key::drv_id, "drv_id", "100", Kind::Number, true, false},
    {Key::Altitude, "Altitude", "0", Kind::Number, true, false},
    {Key::Temp, "Temp", "15", Kind::Number, true, false},
    {Key::Bookmarkedmotors, "Bookmarkedmotors", "False", Kind::Bool, true, false},
    {Key::custom, "custom", "True", Kind::Bool, true, false},
    {Key::series, "series", "True", Kind::Bool, true, false},
    {Key::measured, "measured", "False", Kind::Bool, true, false},
    {Key::bookmarkedprops, "bookmarkedprops", "False", Kind::Bool, true, false},
    {Key::fixed, "fixed", "True", Kind::Bool, true, false},
    {Key::Folder, "Folder", "True", Kind::Bool, true, false},
    {Key::Matchmotor, "Matchmotor", "False", Kind::Bool, true, false},
    // Writes the drive shown back to the database: the user's own choice.
    {Key::DoSave, "DoSave", "False", Kind::Bool, true, false},
    {Key::Include, "Include", "False", Kind::Bool, true, true},
    {Key::last_U, "last_U", "7", Kind::Number, true, false},
    {Key::OnDisplay, "OnDisplay", "0", Kind::Number, true, false},
    {Key::PinOnDisplay, "PinOnDisplay", "False", Kind::Bool, true, false},
    {Key::HomeServer, "HomeServer", nullptr, Kind::Text, true, false},
    {Key::ProxyPort, "ProxyPort", "8080", Kind::Number, true, false, PortRange},
    {Key::ScanInclude, "ScanInclude", "True", Kind::Bool, true, true},
    {Key::Submit, "Submit", "False", Kind::Bool, true, false},
    // The Preferences window's sliders: whole percents.
    {Key::ExcMotImax, "ExcMotImax", "10", Kind::Number, true, true, ExcessRange},
    {Key::ExcBatIpeak, "ExcBatIpeak", "10", Kind::Number, true, true, ExcessRange},
    {Key::ExcPropRPM, "ExcPropRPM", "5", Kind::Number, true, true, ExcessRange},
    {Key::stator_id, "stator_id", "1", Kind::Number, true, false},
    // The user's printer and paper.
    {Key::PrinterSetup, "PrinterSetup", "", Kind::Base64, true, false},
    {Key::PrintHeadline, "PrintHeadline", "False", Kind::Bool, true, false},
    {Key::PrintDia, "PrintDia", "True", Kind::Bool, true, false},
    {Key::PrintBat, "PrintBat", "True", Kind::Bool, true, false},
    {Key::PrintESC, "PrintESC", "False", Kind::Bool, true, false},
    {Key::PrintMotor, "PrintMotor", "True", Kind::Bool, true, false},
    {Key::PrintMotorSpecs, "PrintMotorSpecs", "False", Kind::Bool, true, false},
    {Key::PrintGear, "PrintGear", "True", Kind::Bool, true, false},
    {Key::PrintProp, "PrintProp", "True", Kind::Bool, true, false},
    {Key::PrintResult, "PrintResult", "True", Kind::Bool, true, false},
    {Key::PrintTotal, "PrintTotal", "False", Kind::Bool, true, false},
    {Key::PrintWOTTime, "PrintWOTTime", "True", Kind::Bool, true, false},

    {Key::Show_Vopt, "Show_Vopt", "False", Kind::Bool, false, false},
    {Key::WeightLimit, "WeightLimit", "", Kind::Number, false, false},
    {Key::CurrentLimit, "CurrentLimit", "", Kind::Number, false, false},
    {Key::FilterWeight, "FilterWeight", "False", Kind::Bool, false, false},
    {Key::FilterCurrent, "FilterCurrent", "False", Kind::Bool, false, false},
    {Key::Headline, "Headline", "", Kind::Text, false, false},
    // A device of this computer.
    {Key::Serial, "Serial", "", Kind::Text, false, false},
    // Mail and proxy settings, and the update's own bookkeeping.
    {Key::Address, "Address", "", Kind::Text, false, false},
    {Key::SMTP, "SMTP", "", Kind::Text, false, false},
    {Key::Port, "Port", "25", Kind::Number, false, false, PortRange},
    {Key::User, "User", "", Kind::Text, false, false},
    {Key::UseProxy, "UseProxy", "False", Kind::Bool, false, false},
    {Key::ProxyAddress, "ProxyAddress", "", Kind::Text, false, false},
    {Key::prf, "prf", "", Kind::Text, false, false},
    {Key::SubmitAddress, "SubmitAddress", nullptr, Kind::Text, false, false},

    {Key::scr, "scr", "", Kind::Text, false, true},
    {Key::msg, "msg", "", Kind::Text, false, true},
    // Volts, as far as the main window's supply field takes them.
    {Key::U, "U", "", Kind::Number, false, true, Range{0, 1000, false}},
};

static_assert(std::size(Entries) == KeyCount, "every key has its entry");

constexpr bool InKeyOrder()
{
    for (size_t i = 0; i < KeyCount; ++i)
        if (static_cast<size_t>(Entries[i].key) != i)
            return false;
    return true;
}
static_assert(InKeyOrder(), "the table lists every key once, in the order of Key");

constexpr size_t WrittenCount()
{
    size_t n = 0;
    for (const KeyInfo& e : Entries)
        n += e.written ? 1 : 0;
    return n;
}
static_assert(WrittenCount() == 42, "the default text has 42 entries");

size_t Index(Key key) { return static_cast<size_t>(key); }

// Each key's value as read: its text, and its number once asked for. Kept in step by
// Set, key by key; read afresh, key by key as asked for, once the text was replaced
// from outside (the preferences file read, a test's text). The copy of the text held
// here shares the store's data: a text replaced is another string, whose data differs.
struct KeyValues {
    QString prefs;
    std::array<QString, KeyCount> text;
    std::array<double, KeyCount> number{};
    std::bitset<KeyCount> hasText;
    std::bitset<KeyCount> hasNumber;
};

// The values held, as they were read or set last: no look at the text.
KeyValues& HeldValues()
{
    static KeyValues kept;
    return kept;
}

// The values held, forgotten first where the preference text was replaced from outside
// since: in step with Globals::ThePrefs.
KeyValues& ValuesInStepWithText()
{
    KeyValues& kept = HeldValues();
    const QString& prefs = Globals::ThePrefs;
    if (kept.prefs.constData() != prefs.constData() || kept.prefs.size() != prefs.size()) {
        kept.prefs = prefs;
        kept.hasText.reset();
        kept.hasNumber.reset();
    }
    return kept;
}

} // namespace

std::span<const KeyInfo> Table() { return Entries; }

const KeyInfo& Info(Key key) { return Entries[Index(key)]; }

QString Name(Key key) { return QString::fromLatin1(Info(key).name); }

QString Default(Key key)
{
    switch (key) {
    case Key::version: return QString::fromLatin1(BuildInfo::LongVersion);
    case Key::HomeServer: return QString::fromLatin1(BuildInfo::HomeServer);
    case Key::SubmitAddress: return QString::fromLatin1(BuildInfo::SubmitMail);
    default: return QString::fromLatin1(Info(key).preset);
    }
}

std::optional<Key> Find(const QString& name)
{
    for (const KeyInfo& e : Entries)
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return e.key;
    return std::nullopt;
}

QString Text(Key key)
{
    KeyValues& kept = ValuesInStepWithText();
    const size_t i = Index(key);
    if (!kept.hasText[i]) {
        kept.text[i] = Globals::FromPrefs(Name(key));
        kept.hasText[i] = true;
    }
    return kept.text[i];
}

bool Bool(Key key) { return Text(key).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

double Number(Key key)
{
    const QString text = Text(key);   // refreshes the kept values first
    KeyValues& kept = ValuesInStepWithText();
    const size_t i = Index(key);
    if (!kept.hasNumber[i]) {
        kept.number[i] = Globals::Val(text);
        kept.hasNumber[i] = true;
    }
    return kept.number[i];
}

int Int(Key key) { return Globals::ToInt(Number(key)); }

QByteArray Bytes(Key key) { return Globals::FromPrefsBase64(Name(key)); }

QString Proxy()
{
    const QString host = Text(Key::ProxyAddress).trimmed();
    if (!Bool(Key::UseProxy) || host.isEmpty())
        return {};
    return host + QLatin1Char(':') + QString::number(Int(Key::ProxyPort));
}

bool Set(Key key, const QString& value, Keys* held)
{
    const QString before = Text(key);   // the kept values in step with the text first
    if (!Globals::ToPrefs(Name(key), value))
        return false;
    // The other keys keep what was read of them, their entries untouched; this one holds
    // the value as set (a value without "=" reads back whole).
    KeyValues& kept = HeldValues();
    kept.prefs = Globals::ThePrefs;
    const size_t i = Index(key);
    kept.text[i] = value;
    kept.hasText[i] = true;
    kept.hasNumber[i] = false;
    if (value != before) {
        if (held)
            held->Add(key);
        else
            Announce({key});
    }
    return true;
}

void SetBool(Key key, bool value, Keys* held)
{
    Set(key, value ? QStringLiteral("True") : QStringLiteral("False"), held);
}

void SetInt(Key key, int value, Keys* held) { Set(key, QString::number(value), held); }

void Announce(const Keys& keys)
{
    if (!keys.Empty())
        emit ChangeNotices::Instance().PreferencesChanged(keys);
}

void SetBytes(Key key, const QByteArray& data) { Globals::ToPrefsBase64(Name(key), data); }

void SetDefaults()
{
    for (const KeyInfo& e : Entries)
        if (e.written)
            Set(e.key, Default(e.key));
}

namespace {

// The warmest air the air density is computed for, in degrees Celsius.
constexpr double MaxTemperature = 1000;

} // namespace

QString Refusal(Key key, const QString& value)
{
    if (Info(key).kind != Kind::Number || value.trimmed().isEmpty())
        return {};
    // One number with "." as decimal point, within the doubles ("1e999" is none, never 0).
    const std::optional<double> read = Globals::ValWhole(value);
    const bool number = read.has_value();
    const double v = read.value_or(0);
    // The air density of the model falls to zero at about 16,949 m and has no meaning at
    // or below absolute zero.
    const auto computable = [](double rho) { return std::isfinite(rho) && rho > 0; };
    switch (key) {
    case Key::Altitude:
        if (!number)
            return QStringLiteral("Please type the altitude as a number of metres.");
        if (!computable(Globals::CalcRho(v, 15)))
            return QStringLiteral("At this altitude the air would have no density left. "
                                  "Please type an altitude below 16949 m.");
        return {};
    case Key::Temp:
        if (!number)
            return QStringLiteral("Please type the temperature as a number of degrees Celsius.");
        if (!(v > -273.15 && v < MaxTemperature) || !computable(Globals::CalcRho(0, v)))
            return QStringLiteral("This temperature is not possible. "
                                  "Please type a temperature above -273.15 °C and below 1000 °C.");
        return {};
    default:
        break;
    }
    const std::optional<Range>& range = Info(key).range;
    if (!number || (range && !(v >= range->min && v <= range->max && (!range->whole || v == std::floor(v)))))
        return QStringLiteral("Please type %1.").arg(RangeText(key));
    return {};
}

QString RangeText(Key key)
{
    const std::optional<Range>& range = Info(key).range;
    if (!range)
        return QStringLiteral("a number");
    return QStringLiteral("%1 from %2 to %3")
        .arg(range->whole ? QStringLiteral("a whole number") : QStringLiteral("a number"), Globals::Str(range->min),
             Globals::Str(range->max));
}

QStringList ResetUnusable()
{
    QStringList reset;
    for (const KeyInfo& e : Entries) {
        const QString value = Globals::FromPrefs(Name(e.key));
        if (!Refusal(e.key, value).isEmpty()) {
            Set(e.key, Default(e.key));
            reset << Name(e.key);
        }
    }
    return reset;
}

bool UpdateMaySet(const QString& name)
{
    const auto key = Find(name);
    return key && Info(*key).fromUpdate;
}

bool ApplyUpdateLine(const QString& line, QString* why, Keys* held)
{
    const qsizetype first = line.indexOf(QLatin1Char('='));
    const QString name = first < 0 ? line : line.left(first);
    QString value = first < 0 ? QString() : line.mid(first + 1);
    const qsizetype second = value.indexOf(QLatin1Char('='));
    if (second >= 0)
        value.truncate(second);
    const auto refused = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    const auto key = Find(name);
    if (!key || !Info(*key).fromUpdate)
        return refused(QStringLiteral("an update file may not set the preference \"%1\"").arg(name));
    const auto notTaken = [&](const QString& takes) {
        return refused(QStringLiteral("the preference \"%1\" takes %2, not \"%3\"").arg(Name(*key), takes, value));
    };
    // Only what the window that sets the key could set, as it writes it.
    QString stored = value;
    switch (Info(*key).kind) {
    case Kind::Bool:
        if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            stored = QStringLiteral("True");
        else if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            stored = QStringLiteral("False");
        else
            return notTaken(QStringLiteral("\"True\" or \"False\""));
        break;
    case Kind::Number:
        if (value.trimmed().isEmpty() || !Refusal(*key, value).isEmpty())
            return notTaken(RangeText(*key));
        stored = Globals::Str(Globals::Val(value) + 0.0);   // "-0" is 0
        break;
    case Kind::Text:
    case Kind::Base64:
        break;   // a text as it is, but for ";", which Set refuses
    }
    return Set(*key, stored, held) || refused(QStringLiteral("the preference \"%1\" cannot hold \";\"").arg(Name(*key)));
}

}
