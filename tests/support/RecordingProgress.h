#pragma once
// A Progress for tests: records each Begin and Step as text and can be made to
// cancel after a given number of steps.

#include "core/Progress.h"

#include <QStringList>

class RecordingProgress final : public Progress {
public:
    QStringList begun;       // "total:headline"
    QStringList steps;       // "reached:item"
    int cancelAfterSteps = -1;  // cancelled once this many steps are recorded; -1 never

    void Begin(int total, const QString& headline) override
    {
        begun << QString::number(total) + ":" + headline;
    }
    void Step(int reached, const QString& item) override
    {
        steps << QString::number(reached) + ":" + item;
    }
    bool Cancelled() const override { return cancelAfterSteps >= 0 && steps.size() >= cancelAfterSteps; }
};
