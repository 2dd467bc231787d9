#include "core/Schema.h"

#include <algorithm>
#include <iterator>

namespace Schema {

namespace {

using R = Reference;

// A column holding the myid of a component the row uses.
constexpr Column Uses(const char* name, const char* table) { return {name, "integer", table, R::Component}; }
// A column holding the myid of the row this row belongs to.
constexpr Column BelongsTo(const char* name, const char* table) { return {name, "integer", table, R::Owner}; }

constexpr Column Batteries[] = {
    {"myid", "integer"}, {"tbs", "smallInt"}, {"Name", "VarChar"}, {"Rem", "VarChar"},
    {"Imax", "double"}, {"Ipeak", "double"}, {"Capacity", "double"}, {"Weight", "double"},
    {"Ri", "double"}, {"Volt", "double"}, {"ts", "Timestamp"},
};

constexpr Column ESC[] = {
    {"myid", "integer"}, {"tbs", "smallInt"}, {"Name", "VarChar"}, {"Rem", "VarChar"},
    {"Imax", "double"}, {"Ipeak", "double"}, {"R", "double"}, {"Weight", "double"},
    {"NiMHmin", "smallInt"}, {"NiMHmax", "smallInt"}, {"LiPomin", "smallInt"}, {"LiPomax", "smallInt"},
    {"ts", "Timestamp"},
};

constexpr Column Motors[] = {
    {"myid", "integer"}, {"tbs", "smallInt"}, {"Name", "VarChar"}, {"Rem", "VarChar"},
    {"custom", "smallInt"}, {"meas", "smallInt"}, {"match", "smallInt"},
    {"StatDia", "double"}, {"StatH", "double"}, {"Turns", "double"}, {"WireDia", "double"},
    {"Delta", "smallInt"}, {"Imax", "double"}, {"Weight", "double"},
    Uses("mgear_id", "Gear"), Uses("mesc_id", "ESC"),
    {"kV", "double", nullptr, R::None, nullptr, true}, {"Rm", "double"}, {"K", "double"},
    {"MvK", "double", nullptr, R::None, nullptr, true},
    // A receiver evaluates the motor again: its own loss constant is not passed on.
    {"kL", "double", nullptr, R::None, "0.0", true},
    {"ts", "Timestamp"},
};

constexpr Column MData[] = {
    {"myid", "integer"}, {"tbs", "smallInt"}, BelongsTo("motor_id", "Motors"),
    {"U", "double"}, {"n", "double"}, {"I", "double"}, {"IsNoLoad", "smallInt"},
    Uses("prop_id", "Props"), {"Alt", "integer"}, {"Temp", "double"},
};

constexpr Column DriveSets[] = {
    {"myid", "integer"}, {"tbs", "smallInt"}, {"Name", "VarChar"}, {"Rem", "VarChar"},
    Uses("esc_id", "ESC"), Uses("bat_id", "Batteries"), BelongsTo("mot_id", "Motors"),
    Uses("gear_id", "Gear"), Uses("prop_id", "Props"),
    {"last_U", "double"}, {"last_I", "double"}, {"weight", "double"}, {"Imatch", "double"},
    {"match", "smallInt"}, {"ts", "Timestamp"},
};

constexpr Column Gear[] = {
    {"myid", "integer"}, {"tbs", "smallInt"}, {"Name", "VarChar"}, {"Rem", "VarChar"},
    {"ratG", "double"}, {"EtaG", "double"}, {"Stages", "smallInt"}, {"weight", "double"},
    {"ts", "timestamp"},
};

constexpr Column Props[] = {
    {"myid", "integer"}, {"tbs", "smallInt"}, {"Name", "VarChar"},
    {"Dia", "double"}, {"Pitch", "double"}, {"a", "double"}, {"b", "double"},
    {"AltThr", "integer"}, {"TmpThr", "double"}, {"srcThr", "VarChar"},
    {"c", "double"}, {"d", "double"}, {"AltPwr", "integer"}, {"TmpPwr", "double"}, {"srcPwr", "VarChar"},
    {"n10N", "double"}, {"n100W", "double"}, {"Folder", "smallInt"}, {"Hub", "double"},
    {"MaxRPM", "integer"}, {"match", "smallInt"}, {"Rely", "integer"}, {"ts", "Timestamp"},
};

constexpr Column Stators[] = {
    {"myid", "integer"}, {"tbs", "smallInt"}, {"Name", "VarChar"}, {"Rem", "VarChar"},
    {"StatorDia", "double"}, {"StatorH", "double"}, {"SlotL", "Double"}, {"SlotWa", "double"},
    {"SlotWi", "double"}, {"ToothW", "double"}, {"Teethpp", "smallInt"}, {"turns", "double"},
    {"WireDia", "double"}, {"Wirecount", "smallInt"}, {"ts", "TimeStamp"},
};

// The layout a new document creates; opening converts it to the current one
// (ClassDB::CheckVersion), which no definition text describes.
constexpr Column Versioninfo[] = {{"version", "VarChar"}, {"myid", "integer"}};

// Collected static-thrust points: one per propeller, speed and thrust, with the source
// it came from and the air state of the measurement. The propeller and the source are
// named but not substituted: a point stays with the propeller it was measured on.
constexpr Column PData[] = {
    {"myid", "integer"}, {"prop_id", "integer", "Props"}, {"src_id", "integer", "PropSources"},
    {"n", "integer"}, {"thr", "integer"}, {"Alt", "integer"}, {"Temp", "double"},
};

// The names of the sources collected points came from.
constexpr Column PropSources[] = {{"myid", "integer"}, {"name", "string"}};

// An outside propeller name (name) with its size, and the Props name (type) it stands for.
constexpr Column Synonyms[] = {
    {"myid", "integer"}, {"type", "string"}, {"name", "string"},
    {"Dia", "double"}, {"Pitch", "double"}, {"Hub", "double"},
};

// The Tolva collection of static test runs of motors with propellers.
constexpr Column TolvaData[] = {
    {"myid", "integer"}, {"Motorname", "VarChar"}, {"Propname", "VarChar"}, {"Dia", "double"},
    {"Pitch", "double"}, {"Volts", "double"}, {"Amps", "double"}, {"rpm", "double"},
    {"thrust", "double"}, {"Notes", "VarChar"}, {"ts", "Timestamp"},
};

// A motor is followed by its measured points, the speed controller it was measured
// with, its own gearbox (not the direct drive every document holds) and its drives;
// a measured point by its propeller.
constexpr Related MotorsRelated[] = {
    {"MData", "motor_id", Related::Referring},
    {"ESC", "mesc_id", Related::Referred, 0},
    {"Gear", "mgear_id", Related::Referred, 1},
    {"DriveSets", "mot_id", Related::Referring},
};
constexpr Related MDataRelated[] = {{"Props", "prop_id", Related::Referred, 0}};

//                       name           columns      check  kept   related
constexpr Table All[] = {
    {"Batteries",   Batteries,   3, true},
    {"ESC",         ESC,         6, true},
    {"Motors",      Motors,      1, false, MotorsRelated},
    {"MData",       MData,       5, false, MDataRelated},
    {"DriveSets",   DriveSets,   8, false},
    {"Gear",        Gear,        4, true},
    {"Props",       Props,       2, true},
    {"Stators",     Stators,     7, false},
    {"Versioninfo", Versioninfo, 0, false},
    {"PData",       PData,       0, false, {}, true},
    {"PropSources", PropSources, 0, false, {}, true},
    {"Synonyms",    Synonyms,    0, false, {}, true},
    {"TolvaData",   TolvaData,   0, false, {}, true},
};

// Row 1 of Batteries: the constant-voltage supply; row 1 of Gear: the direct drive.
// Their names begin with a blank, so that they sort before every other name.
constexpr Value ConstantVoltage[] = {{"Name", " Constant voltage"}};
constexpr Value DirectDrive[] = {{"Name", " Direct drive"}, {"ratG", "1"}, {"EtaG", "1"}, {"Stages", "0"}};
constexpr BuiltInRow BuiltIn[] = {
    {"Batteries", 1, ConstantVoltage},
    {"Gear", 1, DirectDrive},
};

constexpr Index AllIndexes[] = {
    {"quarnel_motors_myid", "Motors", "myid"},
    {"quarnel_props_myid", "Props", "myid"},
    {"quarnel_props_n100w", "Props", "n100W"},
    {"quarnel_batteries_myid", "Batteries", "myid"},
    {"quarnel_gear_myid", "Gear", "myid"},
    {"quarnel_mdata_myid", "MData", "myid"},
    {"quarnel_mdata_motor", "MData", "motor_id, myid"},
    {"quarnel_esc_myid", "ESC", "myid"},
    {"quarnel_stators_myid", "Stators", "myid"},
    {"quarnel_drivesets_myid", "DriveSets", "myid"},
    {"quarnel_drivesets_motor", "DriveSets", "mot_id"},
    {"quarnel_drivesets_name", "DriveSets", "Name"},
    // A collected point is found by its propeller, speed and thrust (the store skips one
    // held already). Made with the table, which a document may lack.
    {"quarnel_pdata_point", "PData", "prop_id, n, thr"},
};

bool Is(const QString& name, const char* other) { return name.compare(QLatin1String(other), Qt::CaseInsensitive) == 0; }

constexpr bool SameText(const char* a, const char* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The ids name the tables of All in its order.
constexpr bool IdsInOrder()
{
    constexpr std::pair<TableId, const char*> names[] = {
        {TableId::Batteries, "Batteries"}, {TableId::ESC, "ESC"},         {TableId::Motors, "Motors"},
        {TableId::MData, "MData"},         {TableId::DriveSets, "DriveSets"}, {TableId::Gear, "Gear"},
        {TableId::Props, "Props"},         {TableId::Stators, "Stators"}, {TableId::Versioninfo, "Versioninfo"},
        {TableId::PData, "PData"},         {TableId::PropSources, "PropSources"},
        {TableId::Synonyms, "Synonyms"},   {TableId::TolvaData, "TolvaData"},
    };
    if (std::size(names) != std::size(All))
        return false;
    for (const auto& [id, name] : names)
        if (!SameText(All[static_cast<size_t>(id)].name, name))
            return false;
    return true;
}
static_assert(IdsInOrder(), "Schema::TableId follows the order of the tables");

} // namespace

const Table& Of(TableId id) { return All[static_cast<size_t>(id)]; }

QString NameOf(TableId id) { return QLatin1String(Of(id).name); }

std::optional<TableId> IdOf(const QString& name)
{
    for (size_t i = 0; i < std::size(All); ++i)
        if (Is(name, All[i].name))
            return static_cast<TableId>(i);
    return std::nullopt;
}

QString Table::Definition() const
{
    QString text;
    for (const Column& c : columns) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.type);
    }
    return text;
}

const Column* Table::Find(const QString& column) const
{
    for (const Column& c : columns)
        if (Is(column, c.name))
            return &c;
    return nullptr;
}

QStringList Table::ColumnNames() const
{
    QStringList names;
    for (const Column& c : columns)
        names << QLatin1String(c.name);
    return names;
}

std::span<const Table> Tables() { return All; }

const Table* Find(const QString& table)
{
    for (const Table& t : All)
        if (Is(table, t.name))
            return &t;
    return nullptr;
}

QString Definition(const QString& table)
{
    const Table* t = Find(table);
    return t ? t->Definition() : QString();
}

QStringList CheckedTables()
{
    std::vector<const Table*> checked;
    for (const Table& t : All)
        if (t.checkOrder > 0)
            checked.push_back(&t);
    std::sort(checked.begin(), checked.end(), [](const Table* a, const Table* b) { return a->checkOrder < b->checkOrder; });
    QStringList names;
    for (const Table* t : checked)
        names << QLatin1String(t->name);
    return names;
}

QStringList AllTables()
{
    QStringList names;
    for (const Table& t : All)
        names << QLatin1String(t.name);
    return names;
}

QStringList NewDocumentTables()
{
    QStringList names;
    for (const Table& t : All)
        if (!t.onDemand)
            names << QLatin1String(t.name);
    return names;
}

std::vector<std::pair<QString, QString>> Referring(const QString& table, Reference reference)
{
    std::vector<std::pair<QString, QString>> columns;
    for (const Table& t : All)
        for (const Column& c : t.columns)
            if (c.refers != nullptr && c.reference == reference && Is(table, c.refers))
                columns.emplace_back(QLatin1String(t.name), QLatin1String(c.name));
    return columns;
}

std::span<const BuiltInRow> BuiltInRows() { return BuiltIn; }

bool IsWhole(const Column& column) { return Is(QLatin1String(column.type), "integer") || Is(QLatin1String(column.type), "smallInt"); }
bool IsNumber(const Column& column) { return Is(QLatin1String(column.type), "double"); }
bool IsText(const Column& column) { return Is(QLatin1String(column.type), "VarChar"); }

bool MergeCompares(const Column& column)
{
    if (column.refers != nullptr || column.fitted)
        return false;
    const QString name = QLatin1String(column.name);
    if (Is(name, "myid") || Is(name, "tbs") || Is(name, "match"))
        return false;
    return IsWhole(column) || IsNumber(column) || IsText(column);
}

bool ConflictShows(const Column& column)
{
    return MergeCompares(column) || (column.fitted && column.exportText == nullptr);
}

int DefaultReference(const QString& table)
{
    for (const BuiltInRow& row : BuiltIn)
        if (Is(table, row.table))
            return row.id;
    return 0;
}

QVariant StoredValue(const Table& table, const Value& value)
{
    const Column* column = table.Find(QLatin1String(value.column));
    const QString text = QString::fromUtf8(value.value);
    const QString type = column ? QString::fromLatin1(column->type).toLower() : QString();
    if (type == QLatin1String("double"))
        return text.toDouble();
    if (type == QLatin1String("integer") || type == QLatin1String("smallint"))
        return text.toInt();
    return text;
}

const Table& VersionTable() { return *Find(QStringLiteral("Versioninfo")); }

QString Index::CreateText() const
{
    return QStringLiteral("create index if not exists %1 on %2(%3)")
        .arg(QLatin1String(name), QLatin1String(table), QLatin1String(columns));
}

std::span<const Index> Indexes() { return AllIndexes; }

}
