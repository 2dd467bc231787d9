#include "exchange/ThrustReaders.h"

#include "core/Globals.h"
#include "core/Progress.h"
#include "exchange/TextLines.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ThrustReaders {

namespace {

using ThrustData::Cells;
using ThrustData::NumberText;

bool Has(const QString& text, QLatin1String marker) { return text.contains(marker, Qt::CaseInsensitive); }

const QLatin1String TableStart("<TABLE");
const QLatin1String TableEnd("</TABLE>");
const QLatin1String RowMarker("<TR bgcolor=\"#FFFFE0\">");
const QLatin1String PropHeading("Luftschraube");
const QLatin1String ThrustHeading("Schub [N]");
const QLatin1String Idle("Leerlauf");

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsX(QChar c) { return c == QLatin1Char('x') || c == QLatin1Char('X'); }

// Where a row was read, for a refusal: the source and its line.
QString Where(const QString& source, int line) { return QStringLiteral("\"%1\", line %2").arg(source).arg(line); }

// The conventions by which a picked file writes its numbers: a Tolva CSV file the
// desktop's; a thrust report one that is not known; a web thrust table "." in its sizes
// and thrusts, and no known one in its speeds.
using Conventions = ThrustData::FileConventions;
using Globals::Convention;
Conventions ConventionsOf(FileKind kind)
{
    if (kind == FileKind::TolvaCsv)
        return {Convention::Desktop, Convention::Desktop, Convention::Desktop};
    return {Convention::Unknown, Convention::Unknown, Convention::Unknown};
}
const Conventions WebTable{Convention::Point, Convention::Unknown, Convention::Point};

// Keeps a row read from `line`, or refuses it with a message when one of its number
// cells holds a text that is not a number by the file's conventions. True when the row
// is kept; the numbers the file gave are then written in the desktop's form, as the list
// shows and reads them.
bool Keep(QStringList& messages, int& refusedLines, Cells& row, const QString& source, int line, const Conventions& file)
{
    const QString refusal = ThrustData::RowRefusal(row, Where(source, line), file);
    if (!refusal.isEmpty()) {
        TextLines::LeaveOut(messages, refusedLines, source, refusal);
        return false;
    }
    for (int c = ThrustData::Dia; c <= ThrustData::Thrust; ++c) {
        QString& cell = row[static_cast<size_t>(c)];
        if (!cell.trimmed().isEmpty())
            cell = NumberText(Globals::ValTyped(cell, file.Of(c)).value_or(0.0));
    }
    return true;
}

// The run of digits and decimal separators at `from` ("10,5" of "10,5x7") as it stands;
// "0" when there is none. Keep reads it.
QString NumberRun(const QString& d, qsizetype from)
{
    qsizetype end = from;
    while (end < d.size() && (IsDigit(d[end]) || d[end] == QLatin1Char('.') || d[end] == QLatin1Char(',')))
        ++end;
    const QString run = d.mid(from, end - from);
    return run.isEmpty() ? NumberText(0) : run;
}

void SetAir(Cells& row, const QString& alt, const QString& temp)
{
    row[ThrustData::Alt] = alt;
    row[ThrustData::Temp] = temp;
}

} // namespace

QString ExtractHTML(const QString& line)
{
    QString result;
    const qsizetype last = line.size() - 1;  // the last character is never taken
    qsizetype i = 0;
    while (i < last) {
        while (i < last && line[i] == QLatin1Char(' '))
            ++i;
        if (line[i] == QLatin1Char('<')) {
            while (i < last && line[i] != QLatin1Char('>'))
                ++i;
            if (line[i] == QLatin1Char('>'))
                ++i;
        } else {
            const qsizetype from = i;
            while (i < last && line[i] != QLatin1Char('<'))
                ++i;
            result += QStringView(line).sliced(from, i - from);
        }
    }
    return result;
}

Cells ExtractParts(const QString& description)
{
    const QString& d = description;
    const qsizetype n = d.size();
    // Positions counted from 0; "below n" of the size rule is "below n - 1" here.
    const auto at = [&](qsizetype i) { return i < n ? d[i] : QChar(); };
    qsizetype pos = 0, start = 0;
    for (;;) {
        while (pos < n - 1 && !IsDigit(d[pos]))
            ++pos;
        start = pos;
        while ((pos < n - 1 && IsDigit(d[pos])) || at(pos) == QLatin1Char('.') || at(pos) == QLatin1Char(','))
            ++pos;
        if (IsX(at(pos)) || pos >= n - 1)
            break;
    }
    Cells row;
    QString name = d.left(start);
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    row[ThrustData::Type] = name;
    row[ThrustData::Dia] = NumberRun(d, start);
    qsizetype x = -1;
    for (qsizetype i = start; i < n && x < 0; ++i)
        if (IsX(d[i]))
            x = i;
    row[ThrustData::Pitch] = NumberRun(d, x >= 0 ? x + 1 : 0);
    const qsizetype hub = d.indexOf(QLatin1String("M="), 0, Qt::CaseInsensitive);
    if (hub >= 0)
        row[ThrustData::Hub] = NumberRun(d, hub + 2);
    return row;
}

Result ReadWebTable(const QByteArray& page, const QString& source, const QString& alt, const QString& temp)
{
    Result result;
    TextLines::Lines lines = TextLines::Split(page, source);
    result.messages = lines.messages;
    int state = 0, cell = 0;
    std::vector<int> rowLines;   // the line of each row's description
    bool table = false;  // a thrust table's headings were seen
    for (const TextLines::Line& line : lines.lines) {
        const QString& raw = line.text;
        const QString text = state > 1 ? ExtractHTML(raw) : QString();
        if (Has(raw, TableStart)) {
            state = 1;
        } else if (state == 1 && Has(raw, RowMarker)) {
            state = 2;
        } else if (state == 2 && Has(text, PropHeading)) {
            state = 3;
        } else if (state == 3 && Has(text, ThrustHeading)) {
            state = 4;
            table = true;
        } else if (state == 4 && Has(raw, RowMarker)) {
            state = 5;
        } else if (state == 5) {
            if (Has(text, Idle)) {
                state = 4;
            } else {
                state = 6;
                cell = 0;
                rowLines.push_back(line.number);
                result.rows.push_back(ExtractParts(text));
            }
        } else if (state == 6) {
            Cells& row = result.rows.back();
            if (cell == 1) {
                row[ThrustData::Rpm] = text;
            } else if (cell == 2) {
                // Newtons; a cell that is no number stays as it is, and the row is refused.
                const std::optional<double> newtons = Globals::ValTyped(text, WebTable.thrust);
                const double grams = newtons.value_or(0) * GramsPerNewton;
                row[ThrustData::Thrust] = !newtons ? text
                    : std::isfinite(grams)         ? QString::number(std::llround(std::clamp(grams, -1e15, 1e15)))
                                                   : QStringLiteral("0");
                SetAir(row, alt, temp);
            }
            if (++cell > 2)
                state = 4;
        }
        if (Has(raw, TableEnd))
            state = 0;
    }
    // Rows whose number cells are no numbers (a row cut short by the table's end too) are left out.
    std::vector<Cells> kept;
    for (size_t i = 0; i < result.rows.size(); ++i)
        if (Keep(result.messages, result.refusedLines, result.rows[i], source, rowLines[i], WebTable))
            kept.push_back(std::move(result.rows[i]));
    result.rows = std::move(kept);
    if (!table && !lines.binary)
        result.messages << QStringLiteral("\"%1\" holds no thrust table (a table with the headings \"%2\" and \"%3\").")
                               .arg(source, PropHeading, ThrustHeading);
    return result;
}

namespace {

// Whether a field is written as a number, with digits and decimal separators only, read
// or not ("1250", "1,250", "1.234,5"): a thrust report's line whose first field is one is a
// data line.
bool WrittenAsNumber(const QString& field)
{
    static const QRegularExpression shape(QStringLiteral("^[+\\-\u2212]?[0-9.,]*[0-9][0-9.,]*$"));
    return shape.match(field.trimmed()).hasMatch();
}

// The row of a thrust report's line; none for a line that is no data line. A line whose
// thrust is written as a number that cannot be read ("1,250") is one: Keep names it.
bool ReportRow(const QString& line, const QString& alt, const QString& temp, Cells& row)
{
    const TextLines::Fields f(line, QLatin1Char(' '));
    if (!Globals::ValTyped(f[1], ConventionsOf(FileKind::Report).thrust) && !WrittenAsNumber(f[1]))
        return false;
    int k = 8;
    while (k <= 10 && !IsX(f[k].isEmpty() ? QChar() : f[k][0]))
        ++k;
    const QString pitchField = f[std::min(k, 10)];
    int m = k + 1;
    while (m <= 13 && !f[m].contains(QLatin1String("AXI"), Qt::CaseInsensitive))
        ++m;
    if (m > 13)
        m = 14;
    QString name;
    for (int i = k + 1; i < m; ++i)
        name += QLatin1Char(' ') + f[i];
    row[ThrustData::Type] = name;
    row[ThrustData::Dia] = f[k - 1];
    row[ThrustData::Pitch] = pitchField.mid(1);
    row[ThrustData::Rpm] = f[2];
    row[ThrustData::Thrust] = f[1];
    SetAir(row, alt, temp);
    return true;
}

// The row of a Tolva line: every line gives one.
bool TolvaRow(const QString& line, const QString& alt, const QString& temp, Cells& row)
{
    const TextLines::Fields f(line, QLatin1Char(';'));
    const QString prop = f[2];
    const qsizetype blank = prop.indexOf(QLatin1Char(' '));
    row[ThrustData::Type] = blank >= 0 ? prop.mid(blank + 1) : prop;
    row[ThrustData::Dia] = f[3];
    row[ThrustData::Pitch] = f[4];
    row[ThrustData::Rpm] = f[8];
    row[ThrustData::Thrust] = f[11];
    SetAir(row, alt, temp);
    return true;
}

using RowOfLine = bool (*)(const QString&, const QString&, const QString&, Cells&);

RowOfLine RowMaker(FileKind kind) { return kind == FileKind::Report ? &ReportRow : &TolvaRow; }

} // namespace

FileResult ReadFile(FileKind kind, const QString& path, const QString& source, const QString& alt,
                    const QString& temp, const std::function<void(const Cells&)>& take, Progress& progress)
{
    FileResult result;
    TextLines::FileLines lines(path, source);
    result.opened = lines.IsOpen();
    if (!result.opened)
        return result;
    const RowOfLine rowOf = RowMaker(kind);
    progress.Begin(lines.Steps(), QStringLiteral("Reading \"%1\" ...").arg(source));
    QStringList refusals;
    TextLines::Line line;
    while (lines.Next(line)) {
        Cells row;
        if (rowOf(line.text, alt, temp, row)
            && Keep(refusals, result.refusedLines, row, source, line.number, ConventionsOf(kind))) {
            take(row);
            ++result.rows;
        }
        progress.Step(lines.StepsTaken(), QString());
        if (progress.Cancelled()) {
            result.stopped = true;
            break;
        }
    }
    result.binary = lines.Binary();
    // A file with binary data is not read at all: its refused lines are no news.
    if (result.binary)
        result.refusedLines = 0;
    result.messages = lines.Messages() + (result.binary ? QStringList() : refusals);
    return result;
}

}
