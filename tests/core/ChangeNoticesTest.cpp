// The change notices: one object of the core, without any window or application
// object, whose notices reach every listener at once until the listener goes.

#include "core/ChangeNotices.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two databases, only ever compared by address.
ClassDB* const A = reinterpret_cast<ClassDB*>(0x10);
ClassDB* const B = reinterpret_cast<ClassDB*>(0x20);

// A listener that writes down every notice it hears, connected as a window connects.
class Listener : public QObject {
public:
    QStringList heard;
    Listener()
    {
        ChangeNotices& n = ChangeNotices::Instance();
        connect(&n, &ChangeNotices::RecordSaved, this, [this](ClassDB* db, Schema::TableId table, int id) {
            heard << QString("saved %1 %2 %3").arg(Name(db), Schema::NameOf(table)).arg(id);
        });
        connect(&n, &ChangeNotices::RecordDeleted, this,
                [this](ClassDB* db, Schema::TableId table, int id, int shown) {
                    heard << QString("deleted %1 %2 %3 -> %4").arg(Name(db), Schema::NameOf(table)).arg(id).arg(shown);
                });
        connect(&n, &ChangeNotices::TableChanged, this, [this](ClassDB* db, Schema::TableId table) {
            heard << QString("table %1 %2").arg(Name(db), Schema::NameOf(table));
        });
        connect(&n, &ChangeNotices::DatabaseReplaced, this,
                [this](ClassDB* db) { heard << QString("replaced %1").arg(Name(db)); });
        connect(&n, &ChangeNotices::PreferencesChanged, this, [this](const Prefs::Keys& keys) {
            heard << QString("preferences%1").arg(keys.Has(Prefs::Key::Temp) ? " Temp" : "");
        });
        connect(&n, &ChangeNotices::BookmarksChanged, this,
                [this](Schema::TableId table) { heard << QString("bookmarks %1").arg(Schema::NameOf(table)); });
    }

private:
    static QString Name(ClassDB* db) { return db == A ? "A" : db == B ? "B" : "?"; }
};

TEST(ChangeNotices, EveryNoticeReachesEachListenerWithItsArgumentsUntilTheListenerGoes)
{
    ChangeNotices& notices = ChangeNotices::Instance();
    EXPECT_EQ(&notices, &ChangeNotices::Instance());

    // With nobody listening a notice does nothing.
    using T = Schema::TableId;
    emit notices.RecordSaved(A, T::Motors, 1);

    Listener first;
    auto second = std::make_unique<Listener>();
    emit notices.RecordSaved(A, T::Motors, 7);
    emit notices.RecordDeleted(B, T::Batteries, 4, 1);
    emit notices.TableChanged(A, T::DriveSets);
    emit notices.DatabaseReplaced(A);
    emit notices.PreferencesChanged({Prefs::Key::Temp});
    emit notices.BookmarksChanged(T::Props);
    const QStringList all = {"saved A Motors 7", "deleted B Batteries 4 -> 1", "table A DriveSets", "replaced A",
                             "preferences Temp", "bookmarks Props"};
    EXPECT_EQ(first.heard, all);
    EXPECT_EQ(second->heard, all);

    // A listener destroyed is disconnected with it; the others go on hearing.
    second.reset();
    emit notices.RecordSaved(B, T::Gear, 3);
    EXPECT_EQ(first.heard.size(), all.size() + 1);
    EXPECT_EQ(first.heard.back(), "saved B Gear 3");
}

}
