/*
 * Holds the process's single notice sender and ties a window's reread callback to its data
 * signals. The signals that name a table pass through one shared filter on database and table; a
 * replaced database is matched by the database alone.
 */
#include "core/ChangeNotices.h"

#include <algorithm>

ChangeNotices& ChangeNotices::Instance()
{
    static ChangeNotices notices;
    return notices;
}

void ChangeNotices::Follow(QObject* context, const ClassDB* db, std::vector<Schema::TableId> tables,
                           std::function<void()> reread)
{
    ChangeNotices& notices = Instance();
    // Captures copies, since the connections outlive this call. The database pointer is only
    // compared, and an empty table list leaves DatabaseReplaced as the one trigger.
    const auto shown = [db, tables](const ClassDB* changed, Schema::TableId table) {
        return changed == db && std::find(tables.begin(), tables.end(), table) != tables.end();
    };
    connect(&notices, &ChangeNotices::RecordSaved, context, [shown, reread](ClassDB* changed, Schema::TableId table, int) {
        if (shown(changed, table))
            reread();
    });
    connect(&notices, &ChangeNotices::RecordDeleted, context,
            [shown, reread](ClassDB* changed, Schema::TableId table, int, int) {
                if (shown(changed, table))
                    reread();
            });
    connect(&notices, &ChangeNotices::TableChanged, context, [shown, reread](ClassDB* changed, Schema::TableId table) {
        if (shown(changed, table))
            reread();
    });
    connect(&notices, &ChangeNotices::DatabaseReplaced, context, [db, reread](ClassDB* changed) {
        if (changed == db)
            reread();
    });
}
