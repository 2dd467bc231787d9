// The packed rows of a list: whatever is appended, typed over, removed or kept, the
// rows read back as a plain copy of them does, and the views hear of every change as
// Qt's model rules say (QAbstractItemModelTester).

#include "dialogs/TextRowsModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Kept {
    QStringList cells;
    TextRowsModel::Tags tags;
};

QString RandomText(QRandomGenerator& random)
{
    static const QString letters = QStringLiteral("abcXYZ 0123456789.,;äöü€\u4e2d");
    QString text;
    for (int i = random.bounded(40); i > 0; --i)
        text += letters[random.bounded(int(letters.size()))];
    return text;
}

void ExpectSame(const TextRowsModel& model, const std::vector<Kept>& copy)
{
    ASSERT_EQ(model.rowCount(), int(copy.size()));
    for (int r = 0; r < int(copy.size()); ++r) {
        std::vector<QString> cells(3);
        model.Read(r, cells);
        ASSERT_EQ(QStringList(cells.begin(), cells.end()), copy[size_t(r)].cells) << "row " << r;
        ASSERT_EQ(model.index(r, 2).data().toString(), copy[size_t(r)].cells[2]);
        ASSERT_EQ(model.TagsOf(r).first, copy[size_t(r)].tags.first);
        ASSERT_EQ(model.TagsOf(r).second, copy[size_t(r)].tags.second);
    }
}

// Appends, typing over, removals and cuts on `model`, each done on `copy` too; `rows`
// sets how many (the first append, then the others by it).
void Exercise(TextRowsModel& model, std::vector<Kept>& copy, int rows)
{
    QRandomGenerator random(42);
    const auto append = [&](int count) {
        for (int i = 0; i < count; ++i) {
            Kept row{{RandomText(random), RandomText(random), RandomText(random)},
                     {int(random.bounded(1000)) - 500, int(random.bounded(100000))}};
            model.Append(std::vector<QString>(row.cells.begin(), row.cells.end()), row.tags);
            copy.push_back(row);
        }
    };
    append(rows);
    ExpectSame(model, copy);

    // Rows appended while held are read at once and shown together.
    model.HoldAppends(true);
    append(6 * rows);
    EXPECT_EQ(model.rowCount(), rows);
    EXPECT_EQ(model.Count(), 7 * rows);
    EXPECT_EQ(model.Text(7 * rows - 1, 1), copy.back().cells[1]);
    model.HoldAppends(false);
    ExpectSame(model, copy);

    // Typed over many times: the room left behind is given back on the way.
    EXPECT_FALSE(model.setData(model.index(3, 1), "not editable", Qt::EditRole));
    for (int i = 0; i < 12 * rows; ++i) {
        const int row = int(random.bounded(int(copy.size())));
        const int column = random.bounded(2) * 2;
        const QString text = RandomText(random);
        ASSERT_TRUE(model.setData(model.index(row, column), text, Qt::EditRole));
        copy[size_t(row)].cells[column] = text;
    }
    ExpectSame(model, copy);

    // Removed in runs, kept in part, cut short.
    for (int i = 0; i < 20; ++i) {
        const int row = int(random.bounded(int(copy.size()) - 2 * rows / 100 - 1));
        const int count = rows / 100 + 1;
        ASSERT_TRUE(model.removeRows(row, count));
        copy.erase(copy.begin() + row, copy.begin() + row + count);
    }
    ExpectSame(model, copy);
    std::vector<int> keep;
    std::vector<Kept> kept;
    for (int r = 0; r < int(copy.size()); ++r)
        if (r % 9 == 4) {
            keep.push_back(r);
            kept.push_back(copy[size_t(r)]);
        }
    model.KeepOnly(keep);
    copy = kept;
    ExpectSame(model, copy);
    model.HoldAppends(true);
    append(rows / 10);
    model.Truncate(int(copy.size()) - rows / 5);
    copy.resize(copy.size() - size_t(rows / 5));
    model.HoldAppends(false);
    ExpectSame(model, copy);
    model.Clear();
    copy.clear();
    ExpectSame(model, copy);
    append(3);
    ExpectSame(model, copy);
}

TEST(TextRowsModel, ViewsHearOfEveryChangeAsQtsRulesSay)
{
    TextRowsModel model({"A", "B", "C"}, {0, 2});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<Kept> copy;
    Exercise(model, copy, 100);
}

// Megabytes of rows, so that the room left behind is given back several times over.
TEST(TextRowsModel, ManyRowsReadBackAsKeptThroughEveryChange)
{
    TextRowsModel model({"A", "B", "C"}, {0, 2});
    std::vector<Kept> copy;
    Exercise(model, copy, 5000);
}

}
