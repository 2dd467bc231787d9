// Keys typed while the program works or a box is up reach the window and control they were
// typed into, once and in their order: driven by random runs of keys, releases, boxes, work
// beginning and ending and windows activated, each run checked against what a user typed.

#include "AppFixture.h"
#include "app/KeysHeld.h"

#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <map>
#include <memory>
#include <vector>

namespace {

using KeysHeld = AppTest;

// A window of the program with one field, which has its focus.
struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* field = new QLineEdit(window.get());
    QString expected;   // what the field shows once every key typed into it has arrived
    QString waiting;    // typed while the program works: arrives once it is back at rest
};

// What is under way, innermost last: work (under a window of its own that takes no keyboard,
// as a progress window) or a box with a field of its own.
struct Frame {
    bool box = false;
    QEventLoop* loop = nullptr;
    std::unique_ptr<QWidget> progress;
    std::unique_ptr<Keyboard::KeysWhileBusy> keys;
    QDialog* dialog = nullptr;
    QLineEdit* field = nullptr;
    QString expected;
};

class TypingRun {
public:
    TypingRun(quint32 seed, std::vector<Window>& windows) : random_(seed), windows_(windows) {}

    // Carries out the run's actions, one at every turn of whatever event loop runs, until
    // `actions` are done and everything under way has ended.
    void Play(int actions)
    {
        left_ = actions;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] { Step(); });
        turn.start();
        while (left_ > 0 || !frames_.empty())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        turn.stop();
    }

    QStringList faults;

private:
    void Step()
    {
        if (stepping_)
            return;   // an action's own events: it is not done yet
        stepping_ = true;
        // At rest, what was typed while the program worked has arrived (or arrives now); while
        // it works, nothing typed into the windows meanwhile has.
        if (!Busy())
            AllArrived();
        else if (!arrivedDue_)
            for (Window& w : windows_)
                if (w.field->text() != w.expected)
                    faults << QStringLiteral("while the program works a field shows \"%1\", before it \"%2\"")
                                  .arg(w.field->text(), w.expected);
        if (left_ <= 0) {
            End();
        } else {
            --left_;
            const int action = int(random_.bounded(100));
            if (action < 55)
                Type();
            else if (action < 65)
                Release();
            else if (action < 75)
                Activate();
            else if (action < 85 && frames_.size() < 4)
                Begin(random_.bounded(3) == 0);
            else
                End();
        }
        stepping_ = false;
    }

    bool Busy() const { return !frames_.empty(); }

    // The window system hands a key to the window that has the keyboard.
    static void KeyboardTo(QWidget* window)
    {
        if (QApplication::activeWindow() == window)
            return;
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }

    void Type()
    {
        // Into the box on top, or into one of the windows.
        const bool intoBox = Busy() && frames_.back()->box && random_.bounded(3) == 0;
        const QChar c = QChar(u'a' + char16_t(random_.bounded(26)));
        if (intoBox) {
            Frame& box = *frames_.back();
            KeyboardTo(box.dialog);
            QTest::keyPress(box.dialog->windowHandle(), c.toLatin1());
            box.expected += c;
            pressed_.push_back({box.dialog->windowHandle(), c});
            return;
        }
        Window& w = windows_[random_.bounded(quint32(windows_.size()))];
        KeyboardTo(w.window.get());
        QTest::keyPress(w.window->windowHandle(), c.toLatin1());
        (Busy() || !AllArrived() ? w.waiting : w.expected) += c;
        pressed_.push_back({w.window->windowHandle(), c});
    }

    // A key let go, the last pressed or one before it.
    void Release()
    {
        if (pressed_.empty())
            return;
        const size_t at = pressed_.size() - 1 - random_.bounded(quint32(std::min<size_t>(pressed_.size(), 3)));
        const auto [window, c] = pressed_[at];
        pressed_.erase(pressed_.begin() + qsizetype(at));
        if (window)
            QTest::keyRelease(window.data(), c.toLatin1());
    }

    void Activate()
    {
        Window& w = windows_[random_.bounded(quint32(windows_.size()))];
        w.window->activateWindow();
    }

    void Begin(bool box)
    {
        auto frame = std::make_unique<Frame>();
        frame->box = box;
        Frame* f = frame.get();
        frames_.push_back(std::move(frame));
        if (box) {
            auto* dialog = new QDialog(windows_[0].window.get());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            f->field = new QLineEdit(dialog);
            (new QVBoxLayout(dialog))->addWidget(f->field);
            f->field->setFocus();   // its keys go to its field as soon as it is shown
            f->dialog = dialog;
            // The run goes on inside the box (Qt runs no timer inside its own timeout).
            QTimer turn;
            turn.setInterval(0);
            QObject::connect(&turn, &QTimer::timeout, [this] { Step(); });
            turn.start();
            stepping_ = false;
            Keyboard::RunBox(dialog);
            stepping_ = true;
        } else {
            f->progress = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
            f->progress->setAttribute(Qt::WA_ShowWithoutActivating);
            f->keys = std::make_unique<Keyboard::KeysWhileBusy>(Keyboard::KeysWhileBusy::Work::UnderProgress,
                                                                 f->progress.get(), [] {});
            f->progress->show();
            QEventLoop loop;
            f->loop = &loop;
            // The run goes on inside the work.
            QTimer turn;
            turn.setInterval(0);
            QObject::connect(&turn, &QTimer::timeout, [this] { Step(); });
            turn.start();
            stepping_ = false;
            loop.exec();
            stepping_ = true;
        }
        // Ended: what it held arrives once the program is back at rest.
        frames_.pop_back();
    }

    void End()
    {
        if (frames_.empty())
            return;
        Frame& f = *frames_.back();
        if (f.box) {
            if (f.field->text() != f.expected)
                faults << QStringLiteral("the box's field shows \"%1\", typed \"%2\"").arg(f.field->text(), f.expected);
            f.dialog->accept();
        } else {
            f.keys.reset();
            f.loop->quit();
        }
        if (frames_.size() == 1)
            arrivedDue_ = true;
    }

    // Whether the keys typed while the program worked have all arrived.
    bool AllArrived()
    {
        if (arrivedDue_ && !Keyboard::KeysPending()) {
            arrivedDue_ = false;
            for (Window& w : windows_) {
                w.expected += w.waiting;
                w.waiting.clear();
            }
        }
        if (arrivedDue_)
            return false;
        for (Window& w : windows_)
            if (w.field->text() != w.expected) {
                faults << QStringLiteral("a field shows \"%1\", typed \"%2\"").arg(w.field->text(), w.expected);
                w.expected = w.field->text();
            }
        return true;
    }

    QRandomGenerator random_;
    std::vector<Window>& windows_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::vector<std::pair<QPointer<QWindow>, QChar>> pressed_;
    int left_ = 0;
    bool stepping_ = false;
    bool arrivedDue_ = false;
};

TEST_F(KeysHeld, EveryKeyReachesItsControlOnceAndInOrderWhateverTheProgramDid)
{
    constexpr int kRuns = 150;
    constexpr int kActions = 60;
    for (quint32 seed = 1; seed <= kRuns; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<Window> windows(3);
        for (Window& w : windows) {
            w.window->resize(200, 60);
            w.window->show();
            w.field->setFocus();
        }
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() != nullptr; }));
        TypingRun run(seed, windows);
        run.Play(kActions);
        ASSERT_TRUE(WaitFor([] { return !Keyboard::KeysPending(); }, 20000));
        for (size_t i = 0; i < windows.size(); ++i)
            EXPECT_EQ(windows[i].field->text(), windows[i].expected + windows[i].waiting) << "window " << i;
        EXPECT_TRUE(run.faults.isEmpty()) << run.faults.join('\n').toStdString();
        if (HasFailure())
            break;
    }
}

}
