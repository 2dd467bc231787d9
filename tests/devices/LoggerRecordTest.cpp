#include "devices/LoggerRecord.h"

#include <gtest/gtest.h>

namespace {

QByteArray Record(std::initializer_list<int> head)
{
    QByteArray bytes(Logger::RecordSize, '\0');
    int i = 0;
    for (int b : head)
        bytes[i++] = char(b);
    return bytes;
}

}

TEST(LoggerRecord, DecodesTimeBigEndianValuesLittleEndian)
{
    // time 00 00 8F 02 = 36610 tenths; set 7; E8 03 = 10.00 V; current 0x04B0 = 12.00 A; 39 30 = 12345 rpm.
    const auto r = Logger::Decode(Record({0x00, 0x00, 0x8F, 0x02, 7, 0xE8, 0x03, 0xB0, 0x04, 0x39, 0x30}));
    ASSERT_TRUE(r);
    EXPECT_EQ(Logger::TimeText(r->time), "01:01:01.0");
    EXPECT_EQ(r->setNumber, 7);
    EXPECT_DOUBLE_EQ(r->voltage, 10.0);
    EXPECT_DOUBLE_EQ(r->current, 12.0);
    EXPECT_DOUBLE_EQ(r->rpm, 12345);

    EXPECT_EQ(Logger::TimeText(Logger::Decode(Record({0, 0, 0x02, 0x58}))->time), "00:01:00.0");
    // 0xFF first: time 0, the rest as usual.
    const auto ff = Logger::Decode(Record({0xFF, 0x12, 0x34, 0x56, 1, 0xE8, 0x03}));
    ASSERT_TRUE(ff);
    EXPECT_EQ(Logger::TimeText(ff->time), "00:00:00.0");
    EXPECT_DOUBLE_EQ(ff->voltage, 10.0);
}

TEST(LoggerRecord, RecordsNotToList)
{
    EXPECT_FALSE(Logger::Decode(Record({0x12})));
    EXPECT_FALSE(Logger::Decode(QByteArray(20, '\0')));
    EXPECT_FALSE(Logger::Decode(QByteArray(22, '\0')));
    // The largest time still splits into hours, minutes and seconds.
    EXPECT_EQ(Logger::TimeText(Logger::Decode(Record({0, 0xFF, 0xFF, 0xFF}))->time), "466:02:01.5");
}

// The answers in step with the requests: a record only after "l", from what came after
// it; the rest dropped as it comes.
TEST(LoggerRecord, AnswersAreTakenOnlyAsAskedFor)
{
    const QByteArray record = Record({0, 0, 0x02, 0x58, 1, 0xE8, 0x03});
    Logger::Answers answers;
    EXPECT_FALSE(answers.Append("noise"));   // nothing asked for
    EXPECT_EQ(answers.Dropped(), 5);

    answers.Requested("late");   // still waiting from before the request
    EXPECT_EQ(answers.Dropped(), 9);
    EXPECT_FALSE(answers.Append(record.left(8)));   // an answer in pieces
    EXPECT_EQ(answers.Pending(), 8);
    const auto whole = answers.Append(record.mid(8) + "xyz");
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, record);
    EXPECT_EQ(answers.Dropped(), 12);   // the surplus of the answer
    EXPECT_FALSE(answers.Expecting());

    // An answer cut short is dropped by the next request, which takes a whole one.
    answers.Requested();
    answers.Append(record.left(20));
    answers.Requested();
    EXPECT_EQ(answers.Dropped(), 32);
    EXPECT_EQ(answers.Append(record).value_or(QByteArray()), record);

    answers.Reset();
    EXPECT_EQ(answers.Dropped(), 0);
    EXPECT_FALSE(answers.Expecting());
}
