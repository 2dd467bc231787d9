#pragma once
// Rows of texts for a table view, edited in place: the collection window's list of
// thrust points, which a file can fill with a million rows. The rows are held packed:
// a row's texts one after the other as UTF-8 with their lengths, and its two tags, in
// blocks of a megabyte, so that a listed file takes about what its texts take; the view
// asks only for the rows it shows. An edited row is written anew behind the others;
// the room rows left behind is given back once it outgrows what the rows hold.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <span>
#include <string>
#include <vector>

class TextRowsModel final : public QAbstractTableModel {
public:
    // Two whole numbers a row carries besides its texts (0 when not given).
    struct Tags {
        int first;
        int second;
    };

    // One column per heading; `editable`: the columns the user may type over (all
    // when empty).
    explicit TextRowsModel(QStringList headings, std::vector<int> editable = {}, QObject* parent = nullptr);

    // Appends a row; cells beyond the columns are left out, missing ones are empty.
    void Append(std::span<const QString> cells, Tags tags = {0, 0});
    // While appends are held, the rows appended are kept and read as any other, but the
    // views learn of them only when the hold ends, in one insertion.
    void HoldAppends(bool hold);
    // Every row, held ones included.
    int Count() const { return int(rows_.size()); }

    QString Text(int row, int column) const;
    // The row's texts into `cells` (as many as both have).
    void Read(int row, std::span<QString> cells) const;
    Tags TagsOf(int row) const;
    // Types over a cell, as the user's edit does; false for a row or column it does not have.
    bool SetText(int row, int column, const QString& text);

    void Clear();
    // Leaves the first `rows` rows.
    void Truncate(int rows);
    // Leaves only these rows (indexes in rising order), in one change of the views.
    void KeepOnly(const std::vector<int>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

private:
    using Ref = quint64;   // the block in the high half, the offset in it in the low half
    const char* At(Ref ref) const;
    Ref Store(const std::string& bytes);
    static void Encode(std::span<const QString> cells, int columns, Tags tags, std::string& out);
    static size_t SizeAt(const char* row, int columns);
    void Forget(size_t bytes);
    void Compact();
    void Announce();

    QStringList headings_;
    std::vector<bool> editable_;
    std::vector<std::string> blocks_;
    std::vector<Ref> rows_;
    size_t live_ = 0;      // bytes of the rows listed
    size_t stored_ = 0;    // bytes written into the blocks
    int shown_ = 0;        // rows the views know of
    bool hold_ = false;
};
