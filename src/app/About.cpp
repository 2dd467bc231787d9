/*
 * Builds the product's information dialog from labels and a Close button, keeping at most one
 * tracked at a time. The constructor lays everything out with fallback texts and registers a menu
 * command, then Event_Open fills in the live version, build and link texts. Button, Escape and
 * menu command all end in close(), which also destroys the window. The link is a plain label whose
 * mouse presses reach the dialog through an event filter.
 */
#include "app/About.h"

#include "app/App.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "app/LayoutFont.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// Becomes null by itself when the dialog is destroyed, so the next Instance() call builds a new
// one.
QPointer<About> theAbout;

// The parent owns the returned label. The colour is pasted into a style sheet, so it must be
// written in a form style sheets accept, such as "#3E3E3E".
QLabel* MakeLabel(QWidget* parent, QRect geometry, const QString& text, int points, const QString& colour,
                  bool bold = false, bool underline = false)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ApplyLayoutFont(label, {.points = points, .bold = bold, .underline = underline});
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return label;
}

}

About* About::Instance()
{
    if (!theAbout)
        theAbout = new About;
    return theAbout;
}

About::About()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // Event_Open runs only from the constructor, so a window that outlived its closing would come
    // back with old texts.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quarnel"));
    setFixedSize(306, 259);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    StaticText1 = MakeLabel(this, {20, 15, 266, 23}, QStringLiteral("Quarnel"), 16, QStringLiteral("#000000"), true);
    StaticText2 = MakeLabel(this, {20, 38, 266, 18}, QStringLiteral("Version 3.0"), 12, QStringLiteral("#3E3E3E"));
    StaticText5 = MakeLabel(this, {20, 56, 266, 16}, QStringLiteral("Build #"), 9, QStringLiteral("#444444"));
    // Description and credits run a little wider than the other texts, to keep their lines whole.
    StaticText3 = MakeLabel(this, {4, 80, 298, 36},
                            QStringLiteral("Computation of the complete power train\n"
                                           "for electrically powered model airplanes"),
                            12, QStringLiteral("#000000"));
    StaticText4 = MakeLabel(this, {4, 120, 298, 70},
                            QStringLiteral("Design and programming: the Quarnel team\n"
                                           "Propeller data: UIUC Propeller Database\n"
                                           "Built with Qt and SQLite"),
                            11, QStringLiteral("#000000"));
    StaticText4->setWordWrap(true);
    StaticText6 = MakeLabel(this, {20, 192, 266, 16}, QStringLiteral("Homepage"), 11, QStringLiteral("#0000FF"),
                            false, true);
    StaticText6->setCursor(Qt::PointingHandCursor);
    StaticText6->installEventFilter(this);

    PushButton1 = new QPushButton(QStringLiteral("Close"), this);
    PushButton1->setGeometry(113, 219, 80, 20);
    ApplyLayoutFont(PushButton1, {});
    // Buttons in a QDialog are auto-default, which would let Enter press Close from elsewhere in
    // the window.
    PushButton1->setAutoDefault(false);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    AddMenuHandlers();
    // Must follow the creation of the labels, since it overwrites their texts.
    Event_Open();
}

void About::Event_Open()
{
    // Without an App object the constructor's "Version 3.0" and "Build #" stay.
    if (App* app = App::Instance()) {
        StaticText2->setText(app->LongVersion());
        StaticText5->setText(app->PackageInfo());
    }
    StaticText6->setText(Prefs::Text(Prefs::Key::HomeServer));
}

void About::PushButton1_Action()
{
    close();
}

void About::reject()
{
    // Escape closes the window as its Close button does.
    QDialog::reject();
    // The base call has already hidden the dialog, so the close event sent here does not call
    // reject() again.
    close();
}

bool About::StaticText6_MouseDown(int, int)
{
    // The label's visible text is itself the address opened.
    Dialogs().OpenUrl(StaticText6->text());
    return false;
}

void About::AddMenuHandlers()
{
    // Registered under this window, so App drops the handler, and its captured pointer, when the
    // window is destroyed.
    if (App* app = App::Instance())
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] { return _FileCloseWindow_Action(); });
}

bool About::_FileCloseWindow_Action()
{
    close();
    return false;
}

bool About::eventFilter(QObject* watched, QEvent* event)
{
    // A press of any mouse button counts, not only the left.
    if (watched == StaticText6 && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        StaticText6_MouseDown(e->position().toPoint().x(), e->position().toPoint().y());
        // Consumes the press, so the label itself never receives it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
