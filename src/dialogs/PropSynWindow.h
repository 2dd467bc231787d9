#pragma once
// "Synonyms": maps outside propeller names of collected points to Props names. It
// lists the points of its collection window that no synonym resolves yet (or every
// stored synonym); the user types the Props name into "Type" (and may correct "Hub"),
// and "Save" stores one synonym per outside name and size whose Props name exists
// with that size.

#include <QPointer>
#include <QWidget>

class PropEvalWindow;
class QPushButton;
class QTableWidget;
class WindowMenuItem;

class PropSynWindow : public QWidget {
    Q_OBJECT
public:
    explicit PropSynWindow(PropEvalWindow* eval);

    QTableWidget* ListBox1 = nullptr;
    QPushButton* BevelTransfer = nullptr;
    QPushButton* BevelDelete = nullptr;
    QPushButton* BevelAll = nullptr;
    QPushButton* BevelReload = nullptr;
    QPushButton* PushSave = nullptr;
    QPointer<WindowMenuItem> mItem;

    // False: the collected points no synonym resolves; true: every stored synonym.
    void ListBoxLoad(bool all);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AddRow(const QString& type, const QString& name, double dia, double pitch, double hub);
    // Saves the rows typed; false, with the refusal told, when a hub typed is no number.
    bool PushSave_Action();
    // A hub typed that is no number, as the refusal names it; empty when every row can be saved.
    QString HubRefusal() const;
    // What was typed since the list was read or saved may be left: asks first. False to stay.
    bool MayLeaveTyped();
    void BevelTransfer_Action();
    void BevelDelete_Action();

    QPointer<PropEvalWindow> eval;
    bool loading_ = false;   // the list is being filled: no cell is the user's
    bool typed_ = false;     // a "Type" or "Hub" typed since the list was read or saved
};
