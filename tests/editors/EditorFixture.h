#pragma once
// The component editors reached as the user reaches them: a main window on the
// composition fixture's database, with the editors made known as the program does
// at start-up. Helpers type into fields and the chooser, pick chooser rows and
// read rows back from the database.

#include "CompositionFixture.h"
#include "editors/ComponentEditor.h"
#include "editors/ComponentEditors.h"
#include "mainwindow/SubstituteDialog.h"
#include "app/WindowMenuItem.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

class EditorTest : public CompositionTest {
protected:
    using Answer = DialogHost::Answer;

    EditorTest() { ComponentEditors::Register(); }

    // Picks "New ..." in a picker of the main window and returns the editor it opened.
    template <typename Editor>
    Editor* NewFromPicker(QComboBox* popup, const QString& row, QPointer<QWidget>& property)
    {
        Pick(popup, row);
        return qobject_cast<Editor*>(property.data());
    }

    // Answers the next Delete: its question, then the substitute dialog with record `id`
    // chosen and "Delete" pressed.
    void AnswerDeleteWithSubstitute(int id)
    {
        dialogs.answers.push_back(Answer::Cancel);   // "Delete"
        dialogs.modals.push_back([id](QDialog* d) {
            auto* dlg = static_cast<SubstituteDialog*>(d);
            dlg->Combo->setCurrentIndex(dlg->Combo->findData(id));
            dlg->PushDelete->click();
            return 0;
        });
    }

    // The user types `text` over a field's text. A character no key of a plain keyboard types
    // (the narrow no-break space of a French desktop's digit grouping) comes as a keyboard
    // layout or an input method hands it over: a key event with its text.
    static void Type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(field, QString(c));
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }
    static void TypeName(ComponentEditor* e, const QString& name) { Type(e->Combo->lineEdit(), name); }
    // The user types over a cell of a list: the cell chosen, F2 opens its editor, and Return
    // keeps the text typed (the view commits it once the key is handled).
    static void EditCell(QTableView* list, int row, int column, const QString& text)
    {
        list->setFocus();
        list->selectRow(row);
        list->setCurrentIndex(list->model()->index(row, column));
        QTest::keyClick(list, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor && list->isAncestorOf(editor)) << "F2 edits the cell";
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    // The user picks a chooser row.
    static void PickRow(ComponentEditor* e, int row)
    {
        e->Combo->setCurrentIndex(row);
        emit e->Combo->activated(row);
    }
    static void PickRow(ComponentEditor* e, const QString& text)
    {
        const int row = e->Combo->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        PickRow(e, row);
    }
    static void Click(ComponentEditor* e, int button, Qt::KeyboardModifiers modifiers = {})
    {
        ASSERT_TRUE(e->PushB[button]->isEnabled()) << button;
        QTest::mouseClick(e->PushB[button], Qt::LeftButton, modifiers);
    }
    static QStringList ChooserRows(const ComponentEditor* e)
    {
        QStringList rows;
        for (int i = 0; i < e->Combo->count(); ++i)
            rows << e->Combo->itemText(i);
        return rows;
    }
    QVariant Column(const QString& table, const QString& column, int id)
    {
        auto rs = db->GetRecordSet("select " + column + " from " + table + " where myid=?", {id});
        return rs && !rs->AtEnd() ? rs->ColumnValue(1) : QVariant();
    }
    int IdOf(const QString& table, const QString& name)
    {
        return db->GetID("select myid from " + table + " where Name=?", {name});
    }
    QStringList WindowMenu()
    {
        QStringList titles;
        for (QAction* item : app->InstalledMenuBar()->Menu("WindowMenu")->actions())
            if (qobject_cast<WindowMenuItem*>(item))
                titles << MenuText(item->text());
        return titles;
    }
};
