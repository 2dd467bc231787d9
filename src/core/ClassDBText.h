#pragma once
// Small text helpers shared by the parts of ClassDB (connection and structure).

#include <QString>

#include <string>

namespace ClassDBText {

// An identifier as SQL text. Names come from the program's own lists; quoting
// keeps even an unexpected name from changing what a statement does.
inline QString Q(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

inline std::string U8(const QString& s) { return s.toStdString(); }

} // namespace ClassDBText
