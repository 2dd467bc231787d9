/*
 * Takes the place of the program's dialogs while it lives: each method appends an entry to `log`,
 * and the ones that need a result take it from the front of a queue. The constructor installs the
 * object and keeps the host it replaced, and the destructor puts that one back, so nested hosts
 * must end in the reverse order of their making. Message and Notice return at once unless
 * `messageLoop` is set; then both go through RunMessageLoop, where events run as they would behind
 * a real box.
 */
#include "ScriptedDialogHost.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

ScriptedDialogHost::ScriptedDialogHost() { previous_ = SetDialogHost(this); }

ScriptedDialogHost::~ScriptedDialogHost() { SetDialogHost(previous_); }

QStringList ScriptedDialogHost::Messages() const { return Texts(QStringLiteral("message")); }

QStringList ScriptedDialogHost::Texts(const QString& kind) const
{
    QStringList out;
    for (const Entry& e : log)
        if (e.kind == kind)
            out << e.text;
    return out;
}

void ScriptedDialogHost::Message(const QString& text)
{
    log.push_back({QStringLiteral("message"), text, {}, {}, {}});
    if (messageLoop)
        RunMessageLoop(text, {});
}

void ScriptedDialogHost::Notice(const QString& text, Withdrawal& withdrawal)
{
    // A notice withdrawn before it could show leaves no entry, so Messages() does not list it.
    if (withdrawal.Withdrawn())
        return;
    log.push_back({QStringLiteral("message"), text, {}, {}, {}});
    if (!messageLoop)
        return;
    // Kept as an index because messages shown during the loop append to `log` and may move its
    // elements. The bound check below covers a Clear() made meanwhile.
    const size_t entry = log.size() - 1;
    bool closed = false;
    withdrawal.close = [this, entry, &closed] {
        closed = true;
        if (entry < log.size())
            log[entry].withdrawn = true;
    };
    RunMessageLoop(text, [&closed] { return closed; });
    // The callback refers to the local `closed`, so it must be gone before this method returns.
    withdrawal.close = {};
}

void ScriptedDialogHost::RunMessageLoop(const QString& text, const std::function<bool()>& ended)
{
    // The callbacks may show a message of their own: they are taken for this one.
    const auto shown = onMessage;
    const auto until = messageLoopUntil;
    // Runs ahead of the loop, so whatever it posts is handled there; a withdrawal it makes ends
    // the loop at the first pass.
    if (shown)
        shown(text);
    QEventLoop loop;
    QTimer pass;
    pass.setInterval(0);
    int passes = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&pass, &QTimer::timeout, &loop, [&] {
        ++passes;
        // A notice stands until it is withdrawn or `messageLoopUntil` holds, where that is given.
        const bool longEnough = passes >= MessageLoopPasses && clock.elapsed() >= MessageLoopMs && !(ended && until);
        // A plain message has no `ended`, so the limits close it even if `messageLoopUntil` never
        // holds. Both limits must be met: 50 passes done in 10 ms still go on to 200 ms.
        if ((ended && ended()) || (until && until()) || longEnough)
            loop.quit();
    });
    pass.start();
    loop.exec();
}

DialogHost::Answer ScriptedDialogHost::Ask(const ButtonDialog& d)
{
    log.push_back({QStringLiteral("ask"), d.message, d.explanation, {d.defaultButton, d.cancelButton, d.alternateButton}, d.over});
    // Called before the queue is looked at, so the hook can still push the answer to this very
    // question.
    if (onAsk)
        onAsk();
    if (answers.empty())
        return fallbackAnswer;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

QString ScriptedDialogHost::OpenFile(const QString& title, const QString& filter, const QString& folder)
{
    log.push_back({QStringLiteral("open"), title, filter, {folder}, {}});
    if (onFile)
        onFile();
    if (files.empty())
        return {};
    const QString f = files.front();
    files.pop_front();
    return f;
}

QString ScriptedDialogHost::SaveFile(const QString& title, const QString& folder, const QString& suggestedName)
{
    log.push_back({QStringLiteral("save"), title, suggestedName, {folder}, {}});
    if (onFile)
        onFile();
    // Open and save dialogs draw on one queue, so a script lists its paths in the order in which
    // the dialogs appear, whichever kind they are.
    if (files.empty())
        return {};
    const QString f = files.front();
    files.pop_front();
    return f;
}

int ScriptedDialogHost::RunModal(QDialog* dialog)
{
    log.push_back({QStringLiteral("modal"), {}, {}, {}, {}});
    if (modals.empty())
        return 0;
    // Moved out and popped before the call: a handler that leads to another modal dialog finds the
    // next handler at the front, and popping does not destroy the one running.
    auto handler = std::move(modals.front());
    modals.pop_front();
    return handler(dialog);
}

bool ScriptedDialogHost::OpenUrl(const QString& url)
{
    log.push_back({QStringLiteral("url"), url, {}, {}, {}});
    return opens;
}

bool ScriptedDialogHost::OpenDocument(const QString& path)
{
    log.push_back({QStringLiteral("document"), path, {}, {}, {}});
    return opens;
}
