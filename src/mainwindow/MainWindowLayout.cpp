// The main window's layout: the window's own properties, then every control in
// its fixed creation order with its place, captions, states and help tag.
// Coordinates are those of the unscrolled panel MainRect; children of the page
// panel lie inside its rectangle (40, 612, 664 x 132).

#include "mainwindow/MainWindow.h"
#include "core/ClassDB.h"

#include "app/App.h"
#include "diagrams/ClassDiaCanvas.h"
#include "app/LayoutFont.h"
#include "app/LittleArrows.h"
#include "diagrams/StaticDoubleClk.h"
#include "mainwindow/MainFields.h"
#include "mainwindow/MotorPickerModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

namespace {

// The read-out labels by name.
using enum ReadoutLabel;

// The leading line break puts the hint on a line of its own below the tip it is appended to.
const QString kSeeHelp = QStringLiteral("\nSee Help...");

using Style = MainWindow::LabelStyle;

// Puts size and weight into the form ApplyLayoutFont takes, so that the controls made here get
// their fonts through one place. Bold is off unless asked for.
void ApplyFont(QWidget* w, int points, bool bold = false)
{
    ApplyLayoutFont(w, {.points = points, .bold = bold});
}

// Makes a label from a rectangle and a style but does not register it: the caller passes the
// result to Register, or goes through AddStaticmain, which does both. Fields a style leaves out
// keep the defaults of LabelStyle, so {.hidden = true} changes nothing but the visibility.
QLabel* NewLabel(QWidget* parent, const QRect& r, const QString& text, const Style& s = {})
{
    auto* label = new QLabel(text, parent);
    // Labels show names and remarks from the database as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(r);
    // Styles carry the horizontal alignment alone; the vertical centring is added here, so
    // AlignRight becomes AlignRight | AlignVCenter.
    label->setAlignment(s.align | Qt::AlignVCenter);
    ApplyFont(label, s.points, s.bold);
    // The palette is copied, changed in one role and set back, so that the label's other colours
    // stay as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, s.colour);
    label->setPalette(pal);
    // A label hidden here is hidden explicitly: showing its parent does not bring it up, it needs
    // a setVisible(true) of its own.
    label->setVisible(!s.hidden);
    label->setEnabled(!s.disabled);
    return label;
}

// A static text that reports double and contextual clicks.
StaticDoubleClk* DoubleClickLabel(QWidget* parent, const QRect& r, const QString& text, int points = 11)
{
    // Takes no style: the text is left aligned and in the palette's own colour. As with NewLabel,
    // registering is left to the caller.
    auto* label = new StaticDoubleClk(text, parent);
    label->setGeometry(r);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ApplyFont(label, points);
    return label;
}

// An edit mask: each "9" one digit position, "." a fixed decimal separator ("," or "."),
// "A" one letter or digit.
QValidator* MaskValidator(const QString& mask, QObject* parent)
{
    // Only the mask's length and the place of its point count, the characters are not read one by
    // one. "99.9" has its point at 2 and one place after it, which gives \d{0,2}([.,]\d{0,1})?,
    // "999" gives \d{0,3} and "A" gives [A-Za-z0-9]{0,1}. Every count starts at 0, so an empty
    // field is acceptable too.
    QString pattern;
    const qsizetype point = mask.indexOf(QLatin1Char('.'));
    // The point is looked for first, so a mask that has one is read as a decimal number whatever
    // it begins with.
    if (point >= 0)
        pattern = QStringLiteral("\\d{0,%1}([.,]\\d{0,%2})?").arg(point).arg(mask.size() - point - 1);
    else if (mask.startsWith(QLatin1Char('A')))
        pattern = QStringLiteral("[A-Za-z0-9]{0,%1}").arg(mask.size());
    else
        pattern = QStringLiteral("\\d{0,%1}").arg(mask.size());
    // The validator matches the whole text, so the pattern needs no anchors. A line edit does not
    // own its validator: `parent` has to live as long as the field that uses it.
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

// A small filled oval.
class Oval final : public QWidget {
public:
    Oval(QColor fill, QColor border, QWidget* parent) : QWidget(parent), fill_(fill), border_(border) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen of width 0 is cosmetic: the border stays one pixel wide under any scaling.
        p.setPen(QPen(border_, 0));
        p.setBrush(fill_);
        // The outline reaches one pixel further right and down than the rectangle it is given. A 6
        // x 6 widget therefore draws in 5 x 5, and the border is not cut off.
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor fill_, border_;
};

}

// Enters a control in the window's books and hands it back in its own type, so that creating,
// registering and storing it fit in one expression. Members of a set share the object name and are
// told apart by the "index" property; a negative index leaves that property unset. controls_ grows
// in the order of the calls, so moving a creation line moves the control's place in that list.
template <class W>
W* MainWindow::Register(W* control, const char* set, int index)
{
    control->setObjectName(QString::fromLatin1(set));
    if (index >= 0)
        control->setProperty("index", index);
    controls_.push_back(control);
    return control;
}

// Members of a set made at run time register the same way.
template QLabel* MainWindow::Register(QLabel* control, const char* set, int index);

// The label's enum value is its index, both in Staticmain and in the "index" property. Staticmain
// must have its size already and be longer than the largest value, because the write is not range
// checked. A second call for the same value would replace the pointer while the first label stayed
// on its parent.
QLabel* MainWindow::AddStaticmain(ReadoutLabel which, QWidget* parent, const QRect& r, const QString& text,
                                  const LabelStyle& style)
{
    const int index = static_cast<int>(which);
    QLabel* label = Register(NewLabel(parent, r, text, style), "Staticmain", index);
    Staticmain[index] = label;
    return label;
}

// The box becomes a child of MainRect, so `r` is in panel coordinates. `set` must be sized
// beforehand, as its slot is written without a range check. The box is returned so that a caller
// can disable it in the same statement.
QCheckBox* MainWindow::AddCheckBox(std::vector<QCheckBox*>& set, const char* name, int index, const QRect& r,
                                   const QString& caption, const QString& helpTag)
{
    auto* box = Register(new QCheckBox(caption, MainRect), name, index);
    box->setGeometry(r);
    box->setToolTip(helpTag);
    set[index] = box;
    return box;
}

// Prepares the window itself and makes content_, the parent of the panel and the scroll bar, so it
// has to run before CreateControls.
void MainWindow::Layout()
{
    setWindowTitle(QStringLiteral("Quarnel"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // Closing the window deletes it. Code that lets events run and then goes on using the window
    // has to check that it still exists, as AutoUpdateCheck does with its QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // The menu bar is attached before the window is sized, because the height set at the end of
    // this method includes it.
    if (App* app = App::Instance())
        app->AttachMenuBar(this);
    content_ = new QWidget(this);
    // A child widget does not paint its Window colour by itself; without the automatic fill the
    // white set below would have no effect.
    content_->setAutoFillBackground(true);
    QPalette pal = content_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    content_->setPalette(pal);
    setCentralWidget(content_);
    // Replaces the width limits set above by one fixed width and leaves the height free between 64
    // and 32000. Calling setMinimumSize or setMaximumSize after this line would loosen the width
    // again.
    setFixedWidth(kWidth);
    // The menu widget takes its height from the window, so it is added to the layout's height.
    // Without one, nothing is added.
    resize(kWidth, kLayoutHeight + (menuWidget() ? menuWidget()->sizeHint().height() : 0));
}

// Sizes the sets, runs the three creation steps and then fits the number fields. The steps depend
// on their order: the first makes MainRect and PagePanel1, on which the other two place their
// controls. PlaceNumberFields comes last because it moves controls that the first two steps made.
void MainWindow::CreateControls()
{
    // The sets get their full length before a control exists, since the steps write their slots by
    // index and not in ascending order. The creation steps fill slot 0 of this set alone; the
    // other hundred are still null afterwards, so a reader has to check them.
    StatT2.assign(101, nullptr);
    CheckHold.assign(3, nullptr);
    CheckMFilter.assign(7, nullptr);
    CheckPFilter.assign(4, nullptr);
    FilterCount.assign(2, nullptr);
    // The seven buttons come from all three steps: 0 to 2 from the first, 3 from the second, 4 to
    // 6 from the third.
    RadioMain.assign(7, nullptr);
    // Fields 0 to 4 and 9 are made in the first step, 5 to 7 in the second and 8 in the third.
    EditMain.assign(10, nullptr);
    // Indexed by ReadoutLabel; a new enum value of 86 or more needs a longer set.
    Staticmain.assign(86, nullptr);
    MotorSelect.assign(2, nullptr);
    StaticText3.assign(5, nullptr);
    StaticM.assign(10, nullptr);
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
    PlaceNumberFields();
}

// Works through each row with a running x position: a control is placed where the one before it
// ended, plus a gap. Only x and width change; the heights and rows given at creation stay.
void MainWindow::PlaceNumberFields()
{
    // The number fields are as wide as the numbers they let in need in the desktop's
    // font; what stands beside them in their rows makes way.
    const auto place = [](QWidget* control, int x, int width) {
        // Returns the x just right of the control, from which the next one is placed.
        control->setGeometry(x, control->y(), width, control->height());
        return x + width;
    };
    // Measures the text the label has now, plus two pixels of room. It suits captions and units
    // that do not change; a longer text set later would need the row placed again.
    const auto textWidth = [](const QLabel* label) { return label->fontMetrics().horizontalAdvance(label->text()) + 2; };
    using namespace MainFields;

    // The supply: its unit and the pack's voltage follow it (ToMainBat, as the supply changes).
    FitNumberField(EditMain[0], SupplyVolts);

    // The motor row: the limits, each after its box and before its unit.
    int x = CheckMFilter[5]->x();
    // If the box needs 100 pixels, the field starts at 318 + 100 + 2 = 420, its place at creation.
    // A wider desktop font pushes the field and all that follows it in this row to the right.
    x = place(CheckMFilter[5], x, CheckMFilter[5]->sizeHint().width()) + 2;
    // The field is moved before it is fitted: FitNumberField gets no position, and its result is
    // taken as the x from which the row goes on.
    EditMain[3]->move(x, EditMain[3]->y());
    x = FitNumberField(EditMain[3], PrefRoom(Prefs::Key::WeightLimit)) + 2;
    x = place(Label(ReadoutLabel::WeightLimitUnit), x, textWidth(Label(ReadoutLabel::WeightLimitUnit))) + 8;
    // The second limit continues from the first one's unit with a gap of eight pixels, so the two
    // groups shift together.
    x = place(CheckMFilter[6], x, CheckMFilter[6]->sizeHint().width()) + 2;
    EditMain[4]->move(x, EditMain[4]->y());
    x = FitNumberField(EditMain[4], PrefRoom(Prefs::Key::CurrentLimit)) + 2;
    place(Label(ReadoutLabel::CurrentLimitUnit), x, textWidth(Label(ReadoutLabel::CurrentLimitUnit)));

    // The propeller filter row: the boxes from the left, altitude and temperature with
    // their captions and units from the right edge of the page.
    x = CheckPFilter[0]->x();
    // The first box keeps its x and the others follow without a gap. With widths of 62 and 74 the
    // second stands at 66 + 62 = 128 and the third at 202.
    for (QCheckBox* box : CheckPFilter)
        x = place(box, x, box->sizeHint().width());
    // The limit from which this half of the row is filled leftwards: 704 - 4 = 700. The lambda
    // captures it by reference, so each call moves it on for the next.
    int right = MainRect->width() - 4;
    const auto fromRight = [&right](QWidget* control, int width) {
        // The width comes off first, which gives the control's left edge; the two pixels after
        // placing it are the gap. A unit 30 wide stands at 670, and the field to its left ends at
        // 668.
        right -= width;
        control->setGeometry(right, control->y(), width, control->height());
        right -= 2;
    };
    fromRight(Label(ReadoutLabel::TemperatureUnit), textWidth(Label(ReadoutLabel::TemperatureUnit)));
    // NumberFieldWidth is used here instead of FitNumberField because, coming from the right, the
    // width must be known before the position is.
    fromRight(EditMain[2], NumberFieldWidth(EditMain[2], PrefRoom(Prefs::Key::Temp)));
    fromRight(Label(ReadoutLabel::TemperatureCaption), textWidth(Label(ReadoutLabel::TemperatureCaption)));
    // Together with the gap already taken, this leaves four pixels between the temperature's
    // caption and the altitude's unit.
    right -= 2;
    fromRight(Label(ReadoutLabel::AltitudeUnit), textWidth(Label(ReadoutLabel::AltitudeUnit)));
    fromRight(EditMain[1], NumberFieldWidth(EditMain[1], PrefRoom(Prefs::Key::Altitude)));
    fromRight(Label(ReadoutLabel::AltitudeCaption), textWidth(Label(ReadoutLabel::AltitudeCaption)));

    // The reconfigurator's winding, and the speed typed over its read-out.
    FitNumberField(EditMain[5], StatorHeight);
    FitNumberField(EditMain[6], Turns);
    FitNumberField(EditMain[7], WireDiameter);
    // Field 8, the termination, is passed over: it holds a single letter or digit and keeps the 64
    // pixels it was made with.
    FitNumberField(EditMain[9], PropellerSpeed);
}

// The first step: the panel, the canvas and the two pages, then most of the supply, motor and
// propeller rows and the values of the read-out. The motor picker is not among them, it comes in
// the third step.
void MainWindow::_CreateControls0()
{
    // Most controls are children of this panel or of its pages, so moving the panel moves them all
    // without touching their own coordinates.
    MainRect = Register(new QWidget(content_), "MainRect");
    MainRect->setGeometry(0, 0, 704, 744);
    MainRect->setAutoFillBackground(true);
    {
        QPalette pal = MainRect->palette();
        pal.setColor(QPalette::Window, Qt::white);
        MainRect->setPalette(pal);
    }
    ApplyFont(MainRect, 11);

    Canv = Register(new ClassDiaCanvas(MainRect), "Canv");
    // Four pixels less than kDiagramHeight, which is the height ViewState gives the diagrams to
    // draw in.
    Canv->setGeometry(0, 0, kDiagramWidth, kDiagramHeight - 4);
    Canv->setFocusPolicy(Qt::NoFocus);
    // Painting only replays the recorded picture, and with a null picture it draws nothing. After
    // a change of the drive or the view, ShowDiagram has to record a new one; a repaint alone
    // brings back the old.
    connect(Canv, &ClassDiaCanvas::Paint, this, [this](Graphics& g) { Canv_Paint(g); });

    // Page 0 takes the reliability sliders, page 1 the reconfigurator. Children of a page count
    // from the page's corner, so y 24 on a page is y 636 on the panel.
    PagePanel1 = Register(new QStackedWidget(MainRect), "PagePanel1");
    PagePanel1->setGeometry(40, 612, 664, 132);
    PagePanel1->addWidget(new QWidget);
    PagePanel1->addWidget(new QWidget);
    PagePanel1->setCurrentIndex(0);
    QWidget* page1 = PagePanel1->widget(0);
    QWidget* page2 = PagePanel1->widget(1);

    // The fields are made in the order 0, 3, 4, 1, 2, down the window and not by index. Qt's
    // default Tab order follows creation, so sorting these calls by index would change how Tab
    // moves through the window.
    auto edit = [this](QWidget* parent, int index, const QRect& r, const QString& text, Qt::Alignment align) {
        auto* e = Register(new QLineEdit(text, parent), "EditMain", index);
        e->setGeometry(r);
        e->setAlignment(align);
        EditMain[index] = e;
        return e;
    };
    edit(MainRect, 0, {306, 344, 50, 22}, QStringLiteral("10"), Qt::AlignLeft);
    // The limits take any number a person types; what is no number or out of range is
    // refused by name when it is applied.
    edit(MainRect, 3, {420, 406, 50, 22}, QString(), Qt::AlignLeft);
    edit(MainRect, 4, {598, 406, 50, 22}, QString(), Qt::AlignLeft);
    edit(MainRect, 1, {466, 508, 46, 22}, QStringLiteral("0"), Qt::AlignRight);
    edit(MainRect, 2, {618, 508, 36, 22}, QStringLiteral("15"), Qt::AlignRight);

    PopupBat = Register(new QComboBox(MainRect), "PopupBat");
    PopupBat->setGeometry(22, 344, 220, 22);
    PopupBat->setToolTip(QStringLiteral("Select constant voltage or battery type. ") + kSeeHelp);

    // The index goes with the picker to the left of the box: 0 the supply, 1 the gearbox, 2 the
    // propeller.
    auto hold = [this](int index, const QRect& r) {
        AddCheckBox(CheckHold, "CheckHold", index, r, QStringLiteral("Hold"),
                    QStringLiteral("Keep setting for any selected drive.") + kSeeHelp);
    };
    hold(0, {248, 346, 56, 18});

    // Called here for 0 to 4, so those five start disabled. CheckMFilter_Open enables 0 to 3 once
    // it finds motors for them and keeps 4 disabled.
    auto mfilter = [this](int index, const QRect& r, const char* text, const QString& tip) {
        AddCheckBox(CheckMFilter, "CheckMFilter", index, r, QString::fromLatin1(text), tip)->setEnabled(index == 5);
    };
    mfilter(0, {66, 384, 88, 18}, "Products", QStringLiteral("Include commercial products. ") + kSeeHelp);
    mfilter(1, {156, 384, 76, 18}, "Custom", QStringLiteral("Include custom-made motors.") + kSeeHelp);
    mfilter(2, {234, 384, 106, 18}, "Bookmarked", QStringLiteral("Bookmarked motors only.") + kSeeHelp);
    mfilter(3, {342, 384, 124, 18}, "Measured only",
            QStringLiteral("Motors with loaded measurement data only.") + kSeeHelp);
    mfilter(4, {468, 384, 222, 18}, "Match prop",
            QStringLiteral("Scan run result only.\nSee Help on 'Match Prop'..."));

    PopupGear = Register(new QComboBox(MainRect), "PopupGear");
    PopupGear->setGeometry(22, 472, 220, 22);
    hold(1, {248, 478, 56, 18});

    // The four boxes start disabled; CheckPFilter_Open enables one when the database has a
    // propeller for it, and ticks it then if its preference says so.
    auto pfilter = [this](int index, const QRect& r, const char* text, const QString& tip) {
        AddCheckBox(CheckPFilter, "CheckPFilter", index, r, QString::fromLatin1(text), tip)->setEnabled(false);
    };
    pfilter(0, {66, 508, 62, 18}, "Fixed", QStringLiteral("Include fixed propellers.") + kSeeHelp);
    pfilter(1, {130, 508, 74, 18}, "Folding", QStringLiteral("Include folding propellers.") + kSeeHelp);
    pfilter(2, {206, 508, 104, 18}, "Bookmarked", QStringLiteral("Bookmarked propellers only.") + kSeeHelp);
    pfilter(3, {312, 508, 102, 18}, "Match motor",
            QStringLiteral("Propellers matching the selected drive only. ") + kSeeHelp);

    PopupProps = Register(new QComboBox(MainRect), "PopupProps");
    PopupProps->setGeometry(22, 530, 220, 22);
    hold(2, {248, 532, 56, 18});

    // The buttons carry no text, only the indicator beside the row they belong to. Those of
    // RadioMain share MainRect as their parent, which is what makes Qt keep them mutually
    // exclusive; a button put on another parent would drop out of that group.
    auto radio = [this](int index, const QRect& r, const QString& tip, bool hidden, bool disabled) {
        auto* b = Register(new QRadioButton(MainRect), "RadioMain", index);
        b->setGeometry(r);
        b->setToolTip(tip);
        b->setVisible(!hidden);
        b->setEnabled(!disabled);
        ApplyFont(b, 10);
        RadioMain[index] = b;
    };
    radio(0, {2, 409, 18, 18}, QStringLiteral("Select motor graph view.") + kSeeHelp, false, false);
    radio(1, {2, 533, 18, 18}, QStringLiteral("Select propeller graph view.") + kSeeHelp, false, false);
    radio(2, {2, 587, 18, 18}, QStringLiteral("Select graph view of scan run result"), false, true);

    StaticRem = Register(DoubleClickLabel(MainRect, {22, 428, 296, 16}, QStringLiteral("Remarks"), 10), "StaticRem");
    Static_weight = Register(DoubleClickLabel(MainRect, {330, 428, 120, 16}, QStringLiteral("Weight")),
                             "Static_weight");

    AddStaticmain(EscCaption, MainRect, {600, 328, 90, 14}, QStringLiteral("ESC"),
         {.points = 10, .align = Qt::AlignRight, .colour = QColor(128, 128, 128)});
    AddStaticmain(MotorKt, MainRect, {460, 428, 110, 16}, QStringLiteral("Kt"))
        ->setToolTip(QStringLiteral("Kt is a motor constant, that indicates the amount of torque the motor produces "
                                    "as a result of the electric current flow. "));

    Static_ns = Register(DoubleClickLabel(MainRect, {330, 444, 120, 14}, QStringLiteral("ns")), "Static_ns");
    Static_ns->setToolTip(QStringLiteral(
        "ns is the calculated rpm/V and approximates the real world specific no load speed of the motor. It is not "
        "the generator constant, Kv, which indicates the ideal specific no load speed the motor would reach if no "
        "losses occurred."));

    AddStaticmain(MotorRd, MainRect, {574, 428, 116, 16}, QStringLiteral("Rd"), {.align = Qt::AlignRight})
        ->setToolTip(QStringLiteral(
            "Rd indicates the dynamic resistance of all of the drive  components including ESC, wires, connectors "
            "and the motor. Rd is NOT a constant and varies  slightly with the applied voltage and therefore the "
            "RPM."));

    // Shares its place with the PropSpeed read-out made below: y 530 to 552 around 532 to 548, at
    // the same x and width. It starts hidden, so the read-out is what shows at first.
    QLineEdit* rpm = edit(MainRect, 9, {430, 530, 80, 22}, QStringLiteral("0"), Qt::AlignRight);
    ApplyFont(rpm, 11, true);
    rpm->setVisible(false);

    // The drive read-out: caption and value, four rows, two columns.
    const Style value{.bold = true, .align = Qt::AlignRight};
    // The rows are 16 pixels apart, from 532 to 580, and the values end at x 510 and 690. Their
    // captions are made in the second step with the same y values, so a row has to be moved in
    // both places. The texts given here only stand until a result is shown.
    AddStaticmain(PropSpeed, MainRect, {430, 532, 80, 16}, QStringLiteral("rpm"), value);
    AddStaticmain(StaticThrust, MainRect, {430, 548, 80, 16}, QStringLiteral("g"), value);
    AddStaticmain(Speed, MainRect, {430, 564, 80, 16}, QStringLiteral("[km/h]"), value);
    AddStaticmain(ThrustEfficiency, MainRect, {430, 580, 80, 16}, QStringLiteral("[g/W]"), value);
    AddStaticmain(Current, MainRect, {620, 532, 70, 16}, QStringLiteral("[A]"), value);
    AddStaticmain(PowerIn, MainRect, {620, 548, 70, 16}, QStringLiteral("[W]"), value);
    AddStaticmain(PowerOut, MainRect, {620, 564, 70, 16}, QStringLiteral("[W]"), value);
    AddStaticmain(DriveEfficiency, MainRect, {620, 580, 70, 16}, QStringLiteral("(%)"), value);
    AddStaticmain(MotorMaxEta, MainRect, {460, 444, 230, 14}, QStringLiteral("Max. Eta"), {.align = Qt::AlignRight});
    AddStaticmain(SupplyUnit, MainRect, {360, 347, 14, 16}, QStringLiteral("V"));
    // For the altitude and temperature labels, the x and width given here are starting values that
    // PlaceNumberFields replaces; y and height remain in force.
    AddStaticmain(TemperatureUnit, MainRect, {656, 511, 30, 16}, QStringLiteral("°C"));
    AddStaticmain(TemperatureCaption, MainRect, {532, 511, 84, 16}, QStringLiteral("Temperature"),
                  {.align = Qt::AlignRight})
        ->setToolTip(QStringLiteral("Air temperature"));
    AddStaticmain(AltitudeUnit, MainRect, {514, 511, 16, 16}, QStringLiteral("m"));
    AddStaticmain(AltitudeCaption, MainRect, {414, 511, 50, 16}, QStringLiteral("Altitude"), {.align = Qt::AlignRight})
        ->setToolTip(QStringLiteral("Operating altitude"));
    AddStaticmain(MotorMaxCurrent, MainRect, {22, 444, 296, 14}, QStringLiteral("max"));

    Separator1 = Register(new QFrame(MainRect), "Separator1");
    Separator1->setFrameShape(QFrame::HLine);
    Separator1->setFrameShadow(QFrame::Sunken);
    Separator1->setGeometry(40, 606, 631, 4);

    AddStaticmain(PackVoltage, MainRect, {376, 347, 58, 16}, QStringLiteral("[Volt]"));

    // page1 and page2 are used by the next two creation steps.
    page1->setObjectName(QStringLiteral("PagePanel1Page1"));
    page2->setObjectName(QStringLiteral("PagePanel1Page2"));
}

// The second step: the read-out's captions, the warnings, the sliders, the scroll bar, the two
// limits and most of the reconfigurator's page. It takes the pages from PagePanel1 and so needs
// the first step done.
void MainWindow::_CreateControls1()
{
    QWidget* page1 = PagePanel1->widget(0);
    QWidget* page2 = PagePanel1->widget(1);
    AddStaticmain(PropSpeedCaption, MainRect, {324, 532, 104, 16}, QStringLiteral("Prop speed"));
    AddStaticmain(ThrustCaption, MainRect, {324, 548, 104, 16}, QStringLiteral("Static thrust"));
    AddStaticmain(SpeedCaption, MainRect, {324, 564, 104, 16}, QStringLiteral("Vopt"))
        ->setToolTip(QStringLiteral(
            "Vpitch is the theoretical pitch speed. Vopt is the flying speed, at which the propeller reaches it's "
            "efficiency maximum. As a rule of thumb, Vpitch should be at least 2.5 times the stall speed of your "
            "plane. "));
    AddStaticmain(ThrustEfficiencyCaption, MainRect, {324, 580, 104, 16}, QStringLiteral("Thrust efficiency"))
        ->setToolTip(QStringLiteral(
            "Thrust efficiency indicates the calculated propeller static  thrust per Watt of electrical input. It "
            "differs from Drive  efficiency in that it also includes the efficiency of the propeller.\n"
            "n100W is the speed at which the propeller is drawing 100W of mechanical power."));
    AddStaticmain(CurrentCaption, MainRect, {516, 532, 104, 16}, QStringLiteral("Current"));
    AddStaticmain(PowerInCaption, MainRect, {516, 548, 104, 16}, QStringLiteral("Power in"));
    AddStaticmain(PowerOutCaption, MainRect, {516, 564, 104, 16}, QStringLiteral("Power out"));
    AddStaticmain(EfficiencyCaption, MainRect, {516, 580, 104, 16}, QStringLiteral("Drive efficiency"))
        ->setToolTip(QStringLiteral(
            "Drive efficiency is the ratio of mechanical output power to the electrical input power. It includes all "
            "of the components of the  drive system including the ESC, wires, connectors, and the motor itself "
            "including a gearbox if used."));
    const Style caption{.points = 10, .colour = QColor(128, 128, 128)};
    // The captions are as wide as their texts, so the warnings beside them stay clear;
    // the gearbox and propeller captions sit between the rows above and below them.
    AddStaticmain(PropellerCaption, MainRect, {22, 494, 60, 14}, QStringLiteral("Propeller"), caption);
    AddStaticmain(GearboxCaption, MainRect, {22, 458, 60, 14}, QStringLiteral("Gearbox"), caption);
    AddStaticmain(MotorCaption, MainRect, {22, 368, 40, 14}, QStringLiteral("Motor"), caption);
    AddStaticmain(SupplyCaption, MainRect, {22, 328, 90, 14}, QStringLiteral("Power supply"), caption);

    StaticText1 = Register(NewLabel(MainRect, {128, 568, 190, 16}, QString()), "StaticText1");

    // Index 0 counts motors, 1 propellers. The label is empty until SetMotorFilter or
    // SetPropFilter writes to it; a filter that lets nothing pass returns before that, so the
    // previous number stays.
    auto count = [this](int index, const QRect& r) {
        QLabel* l = Register(NewLabel(MainRect, r, QString(), {.points = 10, .colour = QColor(128, 128, 128)}),
                             "FilterCount", index);
        l->setToolTip(QStringLiteral("Number of entries that have passed the filter bank.\nSee Help... "));
        FilterCount[index] = l;
    };
    count(0, {22, 385, 42, 16});
    count(1, {22, 509, 42, 16});

    StaticText2 = Register(NewLabel(MainRect, {128, 586, 190, 16}, QString()), "StaticText2");

    // The object name is "StaticT2" while the member is StatT2; a lookup by name has to use the
    // former.
    StatT2[0] = Register(NewLabel(page1, {4, 2, 60, 14}, QStringLiteral("max"), {.hidden = true}), "StaticT2", 0);

    // With tracking off, valueChanged comes when the handle is let go and not all along the drag.
    auto slider = [this, page1](const char* set, int y) {
        auto* s = Register(new QSlider(Qt::Horizontal, page1), set);
        s->setGeometry(364, y, 250, 16);
        s->setRange(0, 100);
        s->setValue(0);
        s->setSingleStep(1);
        s->setPageStep(20);
        s->setTracking(false);
        s->setToolTip(QStringLiteral("See Help..."));
        return s;
    };
    Slider1 = slider("Slider1", 22);
    Slider2 = slider("Slider2", 62);

    const Style warning{.bold = true, .colour = QColor(255, 0, 0), .hidden = true};
    // Starts at x 64, two pixels after the motor caption ends (22 + 40), and overlaps its row. A
    // wider caption would run into the warning.
    AddStaticmain(BatteryWarning, MainRect, {64, 366, 260, 16}, QStringLiteral("Battery Imax"), warning);
    Style escWarning = warning;
    // The ESC's note is the same warning aligned right: it ends at 452 + 238 = 690, where the ESC
    // picker ends as well.
    escWarning.align = Qt::AlignRight;
    AddStaticmain(EscNote, MainRect, {452, 366, 238, 16}, QStringLiteral("ESC Imax"), escWarning);
    AddStaticmain(PropSpeedWarning, MainRect, {22, 552, 296, 16}, QStringLiteral("Prop max rpm"), warning);

    // A child of content_ and not of MainRect, so it stays in place when the panel is moved under
    // it.
    ScrollBarY = Register(new QScrollBar(Qt::Vertical, content_), "ScrollBarY");
    // Beside the panel and wholly inside the window's width (at 705 its right edge stood
    // one pixel outside).
    ScrollBarY->setGeometry(kWidth - 16, 0, 16, 731);
    ScrollBarY->setRange(0, 100);
    ScrollBarY->setValue(0);
    ScrollBarY->setSingleStep(1);
    ScrollBarY->setPageStep(20);
    // Unlike the two sliders, the bar reports each position while it is dragged, so the view can
    // follow the handle.
    ScrollBarY->setTracking(true);
    ScrollBarY->setFocusPolicy(Qt::StrongFocus);

    auto text3 = [this, page1](int index, const QRect& r, const QString& text, const Style& s) {
        StaticText3[index] = Register(NewLabel(page1, r, text, s), "StaticText3", index);
    };
    text3(0, {364, 4, 250, 16}, QStringLiteral("Motor calculation reliability"), {.bold = true});
    text3(1, {364, 44, 250, 16}, QStringLiteral("Prop data reliability"), {.bold = true});
    // The three words divide the 250 pixels below the sliders: 364 to 444, 449 to 529 and 534 to
    // 614, where the sliders end too.
    text3(2, {364, 80, 80, 16}, QStringLiteral("low"), {.bold = true, .colour = QColor(255, 0, 0)});
    text3(3, {449, 80, 80, 16}, QStringLiteral("medium"),
          {.bold = true, .align = Qt::AlignHCenter, .colour = QColor(241, 205, 0)});
    text3(4, {534, 80, 80, 16}, QStringLiteral("high"),
          {.bold = true, .align = Qt::AlignRight, .colour = QColor(10, 255, 12)});

    // Stands at 296 to leave room for the save light at 286 to 292, between the arrows and the
    // motor picker, which ends at 282.
    MotorSelect[0] = Register(new LittleArrows(MainRect), "MotorSelect", 0);
    MotorSelect[0]->setGeometry(296, 405, 13, 23);
    MotorSelect[0]->setToolTip(QStringLiteral("Click down arrow to add motor graph for comparison.") + kSeeHelp);

    // The one motor filter box that starts enabled. For boxes 5 and 6 CheckMFilter_Open sets the
    // tick alone, so the enabled state given here is not changed by it.
    AddCheckBox(CheckMFilter, "CheckMFilter", 5, {318, 408, 100, 18}, QStringLiteral("Weight limit"),
                QStringLiteral("Exclude motors exceeding the specified weight.") + kSeeHelp);

    AddStaticmain(WeightLimitUnit, MainRect, {472, 409, 14, 16}, QStringLiteral("g"), {.disabled = true});

    AddCheckBox(CheckMFilter, "CheckMFilter", 6, {490, 408, 106, 18}, QStringLiteral("Current limit"),
                QStringLiteral("Applicable to scan run result only.\nSee Help on 'Match Prop'..."))
        ->setEnabled(false);

    AddStaticmain(CurrentLimitUnit, MainRect, {650, 409, 14, 16}, QStringLiteral("A"), {.disabled = true});
    const Style shownValue{.bold = true, .align = Qt::AlignRight, .hidden = true};
    AddStaticmain(GearEfficiency, MainRect, {306, 468, 120, 16}, QStringLiteral("Gear eta"), shownValue);

    PropSelect = Register(new LittleArrows(MainRect), "PropSelect");
    PropSelect->setGeometry(308, 529, 13, 23);
    PropSelect->setToolTip(QStringLiteral("Click down arrow to add propeller graph for comparison. ") + kSeeHelp);

    AddStaticmain(TotalWeight, MainRect, {450, 468, 240, 16}, QStringLiteral("Weight"), shownValue);

    RadioMain[3] = Register(new QRadioButton(MainRect), "RadioMain", 3);
    RadioMain[3]->setGeometry(2, 626, 18, 18);
    RadioMain[3]->setVisible(false);
    RadioMain[3]->setEnabled(false);

    // Labels 2 to 5 are the captions of the winding's four rows and 6 to 9 the registered values.
    // LoadReconfig and FollowRegisteredMotor write row i to label 6 + i and field 5 + i, in the
    // order Winding returns: stator height, turns, wire diameter, termination. A change of that
    // order has to be made in the captions, the fields and Winding together.
    auto staticM = [this, page2](int index, const QRect& r, const QString& text, const Style& s = {}) {
        StaticM[index] = Register(NewLabel(page2, r, text, s), "StaticM", index);
    };
    staticM(0, {140, 4, 80, 16}, QStringLiteral("Registered"), {.bold = true, .align = Qt::AlignRight});
    staticM(1, {232, 4, 70, 16}, QStringLiteral("Modified"), {.bold = true});
    staticM(2, {0, 27, 144, 16}, QStringLiteral("Stator Height"), {.align = Qt::AlignRight});
    staticM(3, {0, 51, 144, 16}, QStringLiteral("Turns"), {.align = Qt::AlignRight});
    staticM(4, {0, 75, 144, 16}, QStringLiteral("Wire diameter [mm]"), {.align = Qt::AlignRight});
    staticM(5, {0, 99, 144, 16}, QStringLiteral("Termination"), {.align = Qt::AlignRight});
    // Gives y 27, 51, 75 and 99, the same rows as the captions.
    for (int i = 6; i <= 9; ++i)
        staticM(i, {150, 27 + 24 * (i - 6), 70, 16}, QStringLiteral("mm"), {.align = Qt::AlignRight});

    // The winding's numbers take any text; the reconfiguration refuses what is no number by name.
    auto edit = [this, page2](int index) {
        auto* e = Register(new QLineEdit(page2), "EditMain", index);
        // Field 5 stands at y 24, 6 at 48 and 7 at 72. Being 22 high, each is centred on its 16
        // pixel label, which starts three pixels lower.
        e->setGeometry(232, 24 + 24 * (index - 5), 64, 22);
        e->setAlignment(Qt::AlignRight);
        EditMain[index] = e;
    };
    edit(5);
    edit(6);
    edit(7);
}

// The third step: the termination field, the motor and ESC pickers, the save light with its timers
// and the remaining buttons. It ends with a pass over all radio buttons and so has to come after
// the other two.
void MainWindow::_CreateControls2()
{
    QWidget* page1 = PagePanel1->widget(0);
    QWidget* page2 = PagePanel1->widget(1);

    // Continues the rows of fields 5 to 7 at y 96. It is made apart from them because it alone
    // gets a validator and a larger font.
    auto* termination = Register(new QLineEdit(QStringLiteral("Y"), page2), "EditMain", 8);
    termination->setGeometry(232, 96, 64, 22);
    termination->setAlignment(Qt::AlignRight);
    // One letter or digit at most, which fits the "Y" and "D" that Winding returns. The window is
    // the validator's parent and keeps it alive for the field.
    termination->setValidator(MaskValidator(QStringLiteral("A"), this));
    ApplyFont(termination, 12);
    EditMain[8] = termination;

    StaticText4 = Register(NewLabel(page2, {340, 24, 300, 44},
                                    QStringLiteral("The Reconfigurator provides a rough estimation of the effect of "
                                                   "modifications on the selected motor."),
                                    {.colour = QColor(65, 65, 65)}),
                           "StaticText4");
    StaticText4->setWordWrap(true);

    MotorSelect[1] = Register(new LittleArrows(page2), "MotorSelect", 1);
    MotorSelect[1]->setGeometry(306, 24, 13, 23);

    AddStaticmain(PackWeight, MainRect, {330, 366, 120, 16}, QStringLiteral("Weight"), {.hidden = true});
    const Style shownValue{.bold = true, .align = Qt::AlignRight, .hidden = true};
    AddStaticmain(GearWeight, MainRect, {306, 484, 120, 16}, QStringLiteral("Weight"), shownValue);

    SaveLight = Register(new Oval(QColor(255, 0, 0), QColor(126, 126, 126), MainRect), "SaveLight");
    SaveLight->setGeometry(286, 414, 6, 6);
    SaveLight->setVisible(false);
    // The tip is the text WhyNotSaved returns at this moment; the widget keeps that string, so a
    // later reason has to be set anew.
    SaveLight->setToolTip(WhyNotSaved());

    AddStaticmain(FlyingTime, MainRect, {450, 484, 240, 16}, QStringLiteral("WOT flying time"), shownValue);

    RecalcButton = Register(new QPushButton(QStringLiteral("Recalc"), MainRect), "RecalcButton");
    RecalcButton->setGeometry(2, 430, 32, 12);
    ApplyFont(RecalcButton, 8);
    RecalcButton->setFlat(true);
    RecalcButton->setVisible(false);

    PushScan = Register(new QPushButton(QStringLiteral("Match Prop"), MainRect), "PushScan");
    PushScan->setGeometry(22, 587, 100, 18);
    // The button takes no keyboard focus, so a click on it does not end the editing of the field
    // that has it.
    PushScan->setFocusPolicy(Qt::NoFocus);
    PushScan->setToolTip(QStringLiteral("Scan the database for motors matching the selected propeller.") + kSeeHelp);

    // Starting a single-shot timer that is still running begins its 100 ms again, so several
    // starts in quick succession lead to one SaveTimer_Action.
    SaveTimer = new QTimer(this);
    SaveTimer->setObjectName(QStringLiteral("SaveTimer"));
    SaveTimer->setSingleShot(true);
    SaveTimer->setInterval(100);
    // Idle until the first display of a drive arms it.
    connect(SaveTimer, &QTimer::timeout, this, [this] { SaveTimer_Action(); });
    // Tries again, a second later, to store a change that could not be written. It fires once per
    // start; the handler below starts it again for as long as it has to wait.
    SaveRetry = new QTimer(this);
    SaveRetry->setObjectName(QStringLiteral("SaveRetry"));
    SaveRetry->setSingleShot(true);
    SaveRetry->setInterval(1000);
    connect(SaveRetry, &QTimer::timeout, this, [this] {
        // Nothing is left to store, or the document is closed: the retries end here, as the timer
        // is not started again.
        if (!driveUnsaved_ || !db->IsOpen())
            return;
        // Not inside another work's transaction, nor while a script holds the document,
        // nor behind a question about the change (SaveOrCompare). What it stores is the
        // copy asked for, whichever drive the window shows meanwhile.
        if (db->WriteMustWait() || db->Busy() || changeAsked_) {
            // The timer has already run out when this is reached. Without a new start the change
            // would wait with nothing left to retry it.
            SaveRetry->start();
            return;
        }
        StoreShownDrive(true);
    });

    PopupMotors = Register(new QComboBox(MainRect), "PopupMotors");
    PopupMotors->setGeometry(22, 406, 260, 22);
    // The drives are read as the picker shows them: neither its size nor its list may
    // ask for every row's text.
    motorRows_ = new MotorPickerModel(QStringLiteral("New motor"), PopupMotors);
    // The model is a child of the picker and goes with it; motorRows_ must not be used once the
    // picker is gone. SetMotorFilter reads the number of drives from this model and not from the
    // picker's count.
    PopupMotors->setModel(motorRows_);
    // This policy takes the picker's size from a minimum length instead of measuring the text of
    // each row.
    PopupMotors->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With uniform sizes the list measures one row and uses it for the rest. The cast leaves a
    // view of another type as it is.
    if (auto* list = qobject_cast<QListView*>(PopupMotors->view()))
        list->setUniformItemSizes(true);

    // Buttons 4 and 5 continue the column of button 3 in steps of 24: 626, 650, 674. All three are
    // both hidden and disabled, so bringing one into use takes two calls.
    auto radio = [this](int index, int y) {
        auto* b = Register(new QRadioButton(MainRect), "RadioMain", index);
        b->setGeometry(2, y, 18, 18);
        b->setVisible(false);
        b->setEnabled(false);
        RadioMain[index] = b;
    };
    radio(4, 650);
    radio(5, 674);

    PopupESC = Register(new QComboBox(MainRect), "PopupESC");
    PopupESC->setGeometry(470, 344, 220, 22);

    AddStaticmain(ThrustEstimated, page1, {364, 114, 250, 16}, QStringLiteral("Static thrust estimated"),
         {.points = 10, .colour = QColor(128, 128, 128), .hidden = true});

    RadioMain[6] = Register(new QRadioButton(MainRect), "RadioMain", 6);
    RadioMain[6]->setGeometry(2, 346, 18, 18);
    RadioMain[6]->setToolTip(QStringLiteral("Select motor graph view.") + kSeeHelp);
    // Hidden but not disabled, unlike buttons 3 to 5: making it visible is enough to use it.
    RadioMain[6]->setVisible(false);

    AddStaticmain(MotorEstimated, page1, {364, 98, 250, 16}, QStringLiteral("Motor performance estimated"),
         {.points = 10, .colour = QColor(128, 128, 128), .hidden = true});

    // Buttons 3 to 6 get their font here; 0 to 2 had it already. The loop does not check for null,
    // so each slot of RadioMain has to be filled by now, and a longer set needs its new button
    // made before this point.
    for (QRadioButton* b : RadioMain)
        ApplyFont(b, 10);
}
