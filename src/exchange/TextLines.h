#pragma once
// The lines of a text file or web page as the readers take them: split at a line
// feed, a carriage return or both; UTF-8, or Latin-1 when the bytes are no UTF-8 text.
// What does not belong in a text gets a message naming the source and the line: a
// file with binary data is not read at all, and an overlong line is left out.
// Split takes bytes held already (a web page); a file is read with FileLines, one
// line at a time, so that its size does not matter.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <climits>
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

// One line's bytes as text, as Split takes a line: UTF-8, or Latin-1 when they are no
// UTF-8 text (`latin1` is then set).
QString Decode(QByteArrayView bytes, bool* latin1 = nullptr);
// The bytes up to the last whole UTF-8 character: a piece cut from a line inside a
// character loses that character's first bytes, so that it decodes as the line does.
QByteArrayView WholeCharacters(QByteArrayView bytes);

// A file read line by line as bytes, in large blocks, so that a file of any size costs
// no more memory than its longest taken line: the line ends at a line feed, and a
// carriage return before it is dropped (with `anyLineEnd`, a carriage return alone ends
// a line too, as Split takes them). A UTF-8 byte order mark before the first line is
// dropped. A line longer than the limit is passed over without being held.
class FileReader {
public:
    explicit FileReader(const QString& path, bool anyLineEnd = false);
    bool IsOpen() const { return open_; }
    // The next line without its line end; false at the end. `tooLong` tells that the
    // line was longer than `limit` and is given empty.
    bool Next(QByteArray& line, bool& tooLong, qsizetype limit);
    // Why the file could not be opened or read to its end; empty when it was.
    const QString& Error() const { return error_; }
    // The file's size, and the bytes of it taken so far.
    qint64 Size() const { return size_; }
    qint64 Taken() const { return taken_ - (block_.size() - pos_); }
    // The same in kilobytes, as a progress bar counts them: a file of any size fits it.
    int SizeKilobytes() const { return Kilobytes(Size()); }
    int TakenKilobytes() const { return Kilobytes(Taken()); }

private:
    static int Kilobytes(qint64 bytes) { return static_cast<int>(std::min<qint64>(bytes / 1024, INT_MAX)); }

    QFile file_;
    QByteArray block_;
    qsizetype pos_ = 0;
    qint64 size_ = 0;
    qint64 taken_ = 0;        // bytes read into blocks
    bool open_ = false;
    bool ended_ = false;
    bool anyLineEnd_ = false;
    bool afterReturn_ = false;  // the last line ended at a carriage return: a line feed next is its end too
    bool first_ = true;         // the next line is the file's first
    QString error_;
};

// A text file's lines as Split gives them (the same line ends, encodings, limit and
// messages), read one at a time with a FileReader: it holds the line in hand, never the
// file.
class FileLines {
public:
    FileLines(const QString& path, const QString& source);
    ~FileLines();
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;
    bool IsOpen() const { return reader_.IsOpen(); }
    // The next line; false at the end of the file, and at a line with binary data or a
    // failed read (Binary() then: Split gives no line of such a source, and a file not
    // read to its end is none either, so the lines taken before are to be dropped).
    bool Next(Line& line);
    bool Binary() const { return binary_; }
    // Lines left out as too long, so far.
    int LeftOut() const { return leftOut_; }
    // Why the file could not be opened or read to its end; empty when it was.
    const QString& Error() const { return reader_.Error(); }
    // The messages so far (an overlong line, the encoding, binary data).
    const QStringList& Messages() const { return messages_; }
    // How far the reading has come, in steps a progress bar holds: of Steps() in all.
    int Steps() const;
    int StepsTaken() const;

private:
    FileReader reader_;
    QString source_;
    QStringList messages_;
    QByteArray bytes_;
    int number_ = 0;
    bool binary_ = false;
    bool notedEncoding_ = false;
    int leftOut_ = 0;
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
