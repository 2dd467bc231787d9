#pragma once
// A Progress for tests: records each Begin and Step as text and can be made to
// cancel after a given number of steps.

#include "core/Progress.h"

#include <QStringList>

class RecordingProgress final : public Progress {
public:
    QStringList begun;       // "total:headline"
    QStringList steps;       // "reached:item"
    // With `scriptLooks`, where every step names an item (the lines of a script), a step
    // told again as it was, or one naming no item, is a look (a script's process tells its
    // progress so now and then, before its first line too, so that its window draws and
    // hears Stop): counted here, not among the steps.
    bool scriptLooks = false;
    int looks = 0;
    int cancelAfterSteps = -1;  // cancelled once this many steps are recorded; -1 never

    void Begin(int total, const QString& headline) override
    {
        begun << QString::number(total) + ":" + headline;
    }
    void Step(int reached, const QString& item) override
    {
        const QString step = QString::number(reached) + ":" + item;
        if (scriptLooks && (item.isEmpty() || (!steps.isEmpty() && steps.last() == step))) {
            ++looks;
            return;
        }
        steps << step;
    }
    bool Cancelled() const override { return cancelAfterSteps >= 0 && steps.size() >= cancelAfterSteps; }
};
