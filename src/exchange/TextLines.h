#pragma once
// The lines of a text file or web page as the readers take them: split at a line
// feed, a carriage return or both; UTF-8, or Latin-1 when the bytes are no UTF-8 text.
// What does not belong in a text gets a message naming the source and the line: a
// file with binary data is not read at all, and an overlong line is left out.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace TextLines {

// The longest line a reader takes, in characters.
inline constexpr int MaxLine = 100000;

struct Line {
    int number = 0;  // counted from 1 in the source
    QString text;
};

struct Lines {
    std::vector<Line> lines;
    QStringList messages;  // for the user, each naming the source and the line
    bool binary = false;   // the source holds binary data: no lines were taken
    int leftOut = 0;       // overlong lines left out
};

Lines Split(const QByteArray& bytes, const QString& source);

// A file read line by line as bytes, in large blocks, so that a file of any size costs
// no more memory than its longest taken line: the line ends at a line feed, and a
// carriage return before it is dropped. A line longer than the limit is passed over
// without being held.
class FileReader {
public:
    explicit FileReader(const QString& path);
    bool IsOpen() const { return open_; }
    // The next line without its line end; false at the end. `tooLong` tells that the
    // line was longer than `limit` and is given empty.
    bool Next(QByteArray& line, bool& tooLong, qsizetype limit);

private:
    QFile file_;
    QByteArray block_;
    qsizetype pos_ = 0;
    bool open_ = false;
    bool ended_ = false;
};

// A line left out for a refusal (a number field that is no number): its message, up to
// 20 of them; then one more saying that further lines of `source` were left out too.
void LeaveOut(QStringList& messages, int& leftOut, const QString& source, const QString& refusal);

// The fields of a line cut at every `separator`; fields are counted from 1 and a
// field beyond the last is empty.
class Fields {
public:
    Fields(const QString& line, QChar separator) : parts_(line.split(separator)) {}
    QString operator[](int field) const { return field >= 1 ? parts_.value(field - 1) : QString(); }
private:
    QStringList parts_;
};

}
