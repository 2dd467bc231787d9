/*
 * Keeps one notice on screen at a time and carries it from creation to deletion. Notice() and
 * Open() share a static guarded pointer: the first reuses the window it holds while that is
 * visible and otherwise builds another, the second merely looks. Ending the dialog schedules its
 * deletion, which clears the pointer; the web button does not end it.
 */
#include <algorithm>

#include "dialogs/NewVersion.h"

#include "core/BuildInfo.h"
#include "core/DialogHost.h"
#include "app/LayoutFont.h"
#include "core/Prefs.h"

#include <QLabel>
#include <QPushButton>

NewVersion* NewVersion::Notice()
{
    // A notice closed a moment ago is on its way out: a new one takes its place.
    if (!instance_ || !instance_->isVisible())
        instance_ = new NewVersion;
    instance_->show();
    instance_->raise();
    instance_->activateWindow();
    return instance_;
}

// Deletion waits for the event loop, so a closed notice can still be in the pointer; the
// visibility test keeps it from being handed out.
NewVersion* NewVersion::Open() { return instance_ && instance_->isVisible() ? instance_.data() : nullptr; }

NewVersion::NewVersion()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Modal yet opened with show(): other windows are blocked, but Notice() returns at once.
    setModal(true);
    setFixedSize(400, 200);
    setWindowTitle(QStringLiteral("Quarnel"));
    ApplyLayoutFont(this, {});

    StaticText1 = new QLabel(QStringLiteral("A new Quarnel version is available"), this);
    StaticText1->setGeometry(20, 32, 360, 25);
    StaticText1->setAlignment(Qt::AlignCenter);
    ApplyLayoutFont(StaticText1, {.points = 14, .bold = true});

    StaticText2 = new QLabel(QStringLiteral("This program version cannot load the latest update. Please download "
                                            "the new Quarnel version. "),
                             this);
    StaticText2->setGeometry(20, 80, 360, 52);
    StaticText2->setWordWrap(true);
    StaticText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    PushButton1 = new QPushButton(QStringLiteral("Later"), this);
    PushButton1->setGeometry(20, 152, 80, 20);
    // Without this, the button would take over Return whenever it had the focus.
    PushButton1->setAutoDefault(false);
    PushButton2 = new QPushButton(QStringLiteral("Go to ") + QLatin1String(BuildInfo::Website), this);
    // The address is the build's: the button grows to the left when its caption needs it.
    const int width = std::max(200, PushButton2->sizeHint().width());
    // The right edge stays at 380, in line with the labels: a hint of 240 puts the left edge at
    // 140.
    PushButton2->setGeometry(380 - width, 152, width, 20);
    PushButton2->setDefault(true);

    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    // However it ends ("Later", Escape, the close box), the notice goes.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

void NewVersion::PushButton1_Action() { reject(); }

void NewVersion::PushButton2_Action()
{
    const QString address = Prefs::Text(Prefs::Key::HomeServer).trimmed();
    const QString lower = address.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))) {
        Dialogs().Message(QStringLiteral("The home server address \"%1\" is not a web address (http or https).")
                              .arg(address));
        return;
    }
    Dialogs().OpenUrl(address);
}
