#include "dialogs/PrintSelect.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "app/WindowMenuItem.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The line end of this platform (a line feed), as a key's text is compared with it.
const QString LineEnd = QStringLiteral("\n");
const QString CarriageReturn = QStringLiteral("\r");

}

PrintSelect::PrintSelect(QWidget* main)
    : QWidget(main, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                        | Qt::MSWindowsFixedSizeDialogHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Print Selection"));
    setFixedSize(400, 328);

    PrintDia = AddBox(Prefs::Key::PrintDia, QStringLiteral("Diagram"), 20, 90, 150);

    StaticText1 = new QLabel(QStringLiteral("Check the elements you want to have printed."), this);
    StaticText1->setGeometry(20, 20, 360, 17);
    StaticText1->setWordWrap(true);
    QFont small = StaticText1->font();
    small.setPointSize(10);
    StaticText1->setFont(small);

    PrintBat = AddBox(Prefs::Key::PrintBat, QStringLiteral("Power Supply"), 20, 114, 150);
    PrintESC = AddBox(Prefs::Key::PrintESC, QStringLiteral("ESC"), 20, 138, 150);
    PrintMotorSpecs = AddBox(Prefs::Key::PrintMotorSpecs, QStringLiteral("Motor Data"), 200, 162, 180);
    PrintGear = AddBox(Prefs::Key::PrintGear, QStringLiteral("Gearbox"), 20, 186, 150);
    PrintProp = AddBox(Prefs::Key::PrintProp, QStringLiteral("Propeller"), 20, 210, 150);
    PrintResult = AddBox(Prefs::Key::PrintResult, QStringLiteral("Performance Data"), 20, 234, 150);
    PrintTotal = AddBox(Prefs::Key::PrintTotal, QStringLiteral("Total weight"), 20, 258, 150);

    PushPrint = new QPushButton(QStringLiteral("Print"), this);
    PushPrint->setGeometry(300, 288, 80, 20);
    PushPrint->setDefault(true);
    PushPrint->setAutoDefault(true);
    connect(PushPrint, &QPushButton::clicked, this, [this] { PushPrint_Action(); });

    PushCancel = new QPushButton(QStringLiteral("Cancel"), this);
    PushCancel->setGeometry(20, 288, 80, 20);
    PushCancel->setAutoDefault(false);
    connect(PushCancel, &QPushButton::clicked, this, [this] { close(); });

    PrintMotor = AddBox(Prefs::Key::PrintMotor, QStringLiteral("Motor"), 20, 162, 150);
    PrintHeadline = AddBox(Prefs::Key::PrintHeadline, QStringLiteral("Headline"), 20, 40, 100);

    HeadlineField = new QLineEdit(this);
    HeadlineField->setObjectName(QStringLiteral("HeadlineField"));
    HeadlineField->setGeometry(20, 60, 360, 22);
    HeadlineField->setText(Prefs::Text(Prefs::Key::Headline));
    connect(HeadlineField, &QLineEdit::textChanged, this, [this] { textchanged = true; });
    HeadlineField->installEventFilter(this);
    textchanged = false;

    PrintWOTTime = AddBox(Prefs::Key::PrintWOTTime, QStringLiteral("WOT flying time"), 200, 258, 180);

    // What another print selection stores shows here at once; a headline being typed stays.
    connect(&ChangeNotices::Instance(), &ChangeNotices::PreferencesChanged, this, [this](const Prefs::Keys& changed) {
        for (const Box& b : boxes_)
            if (changed.Has(b.key))
                b.box->setChecked(Prefs::Bool(b.key));
        const QString headline = Prefs::Text(Prefs::Key::Headline);
        if (changed.Has(Prefs::Key::Headline) && !textchanged && HeadlineField->text() != headline) {
            HeadlineField->setText(headline);
            textchanged = false;
        }
    });

    show();
    if (App* app = App::Instance())
        mItem = app->AddWindowItem(this);
}

QCheckBox* PrintSelect::AddBox(Prefs::Key key, const QString& caption, int left, int top, int width)
{
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(Prefs::Name(key));
    box->setGeometry(left, top, width, 20);
    box->setChecked(Prefs::Bool(key));
    boxes_.push_back({box, key});
    const Box entry = boxes_.back();
    // Only a user's click writes the key; setting the box from code does not.
    connect(box, &QCheckBox::clicked, this, [this, entry] { Box_Action(entry); });
    return box;
}

QCheckBox* PrintSelect::BoxOf(Prefs::Key key) const
{
    for (const Box& b : boxes_)
        if (b.key == key)
            return b.box;
    return nullptr;
}

void PrintSelect::Box_Action(const Box& box)
{
    Prefs::SetOrSay(box.key, box.box->isChecked());
    if (box.box == PrintHeadline)
        StoreHeadlineIfChanged();
}

bool PrintSelect::StoreHeadline()
{
    // The flag goes first: a refusal's message takes the focus from the field, and
    // that focus loss must not store (and refuse) the same text a second time.
    textchanged = false;
    const QString text = HeadlineField->text();
    // A headline with ";" or "=" cannot be kept in the preference text: it is refused
    // with a message and stays in the field, so the user can correct it.
    const Prefs::Taken taken = Prefs::Set(Prefs::Key::Headline, text);
    if (!taken)
        Dialogs().Message(taken.Said(QStringLiteral("\"Headline\""), text)
                          + QStringLiteral(" Please remove them; the setting was not changed."));
    return bool(taken);
}

bool PrintSelect::StoreHeadlineIfChanged()
{
    return !textchanged || StoreHeadline();
}

bool PrintSelect::HeadlineField_KeyDown(const QString& key)
{
    // Only a line end stores here. Any other key leaves an edit pending, so that the
    // focus loss that Tab or a click causes right after still stores it. A headline
    // refused stays in the field for its correction: its Return prints nothing.
    if (key == LineEnd)
        return !StoreHeadline();
    if (key == CarriageReturn)
        return !StoreHeadlineIfChanged();
    return false;
}

void PrintSelect::HeadlineField_LostFocus()
{
    StoreHeadlineIfChanged();
}

bool PrintSelect::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == HeadlineField) {
        if (event->type() == QEvent::KeyPress && HeadlineField_KeyDown(static_cast<QKeyEvent*>(event)->text()))
            return true;
        if (event->type() == QEvent::FocusOut)
            HeadlineField_LostFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void PrintSelect::PushPrint_Action()
{
    close();
    emit PrintRequested();
}

void PrintSelect::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && PushPrint->isEnabled()) {
        PushPrint->click();
        return;
    }
    // Escape cancels, as "Cancel" does.
    if (event->key() == Qt::Key_Escape) {
        PushCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PrintSelect::closeEvent(QCloseEvent* event)
{
    // An edit not yet stored is stored now, so that "Print" prints the headline as typed.
    StoreHeadlineIfChanged();
    delete mItem.data();
    emit Closed();
    QWidget::closeEvent(event);
}
