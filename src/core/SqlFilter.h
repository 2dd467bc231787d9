#pragma once
// A WHERE tail for a select together with the values bound to its "?" marks.
// The motor and propeller filters of the main window are of this kind: readers
// append `where` directly after their FROM or JOIN part and pass `params` on.

#include "core/Globals.h"

#include <QString>
#include <QVariantList>

struct SqlFilter {
    QString where;        // "" or " where " + conditions joined by " and "
    QVariantList params;  // one value per "?" in `where`, in order

    // Joins a condition (with its bound values) to the filter.
    void Add(const QString& condition, const QVariantList& values = {})
    {
        if (condition.isEmpty())
            return;
        where = Globals::SetSQLFilter(where, condition);
        params += values;
    }
    bool IsEmpty() const { return where.isEmpty(); }
    void Clear()
    {
        where.clear();
        params.clear();
    }
    bool operator==(const SqlFilter&) const = default;
};
