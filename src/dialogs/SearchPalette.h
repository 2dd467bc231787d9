#pragma once
// The three search palettes of a main window: small floating windows that narrow its
// motor picker by a piece of a motor's name or remark ("Search Motor"), by a speed
// constant ("Search KV", kV within 3 %) or by a weight ("Search Weight", within 5 %).
// Edit > Find Name, Find KV and Find Weight open them, and so does a double click on the
// main window's labels "Remarks", "ns" and "Weight"; each opens beside its label.
// A palette only hands its text to its main window's search operation, which keeps
// it as a criterion and refilters; closing the palette hands over "" and so removes
// its criterion again.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class SearchPalette : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Name, KV, Weight };
    static constexpr QSize Size{210, 40};

    // Builds the palette of `kind` at `at` (screen coordinates) and shows it; `result`
    // is the main window's search operation of that kind.
    SearchPalette(Kind kind, QPoint at, std::function<void(const QString&)> result, QWidget* main);

    // The title suffix of a kind: "Motor", "KV" or "Weight".
    static QString Suffix(Kind kind);

    QLineEdit* EditField1 = nullptr;
    QPushButton* PushSearch = nullptr;
    QLabel* StaticText1 = nullptr;   // "≈" (kV and weight palettes)
    QLabel* StaticText2 = nullptr;   // the unit (kV and weight palettes)

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EditField1_TextChange();
    void PushSearch_Action();
    std::function<void(const QString&)> result_;
};

// Where a palette of `size` opens beside a label whose place on the screen is `label`:
// 8 pixels right of it and 18 below its top, moved as far as needed to lie wholly
// inside the screen's available area `screen` (10 pixels clear of its lower edge).
QPoint SearchPalettePlace(const QRect& label, const QRect& screen, QSize size = SearchPalette::Size);
