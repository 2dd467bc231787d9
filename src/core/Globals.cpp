#include "core/Globals.h"

#include "core/BuildInfo.h"
#include "core/DialogHost.h"
#include "core/Places.h"
#include "core/Prefs.h"

#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <charconv>
#include <cstring>
#include <cmath>
#include <iconv.h>
#include <limits>

namespace Globals {

// ---------------------------------------------------------------------------
// Preferences file
// ---------------------------------------------------------------------------

namespace {

// The largest preferences file read; the program writes a few KB.
constexpr qint64 MaxPrefsBytes = 4 * 1024 * 1024;

// The file read last was refused: a save does not replace it.
bool prefsFileRefused = false;

// Reads the whole preferences file, which must be a regular file of at most
// MaxPrefsBytes; a pipe is never waited on. Empty and a refusal text when it cannot be
// read so; nothing for a missing file.
std::optional<QByteArray> ReadPrefsFile(const QString& path, QString& refusal)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const QString shown = QFileInfo(path).fileName();
    struct stat st {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refusal = QStringLiteral("The preferences file \"%1\" is not a regular file.").arg(shown);
    } else if (st.st_size > MaxPrefsBytes) {
        refusal = QStringLiteral("The preferences file \"%1\" is larger than %2 MB.").arg(shown).arg(MaxPrefsBytes >> 20);
    } else {
        QByteArray read;
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && read.size() <= MaxPrefsBytes)
            read.append(buffer, n);
        if (read.size() > MaxPrefsBytes)
            refusal = QStringLiteral("The preferences file \"%1\" is larger than %2 MB.").arg(shown).arg(MaxPrefsBytes >> 20);
        else if (n < 0)
            refusal = QStringLiteral("The preferences file \"%1\" cannot be read.").arg(shown);
        else
            bytes = read;
    }
    ::close(fd);
    return bytes;
}

} // namespace

QString PrefsFilePath()
{
    const QString name = DevVersion ? QStringLiteral("QuarnelDev Preferences")
                                    : QStringLiteral("Quarnel Preferences");
    return QDir(Places::PrefsDir()).filePath(name);
}

bool GetThePrefs()
{
    bool result = false;
    prefsFileRefused = false;
    QString refusal;
    if (const auto bytes = ReadPrefsFile(PrefsFilePath(), refusal)) {
        QStringList readAsFalse;
        const QStringList reset = Prefs::Load(*bytes, &readAsFalse);
        result = Prefs::Text(Prefs::Key::version).compare(QLatin1String(BuildInfo::LongVersion), Qt::CaseInsensitive) == 0;
        QStringList told;
        if (!reset.isEmpty())
            told << QStringLiteral("The preferences file held values that cannot be used for: %1. "
                                   "Their defaults are used.")
                        .arg(reset.join(QStringLiteral(", ")));
        if (!readAsFalse.isEmpty())
            told << QStringLiteral("These switches of the preferences file are neither True nor False and are "
                                   "taken as False: %1.")
                        .arg(readAsFalse.join(QStringLiteral(", ")));
        if (result && !told.isEmpty())
            Dialogs().Message(told.join(QLatin1Char(' ')));
    } else if (!refusal.isEmpty()) {
        prefsFileRefused = true;
        Dialogs().Message(refusal + QStringLiteral(" Quarnel starts with its default settings and leaves the "
                                                   "file as it is."));
        Prefs::Load({});
    }
    if (!result)
        SetDefaultPrefs();
    return result;
}

bool SaveThePrefs()
{
    const QString path = PrefsFilePath();
    if (prefsFileRefused)
        return false;  // not the program's to replace
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside the old file and renamed over it only when the whole content is on
    // disk, so a failed write never loses the preferences saved before.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Prefs::Content();
    // The write is checked at the flush: commit() alone renames a file that a full disk
    // cut short.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool SaveThePrefsOrSay()
{
    if (SaveThePrefs())
        return true;
    Dialogs().Message(QStringLiteral("The preferences could not be saved:\n") + PrefsFilePath());
    return false;
}

void SetDefaultPrefs()
{
    Prefs::SetDefaults();
}

bool PrefValueAllowed(const QString& value)
{
    // A line end would end the entry as well.
    return !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('=')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r'));
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

namespace {

struct Section {
    QString prefix;       // literal text before the first placeholder
    QString suffix;       // literal text after the last placeholder
    int intRequired = 0;  // "0" placeholders before the decimal point
    bool digits = false;  // any "#" or "0" placeholder: the section writes a number
    bool grouping = false;
    bool hasPoint = false;
    int fracRequired = 0; // "0" placeholders after the point
    int fracOptional = 0; // "#" placeholders after the required ones
    bool percent = false;
};

// Rounds a non-negative value to `decimals` places, half away from zero, on the
// shortest decimal text of the double (so 2.675 rounds to 2.68 as a reader expects).
void RoundDecimal(double magnitude, int decimals, QString& intPart, QString& fracPart)
{
    char buffer[400];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    const QString digits = res.ec == std::errc() ? QString::fromLatin1(buffer, res.ptr - buffer) : QStringLiteral("0");
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    QString ip = dot < 0 ? digits : digits.left(dot);
    QString fp = dot < 0 ? QString() : digits.mid(dot + 1);
    const bool roundUp = fp.size() > decimals && fp[decimals] >= QLatin1Char('5');
    fp.truncate(decimals);
    while (fp.size() < decimals)
        fp += QLatin1Char('0');
    if (roundUp) {
        QString all = ip + fp;
        qsizetype i = all.size() - 1;
        for (; i >= 0; --i) {
            if (all[i] == QLatin1Char('9')) {
                all[i] = QLatin1Char('0');
            } else {
                all[i] = QChar(all[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            all.prepend(QLatin1Char('1'));
        ip = all.left(all.size() - decimals);
        fp = all.right(decimals);
    }
    intPart = ip;
    fracPart = fp;
}

Section ParseSection(const QString& pattern)
{
    Section s;
    bool inNumber = false, afterNumber = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            (inNumber || afterNumber ? s.suffix : s.prefix) += pattern[++i];
            if (inNumber) { inNumber = false; afterNumber = true; }
            continue;
        }
        const bool placeholder = c == QLatin1Char('#') || c == QLatin1Char('0')
            || c == QLatin1Char('.') || c == QLatin1Char(',');
        if (placeholder && !afterNumber) {
            inNumber = true;
            if (c == QLatin1Char('#') || c == QLatin1Char('0'))
                s.digits = true;
            if (c == QLatin1Char('.')) {
                s.hasPoint = true;
            } else if (c == QLatin1Char(',')) {
                if (!s.hasPoint) s.grouping = true;
            } else if (!s.hasPoint) {
                if (c == QLatin1Char('0')) ++s.intRequired;
            } else if (c == QLatin1Char('0')) {
                // a "0" after a "#" in the fraction still shows its digit
                s.fracRequired += 1 + s.fracOptional;
                s.fracOptional = 0;
            } else {
                ++s.fracOptional;
            }
            continue;
        }
        if (c == QLatin1Char('%'))
            s.percent = true;
        if (inNumber) { inNumber = false; afterNumber = true; }
        (afterNumber ? s.suffix : s.prefix) += c;
    }
    return s;
}

QString FormatSection(double magnitude, const Section& s, const QLocale& locale)
{
    if (s.percent)
        magnitude *= 100.0;
    const int decimals = s.fracRequired + s.fracOptional;
    QString intPart, fracPart;
    RoundDecimal(magnitude, decimals, intPart, fracPart);
    while (fracPart.size() > s.fracRequired && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    // Leading zeros are shown only where the pattern asks for them, but a figure keeps
    // the digit of its ones: 0.049 by "###.###" is "0.049", never ".049", and zero by
    // "###" is "0", never an empty text.
    while (intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    while (intPart.size() < std::max(s.intRequired, s.digits ? 1 : 0))
        intPart.prepend(QLatin1Char('0'));
    if (s.grouping && intPart.size() > 3) {
        const QString sep = locale.groupSeparator();
        for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3)
            intPart.insert(pos, sep);
    }
    // A whole number shows no lone separator ("39", not "39.").
    QString text = s.prefix + intPart;
    if (s.hasPoint && !fracPart.isEmpty())
        text += locale.decimalPoint() + fracPart;
    return text + s.suffix;
}

} // namespace

QString Format(double value, const QString& pattern)
{
    if (!std::isfinite(value))
        return QStringLiteral("n.a.");
    const QLocale locale;
    const QStringList sections = pattern.split(QLatin1Char(';'));
    // Decide the sign by the value as rounded for the first section, so that
    // -0.001 shown with two decimals is zero and not negative.
    const Section positive = ParseSection(sections.value(0));
    QString ip, fp;
    RoundDecimal(std::fabs(value) * (positive.percent ? 100.0 : 1.0),
                 positive.fracRequired + positive.fracOptional, ip, fp);
    const bool roundsToZero = !(ip + fp).contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (roundsToZero && sections.size() >= 3)
        return FormatSection(0.0, ParseSection(sections[2]), locale);
    if (value < 0 && !roundsToZero) {
        if (sections.size() >= 2)
            return FormatSection(-value, ParseSection(sections[1]), locale);
        return QLatin1Char('-') + FormatSection(-value, positive, locale);
    }
    return FormatSection(std::fabs(value), positive, locale);
}

QString FormatGiven(double value, const QString& pattern)
{
    return value == 0 ? QString() : Format(value, pattern);
}

QString FormatTyped(double value, const QString& pattern)
{
    if (!std::isfinite(value))
        return QStringLiteral("n.a.");
    if (!pattern.isEmpty())
        return Format(value, pattern);
    QString text = Str(value);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

std::optional<QString> FormatWithin(double value, QString pattern, int length)
{
    if (!std::isfinite(value))
        return std::nullopt;
    for (;;) {
        QString text = Format(value, pattern);
        if (text.size() <= length)
            return text;
        // One decimal less; the point goes with the last one.
        const qsizetype point = pattern.indexOf(QLatin1Char('.'));
        if (point < 0)
            return std::nullopt;
        pattern.chop(pattern.size() - 1 == point + 1 ? 2 : 1);
    }
}

QString FormatTypedWithin(double value, int length, const QString& pattern)
{
    // Without a pattern every decimal a double's shortest text may hold, as many as fit.
    static const QString general = QStringLiteral("0.") + QString(17, QLatin1Char('#'));
    return FormatWithin(value, pattern.isEmpty() ? general : pattern, length).value_or(FormatTyped(value, pattern));
}

namespace {

// The leading number of `bytes` after blanks, of the form [sign] digits [. digits]
// [e [sign] digits]; `end` is set past it. None without a digit or beyond the doubles.
std::optional<double> LeadingNumber(const QByteArray& bytes, qsizetype& end)
{
    const char* p = bytes.constData();
    const char* last = p + bytes.size();
    end = 0;
    while (p < last && (*p == ' ' || *p == '\t'))
        ++p;
    const char* start = p;
    const char* q = p;
    if (q < last && (*q == '+' || *q == '-'))
        ++q;
    const char* digitsStart = q;
    while (q < last && std::isdigit(static_cast<unsigned char>(*q)))
        ++q;
    if (q < last && *q == '.') {
        ++q;
        while (q < last && std::isdigit(static_cast<unsigned char>(*q)))
            ++q;
    }
    const bool anyDigit = std::any_of(digitsStart, q, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (!anyDigit)
        return std::nullopt;
    if (q < last && (*q == 'e' || *q == 'E')) {
        const char* r = q + 1;
        if (r < last && (*r == '+' || *r == '-'))
            ++r;
        if (r < last && std::isdigit(static_cast<unsigned char>(*r))) {
            while (r < last && std::isdigit(static_cast<unsigned char>(*r)))
                ++r;
            q = r;
        }
    }
    end = q - bytes.constData();
    std::string number(start, q);
    if (!number.empty() && number.front() == '+')
        number.erase(0, 1);
    double value = 0.0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}

double Val(const QString& text)
{
    qsizetype end = 0;
    return LeadingNumber(text.toLatin1(), end).value_or(0.0);
}

std::optional<double> ValWhole(const QString& text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    qsizetype end = 0;
    const std::optional<double> value = LeadingNumber(bytes, end);
    return value && end == bytes.size() ? value : std::nullopt;
}

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsSign(QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QChar(0x2212); }
bool IsCommaOrPoint(QChar c) { return c == QLatin1Char(',') || c == QLatin1Char('.'); }

// The desktop's decimal and group separators, each as one character (none when the
// locale gives a longer text).
QChar DesktopDecimal()
{
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 ? point[0] : QChar();
}
QChar DesktopGroup()
{
    const QString group = QLocale().groupSeparator();
    return group.size() == 1 ? group[0] : QChar();
}

// One number as ValTyped takes it, in its parts: a sign, the whole digits, the
// separator (none when there is none) and the fraction digits, and the exponent.
struct NumberParts {
    bool negative = false;
    QString whole;
    QChar separator;
    QString fraction;
    QString exponent;   // "e", its sign as "-" or "+", its digits; empty when there is none
};

// The parts of a trimmed text that is one number whose separator is one of `separators`;
// none for any other text.
std::optional<NumberParts> PartsOf(const QString& t, const QString& separators)
{
    NumberParts p;
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && IsSign(t[i]))
        p.negative = t[i++] != QLatin1Char('+');
    while (i < n && IsDigit(t[i]))
        p.whole += t[i++];
    if (i < n && separators.contains(t[i])) {
        p.separator = t[i++];
        while (i < n && IsDigit(t[i]))
            p.fraction += t[i++];
    }
    if (p.whole.isEmpty() && p.fraction.isEmpty())
        return std::nullopt;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        p.exponent = QStringLiteral("e");
        ++i;
        if (i < n && IsSign(t[i]))
            p.exponent += t[i++] == QLatin1Char('+') ? QLatin1Char('+') : QLatin1Char('-');
        const qsizetype digits = i;
        while (i < n && IsDigit(t[i]))
            p.exponent += t[i++];
        if (i == digits)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    return p;
}

// Whether the number has the shape of digit grouping: its separator before exactly three
// digits, after one to three digits not starting with 0, and nothing after them.
bool GroupingShape(const NumberParts& p)
{
    return !p.separator.isNull() && p.exponent.isEmpty() && p.whole.size() >= 1 && p.whole.size() <= 3
        && p.whole[0] != QLatin1Char('0') && p.fraction.size() == 3;
}

// The characters that a text may group digits with where the desktop groups with `group`:
// "," and "."; the blanks alike where it groups with one; both apostrophes where it
// groups with one.
bool IsGroupLike(QChar c, QChar group)
{
    if (IsCommaOrPoint(c))
        return true;
    const auto blank = [](QChar x) {
        return x == QLatin1Char(' ') || x == QChar(0x00A0) || x == QChar(0x202F) || x == QChar(0x2009);
    };
    const auto apostrophe = [](QChar x) { return x == QLatin1Char('\'') || x == QChar(0x2019); };
    return (blank(group) && blank(c)) || (apostrophe(group) && apostrophe(c));
}

// The decimal separator a refusal writes: the desktop's.
QString HintDecimal()
{
    const QChar point = DesktopDecimal();
    return point.isNull() ? QStringLiteral(".") : QString(point);
}

// How to write a text that holds digit grouping (the refusal's second half), empty for
// any other text: a number of groups of three digits after one to three digits, each
// separated by the same character, with or without a decimal part after them. For a field
// of whole numbers (`whole`) only the readings that are whole numbers of its range.
QString GroupingHint(const QString& t, std::optional<WholeRange> whole)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    QString sign;
    if (i < n && IsSign(t[i]))
        sign = t[i++];
    const qsizetype start = i;
    while (i < n && IsDigit(t[i]))
        ++i;
    const QString lead = t.mid(start, i - start);
    if (lead.isEmpty() || lead.size() > 3 || lead[0] == QLatin1Char('0') || i >= n)
        return {};
    const QChar group = t[i];
    if (!IsGroupLike(group, DesktopGroup()))
        return {};
    QString digits = lead;
    int groups = 0;
    while (i + 3 < n && t[i] == group && IsDigit(t[i + 1]) && IsDigit(t[i + 2]) && IsDigit(t[i + 3])
           && (i + 4 == n || !IsDigit(t[i + 4]))) {
        digits += t.mid(i + 1, 3);
        i += 4;
        ++groups;
    }
    if (groups == 0)
        return {};
    // A decimal part after the groups, with a separator of its own.
    QString fraction;
    bool decimalPart = false;
    if (i < n) {
        const QChar point = t[i];
        if (point == group || !(IsCommaOrPoint(point) || point == DesktopDecimal()))
            return {};
        ++i;
        while (i < n && IsDigit(t[i]))
            fraction += t[i++];
        if (i != n)
            return {};
        decimalPart = true;
    }
    // Each reading as the hint writes it, and its value.
    struct Reading {
        QString text;
        double value;
    };
    const bool negative = !sign.isEmpty() && sign != QLatin1String("+");
    const auto reading = [&](const QString& ones, const QString& decimals) {
        const double magnitude = (ones + (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals)).toDouble();
        return Reading{sign + ones + (decimals.isEmpty() ? QString() : HintDecimal() + decimals),
                       negative ? -magnitude : magnitude};
    };
    QString head;
    std::vector<Reading> readings;
    // One "," or "." before three digits: thousands, or a decimal separator.
    const bool either = groups == 1 && !decimalPart && IsCommaOrPoint(group);
    if (either) {
        QString decimals = t.mid(start + lead.size() + 1);
        while (decimals.size() > 1 && decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        head = QStringLiteral(": \"") + group + QStringLiteral("\" may separate thousands or decimals");
        readings = {reading(digits, {}), reading(lead, decimals)};
    } else {
        head = QStringLiteral(": thousands separators are not read");
        readings = {reading(digits, fraction)};
    }
    QStringList offered;
    if (!whole) {
        for (const Reading& r : readings)
            offered << r.text;
    } else {
        // A field of whole numbers: the readings that are such numbers, and for the one
        // reading of a fraction the whole numbers beside it; none outside the range.
        std::vector<double> values;
        for (const Reading& r : readings)
            if (r.value == std::trunc(r.value))
                values.push_back(r.value);
            else if (!either)
                values.insert(values.end(), {std::floor(r.value), std::ceil(r.value)});
        for (const double v : values)
            if (v >= whole->min && v <= whole->max && !offered.contains(Str(v)))
                offered << Str(v);
        if (offered.isEmpty())
            return head + QStringLiteral("; write a whole number from ") + Str(whole->min) + QStringLiteral(" to ")
                   + Str(whole->max) + QLatin1Char('.');
    }
    return head + QStringLiteral("; write ") + offered.join(QStringLiteral(", or ")) + QLatin1Char('.');
}

}

std::optional<double> ValTyped(const QString& text, Convention convention)
{
    const QString t = text.trimmed();
    const bool desktop = convention == Convention::Desktop;
    const QChar point = desktop ? DesktopDecimal() : QChar(QLatin1Char('.'));
    QString separators = QStringLiteral(",.");
    if (!point.isNull() && !separators.contains(point))
        separators += point;
    const std::optional<NumberParts> parts = PartsOf(t, separators);
    if (!parts)
        return std::nullopt;
    // "7,000" may be seven thousand or seven: where the convention groups digits with ",",
    // it is no number; nor, in a text of unknown convention, with "," or "." alike.
    if (GroupingShape(*parts)) {
        const QChar group = desktop ? DesktopGroup() : QChar(QLatin1Char(','));
        if (convention == Convention::Unknown || (parts->separator == group && parts->separator != point))
            return std::nullopt;
    }
    std::string ascii;
    ascii.reserve(static_cast<size_t>(t.size()));
    if (parts->negative)
        ascii += '-';
    ascii += parts->whole.isEmpty() ? std::string("0") : parts->whole.toStdString();
    if (!parts->fraction.isEmpty())
        ascii += '.' + parts->fraction.toStdString();
    ascii += parts->exponent.toStdString();
    double value = 0.0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value + 0.0;   // -0 reads as 0
}

QString NotANumber(const QString& where, const QString& text, std::optional<WholeRange> whole)
{
    constexpr qsizetype shown = 40;
    const QString cut = text.size() > shown ? text.left(shown) + QStringLiteral("...") : text;
    const QString refusal = where + QStringLiteral(": \"") + cut + QStringLiteral("\" is not a number");
    const QString hint = GroupingHint(text.trimmed(), whole);
    return refusal + (hint.isEmpty() ? QStringLiteral(".") : hint);
}

QString NotAWholeNumber(const QString& where, const QString& text, double min, double max)
{
    return where + QStringLiteral(": \"") + text.trimmed() + QStringLiteral("\" is not a whole number from ") + Str(min)
           + QStringLiteral(" to ") + Str(max) + QLatin1Char('.');
}

QString WholeRefusal(const QString& where, const QString& text, double min, double max)
{
    const std::optional<double> value = ValTyped(text);
    if (!value || (*value == std::trunc(*value) && *value >= min && *value <= max))
        return {};
    return NotAWholeNumber(where, text, min, max);
}

QString ShownAsRead(const QString& text)
{
    const std::optional<double> value = ValTyped(text);
    if (!value)
        return text;
    const QChar point = DesktopDecimal();
    const bool otherSeparator = std::any_of(text.begin(), text.end(), [point](QChar c) {
        return IsCommaOrPoint(c) && c != point;
    });
    return otherSeparator ? FormatTyped(*value) : text;
}

QString PlainNumberText(const QString& text)
{
    const QString point = QLocale().decimalPoint();
    if (point.isEmpty() || point == QLatin1String("."))
        return text;
    QString plain = text;
    plain.replace(point, QLatin1String("."));
    return plain;
}

double ValShown(const QString& text)
{
    return Val(PlainNumberText(text));
}

QString Str(double value)
{
    if (!std::isfinite(value))
        return {};
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, res.ptr - buffer);
}

QString FormatSignificant(double value, int digits)
{
    if (!std::isfinite(value))
        return QStringLiteral("n.a.");
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, std::clamp(digits, 1, 17));
    double rounded = value;
    std::from_chars(buffer, written.ptr, rounded);
    if (rounded == 0.0)
        rounded = 0.0;   // no "-0"
    return FormatTyped(rounded);
}

int ToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// ---------------------------------------------------------------------------
// MacRoman
// ---------------------------------------------------------------------------

namespace {

QByteArray Convert(const QByteArray& in, const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.resize(in.size() * 4 + 16);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                // A character the target cannot hold becomes "?".
                ++inPtr;
                --inLeft;
                if (outLeft > 0) { *outPtr++ = '?'; --outLeft; }
                if (std::strcmp(from, "UTF-8") == 0)
                    while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80) { ++inPtr; --inLeft; }
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

} // namespace

QString FromMacRoman(const QByteArray& bytes)
{
    return QString::fromUtf8(Convert(bytes, "UTF-8", "MACINTOSH"));
}

QByteArray ToMacRoman(const QString& text)
{
    return Convert(text.toUtf8(), "MACINTOSH", "UTF-8");
}

// ---------------------------------------------------------------------------
// SQL helpers
// ---------------------------------------------------------------------------

QString SingleDblQuote(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString PHSingleDblQuote(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1String("'%") + t + QLatin1String("%'");
}

QString SetSQLFilter(const QString& filter, const QString& condition)
{
    if (condition.isEmpty())
        return filter;
    if (filter.isEmpty())
        return QLatin1String(" where ") + condition;
    return filter + QLatin1String(" and ") + condition;
}

QString LikeEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Shared confirmations
// ---------------------------------------------------------------------------

bool KillConfirm()
{
    DialogHost::ButtonDialog d;
    d.icon = DialogHost::Icon::Question;
    d.message = QStringLiteral("Delete this database entry?");
    d.explanation = QStringLiteral("This action cannot be undone.");
    d.defaultButton = QStringLiteral("Don't delete");
    d.cancelButton = QStringLiteral("Delete");
    return Dialogs().Ask(d) == DialogHost::Answer::Cancel;
}

int AskSave(const QString& about, QObject* over, const SaveWords& words)
{
    DialogHost::ButtonDialog d;
    d.icon = DialogHost::Icon::Question;
    d.message = words.question;
    d.explanation = about;
    d.over = over;
    d.defaultButton = words.save;
    d.cancelButton = QStringLiteral("Cancel");
    d.alternateButton = words.dontSave;
    switch (Dialogs().Ask(d)) {
    case DialogHost::Answer::Cancel: return 1;
    case DialogHost::Answer::Alternate: return 2;
    default: return 0;
    }
}

bool AskModify(const QString& about, QObject* over)
{
    DialogHost::ButtonDialog d;
    d.icon = DialogHost::Icon::Question;
    d.message = QStringLiteral("Do you really want to modify this database entry?");
    d.explanation = about;
    d.over = over;
    d.defaultButton = QStringLiteral("No");
    d.alternateButton = QStringLiteral("Yes");
    return Dialogs().Ask(d) == DialogHost::Answer::Alternate;
}

bool AskGiveUp(const QString& about, const QString& why, QObject* over)
{
    DialogHost::ButtonDialog d;
    d.icon = DialogHost::Icon::Caution;
    d.message = QStringLiteral("These changes cannot be saved yet.");
    d.explanation = about + QStringLiteral("\n\n") + why
        + QStringLiteral("\n\nGo back to the changes to complete them, or give them up.");
    d.over = over;
    // Return, Escape and closing the box go back; only the button gives the changes up.
    d.defaultButton = QStringLiteral("Go Back");
    d.alternateButton = QStringLiteral("Give Up Changes");
    return Dialogs().Ask(d) == DialogHost::Answer::Alternate;
}

Leaving AskLeaving(const QString& about, const QString& why, QObject* over, const SaveWords& words)
{
    if (!why.isEmpty())
        return AskGiveUp(about, why, over) ? Leaving::GiveUp : Leaving::Stay;
    switch (AskSave(about, over, words)) {
    case 0: return Leaving::Keep;
    case 1: return Leaving::Stay;
    default: return Leaving::GiveUp;
    }
}

bool ConfDownload()
{
    DialogHost::ButtonDialog d;
    d.icon = DialogHost::Icon::Question;
    d.message = QStringLiteral("Quarnel has found an update");
    d.explanation = QStringLiteral("Do you wish to download the update now?");
    d.defaultButton = QStringLiteral("Download now");
    d.cancelButton = QStringLiteral("Later");
    return Dialogs().Ask(d) == DialogHost::Answer::Default;
}

bool GoToWebsite(const QString& message)
{
    DialogHost::ButtonDialog d;
    d.icon = DialogHost::Icon::Caution;
    d.message = message;
    d.explanation = QStringLiteral("Do you want to go to the website using your standard browser?");
    d.defaultButton = QStringLiteral("Ok");
    d.cancelButton = QStringLiteral("Later");
    return Dialogs().Ask(d) == DialogHost::Answer::Default;
}

bool IsFileError(int code)
{
    if (code == 0)
        return false;
    Dialogs().Message(FileErrorText(code));
    return true;
}

QString FileErrorText(int code)
{
    if (code == 0)
        return {};
    QString text;
    switch (code) {
    case TargetNotExisting: text = QStringLiteral("Target not existing"); break;
    case FileNotFound: text = QStringLiteral("File not found"); break;
    case PermissionDenied: text = QStringLiteral("Permission denied"); break;
    case NoMemory: text = QStringLiteral("No memory"); break;
    case FileInUse: text = QStringLiteral("File is in use"); break;
    case InvalidName: text = QStringLiteral("Invalid name"); break;
    default: text = QStringLiteral("File error ") + QString::number(code); break;
    }
    return text;
}

int FileErrorFromErrno(int err, const QString& path)
{
    switch (err) {
    case 0: return FileOk;
    case ENOENT:
        return QFileInfo(path).absoluteDir().exists() ? FileNotFound : TargetNotExisting;
    case ENOTDIR: return TargetNotExisting;
    case EACCES: case EPERM: case EROFS: return PermissionDenied;
    case ENOMEM: case ENOSPC: return NoMemory;
    case EBUSY: case ETXTBSY: return FileInUse;
    case ENAMETOOLONG: case EINVAL: case EISDIR: return InvalidName;
    default: return 1000 + err;
    }
}

// ---------------------------------------------------------------------------
// Physics and arrays
// ---------------------------------------------------------------------------

double CalcRho(double altitude, double temperature)
{
    if (altitude < -10000)
        return 1.225;
    const double a = 5.900000000000001e-05 * altitude;
    const double b = 1 - a;
    const double c = 1.225 * b;
    const double d = c * 288.15;
    return d / (273.15 + temperature);
}

double GetMax(const std::vector<double>& values, int n)
{
    double result = 0;
    const int count = std::min<int>(n, static_cast<int>(values.size()));
    for (int i = 0; i < count; ++i)
        if (values[static_cast<size_t>(i)] > result)
            result = values[static_cast<size_t>(i)];
    return result;
}

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

namespace {
std::function<QDateTime()> clockOverride;
}

QDateTime Now()
{
    return clockOverride ? clockOverride() : QDateTime::currentDateTime();
}

void SetClock(std::function<QDateTime()> clock) { clockOverride = std::move(clock); }

QString SqlDateTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime ParseSqlDateTime(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

}
