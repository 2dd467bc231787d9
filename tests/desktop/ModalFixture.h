#pragma once
// The fixture of the cases of the modal rule: keys and clicks typed on the desktop while the
// program works, a box or progress window stands, or the program waits on another program's
// lock, and what the fields show and the file holds after them.

#include "OtherProgramTest.h"
#include "app/Modal.h"
#include "core/Prefs.h"
#include "dialogs/UpdateWindow.h"

#include <QLineEdit>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <ostream>
#include <thread>

class DesktopModal : public OtherProgramTest {
protected:
    // Keys typed on a thread of their own, as a user types on while the program works.
    class Typist {
    public:
        explicit Typist(const QString& keys, int delayMs = 40)
            : Typist([keys, delayMs] { return DesktopSession::Keys(keys, delayMs); })
        {
        }
        // What the user does (a click, keys): true when it could be done.
        explicit Typist(std::function<bool()> act)
            : thread_([this, act = std::move(act)] {
                  typed_ = act();
                  done_ = true;
              })
        {
        }
        ~Typist() { thread_.join(); }
        Typist(const Typist&) = delete;
        Typist& operator=(const Typist&) = delete;
        bool Done() const { return done_; }
        bool Typed() const { return done_ && typed_; }

    private:
        std::atomic<bool> done_ = false;
        std::atomic<bool> typed_ = false;
        std::thread thread_;
    };

    // What the keys left: the texts of the fields looked at and the values the file holds.
    struct Outcome {
        QStringList fields;
        QStringList stored;
        friend bool operator==(const Outcome&, const Outcome&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Outcome& o)
        {
            return out << "fields [" << o.fields.join(", ").toStdString() << "], stored ["
                       << o.stored.join(", ").toStdString() << "]";
        }
    };

    // The program is done: no box, no work, no store of the drive to come.
    bool Settled() const
    {
        return !ShownBox() && !ShownProgress() && !w->SaveTimer->isActive() && !w->DriveUnsaved();
    }

    // A value of the file as another program reads it.
    QString Stored(const char* select)
    {
        SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
        return QString::fromStdString(stored.execAndGet(select).getString());
    }
    QString StoredCells(int drive = DriveA)
    {
        SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement read(stored, "select last_U from DriveSets where myid=?");
        read.bind(1, drive);
        return read.executeStep() ? QString::number(read.getColumn(0).getDouble() / 3.7, 'f', 3) : QStringLiteral("none");
    }

    // `count` more motors like the first, with its points and a drive each: Recalc All and
    // Match Prop take a while over them.
    void AddMotors(int count)
    {
        const QString upTo = QStringLiteral("with recursive k(n) as (select 1 union all select n + 1 from k where n < %1) ")
                                 .arg(count);
        ASSERT_TRUE(db->Execute(upTo + "insert into Motors(myid, Name, custom, meas, Imax, Weight, mgear_id, mesc_id, kV, "
                                       "Rm, K, MvK, kL, WireDia, ts) select 1000 + n, 'Copy ' || n, custom, meas, Imax, "
                                       "Weight, mgear_id, mesc_id, kV, Rm, K, MvK, kL, WireDia, ts from k, Motors "
                                       "where Motors.myid = 1"));
        ASSERT_TRUE(db->Execute(upTo + "insert into MData(myid, motor_id, prop_id, U, I, n, IsNoLoad) select "
                                       "1000 + 10 * k.n + MData.myid, 1000 + k.n, prop_id, U, I, MData.n, IsNoLoad from k, "
                                       "MData where motor_id = 1"));
        ASSERT_TRUE(db->Execute(upTo + "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id, "
                                       "last_U, Imatch, match, weight, last_I, ts) select 1000 + n, 'Copy ' || n, "
                                       "1000 + n, esc_id, bat_id, gear_id, prop_id, last_U, Imatch, match, weight, "
                                       "last_I, ts from k, DriveSets where DriveSets.myid = 1"));
        db->Commit();
    }

    // The keys that type a path: its letters and digits as they stand, the rest by name.
    static QString KeysTyping(const QString& path)
    {
        QStringList keys;
        const std::map<QChar, QString> named = {
            {'/', "slash"}, {'.', "period"}, {'-', "minus"}, {'_', "underscore"}, {' ', "space"}};
        for (const QChar c : path)
            keys << (named.count(c) ? named.at(c) : QString(c));
        return keys.join(' ');
    }

    // The Database Update window opened from the main window's bar and moved aside, as a user
    // drags it, so that the control can be clicked: none when it did not open or stays over it.
    UpdateWindow* UpdateWindowAside(const QWidget* control)
    {
        auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
        if (!update || !KeyboardAt(update))
            return nullptr;
        const QRect field(control->mapToGlobal(QPoint(0, 0)), control->size());
        const QRect screen = update->screen()->availableGeometry();
        const int left = field.center().x() > screen.center().x() ? screen.left()
                                                                  : screen.right() - update->frameGeometry().width();
        update->move(left, update->frameGeometry().top());
        return WaitFor([&] { return !update->frameGeometry().intersects(field); }, 20000) ? update : nullptr;
    }

    // The cells typed back to `cells` and stored, idle, between the runs of a case.
    void CellsBack(int cells)
    {
        ASSERT_TRUE(KeyboardAt(w));
        w->EditMain[0]->setFocus();
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a %1 Return").arg(cells)));
        ASSERT_TRUE(WaitFor([&] { return w->drv->bat.cells == cells && Settled(); }, 20000));
    }

    // The temperature typed back to 15 °C and taken, idle, between the runs of a case.
    void TemperatureBack()
    {
        ASSERT_TRUE(KeyboardAt(w));
        w->EditMain[2]->setFocus();
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 1 5 Return")));
        ASSERT_TRUE(WaitFor([&] { return Prefs::Number(Prefs::Key::Temp) == 15 && Settled(); }, 20000));
    }
};
