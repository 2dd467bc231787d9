// Context help: sections of the help file copied into pages and opened.

#include "AppFixture.h"
#include "app/ContextHelp.h"
#include "core/Globals.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {

const QByteArray kHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 TRANSITIONAL//EN\">\n<html>\n<head>\n"
    "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\n</head>\n<body>\n";
const QByteArray kFooter = "</body>\n</html>\n";

const QByteArray kHelp =
    "<html><body>\n"
    "<h1><a NAME=\"MainWindow\">Main window</a></h1>\n"
    "<p>Pick the components.</p>\n"
    "<p><a href=\"#INDEX\">Index</a></p>\n"
    "<p>not in the section</p>\n"
    "<h1><a name=\"graph\">Propeller view</a></h1>\n"
    "<p>Curves \xc3\xa4.</p>\n"
    "<p><a href=\"#index\">Index</a></BODY></html>\n"
    "<p><a name=\"\">nameless</a> <a href=\"#index\"></a></body>\n";

TEST(ExtractHelpContext, CopiesTheSectionOfAContext)
{
    struct Case {
        const char* context;
        bool found;
        QByteArray section;
    };
    const Case cases[] = {
        // Anchor found whatever its letter case; the line with "#index" is the last one copied.
        {"mainwindow", true,
         "<h1><a NAME=\"MainWindow\">Main window</a></h1>\n<p>Pick the components.</p>\n"
         "<p><a href=\"#INDEX\">Index</a></p>\n"},
        // A line with "</body>" ends the section and is not copied, even with "#index" on it;
        // bytes pass unchanged.
        {"graph", true, "<h1><a name=\"graph\">Propeller view</a></h1>\n<p>Curves \xc3\xa4.</p>\n"},
        // The empty context finds only an anchor with nothing between its quotes.
        {"", true, "<p><a name=\"\">nameless</a> <a href=\"#index\"></a></body>\n"},
        {"scan", false, ""},
    };
    for (const Case& c : cases) {
        QBuffer in;
        in.setData(kHelp);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_EQ(Help::ExtractHelpContext(in, out, c.context), c.found) << c.context;
        EXPECT_FALSE(out.isOpen());
        EXPECT_EQ(out.data(), kHeader + c.section + kFooter) << c.context;
    }
    // A section may run to the end of a file whose last line has no line end.
    QBuffer in;
    in.setData("<a name=\"x\"></a>\nlast line");
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Help::ExtractHelpContext(in, out, "x"));
    EXPECT_EQ(out.data(), kHeader + "<a name=\"x\"></a>\nlast line\n" + kFooter);
}

TEST(HelpFile, HasASectionForEveryContextOfTheProgram)
{
    for (const char* context : {"mainwindow", "graph", "scan", "Reconfigurator", "comparing", "filters", "power",
                                "Reliability", "MotDialog", "EditESC", "EditGear", "EditBattery", "EditProp",
                                "generate", "WireCalc", "SimpleCalc", "RotorCalc", "prefs", "online"}) {
        QFile help(QUARNEL_HELP_FILE);
        ASSERT_TRUE(help.open(QIODevice::ReadOnly));
        QBuffer page;
        page.open(QIODevice::WriteOnly);
        EXPECT_TRUE(Help::ExtractHelpContext(help, page, context)) << context;
        // A section is text a reader can use, not a bare heading.
        EXPECT_GT(page.data().size(), kHeader.size() + kFooter.size() + 200) << context;
        EXPECT_TRUE(page.data().contains("help_en.html#index")) << context;
    }
}

class ContextHelp : public AppTest {
protected:
    void WriteHelp(const QByteArray& text)
    {
        QDir().mkpath(Help::HelpFolder());
        QFile f(Help::HelpFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ContextHelp, WithoutTheHelpFileNothingHappens)
{
    app->ContextHelp("mainwindow");
    EXPECT_TRUE(app->Dispatch("HelpIndex") == false);
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_FALSE(QFileInfo::exists(TempPath("QXHelp/mainwindow.html")));
}

TEST_F(ContextHelp, APageIsWrittenOnceAndOpened)
{
    WriteHelp(kHelp);
    const QString page = QDir(Help::HelpFolder()).filePath("graph.html");
    app->ContextHelp("graph");
    EXPECT_EQ(dialogs.Texts("document"), QStringList({page}));
    const QByteArray first = Read(page);
    EXPECT_TRUE(first.startsWith(kHeader));

    // A later request opens the page as it is, even after the help file changed.
    WriteHelp("<a name=\"graph\">new text</a>\n");
    app->ContextHelp("graph");
    EXPECT_EQ(dialogs.Texts("document"), QStringList({page, page}));
    EXPECT_EQ(Read(page), first);

    // A context without a section leaves an empty page and opens nothing.
    app->ContextHelp("scan");
    EXPECT_EQ(dialogs.Texts("document").size(), 2);
    EXPECT_EQ(Read(QDir(Help::HelpFolder()).filePath("scan.html")), kHeader + kFooter);
}

TEST_F(ContextHelp, HelpMenuShowsTheCurrentContextAndTheIndex)
{
    WriteHelp(kHelp);
    Globals::context = "mainwindow";
    app->Dispatch("HelpHelp");
    app->Dispatch("HelpIndex");
    app->Dispatch("HelpFeedback");
    EXPECT_EQ(dialogs.Texts("document"),
              QStringList({QDir(Help::HelpFolder()).filePath("mainwindow.html"), Help::HelpFile()}));
    EXPECT_EQ(dialogs.Texts("url"), QStringList({QString("mailto:") + BuildInfo::SupportMail}));
}

TEST_F(ContextHelp, WithoutABrowserOrMailProgramTheCommandsSaySo)
{
    WriteHelp(kHelp);
    dialogs.opens = false;
    Globals::context = "graph";
    for (const char* item : {"HelpHelp", "HelpIndex", "HelpFeedback"})
        app->MenuItem(item)->trigger();
    const QString page = QDir::toNativeSeparators(QDir(Help::HelpFolder()).filePath("graph.html"));
    const QStringList messages = dialogs.Messages();
    ASSERT_EQ(messages.size(), 3) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages[0].endsWith(page)) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].endsWith(QDir::toNativeSeparators(Help::HelpFile()))) << messages[1].toStdString();
    EXPECT_TRUE(messages[2].contains(BuildInfo::SupportMail)) << messages[2].toStdString();

    // A contextual click asks for help the same way: one message per request.
    dialogs.Clear();
    app->ContextHelp("graph");
    EXPECT_EQ(dialogs.Messages().size(), 1);
    dialogs.opens = true;
    app->ContextHelp("graph");
    EXPECT_EQ(dialogs.Messages().size(), 1) << "opened: nothing to say";
}

}
