#include "app/QtDialogHost.h"

#include "app/Modal.h"
#include "app/WindowPlace.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace {

// A message box takes its size as it is shown (its details, the width of its text): it
// is placed by the window rule once it has it, wholly on the screen.
class MessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        WindowPlace::Fit(this);
    }
};

// Messages quote names, remarks and paths from databases and files: they are shown as
// plain text, never as markup.
void PlainTextOnly(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

// A message of many lines (every row a run passed over, say), or of lines so long that
// they wrap into many, shows its first lines (the cause comes first) and the whole text
// in the box's details, shown at once, where it scrolls: the box stands on the screen
// with its button as it is placed.
void ShowLongTextInDetails(QMessageBox& box, const QString& text)
{
    // The rows the box's text may take, a line that wraps counting a row for each
    // kRowChars characters it holds.
    constexpr int kRowsShown = 21;
    constexpr qsizetype kRowChars = 90;
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto rowsOf = [](const QString& line) { return std::max<qsizetype>(1, (line.size() + kRowChars - 1) / kRowChars); };
    qsizetype rows = 0;
    for (const QString& line : lines)
        rows += rowsOf(line);
    if (rows <= kRowsShown)
        return;
    // Room for the line that says what more there is.
    QStringList shown;
    rows = 1;
    for (const QString& line : lines) {
        if (rows + rowsOf(line) > kRowsShown)
            break;
        rows += rowsOf(line);
        shown << line;
    }
    const qsizetype more = lines.size() - shown.size();
    if (shown.isEmpty())   // a first line longer than the box shows: its beginning
        shown << lines[0].left((kRowsShown - 1) * kRowChars) + QStringLiteral("...");
    box.setText(shown.join(QLatin1Char('\n'))
                + (more > 0 ? QStringLiteral("\n... and %1 more lines: every line is below.").arg(more)
                            : QStringLiteral("\n... the whole text is below.")));
    box.setDetailedText(text);
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == QMessageBox::ActionRole) {
            button->click();   // "Show Details..."
            break;
        }
}

// The window manager draws the box's title on a bar that also holds the window's icon and
// buttons, where the width Qt gives a short box leaves the title cut short ("Qu…el"): the
// box is made as wide as its title in bold beside the bar's icon and buttons.
void WideEnoughForTitle(QMessageBox& box)
{
    constexpr int kTitleBarControls = 160;
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarControls;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// The window a box stands over when it is about no window of its own: the window in
// front. That is the active window, unless a window of the program's came up after it was
// activated (the window manager has yet to give it the keyboard: a box it raises as it
// opens stands over it, not over the window it was opened from, which would come in front
// of it once the box has closed). With no active window (another program has the
// keyboard), it is the window the user last dropped files on, or the one shown or
// activated last.
class WindowInFront final : public QObject {
public:
    static WindowInFront& Instance()
    {
        // Never destroyed: boxes may be shown until the application's last event.
        static auto* front = new WindowInFront;
        return *front;
    }

    QWidget* Window() const
    {
        const auto usable = [](const Seen& seen) { return seen.window && seen.window->isVisible(); };
        QWidget* active = QApplication::activeWindow();
        if (active) {
            const qint64 activated = active == activated_.window ? activated_.at : 0;
            return usable(shown_) && shown_.at > activated ? shown_.window.data() : active;
        }
        const Seen* latest = nullptr;
        for (const Seen* seen : {&dropped_, &shown_, &activated_})
            if (usable(*seen) && (!latest || seen->at > latest->at))
                latest = seen;
        return latest ? latest->window.data() : nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::WindowActivate:
            if (widget->isWindow() && !IsBoxLike(widget))
                activated_ = {widget, ++clock_};
            break;
        case QEvent::Show:
            if (widget->isWindow() && !IsBoxLike(widget) && !widget->testAttribute(Qt::WA_ShowWithoutActivating)
                && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
                shown_ = {widget, ++clock_};
            break;
        case QEvent::Drop:
            dropped_ = {widget->window(), ++clock_};
            break;
        default:
            break;
        }
        return false;
    }

private:
    WindowInFront() { qApp->installEventFilter(this); }
    // A box (a window modal to Qt) stands over the window in front: it is none.
    static bool IsBoxLike(const QWidget* window) { return window->isModal(); }
    struct Seen {
        QPointer<QWidget> window;
        qint64 at = 0;
    };
    Seen activated_, shown_, dropped_;
    qint64 clock_ = 0;
};

}

QtDialogHost::QtDialogHost()
{
    WindowInFront::Instance();
}

void QtDialogHost::Message(const QString& text)
{
    MessageBox box(QMessageBox::NoIcon, QStringLiteral("Quarnel"), text, QMessageBox::Ok,
                   WindowInFront::Instance().Window());
    PlainTextOnly(box);
    ShowLongTextInDetails(box, text);
    WideEnoughForTitle(box);
    Modal::Run(&box);
}

namespace {

// The window a question belongs to: the window it is about, brought to the front first
// (out of the taskbar, raised, given the keyboard), or else the window in front. The box,
// its child, stands over it.
QWidget* OwnerOf(const DialogHost::ButtonDialog& d)
{
    auto* about = qobject_cast<QWidget*>(d.over);
    if (!about || !about->window()->isVisible())
        return WindowInFront::Instance().Window();
    QWidget* window = about->window();
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    return window;
}

}

DialogHost::Answer QtDialogHost::Ask(const ButtonDialog& d)
{
    MessageBox box(OwnerOf(d));
    box.setWindowTitle(QStringLiteral("Quarnel"));
    switch (d.icon) {
    case Icon::Note: box.setIcon(QMessageBox::Information); break;
    case Icon::Caution: box.setIcon(QMessageBox::Warning); break;
    case Icon::Stop: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    box.setText(d.message);
    box.setInformativeText(d.explanation);
    PlainTextOnly(box);
    QPushButton* def = d.defaultButton.isEmpty() ? nullptr : box.addButton(d.defaultButton, QMessageBox::AcceptRole);
    QPushButton* alt = d.alternateButton.isEmpty() ? nullptr : box.addButton(d.alternateButton, QMessageBox::DestructiveRole);
    QPushButton* can = d.cancelButton.isEmpty() ? nullptr : box.addButton(d.cancelButton, QMessageBox::RejectRole);
    if (def)
        box.setDefaultButton(def);
    // Escape answers as the cancel button, or, where there is none, as the default button
    // (the safe answer), never as the alternate one.
    if (can)
        box.setEscapeButton(can);
    else if (def)
        box.setEscapeButton(def);
    WideEnoughForTitle(box);
    Modal::Run(&box);
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked == def) return Answer::Default;
    if (clicked && clicked == can) return Answer::Cancel;
    if (clicked && clicked == alt) return Answer::Alternate;
    return Answer::Other;
}

QString QtDialogHost::NameFilter(const QString& type)
{
    const QString t = type.toLower();
    if (t == QLatin1String("qxdatabase"))
        return QStringLiteral("Quarnel database (*.qxd *.rbd)");
    if (t == QLatin1String("database"))
        return QStringLiteral("Database (*.rbd)");
    if (t == QLatin1String("csv"))
        return QStringLiteral("CSV file (*.csv)");
    if (t == QLatin1String("plain") || t == QLatin1String("text"))
        return QStringLiteral("Text file (*.txt *.sql);;All files (*)");
    if (t == QLatin1String("html"))
        return QStringLiteral("HTML (*.htm *.html)");
    return QStringLiteral("All files (*)");
}

namespace {

// The file chooser, run as a box: the file chosen, or none.
QString ChosenFile(QFileDialog::AcceptMode mode, const QString& title, const QString& path, const QString& filter)
{
    QFileDialog chooser(WindowInFront::Instance().Window(), title, path, filter);
    chooser.setAcceptMode(mode);
    chooser.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (Modal::Run(&chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return {};
    return chooser.selectedFiles().constFirst();
}

}

QString QtDialogHost::OpenFile(const QString& title, const QString& filter, const QString& folder)
{
    return ChosenFile(QFileDialog::AcceptOpen, title, folder, NameFilter(filter));
}

QString QtDialogHost::SaveFile(const QString& title, const QString& folder, const QString& suggestedName)
{
    return ChosenFile(QFileDialog::AcceptSave, title, QDir(folder).filePath(suggestedName), QString());
}

int QtDialogHost::RunModal(QDialog* dialog)
{
    return dialog ? Modal::Run(dialog) : 0;
}

bool QtDialogHost::OpenUrl(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

bool QtDialogHost::OpenDocument(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtDialogHost::Notice(const QString& text, Withdrawal& withdrawal)
{
    if (withdrawal.Withdrawn())
        return;
    // The box of Message, which the program may close while it shows.
    MessageBox box(QMessageBox::NoIcon, QStringLiteral("Quarnel"), text, QMessageBox::Ok,
                   WindowInFront::Instance().Window());
    PlainTextOnly(box);
    ShowLongTextInDetails(box, text);
    WideEnoughForTitle(box);
    QPointer<QMessageBox> shown(&box);
    withdrawal.close = [shown] {
        if (shown && shown->isVisible())
            shown->done(QMessageBox::Ok);
    };
    Modal::Run(&box);
    withdrawal.close = {};
}
