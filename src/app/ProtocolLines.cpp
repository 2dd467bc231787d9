#include "app/ProtocolLines.h"

#include "app/ProgressDialog.h"
#include "core/ShownText.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

qint64 NowMs() { return QDeadlineTimer::current().deadline(); }

// What ends a block of the field within a line: such a line would take more than one.
bool EndsABlock(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

}

ProtocolLines::ProtocolLines(QPlainTextEdit* field) : QObject(field), field_(field), timer_(new QTimer(this))
{
    // Read-only: nothing to undo, and an undo history would keep every line it ever held.
    field_->setUndoRedoEnabled(false);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ProtocolLines::Flush);
}

QString ProtocolLines::LeftOutText(qint64 lines)
{
    return QStringLiteral("\u2026 %1 lines before these are not shown (the protocol keeps the last %2 lines of a file)")
        .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(lines))
        .arg(MaxFileLines);
}

void ProtocolLines::AddLine(const QString& line)
{
    after_ = line + QLatin1Char('\n');
    Flush();
}

void ProtocolLines::AddFileLine(const QString& line)
{
    // One line is one block of the field.
    fresh_.push_back(std::any_of(line.begin(), line.end(), EndsABlock) ? ShownText::Visible(line) : line);
    if (fresh_.size() > size_t(MaxFileLines))
        fresh_.pop_front();
    ++freshCount_;
    if (lastWrite_ < 0 || NowMs() - lastWrite_ >= ProgressDialog::RedrawIntervalMs)
        Flush();
    else if (!timer_->isActive())
        timer_->start(ProgressDialog::RedrawIntervalMs);
}

void ProtocolLines::Flush()
{
    timer_->stop();
    if (freshCount_ == 0 && after_.isEmpty())
        return;
    QScrollBar* bar = field_->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextDocument* document = field_->document();
    QTextCursor edit(document);
    edit.beginEditBlock();
    const auto append = [&edit](const QString& text) {
        edit.movePosition(QTextCursor::End);
        edit.insertText(text);
    };
    if (freshCount_ > 0) {
        if (!open_) {
            // They begin where the next line goes: the field's last block, empty.
            open_ = true;
            first_ = document->blockCount() - 1;
            shown_ = count_ = 0;
        }
        const bool counted = count_ > shown_;
        count_ += freshCount_;
        const auto fresh = qint64(fresh_.size());
        const qint64 shown = std::min<qint64>(MaxFileLines, shown_ + fresh);
        const qint64 drop = shown_ + fresh - shown;   // of those the field shows (the rest never came to it)
        if (count_ > shown) {
            // The line that counts the lines not kept stands first.
            QTextCursor line(document->findBlockByNumber(first_));
            if (counted)
                line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            line.insertText(LeftOutText(count_ - shown) + (counted ? QString() : QStringLiteral("\n")));
        }
        if (drop > 0) {
            const int from = first_ + 1;
            QTextCursor gone(document->findBlockByNumber(from));
            gone.setPosition(document->findBlockByNumber(from + int(std::min(drop, shown_))).position(),
                             QTextCursor::KeepAnchor);
            gone.removeSelectedText();
        }
        QString lines;
        for (const QString& l : fresh_)
            lines += l + QLatin1Char('\n');
        append(lines);
        shown_ = shown;
    }
    if (!after_.isEmpty()) {
        open_ = false;   // the run's own line ends the file's lines
        append(after_);
    }
    edit.endEditBlock();
    after_.clear();
    fresh_.clear();
    freshCount_ = 0;
    if (atEnd)
        bar->setValue(bar->maximum());
    field_->viewport()->update();
    lastWrite_ = NowMs();
}
