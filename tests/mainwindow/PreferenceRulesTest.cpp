// Every preference key held to its one rule: what Set takes and refuses, what the
// preferences file keeps and gives way to the default, and what the window that edits
// the key says of it, reached as a user reaches it (its menu item, typing, Return).

#include "AppFixture.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "app/MailPassword.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/PrintSelect.h"
#include "mainwindow/MainWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using K = Prefs::Key;

// What a case gives a key, whether its rule takes it, and the preferences file's text of
// it (none where no file can hold it: a text with ";" or a line end ends the entry).
struct Case {
    const char* what;
    Prefs::Value value;
    bool taken;
    std::optional<QString> file;
};

std::vector<Case> CasesOf(const Prefs::KeyInfo& e)
{
    switch (e.kind) {
    case Prefs::Kind::Number: {
        const Prefs::Range r = *e.range;
        const double step = r.whole ? 1 : 0.5;
        const double inside = r.open ? 0.001 : 0;
        const double middle = r.whole ? std::round((r.min + r.max) / 2) : (r.min + r.max) / 2;
        const auto number = [](const char* what, double v, bool taken) {
            return Case{what, v, taken, Globals::Str(v)};
        };
        std::vector<Case> cases = {
            number("in range", middle, true),
            number("its lowest", r.min + inside, true),
            number("its highest", r.max - inside, true),
            number("below", r.open ? r.min : r.min - step, false),
            number("above", r.open ? r.max : r.max + step, false),
            {"of another kind", QStringLiteral("abc"), false, QStringLiteral("abc")},
            {"none", std::nullopt, r.open ? r.min < 0 && r.max > 0 : r.min <= 0 && r.max >= 0, QString()},
        };
        if (r.whole)
            cases.push_back(number("a fraction", middle + 0.5, false));
        return cases;
    }
    case Prefs::Kind::Bool:
        return {{"in range", true, true, QStringLiteral("True")},
                {"in range", false, true, QStringLiteral("false")},
                {"of another kind", QStringLiteral("maybe"), false, QStringLiteral("maybe")}};
    case Prefs::Kind::Text:
        return {{"in range", QStringLiteral("plain text 1.5"), true, QStringLiteral("plain text 1.5")},
                {"beyond the entry", QStringLiteral("a;b"), false, std::nullopt},
                {"beyond the entry", QStringLiteral("a=b"), false, std::nullopt},
                {"beyond the entry", QStringLiteral("a\nb"), false, std::nullopt},
                {"of another kind", 5, false, std::nullopt}};
    case Prefs::Kind::Base64:
        return {{"in range", QByteArray("page\0setup", 10), true, QByteArray("page\0setup", 10).toBase64()},
                {"of another kind", QStringLiteral("cGFnZQ"), false, std::nullopt}};
    }
    return {};
}

class PreferenceRules : public AppTest {
protected:
    // The key's entry in a file of its own, read as the program starts with it.
    static QStringList LoadEntry(K key, const QString& text, QStringList* takenAsFalse = nullptr)
    {
        return Prefs::Load((Prefs::Name(key) + '=' + text + ';').toUtf8(), takenAsFalse);
    }
};

TEST_F(PreferenceRules, EveryKeyTakesThroughSetAndTheFileWhatItsRuleTakes)
{
    for (const Prefs::KeyInfo& e : Prefs::Table()) {
        const K key = e.key;
        // What the key holds when its entry gives way.
        EXPECT_TRUE(LoadEntry(key, Prefs::Default(key)).isEmpty()) << e.name << ": its rule takes its default";
        const QString byDefault = Prefs::Text(key);
        for (const Case& c : CasesOf(e)) {
            SCOPED_TRACE(std::string(e.name) + ", " + c.what + ": " + c.file.value_or("-").toStdString());
            // Through Set: taken, or refused with words and the value held before kept.
            LoadEntry(key, Prefs::Default(key));
            const QByteArray before = Prefs::Content();
            const Prefs::Taken taken = Prefs::Set(key, c.value);
            EXPECT_EQ(bool(taken), c.taken) << taken.Why().toStdString();
            EXPECT_EQ(taken.Why().isEmpty(), c.taken);
            EXPECT_EQ(bool(Prefs::Check(key, c.value)), c.taken);
            if (!c.taken) {
                EXPECT_EQ(Prefs::Content(), before);
                EXPECT_EQ(Prefs::Text(key), byDefault);
            }
            const QString set = Prefs::Text(key);
            // Through the file: the same value kept, or the default in its place, said.
            if (!c.file)
                continue;
            QStringList takenAsFalse;
            const QStringList reset = LoadEntry(key, *c.file, &takenAsFalse);
            if (e.kind == Prefs::Kind::Bool && !c.taken) {
                EXPECT_EQ(takenAsFalse, QStringList{Prefs::Name(key) + " (\"" + *c.file + "\")"});
                EXPECT_EQ(Prefs::Text(key), "False");
                continue;
            }
            EXPECT_EQ(reset, c.taken ? QStringList() : QStringList{Prefs::Name(key)});
            EXPECT_EQ(Prefs::Text(key), c.taken ? set : byDefault);
        }
    }
    // The air of every altitude and temperature taken can be computed in.
    for (const double altitude : {-1000.0, 16948.0})
        for (const double temperature : {-273.149, 999.999}) {
            EXPECT_TRUE(Prefs::Check(K::Altitude, altitude) && Prefs::Check(K::Temp, temperature));
            EXPECT_GT(Globals::CalcRho(altitude, temperature), 0);
        }
}

// A text typed into the field of a key, with "." where the desktop writes its decimal
// separator, and why the window refuses it (none: taken).
struct Typing {
    int field;
    K key;
    const char* caption;
    const char* typed;
    const char* why;
};

// The windows that edit the keys, on an English and a German desktop.
class PreferenceFields : public PreferenceRules, public ::testing::WithParamInterface<const char*> {
protected:
    PreferenceFields()
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        MailPassword::UseKeyring(false);
    }
    ~PreferenceFields() override
    {
        MailPassword::UseKeyring(true);
        QLocale::setDefault(QLocale::c());
    }

    // What is typed into the field of the key: a number as this desktop writes it.
    static QString Typed(K key, const char* text)
    {
        const QString typed = QString::fromUtf8(text);
        return Prefs::Info(key).kind == Prefs::Kind::Number ? QString(typed).replace('.', QLocale().decimalPoint())
                                                            : typed;
    }
    static void Type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    // The value the window reads of what was typed into the key's field.
    static Prefs::Value Read(K key, const QString& typed)
    {
        if (Prefs::Info(key).kind != Prefs::Kind::Number)
            return typed;
        const std::optional<double> read = Globals::ValTyped(typed);
        return typed.isEmpty() ? Prefs::Value(std::nullopt) : read ? Prefs::Value(*read) : Prefs::Value(typed);
    }
    // What Set says of it, for the field of the caption.
    static QString SetSays(K key, const QString& caption, const QString& typed)
    {
        return Prefs::Set(key, Read(key, typed)).Said('"' + caption + '"', typed);
    }
    MainWindow* OpenMainWindow()
    {
        doc_ = NewCurrentDocument();
        auto* w = new MainWindow(doc_);
        Globals::IsOpen = true;
        return w;
    }
    // The words the window says of a refused text, the range's ends in the desktop's form:
    // those Set says of the value read, which it refuses too.
    static QString Refusal(const Typing& t, const QString& typed)
    {
        const QString why = QString(t.why).replace("273.15", "273" + QLocale().decimalPoint() + "15");
        const QString said = QString("\"%1\": \"%2\" %3").arg(QString::fromUtf8(t.caption), typed, why);
        EXPECT_EQ(said, SetSays(t.key, QString::fromUtf8(t.caption), typed)) << "the words of Set";
        return said;
    }
    // What the window took, Set takes too, the value held as it is.
    static void SetTakes(const Typing& t, const QString& typed)
    {
        const QString kept = Prefs::Text(t.key);
        EXPECT_EQ(kept, QString::fromUtf8(t.typed));
        EXPECT_TRUE(Prefs::Set(t.key, Read(t.key, typed)));
        EXPECT_EQ(Prefs::Text(t.key), kept);
    }
    // The text as the preferences file holds it: the value kept as the window keeps it, or
    // the default in its place, said.
    static void FromTheFile(const Typing& t)
    {
        const QByteArray content = Prefs::Content();
        const QString kept = Prefs::Text(t.key);
        EXPECT_EQ(LoadEntry(t.key, QString::fromUtf8(t.typed)), t.why ? QStringList{Prefs::Name(t.key)} : QStringList());
        EXPECT_EQ(Prefs::Text(t.key), t.why ? Prefs::Default(t.key) : kept);
        Prefs::Load(content);
    }

    std::shared_ptr<ClassDB> doc_;
};

INSTANTIATE_TEST_SUITE_P(Desktops, PreferenceFields, ::testing::Values("en_US", "de_DE"));

TEST_P(PreferenceFields, TheMainWindowsFieldsSayWhatSetSaysAndKeepWhatItKeeps)
{
    MainWindow* w = OpenMainWindow();
    Activate(w);
    const Typing rows[] = {
        {1, K::Altitude, "Altitude [m]", "2500", nullptr},
        {1, K::Altitude, "Altitude [m]", "-1000", nullptr},
        {1, K::Altitude, "Altitude [m]", "-1001", "is not a whole number from -1000 to 16948."},
        {1, K::Altitude, "Altitude [m]", "16949", "is not a whole number from -1000 to 16948."},
        {1, K::Altitude, "Altitude [m]", "100.5", "is not a whole number from -1000 to 16948."},
        {1, K::Altitude, "Altitude [m]", "abc", "is not a number."},
        {2, K::Temp, "Temperature [°C]", "20.5", nullptr},
        {2, K::Temp, "Temperature [°C]", "-273.15", "is not a number above -273.15 and below 1000."},
        {2, K::Temp, "Temperature [°C]", "1000", "is not a number above -273.15 and below 1000."},
        {2, K::Temp, "Temperature [°C]", "warm", "is not a number."},
        {3, K::WeightLimit, "Weight limit", "200", nullptr},
        {3, K::WeightLimit, "Weight limit", "-1", "is not a number from 0 to 9999."},
        {3, K::WeightLimit, "Weight limit", "20000", "is not a number from 0 to 9999."},
        {3, K::WeightLimit, "Weight limit", "x", "is not a number."},
        {4, K::CurrentLimit, "Current limit", "10.5", nullptr},
        {4, K::CurrentLimit, "Current limit", "-0.5", "is not a number from 0 to 9999."},
        {4, K::CurrentLimit, "Current limit", "1e6", "is not a number from 0 to 9999."},
        {4, K::CurrentLimit, "Current limit", "12 A", "is not a number."},
    };
    for (const auto& r : rows) {
        const QString typed = Typed(r.key, r.typed);
        SCOPED_TRACE(std::string(r.caption) + ": " + typed.toStdString());
        QLineEdit* field = w->EditMain[static_cast<size_t>(r.field)];
        const QString shown = field->text();
        const QString before = Prefs::Text(r.key);
        dialogs.Clear();
        Type(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        if (r.why) {
            EXPECT_EQ(dialogs.Messages(), QStringList{Refusal(r, typed)});
            EXPECT_EQ(Prefs::Text(r.key), before);
            EXPECT_EQ(field->text(), shown) << "the value in use shows again";
        } else {
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(' ').toStdString();
            SetTakes(r, typed);
        }
        FromTheFile(r);
    }
    w->close();
}

TEST_P(PreferenceFields, ThePreferencesAndPrintSelectionSayWhatSetSaysAndStoreNothingRefused)
{
    MainWindow* w = OpenMainWindow();
    const char* const entry = "cannot hold \";\", \"=\" or a line end.";
    const char* const port = "is not a whole number from 1 to 65535.";
    const Typing rows[] = {
        {2, K::Port, "SMTP port", "587", nullptr},
        {2, K::Port, "SMTP port", "1", nullptr},
        {2, K::Port, "SMTP port", "0", port},
        {2, K::Port, "SMTP port", "65536", port},
        {2, K::Port, "SMTP port", "25.5", port},
        {2, K::Port, "SMTP port", "", port},
        {2, K::Port, "SMTP port", "x", "is not a number."},
        {6, K::ProxyPort, "Proxy port", "3128", nullptr},
        {6, K::ProxyPort, "Proxy port", "0", port},
        {6, K::ProxyPort, "Proxy port", "70000", port},
        {6, K::ProxyPort, "Proxy port", "port", "is not a number."},
        {0, K::Address, "My email address", "pilot@example.org", nullptr},
        {0, K::Address, "My email address", "a;b@example.org", entry},
        {1, K::SMTP, "Outgoing mail server", "mail.example.org", nullptr},
        {1, K::SMTP, "Outgoing mail server", "mail=example", entry},
        {3, K::User, "Username", "jdoe", nullptr},
        {3, K::User, "Username", "j;doe", entry},
        {5, K::ProxyAddress, "Proxy address", "10.0.0.1", nullptr},
        {5, K::ProxyAddress, "Proxy address", "x=y", entry},
        {8, K::HomeServer, "Download server", "https://updates.example.org/", nullptr},
        {8, K::HomeServer, "Download server", "https://a.example/?x=1", entry},
    };
    for (const auto& r : rows) {
        const QString typed = Typed(r.key, r.typed);
        SCOPED_TRACE(std::string(r.caption) + ": " + typed.toStdString());
        ASSERT_TRUE(ChooseItem(w, "FilePreferences"));
        const QList<PrefsDia*> opened = w->findChildren<PrefsDia*>();
        ASSERT_FALSE(opened.isEmpty());
        PrefsDia* p = opened.back();
        Activate(p);
        QLineEdit* field = p->EditF[static_cast<size_t>(r.field)];
        // "Use HTTP proxy" lets its fields take keys.
        if ((r.key == K::ProxyPort || r.key == K::ProxyAddress) && !p->CheckPref[4]->isChecked())
            QTest::mouseClick(p->CheckPref[4], Qt::LeftButton, {}, QPoint(5, p->CheckPref[4]->height() / 2));
        // The download server takes keys once Shift and Control are held at a click.
        QTest::mouseClick(field, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
        const QByteArray before = Prefs::Content();
        dialogs.Clear();
        Type(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        if (r.why) {
            EXPECT_EQ(dialogs.Messages(), QStringList{Refusal(r, typed) + " Nothing was saved."});
            EXPECT_EQ(Prefs::Content(), before) << "nothing was stored";
            EXPECT_TRUE(p->isVisible()) << "the window stays for a correction";
            p->PushCancel->click();
        } else {
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(' ').toStdString();
            EXPECT_FALSE(p->isVisible()) << "saved and closed";
            SetTakes(r, typed);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The preferences file, where it can hold the text (";" and "=" end a name or value).
        if (!QString::fromUtf8(r.typed).contains(';') && !QString::fromUtf8(r.typed).contains('='))
            FromTheFile(r);
    }

    // A limit excess: the slider takes only its key's range, its ends by the keyboard.
    ASSERT_TRUE(ChooseItem(w, "FilePreferences"));
    PrefsDia* p = w->findChildren<PrefsDia*>().back();
    Activate(p);
    QSlider* slider = p->Slide[0];
    EXPECT_EQ(slider->minimum(), Prefs::Info(K::ExcMotImax).range->min);
    EXPECT_EQ(slider->maximum(), Prefs::Info(K::ExcMotImax).range->max);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(p, Qt::Key_Return);
    EXPECT_EQ(Prefs::Text(K::ExcMotImax), "50");

    // The print selection's headline: typed and Return, which also prints what was taken.
    const struct {
        const char* typed;
        bool taken;
    } headlines[] = {{"Trainer 1.5 m", true}, {"F3A; 2 m", false}, {"span=2 m", false}};
    for (const auto& h : headlines) {
        SCOPED_TRACE(h.typed);
        ASSERT_TRUE(ChooseItem(w, "FilePrintSelection"));
        PrintSelect* s = w->findChildren<PrintSelect*>().back();
        Activate(s);
        const QString before = Prefs::Text(K::Headline);
        dialogs.Clear();
        Type(s->HeadlineField, h.typed);
        QTest::keyClick(s->HeadlineField, Qt::Key_Return);
        if (h.taken) {
            EXPECT_TRUE(dialogs.Messages().isEmpty());
            EXPECT_EQ(Prefs::Text(K::Headline), h.typed);
        } else {
            EXPECT_EQ(dialogs.Messages(),
                      QStringList{SetSays(K::Headline, "Headline", h.typed)
                                  + " Please remove them; the setting was not changed."});
            EXPECT_EQ(Prefs::Text(K::Headline), before);
            EXPECT_TRUE(s->isVisible()) << "its Return printed nothing";
            EXPECT_EQ(s->HeadlineField->text(), h.typed) << "kept in the field for a correction";
        }
        s->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    w->close();
}

} // namespace
