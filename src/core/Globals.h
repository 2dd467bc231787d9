#pragma once
// Shared state and helpers of the whole program: the preferences file, the
// number formats, the shared confirmations and the small SQL and text helpers.
// Nothing here needs a window; the helpers that work on widgets live in GlobalsGui.h.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class ClassHTTP;
class QObject;

namespace Globals {

// ---- Module flags ---------------------------------------------------------
// False while a window's controls are being set, so that change handlers do not recalculate.
inline bool IsOpen = false;
// Help context of the window activated last.
inline QString context;
// Automatic saving of the drive shown.
inline bool DoSave = false;
// The automatic update check has run for the document opened last.
inline bool HasLookedForUpdate = false;
// Answer of the name-conflict dialog: 0 discard, 2 replace, -1 register under the changed
// name. A flag the design names, kept with the others; the program's merge takes the
// answer from its NameConflicts (Exchange::ConflictAnswer, the same numbers) instead.
inline int NewNameResult = 0;
// Build flags, set at start from the long version text.
inline bool DevVersion = false;
inline bool spezVersion = false;
// The one update client.
inline ClassHTTP* chttp = nullptr;

// ---- Preferences file -------------------------------------------------------
// The preferences are held typed in one store (Prefs.h), which knows every key; here
// the file that keeps them between runs. (A departure: the design kept them as one
// writable text, ThePrefs, read and set by key as text through FromPrefs and ToPrefs.)

// Reads the preferences file into the store (Prefs::Load). True only when the file exists
// and was written by this very program version; otherwise the defaults are set and False
// returned. Only a regular file of at most a few MB is read: anything else is refused
// with a message, left as it is (a save does not replace it) and the defaults are used.
// A value of a known key that its rule refuses (Prefs::Check) gives way to its default,
// with a message.
bool GetThePrefs();
// Writes the store into the preferences file (Prefs::Content), replacing it only once the
// whole content is written; false when it could not be written (the file on disk is then
// unchanged).
bool SaveThePrefs();
// SaveThePrefs, telling the user when the file could not be written (the settings then
// hold for this run only).
bool SaveThePrefsOrSay();
// Full path of the preferences file ("Quarnel Preferences", or "QuarnelDev Preferences").
QString PrefsFilePath();
// The 42 default entries of the preference table, in their fixed order (Prefs::SetDefaults).
void SetDefaultPrefs();
// Whether a value typed by the user may be stored: no ";", no "=" and no line end.
bool PrefValueAllowed(const QString& value);

// ---- Numbers ----------------------------------------------------------------
// Formats a number by a pattern of "#" (optional digit), "0" (required digit),
// "." (decimal separator), "," (digit grouping), "%" (per cent) and up to three
// ";"-separated sections for positive, negative and zero values. The separators
// shown are those of the current locale. A figure keeps the digit of its ones where
// the pattern asks for no whole digit: 0.049 by "###.###" is "0,049" on a German or
// French desktop, 0 by "###.0" is "0,0" and by "###" "0", -0.5 by "##.0" "-0,5". A
// non-finite value gives "n.a.".
QString Format(double value, const QString& pattern);
// Format's text, or the empty text for a value of 0 where 0 stands for none given: a
// field left blank rather than showing "0" (a propeller's speed limit, an ESC's cell
// counts). Any other value is a figure and shows as Format writes it.
QString FormatGiven(double value, const QString& pattern);
// A number as a field a person may edit shows it: Format's text, or with an empty
// pattern every digit Str writes with the desktop's decimal separator ("8,125" on a
// German desktop). No digit grouping: the field's text reads back through ValTyped as
// the value shown, on every desktop.
QString FormatTyped(double value, const QString& pattern = {});
// A number in at most `length` characters, as a read-out or a narrow field holds it: by
// `pattern` (which ends with its decimals), decimals dropped from its end while the text
// is longer ("1234.57" of 1234.5678 by "0.###" in seven); none when even the whole
// number is longer, or the value is not finite.
std::optional<QString> FormatWithin(double value, QString pattern, int length);
// A number as a narrow field a person may edit shows it: FormatTyped's text (by `pattern`,
// or without one every digit) with as many of its decimals as fit in `length` characters,
// rounded (a current of 1.6119999999999999 shows "1.612", 125.125 shows "125.13" in six);
// a whole part longer than that shows whole.
QString FormatTypedWithin(double value, int length, const QString& pattern = {});
// The leading number of a text, "." as decimal separator; 0 when there is none.
// For the program's own texts: files it writes, SQL, update files, preferences.
double Val(const QString& text);
// The number a whole text holds in that form (blanks around it aside); none when
// anything else stands in it or the value is beyond the doubles.
std::optional<double> ValWhole(const QString& text);
// Whose convention the text of a number follows.
enum class Convention {
    // The desktop's (QLocale()): every number a person types, and a file written by the
    // desktop's convention (a Tolva CSV file).
    Desktop,
    // "." as decimal point, read as on a desktop that groups digits with ",": a file whose
    // format names "." (a web thrust table's sizes and thrusts).
    Point,
    // None that is known: a picked file that names none (a thrust report, the speeds of a
    // web thrust table).
    Unknown,
};
// A number as a person types it, or as a file the person picked writes it. One number:
// blanks around it, a sign ("+", "-", U+2212), digits with at most one decimal separator,
// and an exponent ("1e30", "2,5E-3"). Nothing else is guessed at: an empty text, two
// separators ("1.234,5", "1,234.5", "1.234.567": digit grouping), blanks or letters inside
// or after the number ("1 000", "12 mm", "10V"), a lone sign or separator, and a value
// beyond the doubles give no number.
// By the desktop's convention the desktop's decimal separator is always decimal ("1,250"
// on a German desktop is 1.25; U+066B too on an Arabic one), and the other of "," and "."
// is decimal too unless the text has the shape of the desktop's digit grouping: its group
// separator before exactly three digits, after one to three digits not starting with 0
// ("7,000" on an English or C desktop, "1.234" on a German one), which gives no number.
// Where the desktop groups with neither "," nor "." (a narrow space in fr_FR, an
// apostrophe in de_CH, a no-break space in sv_SE), both are decimal whatever follows: a
// user there who types one of them means a decimal (de_CH's "1,25" is 1.25 as its "1.25"
// is), and writes thousands with the desktop's own separator, which no number holds. By
// the convention of "." (Point) the same holds with "." as decimal and "," as group
// separator, whatever the desktop. A text of unknown convention gives no number where its
// meaning depends on the convention, that shape with "," or "." alike; "," and "." are
// otherwise both decimal.
std::optional<double> ValTyped(const QString& text, Convention convention = Convention::Desktop);
// The whole numbers a field takes: from `min` to `max`.
struct WholeRange {
    double min = 0;
    double max = 0;
};
// The message that refuses a text as a number, naming where it was typed or read
// (`where` as "\"U [V]\"" or "\"run.csv\", line 12, field 3"): where, ": \"", the
// text (its first 40 characters), "\" is not a number." A text that ValTyped may refuse
// for its digit grouping goes on with how to write it, the decimal in the desktop's form:
// "7,000" on an English desktop (or in a file of unknown convention) gives
// ... "\"7,000\" is not a number: \",\" may separate thousands or decimals; write 7000, or 7.0."
// and "1.234,5" ... "\"1.234,5\" is not a number: thousands separators are not read; write 1234.5."
// For a field of whole numbers (`whole`) it offers only the readings that are whole numbers
// of its range: "2,500" ... "write 2500.", "2 500,5" on a French desktop ... "write 2500, or
// 2501.", and with none of them "write a whole number from -1000 to 16948."
QString NotANumber(const QString& where, const QString& text, std::optional<WholeRange> whole = std::nullopt);
// The message that refuses a number that is no whole number from `min` to `max`:
// where, ": \"", the text, "\" is not a whole number from <min> to <max>."
QString NotAWholeNumber(const QString& where, const QString& text, double min, double max);
// The refusal of a text for a field of whole numbers from `min` to `max` (NotAWholeNumber,
// `where` naming the field); empty for such a number, and for a text that is no number
// at all, which NotANumber refuses.
QString WholeRefusal(const QString& where, const QString& text, double min, double max);
// The text a field shows of a number once it has read it: where the text writes a decimal
// separator other than the desktop's ("2.500" on a French desktop, "12.5" on a German one,
// "2,5" on an English one), FormatTyped's text of its value ("2,5", "12,5", "2.5"), so that
// the field shows in the desktop's form what the number is taken for; any other text (in
// the desktop's form, or no number) as it is, digits and zeros as typed.
QString ShownAsRead(const QString& text);
// A number as the window shows it, read back: the decimal separator of the current
// locale (as Format writes it) and "." are both taken. Files and SQL use Val.
double ValShown(const QString& text);
// The text with the current locale's decimal separator replaced by ".", the form in
// which a number typed into the window is kept in files and preferences.
QString PlainNumberText(const QString& text);
// The general number-to-text form: "." as separator, shortest text that reads back
// to the same double, no trailing zeros. A non-finite value gives the empty text.
QString Str(double value);
// A figure as a window shows it in its general form: the value rounded to `digits`
// significant digits, then written as FormatTyped writes it without a pattern (the
// desktop's decimal separator; 12.3 x 3 gives "36.9", not "36.900000000000006").
// No "-0"; a non-finite value gives "n.a.".
QString FormatSignificant(double value, int digits);
// The one real-to-integer rule: truncation toward zero; non-finite values give 0
// and values beyond the 32-bit range are clamped.
int ToInt(double value);

// ---- Text -------------------------------------------------------------------
QString FromMacRoman(const QByteArray& bytes);
QByteArray ToMacRoman(const QString& text);

// ---- SQL helpers ------------------------------------------------------------
// "'" + text with every "'" doubled + "'": one SQL string literal.
QString SingleDblQuote(const QString& text);
// "'%" + text with every "'" doubled + "%'": a LIKE pattern matching the text anywhere.
QString PHSingleDblQuote(const QString& text);
// Joins a condition to a WHERE clause: " where " + condition, or filter + " and " + condition.
QString SetSQLFilter(const QString& filter, const QString& condition);
// The text with "\", "%" and "_" escaped by "\", for "LIKE ? ESCAPE '\'" with "%" around it.
QString LikeEscape(const QString& text);

// ---- Shared confirmations ---------------------------------------------------
bool KillConfirm();     // "Delete this database entry?": True to delete
// The words of the question about changes that can be kept: the editors' (the defaults) or
// a window's that hands its work on instead of saving it (the constants windows' Set).
struct SaveWords {
    QString question = QStringLiteral("Save Changes?");
    QString save = QStringLiteral("Save");
    QString dontSave = QStringLiteral("Don't save");
};
// "Save Changes?": 0 save, 1 cancel, 2 don't save. `about` says what is unsaved (the window
// and its record); the box stands over `over`, the window asked about.
int AskSave(const QString& about = {}, QObject* over = nullptr, const SaveWords& words = {});
// "Do you really want to modify this database entry?": true for Yes. `about` names the
// record (and its window); the box stands over `over`, the window that saves it.
bool AskModify(const QString& about = {}, QObject* over = nullptr);
// Changes that cannot be saved yet are left: `about` says what is unsaved, `why` why it cannot
// be saved; the box stands over `over`. True to give the changes up, false to go back to them.
bool AskGiveUp(const QString& about, const QString& why, QObject* over);
// What leaving changes comes to.
enum class Leaving { Keep, Stay, GiveUp };
// Every way out of a window with changes asks here: changes that can be kept (`why` empty)
// by AskSave in `words` (Keep: save or hand them on), changes that cannot yet by AskGiveUp,
// saying `why` (Stay: go back to them).
Leaving AskLeaving(const QString& about, const QString& why, QObject* over, const SaveWords& words = {});
bool ConfDownload();    // "Quarnel has found an update"
bool GoToWebsite(const QString& message);

// File error codes as the program reports them.
enum FileError {
    FileOk = 0,
    TargetNotExisting = 100,
    FileNotFound = 101,
    PermissionDenied = 102,
    NoMemory = 103,
    FileInUse = 104,
    InvalidName = 105,
};
// Shows the message of a file error code and returns true; code 0 shows nothing.
bool IsFileError(int code);
// The message of a file error code ("File not found", ...); empty for 0.
QString FileErrorText(int code);
// The code of a failed open, read or write of `path` as the platform reported it (errno).
int FileErrorFromErrno(int err, const QString& path);

// ---- Physics and arrays ------------------------------------------------------
// Air density in kg/m^3 from altitude in m and temperature in degrees Celsius.
double CalcRho(double altitude, double temperature);
// The largest of the first n values, never below 0.
double GetMax(const std::vector<double>& values, int n);

// ---- Time -------------------------------------------------------------------
// The current date and time; tests may replace the clock.
QDateTime Now();
void SetClock(std::function<QDateTime()> clock);   // empty restores the system clock
// SQL date-time text: "yyyy-MM-dd HH:mm:ss".
QString SqlDateTime(const QDateTime& time);
// Reads an SQL date-time text; invalid when the text is not one.
QDateTime ParseSqlDateTime(const QString& text);

}
