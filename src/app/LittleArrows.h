#pragma once
// Little arrows: a pair of small up and down buttons stacked in one control
// (13 x 23 in the layouts), reporting Up and Down clicks.

#include <QWidget>

class QToolButton;

class LittleArrows : public QWidget {
    Q_OBJECT
public:
    explicit LittleArrows(QWidget* parent = nullptr);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

signals:
    void Up();
    void Down();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* up_;
    QToolButton* down_;
};
