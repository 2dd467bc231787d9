#include "mainwindow/Reconfigurator.h"

#include "model/DriveSet.h"
#include "core/Globals.h"

#include <cmath>

ReconfigFields ReadReconfigFields(const QString& height, const QString& turns, const QString& wireDia,
                                  const QString& termination)
{
    ReconfigFields f;
    // A text that is no number gives a value RewindDrive refuses.
    const auto typed = [](const QString& text) { return Globals::ValTyped(text).value_or(std::nan("")); };
    f.statorHeight = typed(height);
    f.turns = typed(turns);
    f.wireDia = typed(wireDia);
    f.termination = termination.trimmed().compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? 3 : 1;
    return f;
}

QString RewindDrive(const DriveSet& registered, DriveSet& modified, const ReconfigFields& f)
{
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (!(positive(f.statorHeight) && positive(f.turns) && positive(f.wireDia)))
        return QStringLiteral("Please enter a stator height, a number of turns and a wire diameter above 0.");
    // A registered motor whose constants are not evaluated (kL 0) would make the computation
    // fit the copy to the registered points again, replacing the rewound constants.
    if (!(registered.m.kL > 0)
        || !modified.m.Reconfig(registered.m, f.statorHeight, f.turns, f.wireDia, f.termination))
        return QStringLiteral("The registered motor lacks the winding data or evaluated constants to start from.");
    // The computation stores a motor it evaluates; the working copy has no database
    // while it is computed, so it can never be stored.
    ClassDB* const db = modified.m.db;
    modified.m.db = nullptr;
    modified.CalculateOp();
    modified.m.db = db;
    return {};
}
