#include "DesktopSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace DesktopSession {
namespace {

QProcess* server = nullptr;
// Server and manager end with the test program, however it ends.
void DieWithParent()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

QProcess* manager = nullptr;

void End(QProcess*& process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
    delete process;
    process = nullptr;
}

// Whether the window manager has started on the display: openbox announces itself on the
// root window (_NET_SUPPORTING_WM_CHECK) as it takes the screen, and sets the work area
// (_NET_WORKAREA) once it has read its settings and theme, just before it frames windows.
// A window shown in between waits until then, which on a busy machine can take seconds.
bool ManagerReady(const QString& display)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    probe.setProcessEnvironment(env);
    probe.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"});
    if (!probe.waitForFinished(5000))
        return false;
    const QByteArray said = probe.readAllStandardOutput();
    return probe.exitCode() == 0 && said.contains("window id") && said.contains("_NET_WORKAREA(CARDINAL)");
}

// Starts the window manager on the display and waits until it frames windows.
bool StartManager(const QString& display, QString& error)
{
    manager = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    manager->setProcessEnvironment(env);
    manager->setStandardOutputFile(QProcess::nullDevice());
    manager->setStandardErrorFile(QProcess::nullDevice());
    manager->setChildProcessModifier(DieWithParent);
    manager->start("openbox", {});
    if (!manager->waitForStarted(10000)) {
        error = "openbox does not start: " + manager->errorString();
        End(manager);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (!ManagerReady(display)) {
        if (clock.elapsed() > 30000 || manager->state() != QProcess::Running) {
            error = "openbox does not manage the screen";
            End(manager);
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

}

bool Start(QString& error)
{
    // Xvfb picks a free display itself and writes its number to the descriptor given.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error = "no pipe for the X server's display number";
        return false;
    }
    server = new QProcess;
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->setStandardOutputFile(QProcess::nullDevice());
    const int writeEnd = pipeFds[1];
    server->setChildProcessModifier(DieWithParent);
    // Without the keyboard's repeat: a key is typed once however long the machine keeps
    // xdotool between its press and its release (on a loaded machine more than the
    // repeat's 660 ms delay, and the server typed the key again: "9999,9999").
    server->start("Xvfb", {"-displayfd", QString::number(writeEnd), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
                           "-noreset", "-r"});
    if (!server->waitForStarted(10000)) {
        error = "Xvfb does not start: " + server->errorString();
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        End(server);
        return false;
    }
    ::close(pipeFds[1]);
    QByteArray number;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(pipeFds[0]);
    if (number.isEmpty()) {
        error = "Xvfb gave no display number";
        End(server);
        return false;
    }
    const QString display = ":" + QString::fromLatin1(number);
    qputenv("DISPLAY", display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The user's desktop decides the look, not a setting left in the environment.
    qunsetenv("QT_STYLE_OVERRIDE");
    qunsetenv("QT_SCALE_FACTOR");

    if (!StartManager(display, error)) {
        Stop();
        return false;
    }
    return true;
}

bool WithoutWindowManager(const std::function<void()>& meanwhile, QString& error)
{
    End(manager);
    meanwhile();
    return StartManager(QString::fromLocal8Bit(qgetenv("DISPLAY")), error);
}

void Stop()
{
    End(manager);
    End(server);
}

namespace {
// Runs a program of the desktop's tools on the test's display, which the environment names.
bool Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
}

bool Keys(const QString& keys, int delayMs)
{
    return Run("xdotool", QStringList{"key", "--delay", QString::number(delayMs)} + keys.split(' ', Qt::SkipEmptyParts));
}

bool KeyDown(const QString& key)
{
    return Run("xdotool", {"keydown", key});
}

bool KeyUp(const QString& key)
{
    return Run("xdotool", {"keyup", key});
}

bool Click(const QPoint& global)
{
    return Run("xdotool", {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()), "click",
                           "1"});
}

bool KeyboardLayout(const QString& layout)
{
    return Run("setxkbmap", {layout});
}

bool ActivateWindow(unsigned long window)
{
    return Run("xdotool", {"windowactivate", QString::number(window)});
}

bool RaiseWindow(unsigned long window)
{
    return Run("xdotool", {"windowraise", QString::number(window)});
}

bool FocusWindow(unsigned long window)
{
    return Run("xdotool", {"windowfocus", QString::number(window)});
}

unsigned long KeyboardFocus()
{
    QProcess xdotool;
    xdotool.start("xdotool", {"getwindowfocus"});
    if (!xdotool.waitForFinished(20000) || xdotool.exitCode() != 0)
        return 0;
    return xdotool.readAllStandardOutput().trimmed().toULong();
}

namespace {
// What a tool of the desktop's says of the display, empty when it cannot be asked.
QString Said(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromLatin1(process.readAllStandardOutput());
}
}

QRect FrameOf(unsigned long window)
{
    // The window's own place ("Absolute upper-left X:  100", "Width: 300", "Map State:
    // IsViewable"), then the frame's sides: "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 21, 1"
    // (left, right, top, bottom).
    const QString info = Said("xwininfo", {"-id", QString::number(window)});
    const QString extents = Said("xprop", {"-id", QString::number(window), "_NET_FRAME_EXTENTS"});
    if (!info.contains(QLatin1String("IsViewable")) || !extents.contains(QLatin1Char('=')))
        return {};
    const auto value = [&info](const char* name) {
        const qsizetype at = info.indexOf(QLatin1String(name));
        return at < 0 ? -1 : info.mid(at + qstrlen(name)).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    const QStringList sides = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (sides.size() != 4)
        return {};
    const QRect client(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
                       value("Height:"));
    return client.adjusted(-sides[0].trimmed().toInt(), -sides[2].trimmed().toInt(), sides[1].trimmed().toInt(),
                           sides[3].trimmed().toInt());
}

QList<unsigned long> Stacking()
{
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400007, 0x600011"
    const QString said = Said("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    QList<unsigned long> windows;
    for (const QString& id : said.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        windows << id.trimmed().toULong(nullptr, 0);
    return windows;
}

bool Screenshot(const QString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QPixmap picture = screen->grabWindow(0);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return !picture.isNull() && picture.save(path, "PNG");
}

}
