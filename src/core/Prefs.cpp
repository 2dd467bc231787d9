#include "core/Prefs.h"

#include "core/ShownText.h"

#include "core/BuildInfo.h"
#include "core/ChangeNotices.h"
#include "core/DialogHost.h"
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
// A window's place and size on the desktop in pixels, as far as Qt sizes a widget.
constexpr Range PlaceRange{-16777215, 16777215, true};
constexpr Range SizeRange{0, 16777215, true};
// A record's id, as an int holds it.
constexpr Range IdRange{0, 2147483647, true};
// Volts, as far as the main window's supply field takes them.
constexpr Range VoltsRange{0, 1000};
// The main window's fields. The altitude in whole metres, from the lowest land to below
// the air's end (the air density of the model falls to zero at about 16,949 m); the
// temperature in degrees Celsius above absolute zero and below the warmest air the
// density is computed for; the weight (g) and current (A) limits.
constexpr Range AltitudeRange{-1000, 16948, true};
constexpr Range TemperatureRange{-273.15, 1000, false, true};
constexpr Range LimitRange{0, 9999};
// The main window's views.
constexpr Range ViewRange{0, 6, true};

constexpr KeyInfo Entries[] = {
    {Key::version, "version", nullptr, Kind::Text, true, false},
    {Key::file, "file", "QXbase.qxd", Kind::Text, true, false},
    {Key::MainLeft, "MainLeft", "50", Kind::Number, true, false, PlaceRange},
    {Key::MainTop, "MainTop", "50", Kind::Number, true, false, PlaceRange},
    {Key::MainWidth, "MainWidth", "720", Kind::Number, true, false, SizeRange},
    {Key::MainHeight, "MainHeight", "800", Kind::Number, true, false, SizeRange},
    {Key::drv_id, "drv_id", "100", Kind::Number, true, false, IdRange},
    {Key::Altitude, "Altitude", "0", Kind::Number, true, false, AltitudeRange},
    {Key::Temp, "Temp", "15", Kind::Number, true, false, TemperatureRange},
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
    {Key::last_U, "last_U", "7", Kind::Number, true, false, VoltsRange},
    {Key::OnDisplay, "OnDisplay", "0", Kind::Number, true, false, ViewRange},
    {Key::PinOnDisplay, "PinOnDisplay", "False", Kind::Bool, true, false},
    {Key::HomeServer, "HomeServer", nullptr, Kind::Text, true, false},
    {Key::ProxyPort, "ProxyPort", "8080", Kind::Number, true, false, PortRange},
    {Key::ScanInclude, "ScanInclude", "True", Kind::Bool, true, true},
    {Key::Submit, "Submit", "False", Kind::Bool, true, false},
    // The Preferences window's sliders: whole percents.
    {Key::ExcMotImax, "ExcMotImax", "10", Kind::Number, true, true, ExcessRange},
    {Key::ExcBatIpeak, "ExcBatIpeak", "10", Kind::Number, true, true, ExcessRange},
    {Key::ExcPropRPM, "ExcPropRPM", "5", Kind::Number, true, true, ExcessRange},
    {Key::stator_id, "stator_id", "1", Kind::Number, true, false, IdRange},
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
    {Key::WeightLimit, "WeightLimit", "", Kind::Number, false, false, LimitRange},
    {Key::CurrentLimit, "CurrentLimit", "", Kind::Number, false, false, LimitRange},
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
    // The battery voltage a drive falls back to.
    {Key::U, "U", "", Kind::Number, false, true, VoltsRange},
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

constexpr bool EveryNumberHasItsRange()
{
    for (const KeyInfo& e : Entries)
        if ((e.kind == Kind::Number) != e.range.has_value())
            return false;
    return true;
}
static_assert(EveryNumberHasItsRange(), "a number key's rule is its range, and only a number key has one");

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
// (none when empty; no value when the text is no number), a truth is "True" (letter case
// ignored), bytes are Base64 with or without their "=" padding (none when it is no
// Base64). The one reading of a file's text.
std::optional<Value> Read(Key key, const QString& text)
{
    switch (Info(key).kind) {
    case Kind::Text: return Value(text);
    case Kind::Bool: return Value(text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    case Kind::Number:
        if (text.trimmed().isEmpty())
            return Value(std::nullopt);
        if (const std::optional<double> number = Globals::ValWhole(text))
            return Value(*number);
        return std::nullopt;
    case Kind::Base64: {
        QByteArray base64 = text.toLatin1();
        while (base64.size() % 4 != 0)
            base64.append('=');
        auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        return Value(decoded ? *decoded : QByteArray());
    }
    }
    return std::nullopt;
}

// A value as the store holds it.
Held Holding(const Value& value)
{
    Held held;
    held.present = true;
    switch (value.kind()) {
    case Kind::Text: held.text = value.text(); break;
    case Kind::Bool: held.truth = value.truth(); break;
    case Kind::Number: held.number = value.number(); break;
    case Kind::Base64: held.bytes = value.bytes(); break;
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
    return Read(key, Default(key)).value_or(Value(std::nullopt));
}

// A value as the file writes it (Text).
QString Written(const Value& value)
{
    switch (value.kind()) {
    case Kind::Text: return value.text();
    case Kind::Bool: return value.truth() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Number: return value.number() ? Globals::Str(*value.number()) : QString();
    case Kind::Base64: {
        QByteArray base64 = value.bytes().toBase64();
        while (base64.endsWith('='))
            base64.chop(1);
        return QString::fromLatin1(base64);
    }
    }
    return {};
}

// The range of a number key in words, its ends written by `written`.
QString RangeWords(Key key, QString (*written)(double))
{
    const Range range = Info(key).range.value_or(Range{});
    const QString number = range.whole ? QStringLiteral("a whole number") : QStringLiteral("a number");
    if (range.open)
        return QStringLiteral("%1 above %2 and below %3").arg(number, written(range.min), written(range.max));
    return QStringLiteral("%1 from %2 to %3").arg(number, written(range.min), written(range.max));
}

// An end of a range as a window shows a number, in the desktop's form.
QString Shown(double value) { return Globals::FormatTyped(value); }

// What a key of the kind takes, in words.
QString KindText(Key key)
{
    switch (Info(key).kind) {
    case Kind::Text: return QStringLiteral("a text");
    case Kind::Bool: return QStringLiteral("True or False");
    case Kind::Number: return QStringLiteral("a number");
    case Kind::Base64: return QStringLiteral("bytes");
    }
    return {};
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
    case Kind::Text: return Written(held.text);
    case Kind::Bool: return Written(held.truth);
    case Kind::Number: return Written(held.number);
    case Kind::Base64: return Written(held.bytes);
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

Taken Taken::Refused(const QString& why)
{
    Taken taken;
    taken.why_ = why;
    return taken;
}

QString Taken::Said(const QString& where, const QString& text) const
{
    return where + QStringLiteral(": \"") + text.trimmed() + QStringLiteral("\" ") + why_;
}

Taken Check(Key key, const Value& value)
{
    const KeyInfo& info = Info(key);
    if (value.kind() != info.kind)
        return Taken::Refused(QStringLiteral("is not %1.").arg(KindText(key)));
    if (value.kind() == Kind::Text && !Globals::PrefValueAllowed(value.text()))
        return Taken::Refused(QStringLiteral("cannot hold \";\", \"=\" or a line end."));
    if (value.kind() != Kind::Number)
        return {};
    const Range range = info.range.value_or(Range{});
    // None reads as 0: taken where 0 is.
    const double v = value.number().value_or(0);
    if (!std::isfinite(v))
        return Taken::Refused(QStringLiteral("is not a number."));
    const bool inside = range.open ? v > range.min && v < range.max : v >= range.min && v <= range.max;
    if (!inside || (range.whole && v != std::floor(v)))
        return Taken::Refused(QStringLiteral("is not %1.").arg(RangeWords(key, Shown)));
    return {};
}

Taken Set(Key key, const Value& given, Keys* held)
{
    if (Taken checked = Check(key, given); !checked)
        return checked;
    const Value value = given.kind() == Kind::Number && given.number()
                            ? Value(*given.number() + 0.0)   // never "-0"
                            : given;
    Store& store = TheStore();
    Held& now = store.held[Index(key)];
    if (now.present && Holds(now, key, value))
        return {};
    const bool told = !Holds(now, key, value);   // an absent key reads as the empty value
    if (!now.present) {
        // After the last entry, ended as the program ends its own.
        Entry entry{store.tail, {}, key};
        if (store.tail.isEmpty() && !store.entries.empty())
            entry.lead = ";";
        store.entries.push_back(entry);
        store.tail = ";";
    }
    now = Holding(value);
    now.rewritten = true;
    if (told) {
        if (held)
            held->Add(key);
        else
            Announce({key});
    }
    return {};
}

bool SetOrSay(Key key, const Value& value, Keys* held)
{
    const Taken taken = Set(key, value, held);
    if (!taken)
        Dialogs().Message(taken.Said(QStringLiteral("Quarnel could not keep the setting \"%1\"").arg(Name(key)),
                                     Written(value)));
    return bool(taken);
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
            SetOrSay(e.key, DefaultValue(e.key));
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
    // Values read are held to the rule of typed ones.
    QStringList reset;
    for (const KeyInfo& e : Entries) {
        const std::optional<QString>& text = read[Index(e.key)];
        if (!text)
            continue;
        // A switch other than "True" and "False" is read as False, and named so.
        if (e.kind == Kind::Bool && takenAsFalse && text->compare(QLatin1String("True"), Qt::CaseInsensitive) != 0
            && text->compare(QLatin1String("False"), Qt::CaseInsensitive) != 0)
            *takenAsFalse << QStringLiteral("%1 (\"%2\")").arg(Name(e.key), ShownText::Visible(ShownText::Shortened(*text)));
        const std::optional<Value> value = Read(e.key, *text);
        if (value && Check(e.key, *value)) {
            store.held[Index(e.key)] = Holding(*value);
        } else {
            store.held[Index(e.key)] = Holding(DefaultValue(e.key));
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

QString RangeText(Key key) { return RangeWords(key, Globals::Str); }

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
    // Only what the window that sets the key could set: a switch "True" or "False", a
    // number (never none), a text as it is; each as the key's rule takes it.
    std::optional<Value> read;
    switch (Info(*key).kind) {
    case Kind::Bool:
        if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
            || value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            read = Read(*key, value);
        else
            return notTaken(QStringLiteral("\"True\" or \"False\""));
        break;
    case Kind::Number:
        if (value.trimmed().isEmpty() || !(read = Read(*key, value)))
            return notTaken(RangeText(*key));
        break;
    case Kind::Text:
        read = Value(value);
        break;
    case Kind::Base64:
        return refused(QStringLiteral("an update file may not set the preference \"%1\"").arg(Name(*key)));
    }
    const Taken taken = Set(*key, *read, held);
    if (taken)
        return true;
    if (Info(*key).kind == Kind::Number)
        return notTaken(RangeText(*key));
    QString words = taken.Why();
    words.chop(1);   // its "."
    return refused(QStringLiteral("the preference \"%1\" %2").arg(Name(*key), words));
}

}
