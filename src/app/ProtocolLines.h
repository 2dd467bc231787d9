#pragma once
// The lines of a protocol field (a read-only QPlainTextEdit the user reads, as the update
// window's): each line at the field's end, wherever the user clicked or selected in it
// (Globals::AppendText's rule), a view that showed the end going on showing it.
//
// The lines of the file in hand, shown as they are read (AddFileLine: a script's or a
// preference update's, which come one a statement), cost and hold what does not grow with
// the file: they are gathered and written to the field together, at most every
// ProgressDialog::RedrawIntervalMs (a timer writes those that came last once the window's
// events run), so that a script of many short lines spends its time on its lines, not on
// the field and its drawing; and of them the field keeps the last MaxFileLines, after a
// line that counts those before them ("… 199,000 lines before these are not shown").
// Any other line (AddLine: the run's steps, outcomes and counts) is written at once, after
// the file's lines gathered, and ends them.
#include <QObject>
#include <QString>

#include <deque>

class QPlainTextEdit;
class QTimer;

class ProtocolLines final : public QObject {
public:
    explicit ProtocolLines(QPlainTextEdit* field);

    // A line of the run's own (it may hold line ends).
    void AddLine(const QString& line);
    // A line of the file in hand, as read.
    void AddFileLine(const QString& line);
    // The file's lines gathered, written to the field now.
    void Flush();

    // The lines of a file the field keeps.
    static constexpr int MaxFileLines = 1000;
    // The line that stands for the lines of a file not kept.
    static QString LeftOutText(qint64 lines);

private:
    QPlainTextEdit* field_;
    QTimer* timer_;
    qint64 lastWrite_ = -1;   // ms of the monotonic clock
    // Gathered: the file's lines since the last write (their last MaxFileLines, and how
    // many in all), and the run's own line that ends them.
    std::deque<QString> fresh_;
    qint64 freshCount_ = 0;
    QString after_;
    // The file's lines in the field: where they begin (a block number), how many of them
    // the field shows, and how many there were in all.
    bool open_ = false;
    int first_ = 0;
    qint64 shown_ = 0;
    qint64 count_ = 0;
};
