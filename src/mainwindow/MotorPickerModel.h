#pragma once
// The rows of the main window's motor picker: the stored drives the motor filter lets
// through, by name, then a separator and the row "New motor" (both tagged 0). A file
// may hold 100,000 drives: the model holds only their number and reads the rows a
// page at a time as the picker shows them, keeping a few pages. Finding a drive by
// its id (setting the picker by tag) or by its name (typing in the picker) asks the
// database instead of reading every row.

#include "app/GlobalsGui.h"
#include "core/SqlFilter.h"
#include "model/DriveQueries.h"

#include <QAbstractListModel>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ClassDB;

class MotorPickerModel final : public QAbstractListModel, public Globals::TaggedRows {
    Q_OBJECT
public:
    // Rows read at a time, and the pages kept before the oldest are forgotten.
    static constexpr int PageRows = 128;
    static constexpr size_t KeptPages = 32;

    MotorPickerModel(QString newRow, QObject* parent);

    // Lists the drives of `db` that pass `filter`, starting over. When they cannot be
    // counted (the engine's message shown), the rows stay as they were and it is false.
    bool Fill(const std::shared_ptr<ClassDB>& db, const SqlFilter& filter);
    // The number of drives listed.
    int Drives() const { return filled_ ? drives_ : 0; }
    // Whether the list holds a drive of this id.
    bool Lists(int id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;
    int RowOfTag(int tag) const override;

private:
    // The drive of a row of the list (read with its page); null when there is none.
    const Pickers::DriveRow* Drive(int row) const;
    std::optional<int> FindName(const QString& text, Qt::MatchFlags flags, int fromRow) const;

    QString newRow_;
    std::weak_ptr<ClassDB> db_;
    SqlFilter filter_;
    int drives_ = 0;
    bool filled_ = false;
    mutable std::unordered_map<int, std::vector<Pickers::DriveRow>> pages_;
    // The ids listed, sorted, read when first asked for.
    mutable std::optional<std::vector<int>> ids_;
    // The rows of the tags looked for since the filling: the drive shown is looked for
    // at every display.
    mutable std::unordered_map<int, int> rowOfTag_;
};
