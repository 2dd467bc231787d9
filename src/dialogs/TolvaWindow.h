#pragma once
// "Dr. Tolva": imports a Tolva collection file into table TolvaData (ClassTolvaData).
// ".CSV Lesen" asks for the file and imports it whole as one transaction, with a
// progress window whose Stop leaves the file's rows out; a Stop that came while they
// were being stored, too late for them, says that they were. The protocol lists the
// motor of every imported line and the number of records.

#include <QPointer>
#include <QWidget>

#include <memory>

class ClassDB;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class WindowMenuItem;

class TolvaWindow : public QWidget {
    Q_OBJECT
public:
    TolvaWindow(QWidget* main, std::shared_ptr<ClassDB> db);

    QLabel* Headline = nullptr;
    QProgressBar* Prog = nullptr;
    QPlainTextEdit* Protocol = nullptr;
    QPushButton* PushClose = nullptr;
    QPushButton* PushFileUpdate = nullptr;
    QPointer<WindowMenuItem> mItem;

    // Appends the text and a line end to the protocol.
    void ProtoText(const QString& text);

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PushFileUpdate_Action();

    std::shared_ptr<ClassDB> db;
};
