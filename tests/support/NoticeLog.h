#pragma once
// Writes down the record and table notices of one document while it lives, as
// "saved Table id", "deleted Table id -> shown" and "table Table".

#include "core/ChangeNotices.h"

#include <QObject>
#include <QStringList>

class NoticeLog : public QObject {
public:
    explicit NoticeLog(ClassDB* db)
    {
        ChangeNotices& n = ChangeNotices::Instance();
        connect(&n, &ChangeNotices::RecordSaved, this, [this, db](ClassDB* from, Schema::TableId table, int id) {
            if (from == db)
                heard << QStringLiteral("saved %1 %2").arg(Schema::NameOf(table)).arg(id);
        });
        connect(&n, &ChangeNotices::RecordDeleted, this,
                [this, db](ClassDB* from, Schema::TableId table, int id, int shown) {
                    if (from == db)
                        heard << QStringLiteral("deleted %1 %2 -> %3").arg(Schema::NameOf(table)).arg(id).arg(shown);
                });
        connect(&n, &ChangeNotices::TableChanged, this, [this, db](ClassDB* from, Schema::TableId table) {
            if (from == db)
                heard << QStringLiteral("table %1").arg(Schema::NameOf(table));
        });
    }
    QStringList heard;
};
