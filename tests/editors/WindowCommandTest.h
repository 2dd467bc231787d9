#pragma once
// The windows of the program reached as a user reaches them: by a menu command chosen
// with the main window in front, or by whatever opens them; and what the pointer resting
// on a list cell shows.

#include "EditorFixture.h"
#include "LayoutCheck.h"
#include "editors/ConstantsWindow.h"
#include "editors/MessmotorWindow.h"
#include "editors/PropDialog.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPointer>
#include <QToolButton>
#include <QToolTip>

#include <functional>

class WindowCommandTest : public EditorTest {
protected:
    // The top-level window of class W that `open` made.
    template <class W>
    W* OpenedBy(const std::function<void()>& open)
    {
        // Guarded: a window deleted while `open` runs events frees its address for the new one.
        QList<QPointer<QWidget>> before;
        for (QWidget* window : QApplication::topLevelWidgets())
            before.append(window);
        open();
        QApplication::processEvents();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(window); found && found->isVisible() && !before.contains(window))
                return found;
        return nullptr;
    }
    // Brings the window to the front as a click on it would, and waits until it is the
    // active window (on a busy desktop that takes a while): what is typed then reaches it,
    // never the window that was in front before. False when it does not come.
    static bool Front(QWidget* window)
    {
        return WaitFor(
            [window] {
                if (QApplication::activeWindow() != window)
                    Activate(window);
                return QApplication::activeWindow() == window;
            },
            10000);
    }
    // A menu command chosen with the main window in front.
    template <class W>
    W* Command(const char* name)
    {
        return OpenedBy<W>([&] {
            Activate(w);
            QWidget* front = QApplication::activeWindow();
            EXPECT_EQ(front, w) << name << " with " << (front ? front->metaObject()->className() : "no window")
                                << " in front";
            app->Dispatch(name);
        });
    }
    // The measuring-motor window as a user opens it: the propeller editor from the Edit
    // menu, its power Generate button, then "Use current motor" of the power constants
    // window, which `power` names.
    MessmotorWindow* OpenMeasuringMotor(ConstantsWindow*& power)
    {
        Activate(w);
        EXPECT_TRUE(app->Dispatch("EditPropeller"));
        auto* editor = qobject_cast<PropDialog*>(w->propdia.data());
        if (!editor)
            return nullptr;
        QTest::mouseClick(editor->GeneratePwr, Qt::LeftButton);
        power = editor->PwrConstantsDW;
        if (!power)
            return nullptr;
        QTest::mouseClick(power->BevelButtonMM, Qt::LeftButton);
        return power->MessMotW;
    }
    // The tooltip that resting the pointer on a list cell shows.
    static QString TipOf(QAbstractItemView* view, int row, int column)
    {
        const QModelIndex index = view->model()->index(row, column);
        view->scrollTo(index);
        return LayoutCheck::TipOf(view, index);
    }
    // The editor a command of the Edit menu opens, on the record `name` of `table` picked in
    // its chooser, in front.
    ComponentEditor* EditRecord(const char* command, const QString& table, const QString& name)
    {
        auto* e = Command<ComponentEditor>(command);
        if (!e)
            return nullptr;
        const int row = e->Combo->findData(IdOf(table, name));
        EXPECT_GT(row, 0) << name.toStdString();
        if (row != e->Combo->currentIndex()) {
            e->Combo->setCurrentIndex(row);
            emit e->Combo->activated(row);
        }
        EXPECT_EQ(e->Combo->currentText(), name);
        Activate(e);
        return e;
    }
    // Ctrl+S typed in field `field` of the editor, which comes to the front; the focus stays there.
    static void SaveByKey(ComponentEditor* e, int field)
    {
        ASSERT_TRUE(Front(e));
        e->EditF[field]->setFocus();
        QTest::keyClick(e->EditF[field], Qt::Key_S, Qt::ControlModifier);
    }
    // A text typed into a field of its window, as a user clicks into it, types and leaves
    // it with the tab key (the window in front, as the click makes it).
    static void Enter(QLineEdit* field, const QString& text)
    {
        if (QApplication::activeWindow() != field->window())
            Activate(field->window());
        field->setFocus();
        Type(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    }
};
