#include "dialogs/PrefsDia.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "app/LayoutFont.h"
#include "app/MailPassword.h"
#include "dialogs/PrefsRules.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <utility>

namespace {

using K = Prefs::Key;

// The check boxes and sliders by index, with their keys.
const std::pair<int, K> CheckKeys[] = {{0, K::DoSave}, {4, K::UseProxy}, {5, K::Include}, {7, K::ScanInclude}};
const K SlideKeys[] = {K::ExcMotImax, K::ExcBatIpeak, K::ExcPropRPM};
constexpr int kPasswordField = 4;
constexpr int kVersionField = 7;
// The label (StaticT) of each field, by the field's index.
constexpr size_t LabelOfField[] = {0, 1, 2, 3, 4, 7, 6, 8, 9};

}

std::optional<Prefs::Key> PrefsDia::FieldKey(int index)
{
    switch (index) {
    case 0: return K::Address;
    case 1: return K::SMTP;
    case 2: return K::Port;
    case 3: return K::User;
    case 5: return K::ProxyAddress;
    case 6: return K::ProxyPort;
    case 8: return K::HomeServer;
    default: return std::nullopt;
    }
}

PrefsDia::PrefsDia(ClassDB* db, QWidget* main)
    : QWidget(main, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      db_(db)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quarnel Preferences"));
    setFixedSize(600, 470);
    ApplyLayoutFont(this, {});
    EditF.assign(9, nullptr);
    CheckPref.assign(8, nullptr);
    StaticT.assign(16, nullptr);
    Group.assign(3, nullptr);

    Group[0] = new QGroupBox(QStringLiteral("Behavior"), this);
    Group[0]->setGeometry(20, 20, 560, 120);
    AddCheck(0, {26, 45, 230, 30}, QStringLiteral("Save configurations automatically"));
    AddCheck(5, {26, 75, 239, 30}, QStringLiteral("Include motors without weight data"));
    AddCheck(7, {26, 110, 230, 20}, QStringLiteral("Include all motors in \"Match prop\""));
    AddLabel(10, {270, 50, 166, 20}, QStringLiteral("Exceed motor max current"));
    AddLabel(14, {265, 80, 171, 20}, QStringLiteral("Exceed battery peak current"));
    AddLabel(15, {270, 110, 166, 20}, QStringLiteral("Exceed prop max rpm"));
    for (int i = 0; i < 3; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("Slide"));
        slider->setProperty("index", i);
        slider->setGeometry(440, 50 + 30 * i, 100, 16);
        const Prefs::Range range = Prefs::Info(SlideKeys[i]).range.value_or(Prefs::Range{});
        slider->setRange(static_cast<int>(range.min), static_cast<int>(range.max));
        slider->setSingleStep(1);
        slider->setPageStep(20);
        slider->setTracking(false);
        Slide.push_back(slider);
        QLabel* percent = AddLabel(11 + i, {545, 50 + 30 * i, 22, 20}, QStringLiteral("50%"));
        percent->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ApplyLayoutFont(percent, {9});
        connect(slider, &QSlider::valueChanged, this, [this, i] { Slide_ValueChanged(i); });
        connect(slider, &QSlider::sliderMoved, this, [this, i] { Slide_ValueChanged(i); });
    }

    // While the Reconfigurator has automatic saving off, the box shows it off, and why.
    SavingPaused = new QLabel(QStringLiteral("The Reconfigurator turned automatic saving off until the next start: "
                                             "tick the box and Save to turn it on now."),
                              this);
    SavingPaused->setObjectName(QStringLiteral("SavingPaused"));
    SavingPaused->setGeometry(26, 142, 554, 20);
    ApplyLayoutFont(SavingPaused, {9});
    SavingPaused->hide();

    Group[2] = new QGroupBox(QStringLiteral("Online data exchange"), this);
    Group[2]->setGeometry(20, 166, 560, 238);
    const auto grey = [this](const QRect& r, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setGeometry(r);
        label->setStyleSheet(QStringLiteral("color: rgb(102,102,102)"));
        return label;
    };
    StaticText1 = grey({40, 196, 200, 20}, QStringLiteral("Download of updates"));
    AddCheck(4, {400, 196, 140, 20}, QStringLiteral("Use HTTP proxy"));
    AddLabel(9, {40, 226, 106, 20}, QStringLiteral("Download server"));
    AddField(8, {150, 226, 154, 22})->setReadOnly(true);
    AddLabel(7, {306, 226, 90, 20}, QStringLiteral("Proxy address"));
    AddField(5, {400, 226, 160, 22});
    AddLabel(8, {40, 256, 106, 20}, QStringLiteral("Last update"));
    AddField(7, {150, 256, 154, 22})->setReadOnly(true);
    // The ports take every key typed: Save refuses what is no port number, by name. Each
    // is as wide as a port number needs, its right edge and its caption's place kept.
    const auto port = [this](int field, int caption, int top, const QString& text) {
        QLineEdit* edit = AddField(field, {516, top, 44, 22});
        const int width = std::max(edit->width(), NumberFieldWidth(edit, WholeRoom(1, 65535)));
        edit->setGeometry(560 - width, top, width, 22);
        AddLabel(caption, {edit->x() - 84, top, 80, 20}, text);
    };
    port(6, 6, 256, QStringLiteral("Proxy port"));
    StaticText3 = grey({40, 305, 200, 20}, QStringLiteral("Upload of database contributions"));
    port(2, 2, 304, QStringLiteral("SMTP port"));
    AddLabel(0, {39, 334, 107, 20}, QStringLiteral("My email address"));
    AddField(0, {150, 334, 154, 22});
    AddLabel(3, {315, 334, 80, 20}, QStringLiteral("Username"));
    AddField(3, {400, 334, 160, 22});
    // Inside the group's frame, a point smaller to fit.
    ApplyLayoutFont(AddLabel(1, {24, 360, 124, 30}, QStringLiteral("Outgoing mail server\n(e.g. mail.isp.net)")), {10});
    AddField(1, {150, 364, 154, 22});
    AddLabel(4, {313, 360, 82, 30}, QStringLiteral("Password\n(if necessary)"));
    AddField(kPasswordField, {400, 364, 160, 22})->setEchoMode(QLineEdit::Password);

    PushCancel = new QPushButton(QStringLiteral("Don't save"), this);
    PushCancel->setGeometry(355, 426, 110, 20);
    PushCancel->setAutoDefault(false);
    connect(PushCancel, &QPushButton::clicked, this, [this] { close(); });
    PushSave = new QPushButton(QStringLiteral("Save"), this);
    PushSave->setGeometry(501, 426, 79, 20);
    PushSave->setDefault(true);
    connect(PushSave, &QPushButton::clicked, this, [this] { PushSave_Action(); });

    // The controls inside a group box's frame belong to it.
    for (QGroupBox* group : {Group[0], Group[2]})
        for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (control != group && !qobject_cast<QGroupBox*>(control) && group->geometry().contains(control->geometry())) {
                const QPoint at = control->pos() - group->pos();
                control->setParent(group);
                control->move(at);
            }

    // The open handlers, once every control exists.
    for (int i = 0; i < static_cast<int>(EditF.size()); ++i)
        EditF_Open(i);
    for (const auto& [index, key] : CheckKeys)
        CheckPref_Open(index);
    for (int i = 0; i < 3; ++i)
        Slide_Open(i);
    connect(&ChangeNotices::Instance(), &ChangeNotices::PreferencesChanged, this, &PrefsDia::FollowPreferences);

    if (App* app = App::Instance()) {
        app->AddMenuHandler(this, QStringLiteral("FileSaveConfiguration"), [this] {
            SavePrefs();
            return true;
        });
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
            close();
            return false;
        });
    }
}

QLabel* PrefsDia::AddLabel(int index, const QRect& r, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("StaticT"));
    label->setProperty("index", index);
    label->setGeometry(r);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticT[static_cast<size_t>(index)] = label;
    return label;
}

QLineEdit* PrefsDia::AddField(int index, const QRect& r)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("EditF"));
    field->setProperty("index", index);
    field->setGeometry(r);
    field->installEventFilter(this);
    EditF[static_cast<size_t>(index)] = field;
    return field;
}

QCheckBox* PrefsDia::AddCheck(int index, const QRect& r, const QString& text)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QStringLiteral("CheckPref"));
    box->setProperty("index", index);
    box->setGeometry(r);
    CheckPref[static_cast<size_t>(index)] = box;
    connect(box, &QCheckBox::toggled, this, [this, index] { CheckPref_Action(index); });
    return box;
}

void PrefsDia::EditF_Open(int index)
{
    QLineEdit* field = EditF[static_cast<size_t>(index)];
    if (index == kPasswordField) {
        passwordShown_ = MailPassword::Get();
        field->setText(passwordShown_);
    } else if (index == kVersionField) {
        versionShown_ = db_ ? db_->GetUpdVersion() : QString();
        field->setText(versionShown_);
    } else if (const auto key = FieldKey(index)) {
        QString text = Prefs::Text(*key);
        // The ports show their default while the key is empty or absent.
        if (text.isEmpty() && (*key == K::Port || *key == K::ProxyPort))
            text = Prefs::Default(*key);
        field->setText(text);
    }
    // A read-only text longer than its field shows its beginning, and whole as tooltip.
    if (field->isReadOnly()) {
        field->setCursorPosition(0);
        field->setToolTip(field->fontMetrics().horizontalAdvance(field->text()) > field->contentsRect().width()
                              ? field->text()
                              : QString());
    }
}

void PrefsDia::CheckPref_Open(int index)
{
    checkShown_.resize(CheckPref.size());
    for (const auto& [i, key] : CheckKeys)
        if (i == index) {
            // The automatic saving as it is in effect: off while the Reconfigurator has it off.
            checkShown_[static_cast<size_t>(i)] = key == K::DoSave ? Globals::DoSave : Prefs::Bool(key);
            CheckPref[static_cast<size_t>(i)]->setChecked(checkShown_[static_cast<size_t>(i)]);
        }
    if (index == 0)
        SavingPaused->setVisible(Prefs::Bool(K::DoSave) && !Globals::DoSave);
    CheckPref_Action(index);
}

void PrefsDia::FollowPreferences(const Prefs::Keys& changed)
{
    // What the user changed in this window and has not saved stays as it is.
    for (int i = 0; i < static_cast<int>(EditF.size()); ++i)
        if (const auto key = FieldKey(i); key && changed.Has(*key) && !EditF[static_cast<size_t>(i)]->isModified())
            EditF_Open(i);
    for (const auto& [i, key] : CheckKeys) {
        const auto at = static_cast<size_t>(i);
        if (changed.Has(key) && CheckPref[at]->isChecked() == checkShown_[at])
            CheckPref_Open(i);
    }
    for (int i = 0; i < 3; ++i)
        if (changed.Has(SlideKeys[i]) && Slide[static_cast<size_t>(i)]->value() == slideShown_[static_cast<size_t>(i)])
            Slide_Open(i);
}

void PrefsDia::CheckPref_Action(int index)
{
    if (index != 4)
        return;
    const bool proxy = CheckPref[4]->isChecked();
    EditF[5]->setEnabled(proxy);
    EditF[6]->setEnabled(proxy);
}

void PrefsDia::Slide_Open(int index)
{
    QSlider* slider = Slide[static_cast<size_t>(index)];
    slideShown_.resize(Slide.size());
    slideShown_[static_cast<size_t>(index)] = PrefsRules::SliderValue(SlideKeys[index], Prefs::Number(SlideKeys[index]));
    slider->setValue(slideShown_[static_cast<size_t>(index)]);
    Slide_ValueChanged(index);
}

void PrefsDia::Slide_ValueChanged(int index)
{
    StaticT[static_cast<size_t>(11 + index)]->setText(QString::number(Slide[static_cast<size_t>(index)]->sliderPosition())
                                                       + QLatin1Char('%'));
}

QString PrefsDia::Caption(int field) const
{
    return StaticT[LabelOfField[field]]->text().section(QLatin1Char('\n'), 0, 0);
}

bool PrefsDia::SavePrefs()
{
    // Every typed value is read and checked by its key's rule before anything is stored.
    std::vector<PrefsRules::Typed> typed;
    std::vector<int> fields;
    for (int i = 0; i < static_cast<int>(EditF.size()); ++i)
        if (const auto key = FieldKey(i)) {
            typed.push_back({Caption(i), EditF[static_cast<size_t>(i)]->text(), key});
            fields.push_back(i);
        }
    typed.push_back({Caption(kVersionField), EditF[kVersionField]->text()});
    std::vector<std::optional<Prefs::Value>> read;
    if (const QString refusal = PrefsRules::Refusal(typed, &read); !refusal.isEmpty()) {
        Dialogs().Message(refusal);
        return false;
    }

    // Every key set is told to the windows together, once all are stored.
    Prefs::Keys changed;
    // The automatic saving as the user left the box: the box as it was shown stores
    // nothing, so that while the Reconfigurator has it off the stored setting stays the
    // user's for the next start.
    if (const bool saving = CheckPref[0]->isChecked(); saving != checkShown_[0]) {
        Prefs::SetOrSay(K::DoSave, saving, &changed);
        if (std::exchange(Globals::DoSave, saving) != saving)
            changed.Add(K::DoSave);
    }
    Prefs::SetOrSay(K::Include, CheckPref[5]->isChecked(), &changed);
    Prefs::SetOrSay(K::ScanInclude, CheckPref[7]->isChecked(), &changed);
    for (int i = 0; i < 3; ++i)
        Prefs::SetOrSay(SlideKeys[i], Slide[static_cast<size_t>(i)]->value(), &changed);
    // The fields' values as read and taken above.
    const auto field = [&](int index) {
        const auto at = static_cast<size_t>(std::find(fields.begin(), fields.end(), index) - fields.begin());
        Prefs::SetOrSay(*typed[at].key, *read[at], &changed);
    };
    for (int i : {0, 1, 3, 2})
        field(i);
    // The password only when the user changed it: a keyring that did not answer in time
    // left the field empty, and that must not take the stored one out.
    if (EditF[kPasswordField]->text() != passwordShown_)
        MailPassword::Set(EditF[kPasswordField]->text());
    Prefs::SetOrSay(K::UseProxy, CheckPref[4]->isChecked(), &changed);
    for (int i : {5, 6, 8})
        field(i);
    // The database's version is written only when the user changed it (what an update
    // wrote meanwhile is not written over); where the database does not let it, the
    // window stays open with the version typed, the other settings saved.
    bool versionStored = true;
    const QString version = EditF[kVersionField]->text();
    if (db_ && db_->IsOpen() && version != versionShown_) {
        ClassDB::NamedAction action(
            *db_, QStringLiteral("The preferences could not store the database version \"%1\"").arg(version),
            QStringLiteral("The other settings were saved; the window stays open with the version typed, to be "
                           "saved again."));
        versionStored = db_->SetVersion(version, {}, {});
        if (versionStored)
            versionShown_ = version;
    }
    Prefs::Announce(changed);
    // Saved means in the file: a program stopped from now on starts with these settings.
    Globals::SaveThePrefsOrSay();
    if (!versionStored)
        return false;
    close();
    return true;
}

void PrefsDia::PushSave_Action()
{
    if (SavePrefs())
        Globals::HasLookedForUpdate = false;
}

bool PrefsDia::eventFilter(QObject* watched, QEvent* event)
{
    // Shift and Control held at a click unlock the clicked field until the window closes.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* field = qobject_cast<QLineEdit*>(watched);
        const auto* e = static_cast<QMouseEvent*>(event);
        const auto both = Qt::ShiftModifier | Qt::ControlModifier;
        if (field && (e->modifiers() & both) == both)
            field->setReadOnly(false);
    }
    return QWidget::eventFilter(watched, event);
}

void PrefsDia::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        PushSave->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        PushCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PrefsDia::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Globals::context = QStringLiteral("prefs");
    QWidget::changeEvent(event);
}

void PrefsDia::contextMenuEvent(QContextMenuEvent* event)
{
    // A contextual click on the window's background or a label opens the window's help.
    if (App* app = App::Instance())
        app->ContextHelp(QStringLiteral("prefs"));
    event->accept();
}

void PrefsDia::closeEvent(QCloseEvent* event)
{
    emit Closed();
    QWidget::closeEvent(event);
}
