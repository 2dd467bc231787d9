#include "evaluation/Auswertung.h"
#include "model/Battery.h"
#include "model/DriveSet.h"
#include "model/ESControl.h"
#include "model/Gearbox.h"
#include "ModelFixture.h"
#include "model/Motor.h"
#include "model/Propeller.h"
#include "core/Schema.h"
#include "model/Stator.h"

namespace {

QStringList Lower(QStringList names)
{
    for (QString& n : names)
        n = n.toLower();
    return names;
}

// The described columns of a table without those named.
QStringList DescribedColumns(const QString& table, const QStringList& without = {})
{
    const Schema::Table* t = Schema::Find(table);
    EXPECT_NE(t, nullptr) << table.toStdString();
    QStringList names = t ? Lower(t->ColumnNames()) : QStringList();
    for (const QString& w : without)
        names.removeAll(w.toLower());
    return names;
}

// Fills every column of a row with a value of its own (by the kind of the field that
// holds it), loads the row, saves it as a new row and compares the two rows column
// by column: whatever the record holds goes back where it came from.
template <typename Record>
Record Make(ClassDB* db) { return Record(db); }
template <>
DriveSet Make<DriveSet>(ClassDB* db) { return DriveSet(nullptr, db); }

class Mappings : public ModelTest {
protected:
    template <typename Record>
    void RoundTrip(int (Record::*load)(int), bool (Record::*save)(), const QStringList& emptiedBySave = {});
};

template <typename Record>
void Mappings::RoundTrip(int (Record::*load)(int), bool (Record::*save)(), const QStringList& emptiedBySave)
{
    const RecordIO::Mapping<Record>& mapping = Record::Fields();
    SCOPED_TRACE(mapping.table.toStdString());
    const Schema::Table* table = Schema::Find(mapping.table);
    ASSERT_NE(table, nullptr);
    QStringList columns;
    QVariantList values;
    int i = 0;
    for (const Schema::Column& c : table->columns) {
        const QString name = QString::fromLatin1(c.name);
        ++i;
        QVariant value = 100 + i + 0.5;  // a column the record does not read
        for (const auto& f : mapping.fields) {
            if (f.column.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            switch (f.kind) {
            case RecordIO::Kind::Integer:
            case RecordIO::Kind::NumberAsWhole: value = 100 + i; break;
            case RecordIO::Kind::WholeInNumber: value = 100.0 + i; break;
            case RecordIO::Kind::Number: value = 100 + i + 0.25; break;
            case RecordIO::Kind::Flag: value = 1; break;
            case RecordIO::Kind::Text:
            case RecordIO::Kind::OneLineText: value = QStringLiteral("text of %1").arg(name); break;
            case RecordIO::Kind::Timestamp:
                value = QStringLiteral("2024-03-05 10:20:%1").arg(i, 2, 10, QLatin1Char('0'));
                break;
            }
        }
        if (name == "myid")
            value = 7;
        columns << name;
        values << value;
    }
    Insert(mapping.table, columns, values);

    Record object = Make<Record>(&db);
    ASSERT_EQ((object.*load)(7), 7);
    object.id = 0;
    ASSERT_TRUE((object.*save)());
    ASSERT_EQ(object.id, 8);

    DatabaseRecord original, copy;
    ASSERT_EQ(db.GetRecord(mapping.table, original, 7), 7);
    ASSERT_EQ(db.GetRecord(mapping.table, copy, 8), 8);
    for (const QString& column : columns) {
        if (column == "myid")
            continue;
        const QString expected = emptiedBySave.contains(column) ? QString() : original.Text(column);
        EXPECT_EQ(copy.Text(column), expected) << column.toStdString();
    }
}

TEST_F(Mappings, EveryRecordClassMapsEveryColumnOfItsTableInStoredOrder)
{
    EXPECT_EQ(Lower(Motor::Fields().Columns()), DescribedColumns("Motors"));
    EXPECT_EQ(Lower(Propeller::Fields().Columns()), DescribedColumns("Props"));
    EXPECT_EQ(Lower(Battery::Fields().Columns()), DescribedColumns("Batteries"));
    EXPECT_EQ(Lower(Gearbox::Fields().Columns()), DescribedColumns("Gear"));
    EXPECT_EQ(Lower(ESControl::Fields().Columns()), DescribedColumns("ESC"));
    EXPECT_EQ(Lower(Stator::Fields().Columns()), DescribedColumns("Stators"));
    // A drive does not use last_I.
    EXPECT_EQ(Lower(DriveSet::Fields().Columns()), DescribedColumns("DriveSets", {"last_I"}));
    // The points' rows name their motor by the motor being loaded or stored.
    EXPECT_EQ(Lower(Motor::PointRowColumns()), DescribedColumns("MData", {"motor_id"}));
}

TEST_F(Mappings, EveryStoredValueGoesBackToItsColumn)
{
    RoundTrip(&Motor::DB2M, &Motor::M2DB);
    RoundTrip(&Propeller::DB2P, &Propeller::P2DB);
    RoundTrip(&Battery::DB2Bat, &Battery::Bat2DB);
    RoundTrip(&Gearbox::DB2G, &Gearbox::G2DB);
    RoundTrip(&ESControl::DB2ESC, &ESControl::ESC2DB);
    RoundTrip(&Stator::DB2S, &Stator::S2DB);
    // A drive does not keep weight (the read-out computes it) nor last_I: a save empties them.
    RoundTrip(&DriveSet::DB2Drv, &DriveSet::Drv2DB, {"weight", "last_I"});
    EXPECT_TRUE(dialogs.log.empty());
}

}
