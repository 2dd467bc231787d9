#include "core/Prefs.h"

#include "core/ShownText.h"

#include "core/BuildInfo.h"
#include "core/ChangeNotices.h"
#include "core/Globals.h"

#include <array>
#include <bitset>
#include <cmath>
#include <utility>
#include <vector>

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

// One key's value as held, the member of its kind.
struct Held {
    bool present = false;     // an entry holds the key: read from the file, or set
    bool rewritten = false;   // set since the file was read: its entries are written anew
    QString text;
    bool truth = false;
    std::optional<double> number;
    QByteArray bytes;
};

// One entry of the file, with the enders (";", line ends) before it: its bytes as read,
// and the key it holds when the program knows it.
struct Entry {
    QByteArray lead;
    QByteArray bytes;
    std::optional<Key> key;
};

// The one store: every key's value, and the file's entries in their order.
struct Store {
    std::array<Held, KeyCount> held;
    std::vector<Entry> entries;
    QByteArray tail;   // the enders after the last entry
};

Store& TheStore()
{
    static Store store;
    return store;
}

const Held& HeldOf(Key key) { return TheStore().held[Index(key)]; }

// Entries end at ";"; a file edited by hand may end them at line ends instead.
bool EndsEntry(char c) { return c == ';' || c == '\n' || c == '\r'; }

// The value a key's text reads as, by its kind: a number is its one number with "."
// (none when empty), a truth is "True" (letter case ignored), bytes are Base64 with or
// without their "=" padding (none when it is no Base64).
Held Read(Key key, const QString& text)
{
    Held held;
    held.present = true;
    switch (Info(key).kind) {
    case Kind::Text: held.text = text; break;
    case Kind::Bool: held.truth = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; break;
    case Kind::Number:
        if (!text.trimmed().isEmpty())
            held.number = Globals::ValWhole(text).value_or(Globals::Val(text));
        break;
    case Kind::Base64: {
        QByteArray base64 = text.toLatin1();
        while (base64.size() % 4 != 0)
            base64.append('=');
        auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        held.bytes = decoded ? *decoded : QByteArray();
        break;
    }
    }
    return held;
}

bool Holds(const Held& held, Key key, const Value& value)
{
    switch (Info(key).kind) {
    case Kind::Text: return held.text == value.text();
    case Kind::Bool: return held.truth == value.truth();
    case Kind::Number: return held.number == value.number();
    case Kind::Base64: return held.bytes == value.bytes();
    }
    return false;
}

// The value of a default, as it is set.
Value DefaultValue(Key key)
{
    const Held held = Read(key, Default(key));
    switch (Info(key).kind) {
    case Kind::Text: return held.text;
    case Kind::Bool: return held.truth;
    case Kind::Number: return held.number;
    case Kind::Base64: return held.bytes;
    }
    return held.text;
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

bool Bool(Key key) { return HeldOf(key).truth; }

std::optional<double> NumberOrNone(Key key) { return HeldOf(key).number; }

double Number(Key key) { return NumberOrNone(key).value_or(0); }

int Int(Key key) { return Globals::ToInt(Number(key)); }

QByteArray Bytes(Key key) { return HeldOf(key).bytes; }

QString Text(Key key)
{
    const Held& held = HeldOf(key);
    if (!held.present)
        return {};
    switch (Info(key).kind) {
    case Kind::Text: return held.text;
    case Kind::Bool: return held.truth ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Number: return held.number ? Globals::Str(*held.number) : QString();
    case Kind::Base64: {
        QByteArray base64 = held.bytes.toBase64();
        while (base64.endsWith('='))
            base64.chop(1);
        return QString::fromLatin1(base64);
    }
    }
    return {};
}

QString Proxy()
{
    const QString host = Text(Key::ProxyAddress).trimmed();
    if (!Bool(Key::UseProxy) || host.isEmpty())
        return {};
    return host + QLatin1Char(':') + QString::number(Int(Key::ProxyPort));
}

bool Set(Key key, const Value& given, Keys* held)
{
    if (given.kind() != Info(key).kind)
        return false;
    std::optional<Value> normal;
    if (given.kind() == Kind::Text && !Globals::PrefValueAllowed(given.text()))
        return false;
    if (given.kind() == Kind::Number && given.number()) {
        if (!std::isfinite(*given.number()))
            return false;
        normal = Value(*given.number() + 0.0);   // never "-0"
    }
    const Value& value = normal ? *normal : given;
    Store& store = TheStore();
    Held& now = store.held[Index(key)];
    if (now.present && Holds(now, key, value))
        return true;
    const bool told = !Holds(now, key, value);   // an absent key reads as the empty value
    if (!now.present) {
        // After the last entry, ended as the program ends its own.
        Entry entry{store.tail, {}, key};
        if (store.tail.isEmpty() && !store.entries.empty())
            entry.lead = ";";
        store.entries.push_back(entry);
        store.tail = ";";
    }
    now = {};
    now.present = true;
    now.rewritten = true;
    switch (value.kind()) {
    case Kind::Text: now.text = value.text(); break;
    case Kind::Bool: now.truth = value.truth(); break;
    case Kind::Number: now.number = value.number(); break;
    case Kind::Base64: now.bytes = value.bytes(); break;
    }
    if (told) {
        if (held)
            held->Add(key);
        else
            Announce({key});
    }
    return true;
}

void Announce(const Keys& keys)
{
    if (!keys.Empty())
        emit ChangeNotices::Instance().PreferencesChanged(keys);
}

void SetDefaults()
{
    for (const KeyInfo& e : Entries)
        if (e.written)
            Set(e.key, DefaultValue(e.key));
}

QStringList Load(const QByteArray& content, QStringList* takenAsFalse)
{
    Store store;
    std::array<std::optional<QString>, KeyCount> read;
    qsizetype start = 0;
    QByteArray lead;
    for (qsizetype i = 0; i <= content.size(); ++i) {
        if (i < content.size() && !EndsEntry(content.at(i)))
            continue;
        if (i > start) {
            Entry entry{std::exchange(lead, {}), content.mid(start, i - start), {}};
            // The key before the first "=", the value after it up to a second one.
            const qsizetype first = entry.bytes.indexOf('=');
            entry.key = Find(QString::fromUtf8(first < 0 ? entry.bytes : entry.bytes.left(first)));
            if (entry.key && !read[Index(*entry.key)]) {
                QByteArray value = first < 0 ? QByteArray() : entry.bytes.mid(first + 1);
                if (const qsizetype second = value.indexOf('='); second >= 0)
                    value.truncate(second);
                read[Index(*entry.key)] = QString::fromUtf8(value);
            }
            store.entries.push_back(std::move(entry));
        }
        if (i < content.size())
            lead += content.at(i);
        start = i + 1;
    }
    store.tail = lead;
    // Values read get the checks of typed ones.
    QStringList reset;
    for (const KeyInfo& e : Entries) {
        const std::optional<QString>& text = read[Index(e.key)];
        if (!text)
            continue;
        // An empty number read as a 0 the key does not take (a port) gives way to its default
        // too; a switch other than "True" and "False" is read as False, and named so.
        const bool emptyRefused =
            e.kind == Kind::Number && text->trimmed().isEmpty() && e.range && !(e.range->min <= 0);
        if (e.kind == Kind::Bool && takenAsFalse && text->compare(QLatin1String("True"), Qt::CaseInsensitive) != 0
            && text->compare(QLatin1String("False"), Qt::CaseInsensitive) != 0)
            *takenAsFalse << QStringLiteral("%1 (\"%2\")").arg(Name(e.key), ShownText::Visible(ShownText::Shortened(*text)));
        if (!emptyRefused && Refusal(e.key, *text).isEmpty()) {
            store.held[Index(e.key)] = Read(e.key, *text);
        } else {
            store.held[Index(e.key)] = Read(e.key, Default(e.key));
            store.held[Index(e.key)].rewritten = true;
            reset << Name(e.key);
        }
    }
    TheStore() = std::move(store);
    return reset;
}

QByteArray Content()
{
    const Store& store = TheStore();
    QByteArray content;
    for (const Entry& entry : store.entries) {
        content += entry.lead;
        if (entry.key && HeldOf(*entry.key).rewritten)
            content += (Name(*entry.key) + QLatin1Char('=') + Text(*entry.key)).toUtf8();
        else
            content += entry.bytes;
    }
    return content + store.tail;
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
    // Only what the window that sets the key could set.
    std::optional<Value> taken;
    switch (Info(*key).kind) {
    case Kind::Bool:
        if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            taken = Value(true);
        else if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            taken = Value(false);
        else
            return notTaken(QStringLiteral("\"True\" or \"False\""));
        break;
    case Kind::Number:
        if (value.trimmed().isEmpty() || !Refusal(*key, value).isEmpty())
            return notTaken(RangeText(*key));
        taken = Value(Globals::Val(value));
        break;
    case Kind::Text:
        taken = Value(value);   // a text as it is, but for ";", which Set refuses
        break;
    case Kind::Base64:
        return refused(QStringLiteral("an update file may not set the preference \"%1\"").arg(Name(*key)));
    }
    return Set(*key, *taken, held) || refused(QStringLiteral("the preference \"%1\" cannot hold \";\"").arg(Name(*key)));
}

}
