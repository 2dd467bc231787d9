/*
 * Connects a motor editor's controls to a Capture object that reads measured points from a serial
 * instrument. User actions go in through the signal handlers: the source and port pickers, the row
 * buttons, Record, the log box and the Return key. Capture answers through the methods that write
 * field texts, show its state and report the conditions of a row. The row selected in Capture
 * decides which line's fields are filled. With the data logger as source, a separate window
 * receives the records and hands values back through UnitestValues.
 */
#include "editors/MotorCapture.h"

#include "core/Prefs.h"

#include "devices/MotorLog.h"
#include "mainwindow/PickerFill.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

using Instruments::Quantity;
using Instruments::Source;

namespace {
// Indexed by the capture state, as LampColours is, so both arrays need one entry per state in the
// same order.
const char* const StatusTexts[] = {"Click 'Record' for quiescent current", "Please wait ...",
                                   "Run motor, then click 'Record", "Recording ... until you click 'Stop'",
                                   "Select row for recording"};
const char* const LampColours[] = {"#BDBDBD", "#F1EE00", "#00EE00", "#FF0000", "#BDBDBD"};
}

MotorCapture::MotorCapture(const CaptureControls& controls, QObject* parent)
    : QObject(parent)
    , c_(controls)
    , capture_(*this)
{
    connect(c_.PopupAcq, &QComboBox::currentIndexChanged, this, &MotorCapture::PopupAcq_Change);
    connect(c_.PopupSerial, &QComboBox::currentIndexChanged, this, &MotorCapture::PopupSerial_Change);
    for (int k = 0; k < int(c_.RadioMot.size()); ++k) {
        QRadioButton* radio = c_.RadioMot[k];
        // toggled also fires for the button that goes off, so only the one switched on selects its
        // row. A button checked by code, as in UnitestValues, arrives here too.
        connect(radio, &QRadioButton::toggled, this, [this, k](bool on) {
            if (on)
                capture_.SelectRow(k);
        });
        // A click on the row's button that is on already switches nothing on, yet it is
        // the user's way to take that row again (out of state 4 among others).
        connect(radio, &QRadioButton::pressed, this, [this, k, radio] { pressedOn_ = radio->isChecked() ? k : -1; });
        // Clicking a button that was off selects through toggled and leaves pressedOn_ at -1, so
        // one click never selects the row twice.
        connect(radio, &QRadioButton::clicked, this, [this, k] {
            if (std::exchange(pressedOn_, -1) == k)
                capture_.SelectRow(k);
        });
    }
    connect(c_.StartStopButton, &QPushButton::clicked, this, [this] { capture_.RecordButton(); });
    connect(c_.CheckWriteLog, &QCheckBox::toggled, this, &MotorCapture::CheckWriteLog_Action);
    for (QLineEdit* field : c_.EditF)
        if (field)
            field->installEventFilter(this);
}

MotorCapture::~MotorCapture()
{
    // The editor's controls may be gone already: the read-out window closes without
    // touching them.
    closing_ = true;
    Close();
}

void MotorCapture::Close()
{
    // The sink is removed before the window closes, so no further record is passed to it.
    capture_.Port().Close();
    capture_.CloseLog();
    capture_.SetLoggerSink({});
    if (wuni_)
        wuni_->close();
}

void MotorCapture::PopupAcq_Change(int row)
{
    // The row number is the Source value itself; -1, a picker without a choice, is turned away
    // before the cast.
    if (row < 0 || row > int(Source::DataLogger))
        return;
    const auto source = static_cast<Source>(row);
    capture_.SetSource(source);
    const bool instrument = source != Source::Manually;
    if (instrument) {
        // Without the block, clearing, filling and choosing would each run PopupSerial_Change and
        // could open a port and overwrite the stored row. The port is opened once, by the direct
        // call after this block.
        for (QRadioButton* radio : c_.RadioMot)
            radio->show();
        // The system's ports; the one that opened last is chosen again, which opens it.
        const QSignalBlocker block(c_.PopupSerial);
        c_.PopupSerial->clear();
        c_.PopupSerial->addItems(SerialPorts::Names());
        bool numeric = false;
        int stored = Prefs::Text(Prefs::Key::Serial).toInt(&numeric);
        if (!numeric || stored < 0)
            stored = 0;
        // A stored row beyond the list chooses nothing: with 2 in the preferences and two ports
        // present, the index becomes -1, no port is opened and the preference stays as it is.
        c_.PopupSerial->setCurrentIndex(stored < c_.PopupSerial->count() ? stored : -1);
    }
    if (instrument)
        PopupSerial_Change(c_.PopupSerial->currentIndex());
    for (QRadioButton* radio : c_.RadioMot)
        radio->setVisible(instrument);
    if (c_.serialLabel)
        c_.serialLabel->setVisible(instrument);
    c_.PopupSerial->setVisible(instrument);
    const bool recordControls = instrument && source != Source::DataLogger;
    c_.StartStopButton->setVisible(recordControls);
    c_.RecLight->setVisible(recordControls);
    c_.recText->setVisible(recordControls);
    c_.CheckWriteLog->setVisible(recordControls);

    if (source == Source::DataLogger) {
        // The window and its sink are made together and reused while wuni_ is set; UnitestClosing
        // clears both, so the next choice of the data logger makes new ones.
        if (!wuni_) {
            const QPoint at = c_.window->frameGeometry().topLeft();
            wuni_ = new UnitestWindow(*this, at.x(), at.y(), capture_, c_.window);
            capture_.SetLoggerSink([window = wuni_](const QByteArray& record) {
                if (window)
                    window->EvalUnitest(record);
            });
        }
        wuni_->show();
        wuni_->raise();
    }
}

void MotorCapture::PopupSerial_Change(int row)
{
    if (row < 0 || row >= c_.PopupSerial->count())
        return;
    // Only a port that opened is remembered, so a failed attempt keeps the earlier choice.
    if (capture_.OpenPort(c_.PopupSerial->itemText(row)))
        Prefs::SetOrSay(Prefs::Key::Serial, QString::number(row));
}

QLineEdit* MotorCapture::Field(int row, Quantity quantity) const
{
    // Each quantity has a block of six consecutive fields, one per row: row 2 has its voltage in
    // EditF[13], speed in EditF[19] and current in EditF[25].
    const int base = quantity == Quantity::Voltage ? 11 : quantity == Quantity::Speed ? 17 : 23;
    const size_t index = static_cast<size_t>(base + row);
    return index < c_.EditF.size() ? c_.EditF[index] : nullptr;
}

QString MotorCapture::FieldText(int row, Quantity quantity) const
{
    const QLineEdit* field = Field(row, quantity);
    return field ? field->text() : QString();
}

void MotorCapture::SetFieldText(int row, Quantity quantity, const QString& text)
{
    if (QLineEdit* field = Field(row, quantity))
        field->setText(text);
}

void MotorCapture::ShowState(int state, int row, bool meansWritten)
{
    // The state is used as an index unchecked, so it must be 0 to 4.
    c_.RecLight->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #5E5E5E; border-radius: 6px")
                                   .arg(QLatin1String(LampColours[state])));
    c_.recText->setText(QString::fromLatin1(StatusTexts[state]));
    if (state == Capture::Idle || state == Capture::Recording || state == Capture::Done)
        c_.StartStopButton->setText(state == Capture::Recording ? QStringLiteral("Stop") : QStringLiteral("Record"));
    if (state == Capture::Idle)
        c_.StartStopButton->setEnabled(true);
    // Once disabled here, the button stays so until the state returns to Idle; the states not
    // named leave it as it was.
    if (state == Capture::Done)
        c_.StartStopButton->setEnabled(false);
    // The row's fields: plain and black when idle, bold and red while recording, black
    // again once the means stand in them.
    const bool styled = state == Capture::Idle || state == Capture::Recording || (state == Capture::Done && meansWritten);
    if (!styled)
        return;
    for (Quantity q : {Quantity::Voltage, Quantity::Speed, Quantity::Current}) {
        QLineEdit* field = Field(row, q);
        if (!field)
            continue;
        QFont font = field->font();
        // In Done the weight is left alone, so means just recorded stay bold while the red goes.
        if (state != Capture::Done)
            font.setBold(state == Capture::Recording);
        field->setFont(font);
        field->setStyleSheet(state == Capture::Recording ? QStringLiteral("color: #FF0000") : QString());
    }
}

void MotorCapture::ClearLogBox()
{
    // Unticking a ticked box runs CheckWriteLog_Action, which closes the log; a box already clear
    // sends no signal.
    c_.CheckWriteLog->setChecked(false);
}

bool MotorCapture::InFront() const
{
    return c_.window->isActiveWindow();
}

QString MotorCapture::ConditionsLine(int row) const
{
    const size_t r = static_cast<size_t>(row);
    const bool noLoad = r < c_.noLoad.size() && c_.noLoad[r] && c_.noLoad[r]->isChecked();
    // The propeller as its row names it, the name as stored.
    QString propeller;
    if (r < c_.propellers.size() && c_.propellers[r]) {
        // The row's display text serves only where the picker stored no separate name.
        const QVariant typed = c_.propellers[r]->currentData(PickerFill::TypedTextRole);
        propeller = typed.isValid() ? typed.toString() : c_.propellers[r]->currentText();
    }
    auto text = [this](size_t index) { return index < c_.EditF.size() && c_.EditF[index] ? c_.EditF[index]->text() : QString(); };
    return MotorLog::ConditionsLine(noLoad, propeller, text(29 + r), text(35 + r));
}

void MotorCapture::UnitestValues(const QString& voltage, const QString& rpm, const QString& current)
{
    const int r = capture_.SelectedRow();
    SetFieldText(r, Quantity::Voltage, voltage);
    SetFieldText(r, Quantity::Speed, rpm);
    SetFieldText(r, Quantity::Current, current);
    // Checking the next button selects its row through toggled, so successive readings fill
    // successive lines. On the last row the selection stays, and a further reading overwrites that
    // line.
    if (r < Capture::Rows - 1 && r + 1 < int(c_.RadioMot.size()))
        c_.RadioMot[static_cast<size_t>(r + 1)]->setChecked(true);
}

void MotorCapture::UnitestClosing()
{
    capture_.SetLoggerSink({});
    if (closing_)
        return;
    // This runs PopupAcq_Change, which hides the instrument controls. While closing_ is set it
    // must not be reached, as the controls may no longer exist.
    c_.PopupAcq->setCurrentIndex(int(Source::Manually));
    wuni_ = nullptr;
}

void MotorCapture::CheckWriteLog_Action(bool ticked)
{
    if (!ticked) {
        capture_.CloseLog();
        return;
    }
    const QString name = c_.motorName ? c_.motorName() : QString();
    // If no log could be started the box is cleared again, which re-enters this handler with false
    // and ends in CloseLog.
    if (!capture_.StartLog(name))
        c_.CheckWriteLog->setChecked(false);
}

bool MotorCapture::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            capture_.ReturnKey();
    }
    // The key is not consumed, so the field still handles Return itself.
    return QObject::eventFilter(watched, event);
}
