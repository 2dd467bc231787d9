// The About window and the progress window.

#include "RedrawInterval.h"
#include "ShownBox.h"
#include "app/About.h"
#include "AppFixture.h"
#include "core/Globals.h"
#include "app/ProgressDialog.h"
#include "app/QtDialogHost.h"
#include "core/Prefs.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

namespace {

using SmallWindows = AppTest;

int AboutWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<About*>(w) && w->isVisible())
            ++n;
    return n;
}

TEST_F(SmallWindows, AboutShowsTheRunningBuildAndTheHomePage)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, QStringLiteral("https://first.example/")));
    app->Dispatch("AppleAboutQuarnel");
    app->Dispatch("AppleAboutQuarnel");
    EXPECT_EQ(AboutWindows(), 1);
    About* about = About::Instance();
    EXPECT_EQ(about->StaticText2->text(), app->LongVersion());
    EXPECT_EQ(about->StaticText5->text(), app->PackageInfo());
    EXPECT_EQ(about->StaticText6->text(), "https://first.example/");
    QTest::mouseClick(about->StaticText6, Qt::LeftButton);
    EXPECT_EQ(dialogs.Texts("url"), QStringList({"https://first.example/"}));

    // Escape closes it like its Close button; a new one shows the edited address.
    QTest::keyClick(about, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AboutWindows(), 0);
    EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, QStringLiteral("https://second.example/")));
    app->Dispatch("AppleAboutQuarnel");
    EXPECT_EQ(About::Instance()->StaticText6->text(), "https://second.example/");

    // Close Window with the About window in front closes it.
    Activate(About::Instance());
    app->Dispatch("FileCloseWindow");
    EXPECT_EQ(AboutWindows(), 0);
}

TEST_F(SmallWindows, StatorDrawingIsMadeOnceAndMarksItsDimensions)
{
    const QImage& first = app->statorMac();
    EXPECT_EQ(first.size(), QSize(200, 112));
    EXPECT_EQ(&app->STATORWin(), &first);
    if (qEnvironmentVariableIsSet("QUARNEL_PNG_DIR"))
        first.save(qEnvironmentVariable("QUARNEL_PNG_DIR") + "/stator.png");
    int steel = 0, dimension = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QColor c = first.pixelColor(x, y);
            steel += c == QColor(200, 200, 210);
            dimension += c.blue() > 150 && c.red() < 80 && c.green() < 80;
        }
    EXPECT_GT(steel, 2000);      // the stator itself
    EXPECT_GT(dimension, 100);   // the dimension lines and their letters
}

TEST_F(SmallWindows, ProgressStopCancelsItsTaskOnly)
{
    const RedrawInterval everyStep(0);
    auto progress = std::make_unique<ProgressDialog>();
    EXPECT_FALSE(progress->Cancelled());
    progress->Begin(0, "Re-calculating all motors...");
    EXPECT_EQ(progress->Bar->maximum(), 0);
    EXPECT_EQ(progress->Bar->value(), 0);
    EXPECT_EQ(progress->Headline->text(), "Re-calculating all motors...");
    ASSERT_TRUE(progress->PushStop->isEnabled());
    QTest::mouseClick(progress->PushStop, Qt::LeftButton);
    EXPECT_TRUE(progress->Cancelled());
    // The press is answered at once, also while the task has yet to end.
    EXPECT_FALSE(progress->PushStop->isEnabled());
    EXPECT_EQ(progress->Running->text(), ProgressDialog::StoppingText);
    progress->Begin(4, "Next part");
    progress->Step(1, "Motor 1");
    EXPECT_TRUE(progress->Cancelled()) << "a task of several parts stays stopped";
    EXPECT_EQ(progress->Running->text(), ProgressDialog::StoppingText) << "the item in hand does not hide the stop";
    progress->close();

    ProgressDialog next;
    EXPECT_FALSE(next.Cancelled()) << "the next task is not stopped";
    next.Begin(5, "Scanning motor database ...");
    next.Step(3, "Matching: drive");
    EXPECT_EQ(next.Running->text(), "Matching: drive");
    EXPECT_EQ(next.Bar->value(), 3);
    next.Step(9, "Matching: drive");
    EXPECT_EQ(next.Bar->value(), 5) << "the bar never passes its maximum";
    next.close();
}

TEST_F(SmallWindows, ProgressDrawsAndHearsStopOnlyWhenARedrawIsDue)
{
    // No redraw falls due between the steps (an hour apart): only Begin and the
    // final step draw and let the pending click on Stop arrive.
    std::optional<RedrawInterval> interval(std::in_place, 3600 * 1000);
    ProgressDialog progress;
    progress.Begin(10, "Re-calculating all motors...");
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.Headline->text(), "Re-calculating all motors...");
    QTimer::singleShot(0, progress.PushStop, [&] { QTest::mouseClick(progress.PushStop, Qt::LeftButton); });
    for (int reached = 0; reached < 9; ++reached) {
        progress.Step(reached, "Motor " + QString::number(reached));
        EXPECT_FALSE(progress.Cancelled()) << "events do not run on every step";
    }
    EXPECT_EQ(progress.Bar->value(), 0);
    EXPECT_EQ(progress.Running->text(), "");
    progress.Step(9, "Motor 9");   // the recalculation's last: the rows before it
    EXPECT_EQ(progress.Bar->value(), 9);
    EXPECT_TRUE(progress.Cancelled()) << "the click is heard at the final step";
    EXPECT_EQ(progress.Running->text(), ProgressDialog::StoppingText);
    progress.close();

    // With every step due, the click is heard at the next step.
    interval.emplace(0);
    ProgressDialog each;
    each.Begin(10, "Scanning motor database ...");
    QTimer::singleShot(0, each.PushStop, [&] { QTest::mouseClick(each.PushStop, Qt::LeftButton); });
    each.Step(1, "Matching: a");
    EXPECT_TRUE(each.Cancelled());
    EXPECT_EQ(each.Bar->value(), 1);
    EXPECT_EQ(each.Running->text(), ProgressDialog::StoppingText);
    each.close();
}

TEST_F(SmallWindows, ProgressSitsOverItsOwner)
{
    QWidget owner;
    owner.setGeometry(100, 100, 720, 800);
    owner.show();   // a window that runs a task is on the screen
    ProgressDialog progress(&owner);
    progress.Begin(50, "Scanning motor database ...");
    const QRect o = owner.frameGeometry();
    EXPECT_EQ(progress.pos(), QPoint(o.left() + o.width() / 2 - 170, o.top() + o.height() / 4));
    EXPECT_EQ(progress.Bar->maximum(), 50);
    progress.close();
}

// Whether a label shows its text character for character, never as markup: as wide as
// the plain text, or as tall as the plain text wrapped at the label's width.
bool ShowsPlainText(const QLabel* label)
{
    const QFontMetrics metrics = label->fontMetrics();
    if (!label->wordWrap())
        return label->sizeHint().width() >= metrics.horizontalAdvance(label->text());
    const int width = label->sizeHint().width();
    const QRect plain = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, label->text());
    return label->heightForWidth(width) >= plain.height();
}

TEST_F(SmallWindows, MessageBoxesShowQuotedTextAsPlainText)
{
    const QString name = QStringLiteral("<i>r</i> & <b>Motor</b>");
    QtDialogHost host;
    // Looks at the box the host shows and answers it with its first button.
    const auto inspect = [&](const std::function<void()>& show) {
        QStringList texts;
        bool allPlain = true;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(ShownBox());
            ASSERT_NE(box, nullptr);
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text().isEmpty() || !label->pixmap().isNull())
                    continue;
                texts << label->text();
                allPlain = allPlain && ShowsPlainText(label);
            }
            box->buttons().first()->click();
        });
        show();
        EXPECT_TRUE(allPlain) << texts.join(" | ").toStdString();
        return texts;
    };
    EXPECT_TRUE(inspect([&] { host.Message(name + ": Computation error"); })
                    .contains(name + ": Computation error"));
    DialogHost::ButtonDialog ask;
    ask.message = QStringLiteral("Delete ") + name + QStringLiteral("?");
    ask.explanation = QStringLiteral("Selecting an ESC different from the ") + name;
    ask.defaultButton = QStringLiteral("OK");
    const QStringList texts = inspect([&] { host.Ask(ask); });
    EXPECT_TRUE(texts.contains(ask.message));
    EXPECT_TRUE(texts.contains(ask.explanation));
}

// A run's message naming a thousand rows passed over: the box stands on the 1366 x 768
// screen with its button, its first lines shown and every line in its details.
TEST_F(SmallWindows, AMessageOfManyLinesStaysOnTheScreenWithEveryLineInItsDetails)
{
    QStringList lines;
    for (int k = 1; k <= 1000; ++k)
        lines << QStringLiteral("Motor %1 was not imported: its points give no fit.").arg(k);
    QtDialogHost host;
    QString shown, details;
    bool onScreen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(ShownBox());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        details = box->detailedText();
        const QRect screen = box->screen()->availableGeometry();
        onScreen = screen.contains(box->frameGeometry());
        QTest::keyClick(box, Qt::Key_Return);
    });
    host.Message(lines.join('\n'));
    EXPECT_TRUE(onScreen);
    EXPECT_TRUE(shown.startsWith(lines[0] + '\n' + lines[1])) << shown.left(200).toStdString();
    EXPECT_TRUE(shown.endsWith("... and 980 more lines: every line is below.")) << shown.right(200).toStdString();
    EXPECT_EQ(details, lines.join('\n'));
    // A short message stays as it is.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(ShownBox());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        details = box->detailedText();
        QTest::keyClick(box, Qt::Key_Return);
    });
    host.Message(lines.mid(0, 21).join('\n'));
    EXPECT_EQ(shown, lines.mid(0, 21).join('\n'));
    EXPECT_TRUE(details.isEmpty());
}

// Messages whose lines wrap many times (a merge's notes of a hundred motors, each naming a
// long motor and file; one line of a whole file): the cause, on the first line, shows in the
// box, and the box stands on the screen with the whole text shown in its details, where it
// scrolls.
TEST_F(SmallWindows, AMessageOfLongLinesStaysOnTheScreenWithItsDetailsShown)
{
    const QString cause = "up20041.csv, line 61: database is locked. The file was not merged; the database is as it was.";
    QStringList notes;
    for (int k = 1; k <= 100; ++k)
        notes << QStringLiteral("up20041.csv: the measured points of motor %1 %2 give no fit; the motor keeps the "
                                "file's constants.")
                     .arg(QString(60, QChar('M')), QString::number(k));
    const QString oneLine = QStringList(notes.mid(0, 40)).join(' ');
    const struct {
        const char* what;
        QString text;
        QString first;
    } cases[] = {
        {"a cause, then many long notes", (QStringList{cause} + notes).join('\n'), cause},
        {"one line of forty notes", oneLine, oneLine.left(80)},
    };
    QtDialogHost host;
    for (const auto& c : cases) {
        QString shown, details;
        bool onScreen = false, withDetails = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(ShownBox());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            details = box->detailedText();
            onScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
            for (const QTextEdit* edit : box->findChildren<QTextEdit*>())
                withDetails = withDetails || (edit->isVisible() && edit->toPlainText() == c.text);
            QTest::keyClick(box, Qt::Key_Return);
        });
        host.Message(c.text);
        EXPECT_TRUE(onScreen) << c.what;
        EXPECT_TRUE(withDetails) << c.what;
        EXPECT_TRUE(shown.startsWith(c.first)) << c.what << ": " << shown.left(200).toStdString();
        EXPECT_EQ(details, c.text) << c.what;
    }
}

TEST_F(SmallWindows, TheProgressWindowShowsTheItemInHandAsPlainText)
{
    ProgressDialog progress;
    progress.Headline->setText("Recalculating <b>all</b>");
    progress.Running->setText("<i>r</i> Motor");
    EXPECT_TRUE(ShowsPlainText(progress.Headline));
    EXPECT_TRUE(ShowsPlainText(progress.Running));
}

}
