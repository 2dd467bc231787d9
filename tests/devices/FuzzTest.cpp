// Random and mutated byte streams through the line buffer, the parsers, the logger
// decoder, the logger's answers and the whole capture, for a bounded time: nothing
// crashes, the buffers stay bounded, the fields never receive a control character, and
// the logger's answers fall back in step at the next request.

#include "CaptureFixture.h"

#include "devices/LoggerRecord.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

using Instruments::Source;

namespace {

// Returns a changed copy, since `bytes` is taken by value and the seed stays whole. It makes one
// to five edits (the upper bound is exclusive), each overwriting, cutting, repeating or inserting
// bytes. It stops early once nothing is left, because a position can only be drawn from a
// non-empty array.
QByteArray Mutated(QRandomGenerator& random, QByteArray bytes)
{
    const int edits = random.bounded(1, 6);
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const int at = random.bounded(bytes.size());
        switch (random.bounded(4)) {
        case 0: bytes[at] = char(random.bounded(256)); break;
        case 1: bytes.remove(at, random.bounded(1, 4)); break;
        case 2: bytes.insert(at, bytes.mid(random.bounded(bytes.size()), random.bounded(1, 12))); break;
        default: bytes.insert(at, char(random.bounded(256))); break;
        }
    }
    return bytes;
}

}

TEST_F(CaptureTest, FuzzedStreams)
{
    // The fixed seed repeats the same draws in every run; only the number of rounds depends on the
    // machine's speed.
    QRandomGenerator random(20261215);
    // The last seed needs its explicit length: it begins with a NUL byte, at which a plain C
    // string would end.
    const QByteArray seeds[] = {"V:11.10 A:10.50 R:8000 T:25|", "17;1;11.2;10.5;8100;99\n", "v::: a:1e308 R:-1e-400|",
                                QByteArray("\0\0\0\x8f\x02\x07\xe8\x03\xb0\x04\x39\x30", 12)};
    const Source sources[] = {Source::EMeter, Source::Unitest1, Source::Unitest2, Source::Manually};
    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    while (clock.elapsed() < 1500) {
        if (rounds % 50 == 0) {
            Choose(sources[random.bounded(4)]);
            capture.SelectRow(random.bounded(Capture::Rows));
        }
        QByteArray chunk;
        if (random.bounded(3) == 0) {
            chunk.resize(random.bounded(1, 200));
            for (char& c : chunk)
                c = char(random.bounded(256));
        } else {
            chunk = Mutated(random, seeds[random.bounded(4)]);
        }
        // Cut into pieces of 21 bytes, the last one often shorter: a chunk of 45 gives 21, 21 and
        // 3, so the decoder also meets incomplete input.
        for (int k = 0; k < int(chunk.size()); k += 21)
            Logger::Decode(chunk.mid(k, 21)).has_value();
        // Both parsers get the uncut chunk whatever source is chosen, so neither depends on the
        // line buffer having found a line end.
        Instruments::ParseEMeterLine(chunk);
        Instruments::ParseUnitestLine(chunk);
        capture.Receive(chunk);
        // An occasional Record press takes the stream through the different states of the capture.
        if (random.bounded(20) == 0)
            capture.RecordButton();
        ++rounds;
    }
    for (const auto& row : view.fields)
        for (const auto& [quantity, text] : row)
            for (QChar c : text)
                ASSERT_GE(c.unicode(), 0x20) << rounds;
    EXPECT_GT(rounds, 100);
}

TEST(LoggerAnswers, FuzzedStreamsStayBoundedAndFallBackInStep)
{
    QRandomGenerator random(20260311);
    Logger::Answers answers;
    QElapsedTimer clock;
    clock.start();
    int rounds = 0, records = 0;
    while (clock.elapsed() < 500) {
        const int what = random.bounded(10);
        if (what == 0) {
            answers.Reset();
        } else if (what < 4) {
            answers.Requested();
        } else {
            QByteArray chunk(random.bounded(1, 64), '\0');
            for (char& c : chunk)
                c = char(random.bounded(256));
            const bool expecting = answers.Expecting();
            // Taken before the append for the balance below: with 5 bytes pending, none dropped
            // and a chunk of 10, the two must add up to 15 if no record comes out.
            const qint64 before = answers.Pending() + answers.Dropped();
            const auto record = answers.Append(chunk);
            ASSERT_TRUE(!record || (expecting && record->size() == Logger::RecordSize));
            ASSERT_LE(answers.Pending(), Logger::RecordSize - 1);
            // Every byte is either kept, handed over or counted as dropped.
            ASSERT_EQ(answers.Pending() + answers.Dropped() + (record ? Logger::RecordSize : 0),
                      before + chunk.size());
            records += record ? 1 : 0;
        }
        // Whatever came before, a request takes the whole answer that follows it.
        if (random.bounded(50) == 0) {
            QByteArray record(Logger::RecordSize, '\0');
            for (char& c : record)
                c = char(random.bounded(256));
            answers.Requested(QByteArray(random.bounded(30), 'x'));
            // A missing record becomes an empty array and fails the comparison.
            ASSERT_EQ(answers.Append(record).value_or(QByteArray()), record);
        }
        ++rounds;
    }
    EXPECT_GT(rounds, 1000);
    // Without a record from the random chunks, the checks on records above would have passed
    // untested.
    EXPECT_GT(records, 0);
}
