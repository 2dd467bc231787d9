#include "model/ThrustData.h"

#include "app/ClassDB.h"
#include "app/DatabaseRecord.h"
#include "app/Globals.h"
#include "app/RowStream.h"

#include <QLocale>

#include <cmath>

namespace ThrustData {

namespace {

using T = Schema::TableId;

QString Name(T table) { return Schema::NameOf(table); }

bool Ensure(ClassDB& db, T table)
{
    const QString name = Name(table);
    return db.HasTable(name) || db.CreateTable(name, Schema::Of(table).Definition());
}

// A number of a list cell, as the window shows it, as a file gave it or as it was typed.
double Number(const QString& text) { return Globals::ValTyped(text).value_or(0.0); }

int Rounded(double value) { return std::isfinite(value) ? Globals::ToInt(std::round(value)) : 0; }

// The user's number form without trailing zeros (10, 4.7, 21.5).
QString ShownNumber(double value)
{
    QString text = Globals::Str(value);
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString SizeCondition() { return QStringLiteral(" and Dia=? and Pitch=? and ifnull(Hub,0)=?"); }

} // namespace

QString EnsureEvalTables(ClassDB& db)
{
    const struct {
        T table;
        const char* message;
    } tables[] = {
        {T::PData, "Could not create prop evaluation table"},
        {T::PropSources, "Could not create prop data source table"},
        {T::Synonyms, "Could not create synonyms table"},
    };
    for (const auto& t : tables)
        if (!Ensure(db, t.table))
            return QString::fromLatin1(t.message);
    return {};
}

bool EnsureTolvaTable(ClassDB& db) { return Ensure(db, T::TolvaData); }

bool DropEvalTables(ClassDB& db)
{
    ClassDB::Batch batch(db);
    for (T table : {T::PData, T::PropSources, T::Synonyms})
        if (db.HasTable(Name(table)) && !db.Execute(QStringLiteral("drop table ") + Name(table)))
            return false;
    return batch.Commit();
}

int SourceId(ClassDB& db, const QString& name)
{
    return db.GetID(QStringLiteral("Select myid from ") + Name(T::PropSources) + QStringLiteral(" where name=?"), {name});
}

QString SynonymType(ClassDB& db, const QString& name, double dia, double pitch, double hub)
{
    RowStream row(db, QStringLiteral("Select type from ") + Name(T::Synonyms) + QStringLiteral(" where name=?") + SizeCondition(),
                  {name, dia, pitch, hub});
    return row.Next() ? row.Text(0) : QString();
}

int PropellerId(ClassDB& db, const QString& name, double dia, double pitch, double hub)
{
    return db.GetID(QStringLiteral("Select myid from ") + Name(T::Props) + QStringLiteral(" where Name=?") + SizeCondition(),
                    {name, dia, pitch, hub});
}

QString ColumnName(int column)
{
    static const char* const names[] = {"Type", "Dia", "Pitch", "Hub", "rpm", "Thrust", "Alt", "Temp"};
    return column >= 0 && column < 8 ? QString::fromLatin1(names[column]) : QString();
}

QString RowRefusal(const Cells& row, const QString& where)
{
    for (int c = Dia; c <= Temp; ++c) {
        const QString& cell = row[static_cast<size_t>(c)];
        if (!cell.trimmed().isEmpty() && !Globals::ValTyped(cell))
            return Globals::NotANumber(where + QStringLiteral(", \"") + ColumnName(c) + QLatin1Char('"'), cell);
    }
    return {};
}

RowValues ValuesOf(const Cells& row)
{
    RowValues v;
    v.dia = Number(row[Dia]);
    v.pitch = Number(row[Pitch]);
    v.hub = Number(row[Hub]);
    v.n = Rounded(Number(row[Rpm]));
    v.thr = Globals::ToInt(Number(row[Thrust]));
    v.alt = Rounded(Number(row[Alt]));
    v.temp = Number(row[Temp]);
    return v;
}

StoreResult StoreRows(ClassDB& db, const std::vector<Cells>& rows, const QString& sourceName)
{
    StoreResult result;
    ClassDB::Batch batch(db);
    if (!EnsureEvalTables(db).isEmpty())
        return result;
    if (!sourceName.isEmpty()) {
        result.sourceId = SourceId(db, sourceName);
        if (result.sourceId == 0) {
            DatabaseRecord rec;
            rec.Column(QStringLiteral("name"), sourceName);
            result.sourceId = db.InsertRec(Name(T::PropSources), rec);
            if (result.sourceId == 0)
                return result;
        }
    }
    ClassPropEval writer(db);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Cells& row = rows[i];
        const RowValues v = ValuesOf(row);
        QString name = row[Type];
        const QString mapped = SynonymType(db, name, v.dia, v.pitch, v.hub);
        if (!mapped.isEmpty())
            name = mapped;
        const int propId = PropellerId(db, name, v.dia, v.pitch, v.hub);
        if (propId <= 0) {
            result.notFound.push_back(static_cast<int>(i));
            continue;
        }
        if (writer.Save(propId, result.sourceId, v.n, v.thr, v.alt, v.temp))
            ++result.stored;
    }
    result.ok = batch.Commit();
    if (!result.ok) {
        result.stored = 0;
        result.sourceId = 0;
    }
    return result;
}

std::vector<Propeller> PropellersWithPoints(ClassDB& db)
{
    std::vector<Propeller> list;
    if (!db.HasTable(Name(T::PData)))
        return list;
    const QString props = Name(T::Props);
    const QString points = Name(T::PData);
    RowStream row(db, QStringLiteral("Select p.myid, p.Name, p.Dia, p.Pitch, p.Folder, p.Hub from ") + props
                          + QStringLiteral(" p where exists (select 1 from ") + points
                          + QStringLiteral(" d where d.prop_id=p.myid) order by p.Dia, p.Pitch, p.Name, p.Hub, p.myid"));
    while (row.Next()) {
        Propeller p;
        p.id = row.Int(0);
        const double dia = row.Double(2);
        p.label = row.Text(1);
        if (Globals::ToInt(dia) > 0)
            p.label = ShownNumber(dia) + QLatin1Char('x') + ShownNumber(row.Double(3)) + QLatin1Char(' ') + p.label;
        if (row.Int(4) != 0)
            p.label += QLatin1Char(' ') + ShownNumber(row.Double(5)) + QStringLiteral("mm");
        list.push_back(p);
    }
    return list;
}

std::vector<Point> PointsOf(ClassDB& db, int propId)
{
    std::vector<Point> list;
    RowStream row(db, QStringLiteral("Select n, thr, Alt, src_id, Temp from ") + Name(T::PData)
                          + QStringLiteral(" where prop_id=? and thr>0 order by n, thr"),
                  {propId});
    while (row.Next())
        list.push_back({row.Int(0), row.Int(1), row.Int(2), row.Int(3), row.Double(4)});
    return list;
}

std::vector<Source> Sources(ClassDB& db)
{
    std::vector<Source> list;
    if (!db.HasTable(Name(T::PropSources)))
        return list;
    RowStream row(db, QStringLiteral("select myid, name from ") + Name(T::PropSources) + QStringLiteral(" order by name"));
    while (row.Next())
        list.push_back({row.Int(0), row.Text(1)});
    return list;
}

std::vector<Synonym> AllSynonyms(ClassDB& db)
{
    std::vector<Synonym> list;
    if (!db.HasTable(Name(T::Synonyms)))
        return list;
    RowStream row(db, QStringLiteral("Select type, name, Dia, Pitch, Hub from ") + Name(T::Synonyms)
                          + QStringLiteral(" order by myid"));
    while (row.Next())
        list.push_back({row.Text(0), row.Text(1), row.Double(2), row.Double(3), row.Double(4)});
    return list;
}

bool AddSynonym(ClassDB& db, const Synonym& s)
{
    if (s.type.isEmpty() || PropellerId(db, s.type, s.dia, s.pitch, s.hub) <= 0)
        return false;
    ClassDB::Batch batch(db);
    if (!EnsureEvalTables(db).isEmpty())
        return false;
    if (db.GetID(QStringLiteral("Select myid from ") + Name(T::Synonyms) + QStringLiteral(" where name=?") + SizeCondition(),
                 {s.name, s.dia, s.pitch, s.hub})
        > 0)
        return false;
    DatabaseRecord rec;
    rec.Column(QStringLiteral("type"), s.type);
    rec.Column(QStringLiteral("name"), s.name);
    rec.DoubleColumn(QStringLiteral("Dia"), s.dia);
    rec.DoubleColumn(QStringLiteral("Pitch"), s.pitch);
    rec.DoubleColumn(QStringLiteral("Hub"), s.hub);
    return db.InsertRec(Name(T::Synonyms), rec) > 0 && batch.Commit();
}

QString NumberText(double value) { return ShownNumber(value); }

}

bool ClassPropEval::Save(int prop_id, int src_id, int n, int thr, int Alt, double temp)
{
    const QString table = Schema::NameOf(Schema::TableId::PData);
    if (db.GetID(QStringLiteral("Select myid from ") + table + QStringLiteral(" where prop_id=? and n=? and thr=?"),
                 {prop_id, n, thr})
        > 0)
        return false;
    DatabaseRecord rec;
    rec.IntegerColumn(QStringLiteral("prop_id"), prop_id);
    rec.IntegerColumn(QStringLiteral("src_id"), src_id);
    rec.IntegerColumn(QStringLiteral("n"), n);
    rec.IntegerColumn(QStringLiteral("thr"), thr);
    rec.IntegerColumn(QStringLiteral("Alt"), Alt);
    rec.DoubleColumn(QStringLiteral("Temp"), temp);
    return db.InsertRec(table, rec) > 0;
}
