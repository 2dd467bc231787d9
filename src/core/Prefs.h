#pragma once
// The program's preferences: one table of every key with the name it is stored under,
// its default, its kind, the values it takes and whether a preference-update file may
// set it; and the one store of their values, each held typed as its kind says (a text,
// a truth, a number or bytes). The table's kind and range are the key's one rule: Set
// holds every value to it and says why it refuses one, and every window, the
// preferences file and a preference update take a value only as Set does. Code names a
// preference by its Key, so that a misspelt key does not compile, and reads and sets it
// typed; text comes in only where the preferences file is read (Load) and goes out only
// where it is written (Content). The file's entries ("key=value;") the program does not
// set, keys it does not know among them, are kept as they were read, byte for byte, and
// the file format stays as it is.
//
// A value set through Set is told at once to every window as
// ChangeNotices::PreferencesChanged with the keys that changed, and a window that shows
// or computes with a key follows that notice: a field of a preference shows the value
// in use.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <bitset>
#include <concepts>
#include <initializer_list>
#include <optional>
#include <span>
#include <variant>

namespace Prefs {

// Every key the program reads or writes. The enumerators are the stored names.
enum class Key {
    // The default entries, in the order SetDefaults writes them.
    version,
    file,
    MainLeft,
    MainTop,
    MainWidth,
    MainHeight,
    drv_id,
    Altitude,
    Temp,
    Bookmarkedmotors,
    custom,
    series,
    measured,
    bookmarkedprops,
    fixed,
    Folder,
    Matchmotor,
    DoSave,
    Include,
    last_U,
    OnDisplay,
    PinOnDisplay,
    HomeServer,
    ProxyPort,
    ScanInclude,
    Submit,
    ExcMotImax,
    ExcBatIpeak,
    ExcPropRPM,
    stator_id,
    PrinterSetup,
    PrintHeadline,
    PrintDia,
    PrintBat,
    PrintESC,
    PrintMotor,
    PrintMotorSpecs,
    PrintGear,
    PrintProp,
    PrintResult,
    PrintTotal,
    PrintWOTTime,
    // Keys that come into the text when their owner first stores them.
    Show_Vopt,
    WeightLimit,
    CurrentLimit,
    FilterWeight,
    FilterCurrent,
    Headline,
    Serial,
    Address,
    SMTP,
    Port,
    User,
    UseProxy,
    ProxyAddress,
    prf,
    // The maker's address that receives submitted components (a build setting by default).
    SubmitAddress,
    // Read by the program, set only by a preference-update file.
    scr,
    msg,
    U,
};

inline constexpr size_t KeyCount = static_cast<size_t>(Key::U) + 1;

// Keys, as a change notice names those that changed.
class Keys {
public:
    Keys() = default;
    Keys(std::initializer_list<Key> keys)
    {
        for (Key key : keys)
            Add(key);
    }
    static Keys All() { return Keys(std::bitset<KeyCount>().set()); }
    void Add(Key key) { bits_.set(static_cast<size_t>(key)); }
    void Add(const Keys& keys) { bits_ |= keys.bits_; }
    bool Has(Key key) const { return bits_.test(static_cast<size_t>(key)); }
    bool Any(const Keys& of) const { return (bits_ & of.bits_).any(); }
    bool Empty() const { return bits_.none(); }

private:
    explicit Keys(std::bitset<KeyCount> bits) : bits_(bits) {}
    std::bitset<KeyCount> bits_;
};

// How a value is read: text as stored; a boolean is "True" (letter case ignored);
// a number is its leading number with "." (0 when empty); Base64 is stored
// without its "=" padding.
enum class Kind { Text, Bool, Number, Base64 };

// The numbers a number key takes: from `min` to `max`, only whole ones where `whole`;
// where `open`, the two ends themselves are not taken.
struct Range {
    double min = 0;
    double max = 0;
    bool whole = false;
    bool open = false;
};

struct KeyInfo {
    Key key;
    const char* name;     // the name as stored, letter case included
    const char* preset;   // default text; nullptr: a build setting (see Default)
    Kind kind;
    bool written;         // SetDefaults writes it (a missing or foreign-version file)
    bool fromUpdate;      // a preference-update file may set it
    // The numbers a number key takes, as the window that sets it lets them in (the main
    // window's fields, the Preferences window's sliders and ports); every number key
    // has one. None, the empty entry, is taken where 0 is, as it reads as 0 (for the
    // limits: no limit).
    std::optional<Range> range = std::nullopt;
};

// The whole table, in the order of Key.
std::span<const KeyInfo> Table();
const KeyInfo& Info(Key key);
// The stored name of a key.
QString Name(Key key);
// The default text of a key: the long version text for "version", the built-in
// update server for "HomeServer", the built-in submission address for
// "SubmitAddress", the table's text otherwise. For a key that
// SetDefaults does not write it is what a window offers while the key is absent;
// reading an absent key gives the empty text all the same.
QString Default(Key key);
// The key of a stored name, letter case ignored; none for a name outside the table.
std::optional<Key> Find(const QString& name);

// ---- Reading ----
// The value of a key as its kind holds it; an absent key reads as False, 0 and no bytes.
bool Bool(Key key);
double Number(Key key);
// A number key's number; none while its entry is empty or absent (the limits: no limit).
std::optional<double> NumberOrNone(Key key);
// Number made whole (Globals::ToInt).
int Int(Key key);
QByteArray Bytes(Key key);
// The value as the file writes it: a text as it is, a truth as "True" or "False", a
// number with "." as Globals::Str writes it (empty for none), bytes as Base64 without
// "=" padding; the empty text for an absent key.
QString Text(Key key);
// The proxy of web requests as "host:port": "ProxyAddress" and "ProxyPort" when
// "UseProxy" is True; empty (fetch directly) otherwise.
QString Proxy();

// The range of a number key in words, as a file writes numbers ("a whole number from 0
// to 50", "a number above -273.15 and below 1000"). Set's refusal writes them as a window
// shows numbers, in the desktop's form ("above -273,15" on a German desktop).
QString RangeText(Key key);

// ---- Writing ----
// A value as Set takes it, of the kind of the key it is for: a text (Kind::Text), a
// truth (Kind::Bool), a number or none, the empty entry (Kind::Number), bytes
// (Kind::Base64). Only a bool makes a truth and only a number a number, so that neither
// turns into the other unseen; a character string is no value (a QString is).
class Value {
public:
    Value(const QString& text) : held_(std::in_place_type<QString>, text) {}
    template <std::same_as<bool> Truth>
    Value(Truth on) : held_(std::in_place_type<bool>, on) {}
    template <typename Figure>
        requires(std::integral<Figure> && !std::same_as<Figure, bool>) || std::floating_point<Figure>
    Value(Figure number) : held_(std::in_place_type<std::optional<double>>, static_cast<double>(number)) {}
    Value(std::optional<double> number) : held_(std::in_place_type<std::optional<double>>, number) {}
    Value(std::nullopt_t) : held_(std::in_place_type<std::optional<double>>) {}
    Value(const QByteArray& bytes) : held_(std::in_place_type<QByteArray>, bytes) {}
    Value(const char*) = delete;

    // The kind of key that takes the value.
    Kind kind() const { return static_cast<Kind>(held_.index()); }
    const QString& text() const { return std::get<QString>(held_); }
    bool truth() const { return std::get<bool>(held_); }
    std::optional<double> number() const { return std::get<std::optional<double>>(held_); }
    const QByteArray& bytes() const { return std::get<QByteArray>(held_); }

private:
    // In the order of Kind.
    std::variant<QString, bool, std::optional<double>, QByteArray> held_;
};

// What Set answers: the value taken (true), or refused with why, in the program's
// words. A refusal is said of what was typed or read, named by where it came from:
// Said("\"Altitude [m]\"", "17000") is
// "\"Altitude [m]\": \"17000\" is not a whole number from -1000 to 16948."
class [[nodiscard]] Taken {
public:
    Taken() = default;
    static Taken Refused(const QString& why);
    explicit operator bool() const { return why_.isEmpty(); }
    // Why the value is refused, the words after what was refused ("is not a whole number
    // from -1000 to 16948."); empty when it is taken.
    const QString& Why() const { return why_; }
    // `where`, ": \"", the text (trimmed), "\" " and Why.
    QString Said(const QString& where, const QString& text) const;

private:
    QString why_;
};

// Whether the key's rule takes the value, as Set answers, setting nothing. Refused: a
// value of another kind than the key's ("is not a number."); a text holding ";", "=" or
// a line end (it would break the entry structure); a number that is not finite, or out
// of the key's range ("is not a whole number from 1 to 65535."); none where 0 is out
// of it.
Taken Check(Key key, const Value& value);
// Sets the key to the value the key's rule takes (Check): its entries in the file (every
// one of the key, letter case ignored) are then written with it, in their places; a key
// without one gets one after the last. A value refused changes nothing. A value other
// than the one held is told at once (PreferencesChanged); with `held`, the key is added
// there instead, for the caller to tell with the others it sets together (Announce): a
// Save of the Preferences window, a preference update. The value held set again changes
// nothing, its entry included.
Taken Set(Key key, const Value& value, Keys* held = nullptr);
// Set for a value the program gives itself and the rule takes by the program's making (a
// box's state, a record's id, the window's height, a default): were it refused, a fault
// of the program, the user is told the key and why (DialogHost) and nothing changes.
// Whether it was taken.
bool SetOrSay(Key key, const Value& value, Keys* held = nullptr);
// Tells every window that the keys changed (nothing when there are none). Also for a
// setting in effect that the program changed beside its stored key (the automatic
// saving the Reconfigurator turns off).
void Announce(const Keys& keys);

// Sets the default entries, in table order.
void SetDefaults();

// ---- The preferences file ----
// Takes the preferences from the content of a preferences file, in place of everything
// held (nothing is told: the program starts with them). Entries end at ";" or a line end;
// a key's value is the first of its entries (letter case ignored), up to a second "=".
// A value of a known key that its rule refuses (Check: a text that is no number for a
// number, a number out of its range) gives way to its default; the names of those keys,
// in table order. A switch's text other than "True" and "False" reads as False, and is
// named in `takenAsFalse` with the text.
QStringList Load(const QByteArray& content, QStringList* takenAsFalse = nullptr);
// The content of the preferences file for the values held: the entries read, each as it
// was read but where the program set its key since, and the keys set that the file did
// not hold, after them.
QByteArray Content();

// ---- Preference-update files ----
// Whether a preference-update file may set the named key. Only keys of the table
// marked for it: the limit excesses, "Include", "ScanInclude", "scr", "msg" and "U";
// never the document path, the program version, the update server, the proxy or mail
// settings, what the user keeps as their own (the window's places, the drive shown, the
// air, the lists' boxes and limits, the print selection, the saving), nor a name the
// program does not know. (A departure: the design let such a file set any key.)
bool UpdateMaySet(const QString& name);
// Applies one line of a preference-update file: the key before its first "=", the
// value after it (up to a second "=", as a reader would take it). A value is taken only
// as the window that sets the key could set it: "True" or "False" (letter case ignored)
// for a box, a number its rule takes for a number (written as that window writes it), a
// text Set takes. False, and nothing changes, when the key may not be set by such a file
// or the value is none of these; `why` then says which, naming the key and the value. A
// key set is added to `held` (see Set).
bool ApplyUpdateLine(const QString& line, QString* why = nullptr, Keys* held = nullptr);

}
