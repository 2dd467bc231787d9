// An update script of lines of a megabyte, applied by Offline Update on a desktop: the
// window draws while the script runs, its lines show cut with their length, and Stop
// clicked by the user on the desktop ends the run.

#include "DesktopFixture.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassHTTP.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

class DesktopScript : public DesktopTest {};

// Counts the paint events of a widget.
class Paints final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Twenty comment lines of 1 MiB each, then a statement without end with a comment of the
// same length after it. Once the last line is shown, Stop is clicked with the mouse: the
// window drew while the lines came, the click reaches Stop, and the run ends stopped with
// nothing kept. The protocol shows each line cut, with its length.
TEST_F(DesktopScript, StopEndsAScriptOfMegabyteLinesAndTheWindowDrawsMeanwhile)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
    constexpr int Line = 1 << 20;
    const QByteArray endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c -- ";
    QByteArray script;
    for (int k = 0; k < 20; ++k)
        script += "-- " + QByteArray(Line - 3, char('a' + k)) + '\n';
    script += endless + QByteArray(Line - endless.size(), 'z') + '\n';
    const QString file = WriteFile("QXDownload/scr0001.txt", script);
    Open();
    auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
    ASSERT_NE(update, nullptr);
    Paints paints;
    update->Protocol->viewport()->installEventFilter(&paints);
    bool stopClicked = false;
    QObject::connect(update->PushStop, &QPushButton::clicked, [&] { stopClicked = true; });

    // Once the last line is in the protocol, Stop is clicked on the desktop.
    int paintsWhenShown = -1;
    bool clicked = false;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (clicked || !update->Protocol->toPlainText().contains("WITH RECURSIVE"))
            return;
        clicked = true;
        paintsWhenShown = paints.count;
        const QPoint stop = update->PushStop->mapToGlobal(update->PushStop->rect().center());
        EXPECT_TRUE(DesktopSession::Click(stop));
    });
    look.start();
    dialogs.files.push_back(file);
    ASSERT_TRUE(KeyboardAt(update));
    update->PushFileUpdate->click();   // returns once the run has ended
    look.stop();

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(stopClicked) << "the click reached Stop while the script ran";
    EXPECT_GT(paintsWhenShown, 0) << "the protocol was drawn while the lines came";
    EXPECT_FALSE(update->Busy());
    EXPECT_FALSE(update->PushStop->isEnabled());
    const QString shown = update->Protocol->toPlainText();
    EXPECT_TRUE(shown.contains("scr0001.txt, line 21 (WITH RECURSIVE")) << shown.right(400).toStdString();
    EXPECT_TRUE(shown.contains("stopped. The script was not applied; the database is as it was."))
        << shown.right(400).toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("\u2026 (1,048,576 characters)")), 21);
    EXPECT_LT(shown.size(), 21 * 2000 + 10000) << "no line is shown whole";
    EXPECT_TRUE(db->GetScrVersion().isEmpty());
    update->close();
}

} // namespace
