#pragma once
// Helpers for driving the tool windows headless.

#include "app/ContextHelp.h"
#include "tools/Converter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace ToolTest {

// Writes the help file the contextual help reads; false when it cannot be written.
inline bool WriteHelpFile(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(Help::HelpFile()).path());
    QFile help(Help::HelpFile());
    return help.open(QIODevice::WriteOnly | QIODevice::Truncate) && help.write(text) == text.size();
}

// Shows a window and waits until it is active, so that focus moves as for a user.
inline bool ShowActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// The visible windows of a class.
template <class W>
QList<W*> OpenWindows()
{
    QList<W*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible())
            found << t;
    return found;
}

// The converters currently open.
inline QList<Converter*> OpenConverters()
{
    return OpenWindows<Converter>();
}

inline void CloseConverters()
{
    for (Converter* c : OpenConverters())
        c->close();
    QApplication::processEvents();
}

// A right click (contextual click) on a control; true when the click was consumed.
inline bool ContextClick(QWidget* control)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(control, &event);
    return event.isAccepted();
}

// What a read-out shows: its text, or "(hidden)".
inline QString Shown(const QLabel* readout)
{
    return readout->isVisible() ? readout->text() : QStringLiteral("(hidden)");
}

// Replaces the text of a field as typed keys.
inline void Type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

}
