// The modal rule under random use: keys, Tab, Return, Escape and clicks into the fields of the
// main window and of a second window, work beginning (a progress window over a task) and
// ending, boxes shown by a command and on their own, one inside the other, in sequences drawn
// from a seed. Whatever comes, a key or click reaches the control that had the keyboard in the
// window it was typed into, or, that window blocked by a modal one, nothing at all; nothing
// arrives later; and at rest every main-window field the keyboard has left shows the value the
// drive is computed with.
//
// A box the program shows on its own takes no key for its first half second; one shown by the
// user's key takes them at once.

#include "CompositionFixture.h"
#include "RedrawInterval.h"
#include "ShownBox.h"
#include "app/Modal.h"
#include "app/ProgressDialog.h"
#include "app/QtDialogHost.h"
#include "core/DialogHost.h"
#include "core/Prefs.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

// The program's boxes for real: Qt's message boxes, modal to Qt.
class RealBoxes {
public:
    RealBoxes() : previous_(SetDialogHost(&host_)) {}
    ~RealBoxes() { SetDialogHost(previous_); }
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

private:
    QtDialogHost host_;
    DialogHost* previous_;
};

// What each key or click sent reached first, and whether anything reached a control while
// nothing was being sent.
class Receivers final : public QObject {
public:
    struct Sent {
        QString what;
        QPointer<QWidget> expected;   // none: the window was blocked, nothing may take it
        bool blocked = false;
        bool reached = false;
        QPointer<QObject> first;
    };

    Receivers() { qApp->installEventFilter(this); }
    ~Receivers() override { qApp->removeEventFilter(this); }

    // Sends one key or click to `window` through the window system's way in, as the desktop
    // hands it on; checks what took it.
    void Send(QWidget* window, const QString& what, const std::function<void(QWindow*)>& send,
              QWidget* clicked = nullptr)
    {
        QWindow* handle = window ? window->windowHandle() : nullptr;
        if (!handle)
            return;
        Sent sent;
        sent.what = what + " into " + window->metaObject()->className();
        QWidget* modal = QApplication::activeModalWidget();
        sent.blocked = modal && modal != window;
        if (!sent.blocked)
            sent.expected = clicked ? clicked : window->focusWidget() ? window->focusWidget() : window;
        sending_.push_back(sent);
        const size_t at = sending_.size() - 1;
        send(handle);
        const Sent done = sending_[at];
        sending_.pop_back();
        if (done.blocked && done.reached)
            faults_ << done.what + ": the window was blocked, yet " + Name(done.first) + " took it";
        else if (!done.blocked && done.reached && done.first != done.expected.data())
            faults_ << done.what + ": " + Name(done.first) + " took it, typed into " + Name(done.expected);
    }

    QStringList Faults() const { return faults_; }
    // How many sends are under way, one inside the other.
    size_t Depth() const { return sending_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool input = type == QEvent::KeyPress || type == QEvent::ShortcutOverride
                           || type == QEvent::MouseButtonPress || type == QEvent::InputMethod;
        if (!input || !watched->isWidgetType())
            return false;
        if (sending_.empty()) {
            faults_ << QStringLiteral("%1 reached %2 with nothing typed or clicked").arg(int(type)).arg(Name(watched));
            return false;
        }
        Sent& top = sending_.back();
        if (!top.reached) {
            top.reached = true;
            top.first = watched;
        }
        return false;
    }

private:
    static QString Name(const QObject* o)
    {
        if (!o)
            return QStringLiteral("(none)");
        const QString name = o->objectName();
        return QString::fromLatin1(o->metaObject()->className()) + (name.isEmpty() ? QString() : " " + name);
    }

    std::vector<Sent> sending_;
    QStringList faults_;
};

// The loops running now, one inside the other (a task's, a box's), each with how many sends
// were under way as it began.
using Loops = std::vector<std::pair<const QObject*, size_t>>;

struct LoopRuns {
    LoopRuns(Loops& loops, const QObject* loop, size_t depth) : loops_(loops), loop_(loop)
    {
        loops_.emplace_back(loop, depth);
    }
    ~LoopRuns() { std::erase_if(loops_, [this](const auto& l) { return l.first == loop_; }); }
    LoopRuns(const LoopRuns&) = delete;
    LoopRuns& operator=(const LoopRuns&) = delete;

private:
    Loops& loops_;
    const QObject* loop_;
};

// Each box's loop, from its show to its hide.
class BoxLoops final : public QObject {
public:
    BoxLoops(Loops& loops, const Receivers& receivers) : loops_(loops), receivers_(receivers)
    {
        qApp->installEventFilter(this);
    }
    ~BoxLoops() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto* box = static_cast<QWidget*>(watched);
        if (!box->isWindow() || !box->isModal() || qobject_cast<ProgressDialog*>(box))
            return false;
        std::erase_if(loops_, [box](const auto& l) { return l.first == box; });
        if (type == QEvent::Show)
            loops_.emplace_back(box, receivers_.Depth());
        return false;
    }

private:
    Loops& loops_;
    const Receivers& receivers_;
};

class ModalRule : public CompositionTest {
protected:
    ModalRule() : redraw(0) {}

    // The second window: a plain window with two fields, as an editor beside the main window.
    QWidget* Notes()
    {
        auto* notes = new QWidget(nullptr, Qt::Window);
        notes->setAttribute(Qt::WA_DeleteOnClose);
        notes->setObjectName("notes");
        auto* layout = new QVBoxLayout(notes);
        for (const char* name : {"first", "second"}) {
            auto* field = new QLineEdit(notes);
            field->setObjectName(name);
            layout->addWidget(field);
        }
        notes->move(700, 0);
        notes->show();
        return notes;
    }

    // A task over `over` lasting `ticks` of the driver, in a progress window, until its end or
    // its Stop.
    void Work(QWidget* over, int ticks)
    {
        ++working;
        ProgressDialog progress(over, db.get());
        const LoopRuns running(loops, &progress, receivers.Depth());
        progress.Begin(ticks, QStringLiteral("Working"));
        for (int reached = 0; reached < ticks && !progress.Cancelled();) {
            const int before = this->ticks;
            while (this->ticks == before && !progress.Cancelled())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ++reached;
            progress.Step(reached, QStringLiteral("step %1").arg(reached));
        }
        progress.close();
        --working;
    }

    // A box with a field of its own (a name asked for).
    static void AskName()
    {
        QDialog ask;
        ask.setObjectName("askname");
        auto* layout = new QVBoxLayout(&ask);
        auto* name = new QLineEdit(&ask);
        name->setObjectName("name");
        layout->addWidget(name);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
        layout->addWidget(buttons);
        Dialogs().RunModal(&ask);
    }

    // The keys of the commands that begin work (F9), show a box (F8) and a box with a field
    // (F7), on a window.
    void Commands(QWidget* window)
    {
        const struct { Qt::Key key; std::function<void()> run; } commands[] = {
            {Qt::Key_F9, [this, window] { Work(window, 3 + int(rng() % 25)); }},
            {Qt::Key_F8, [] { Dialogs().Message(QStringLiteral("A box the user asked for.")); }},
            {Qt::Key_F7, [] { AskName(); }},
        };
        for (const auto& c : commands) {
            auto* action = new QAction(window);
            action->setShortcut(QKeySequence(c.key));
            action->setShortcutContext(Qt::WindowShortcut);
            QObject::connect(action, &QAction::triggered, window, c.run);
            window->addAction(action);
        }
    }

    // The value in use of main-window field `index`, as the field shows it.
    QString InUse(int index) const
    {
        if (index == 0)
            return Globals::FormatGiven(w->drv->bat.cells, QStringLiteral("###"));
        const QString stored = Prefs::Text(index == 1 ? Prefs::Key::Altitude : Prefs::Key::Temp);
        return stored.trimmed().isEmpty() ? stored : Globals::FormatTyped(Globals::Val(stored));
    }

    // At rest: no box, no work, no handler under way. Every field of the three the keyboard is not in shows the
    // value in use.
    void CheckAtRest(const QString& after)
    {
        if (QApplication::activeModalWidget() || working > 0 || !loops.empty() || receivers.Depth() > 0)
            return;
        // (With no window of the program's active the keyboard is nowhere: nothing left a field.)
        if (!QApplication::activeWindow())
            return;
        for (int i = 0; i < 3; ++i)
            if (QApplication::focusWidget() != w->EditMain[i]
                && Globals::Val(w->EditMain[i]->text()) != Globals::Val(InUse(i)))
                restFaults << QStringLiteral("after %1: field %2 shows \"%3\", in use \"%4\"")
                                  .arg(after)
                                  .arg(i)
                                  .arg(w->EditMain[i]->text(), InUse(i))
                              + " [" + trace.join(' ') + "]";
    }

    // The windows a key may be typed into now: the one the desktop gives the keyboard, and now
    // and then one a modal window blocks (the keyboard not moved yet).
    QWidget* KeyTarget()
    {
        if (QApplication::activeModalWidget() && rng() % 5 == 0)
            return rng() % 2 ? w : notes.data();
        return QApplication::activeWindow();
    }

    void Act(int step)
    {
        QWidget* target = KeyTarget();
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m, const char* what) {
            receivers.Send(target, what, [&](QWindow* handle) { QTest::keyClick(handle, k, m); });
        };
        const unsigned kind = rng() % 20;
        trace << QStringLiteral("%1:%2>%3").arg(step).arg(kind).arg(target ? target->metaObject()->className() : "-");
        if (trace.size() > 12)
            trace.removeFirst();
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            // A click into a field of the main window or of the second window; the desktop
            // activates the window clicked, or the modal window blocking it.
            QWidget* window = rng() % 3 ? w : notes.data();
            const QList<QLineEdit*> fields = window == w ? QList<QLineEdit*>{w->EditMain[0], w->EditMain[1], w->EditMain[2]}
                                                         : window->findChildren<QLineEdit*>();
            QLineEdit* field = fields[rng() % fields.size()];
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* activated = modal && modal != window ? modal : window;
            activated->activateWindow();
            QApplication::setActiveWindow(activated);
            receivers.Send(window, "a click", [&](QWindow* handle) {
                QTest::mouseClick(handle, Qt::LeftButton, {}, field->mapTo(window, field->rect().center()));
            }, field);
            break;
        }
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            key(Qt::Key(Qt::Key_0 + rng() % 10), {}, "a digit");
            break;
        case 8:
        case 9:
            key(Qt::Key_Tab, {}, "Tab");
            break;
        case 10:
            key(Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab");
            break;
        case 11:
            key(Qt::Key_Return, {}, "Return");
            break;
        case 12:
            key(Qt::Key_Escape, {}, "Escape");
            break;
        case 13:
            key(Qt::Key_A, Qt::ControlModifier, "Ctrl+A");
            break;
        case 14:
            key(Qt::Key_F9, {}, "F9 (work)");
            break;
        case 15:
            key(Qt::Key_F8, {}, "F8 (a box)");
            break;
        case 16:
            key(Qt::Key_F7, {}, "F7 (a box with a field)");
            break;
        case 17:
            key(Qt::Key_Backspace, {}, "Backspace");
            break;
        case 18:
            // A box on its own (a save timer's word, a check's finding).
            QTimer::singleShot(0, w, [this, sequence = sequence_] {
                if (sequence == sequence_ && !done_)
                    Dialogs().Message(QStringLiteral("A box on its own."));
            });
            break;
        case 19:
            // Work on its own (an opening's recalculation).
            QTimer::singleShot(0, w, [this, sequence = sequence_] {
                if (sequence == sequence_ && !done_)
                    Work(w, 2 + int(rng() % 10));
            });
            break;
        }
    }

    // Answers and stops whatever stands in front, until nothing does.
    void Drain()
    {
        if (ProgressDialog* progress = ShownProgress(); progress && QApplication::activeModalWidget() == progress)
            progress->PushStop->click();
        else if (QWidget* box = QApplication::activeModalWidget())
            receivers.Send(box, "Escape to end", [](QWindow* handle) { QTest::keyClick(handle, Qt::Key_Escape); });
    }

    // One step of the sequence under way: an action, or once they are done, an end to what
    // stands; the next step queued first, as the action may run a loop of its own.
    void Tick(int sequence)
    {
        if (sequence != sequence_ || done_)
            return;
        // QTest lets events run as it has sent a key or click: the next action waits for that
        // send to be done, unless a loop (a task's, a box's) began since, which the action
        // then runs in.
        if (receivers.Depth() != (loops.empty() ? 0 : loops.back().second)) {
            QTimer::singleShot(1, w, [this, sequence] { Tick(sequence); });
            return;
        }
        const int n = ++ticks;
        QTimer::singleShot(0, w, [this, sequence] { Tick(sequence); });
        if (n <= actions_)
            Act(n);
        else if (QApplication::activeModalWidget() || working > 0)
            Drain();
        else
            done_ = true;
        CheckAtRest(QStringLiteral("seed %1, action %2").arg(seed_).arg(n));
    }

    // Runs `actions` random actions from `seed`, then ends whatever stands.
    void RunSequence(unsigned seed, int actions)
    {
        rng.seed(seed);
        seed_ = seed;
        actions_ = actions;
        ticks = 0;
        done_ = false;
        const int sequence = ++sequence_;
        QTimer::singleShot(0, w, [this, sequence] { Tick(sequence); });
        ASSERT_TRUE(WaitFor([this] { return done_ && working == 0; }, 120000)) << "seed " << seed;
    }

    RedrawInterval redraw;
    std::optional<RealBoxes> boxes{std::in_place};
    Receivers receivers;
    Loops loops;
    BoxLoops boxLoops{loops, receivers};
    QPointer<QWidget> notes;
    std::mt19937 rng;
    int ticks = 0;
    int working = 0;
    int sequence_ = 0;   // the sequence under way; a step queued for one before goes nowhere
    unsigned seed_ = 0;
    int actions_ = 0;
    bool done_ = false;
    QStringList restFaults;
    QStringList trace;   // the last actions: step, kind, window
};

TEST_F(ModalRule, RandomKeysClicksBoxesAndWorkNeverLandAKeyElsewhereAndLeaveNoFieldApart)
{
    Open(DriveA);
    Commands(w);
    notes = Notes();
    Commands(notes);
    Activate(w);
    constexpr unsigned Seeds = 40;
    constexpr int Actions = 150;
    for (unsigned seed = 1; seed <= Seeds; ++seed) {
        RunSequence(seed, Actions);
        if (HasFatalFailure())
            return;
    }
    ++sequence_;
    // The window closed as a user closes it who keeps nothing: the scripted boxes answer
    // "Don't save", and a field refused as it is left is given up.
    boxes.reset();
    dialogs.fallbackAnswer = DialogHost::Answer::Alternate;
    for (int i = 0; i < 3 && w->isVisible(); ++i)
        w->close();
    EXPECT_FALSE(w->isVisible()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_TRUE(receivers.Faults().isEmpty()) << receivers.Faults().mid(0, 20).join('\n').toStdString();
    EXPECT_TRUE(restFaults.isEmpty()) << restFaults.mid(0, 20).join('\n').toStdString();
    if (notes)
        notes->close();
}

// A box the program shows on its own takes no key for its first half second: a Return typed
// into it then answers nothing, and one typed once it takes keys answers it. A box shown by
// the user's key takes the Return at once.
TEST_F(ModalRule, ABoxShownOnItsOwnTakesNoKeyForItsFirstHalfSecond)
{
    Open(DriveA);
    Commands(w);
    Activate(w);
    const int early = Modal::EarlyKeysMs;
    Modal::EarlyKeysMs = 500;
    const auto returnInto = [this](QWidget* box) {
        receivers.Send(box, "Return", [](QWindow* handle) { QTest::keyClick(handle, Qt::Key_Return); });
    };
    for (const bool onItsOwn : {true, false}) {
        SCOPED_TRACE(onItsOwn ? "on its own" : "by the user's key");
        bool answered = false;
        bool typedEarly = false;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            if (!typedEarly) {
                typedEarly = true;
                const bool takes = Modal::TakesKeys(box);
                EXPECT_EQ(takes, !onItsOwn);
                returnInto(box);
                if (!takes) {
                    EXPECT_EQ(QApplication::activeModalWidget(), box) << "a Return before it takes keys answered it";
                }
                return;
            }
            if (Modal::TakesKeys(box))
                returnInto(box);
        });
        watch.start();
        if (onItsOwn)
            QTimer::singleShot(0, w, [&] {
                Dialogs().Message(QStringLiteral("A box on its own."));
                answered = true;
            });
        else
            receivers.Send(w, "F8", [&](QWindow* handle) {
                QTest::keyClick(handle, Qt::Key_F8);
                answered = true;
            });
        ASSERT_TRUE(WaitFor([&] { return answered; }, 20000));
        watch.stop();
    }
    Modal::EarlyKeysMs = early;
    EXPECT_TRUE(receivers.Faults().isEmpty()) << receivers.Faults().join('\n').toStdString();
}

}
