#pragma once
// The About window: product name, the running version and build texts, a line of
// description, the credits and the home-page link. One window at a time.

#include <QDialog>

class QLabel;
class QPushButton;

class About : public QDialog {
    Q_OBJECT

public:
    // The open About window, or a new one (not yet shown).
    static About* Instance();

    QLabel* StaticText1;   // product name
    QLabel* StaticText2;   // long version text
    QLabel* StaticText5;   // package information
    QLabel* StaticText3;   // description
    QLabel* StaticText4;   // credits
    QLabel* StaticText6;   // home-page link
    QPushButton* PushButton1;

    void PushButton1_Action();
    bool StaticText6_MouseDown(int x, int y);
    void AddMenuHandlers();
    void Event_Open();
    bool _FileCloseWindow_Action();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    About();
};
