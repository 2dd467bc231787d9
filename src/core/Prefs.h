#pragma once
// The program's preferences as one table: every key with the name it is stored
// under, its default, its kind, the values it takes and whether a preference-update
// file may set it, and typed access to the preference text that Globals keeps
// (Globals::ThePrefs, "key=value;" entries). Code names a preference by its Key, so
// that a misspelt key does not compile; the text engine below (Globals::FromPrefs,
// ToPrefs) keeps entries it does not know, and the file format stays as it is.
//
// Each key's value is kept read (its text, number and truth), so that nothing reads a
// preference through the text at each use; a value set through Set is told at once to
// every window as ChangeNotices::PreferencesChanged with the keys that changed, and a
// window that shows or computes with a key follows that notice.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <bitset>
#include <initializer_list>
#include <optional>
#include <span>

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

// The numbers a number key takes: from `min` to `max`, only whole ones where `whole`.
struct Range {
    double min = 0;
    double max = 0;
    bool whole = false;
};

struct KeyInfo {
    Key key;
    const char* name;     // the name as stored, letter case included
    const char* preset;   // default text; nullptr: a build setting (see Default)
    Kind kind;
    bool written;         // SetDefaults writes it (a missing or foreign-version file)
    bool fromUpdate;      // a preference-update file may set it
    // The numbers the key takes, as the window that sets it lets them in (the
    // Preferences window's sliders and ports); none: any finite number.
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
QString Text(Key key);
bool Bool(Key key);
double Number(Key key);
// Number made whole (Globals::ToInt).
int Int(Key key);
// A Base64 value decoded; empty when absent or not Base64.
QByteArray Bytes(Key key);
// The proxy of web requests as "host:port": "ProxyAddress" and "ProxyPort" when
// "UseProxy" is True (letter case ignored); empty (fetch directly) otherwise.
QString Proxy();

// ---- Checks ----
// Why `value` cannot be stored under the key, as the window tells a user who types it;
// empty when it can. A number key takes the empty text or one finite number with "."
// (never "nan" or "inf"), within its range; the altitude and the temperature must
// leave air the drive can be computed in (below 16949 m; above -273.15 and below 1000
// degrees Celsius).
QString Refusal(Key key, const QString& value);
// The range of a number key in words ("a whole number from 0 to 50"); "a number" for
// one without.
QString RangeText(Key key);
// Sets every key whose value Refusal refuses back to its default; their names.
QStringList ResetUnusable();

// ---- Writing ----
// Sets the key's entry (every entry of it, letter case ignored) to the value, or
// appends one. A value holding ";" or "=" would break the entry structure: it is
// refused (nothing changes, result false). A value other than the one held is told at
// once (PreferencesChanged); with `held`, the key is added there instead, for the
// caller to tell with the others it sets together (Announce): a Save of the
// Preferences window, a preference update.
bool Set(Key key, const QString& value, Keys* held = nullptr);
void SetBool(Key key, bool value, Keys* held = nullptr);    // "True" / "False"
void SetInt(Key key, int value, Keys* held = nullptr);
void SetBytes(Key key, const QByteArray& data);   // Base64 without "=" padding
// Tells every window that the keys changed (nothing when there are none). Also for a
// setting in effect that the program changed beside its stored key (the automatic
// saving the Reconfigurator turns off).
void Announce(const Keys& keys);

// Writes the default entries, in table order.
void SetDefaults();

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
// for a box, a number within the key's range for a number (written as that window
// writes it), a text without ";". False, and nothing changes, when the key may not be
// set by such a file or the value is none of these; `why` then says which, naming the
// key and the value. A key set is added to `held` (see Set).
bool ApplyUpdateLine(const QString& line, QString* why = nullptr, Keys* held = nullptr);

}
