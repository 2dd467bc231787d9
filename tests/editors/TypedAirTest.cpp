// The altitude and temperature typed into the main window, on a German and a French
// desktop: read by the desktop's convention as every typed number is, a text it does not
// read refused in the editors' words and never stored, an altitude whole metres; and a
// value typed without Tab applied as Tab would when the window closes, by every way of
// closing it.

#include "WindowCommandTest.h"
#include "core/Prefs.h"

#include <QFile>
#include <QLocale>

#include <functional>

namespace {

class TypedAir : public WindowCommandTest {
protected:
    // A main window on drive A, the one before closed, the air as the defaults have it.
    void Reopen()
    {
        if (w)
            w->close();
        DocumentOpenAgain();
        Globals::SetDefaultPrefs();
        Open(DriveA);
        Activate(w);
        dialogs.Clear();
    }
    // The user types `text` into field `index` of the main window, the focus staying there.
    void TypeInto(int index, const QString& text)
    {
        Activate(w);
        w->EditMain[index]->setFocus();
        Type(w->EditMain[index], text);
    }
    // What the window shows of the air and computes with it, and what the preferences hold.
    QString Air() const
    {
        return QStringLiteral("fields %1 m, %2 °C; read-out %3; stored %4 m, %5 °C")
            .arg(w->EditMain[1]->text(), w->EditMain[2]->text(), w->Label(ReadoutLabel::StaticThrust)->text(),
                 Prefs::Text(Prefs::Key::Altitude), Prefs::Text(Prefs::Key::Temp));
    }
    static QString PrefsFile()
    {
        QFile file(Globals::PrefsFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// "2.500" and "1.234" typed and Tab: on a German desktop no number, refused with the words
// the propeller editor refuses them with; on a French one a decimal, which the altitude
// refuses as a fraction of a metre and the temperature takes. A refused text leaves the
// field, the read-out and the preferences as they were.
TEST_F(TypedAir, TheAirIsReadAsTheDesktopReadsItAndRefusedInTheEditorsWords)
{
    const struct Case {
        const char* locale;
        int field;
        const char* typed;
        const char* refusal;   // nullptr: taken as `stored`
        const char* stored;
    } cases[] = {
        {"de_DE", 1, "2.500", "\"Altitude [m]\": \"2.500\" is not a number", nullptr},
        {"de_DE", 1, "1.234", "\"Altitude [m]\": \"1.234\" is not a number", nullptr},
        {"de_DE", 2, "2.500", "\"Temperature [°C]\": \"2.500\" is not a number", nullptr},
        {"de_DE", 2, "1.234", "\"Temperature [°C]\": \"1.234\" is not a number", nullptr},
        {"de_DE", 1, "\u0663", "\"Altitude [m]\": \"\u0663\" is not a number.", nullptr},
        {"de_DE", 1, "2500", nullptr, "2500"},
        {"de_DE", 2, "2,5", nullptr, "2.5"},
        {"fr_FR", 1, "2.500", "\"Altitude [m]\": \"2.500\" is not a whole number from -1000 to 16948.", nullptr},
        {"fr_FR", 1, "2,5", "\"Altitude [m]\": \"2,5\" is not a whole number from -1000 to 16948.", nullptr},
        {"fr_FR", 2, "2.500", nullptr, "2.5"},
        {"fr_FR", 1, "2500", nullptr, "2500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ": " + QString::fromUtf8(c.typed).toStdString() + " in field "
                     + std::to_string(c.field));
        const DefaultLocale desktop{QLocale(QString::fromLatin1(c.locale))};
        Reopen();
        const QString before = Air();
        TypeInto(c.field, QString::fromUtf8(c.typed));
        QTest::keyClick(w->EditMain[c.field], Qt::Key_Tab);
        const Prefs::Key key = c.field == 1 ? Prefs::Key::Altitude : Prefs::Key::Temp;
        if (!c.refusal) {
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
            EXPECT_EQ(Prefs::Text(key), c.stored);
            EXPECT_NE(Air(), before) << "the read-out is that of the air typed";
            continue;
        }
        ASSERT_EQ(dialogs.Messages().size(), 1);
        const QString told = dialogs.Messages()[0];
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.refusal))) << told.toStdString();
        EXPECT_EQ(Air(), before) << "nothing taken: the field shows the air in use";
        EXPECT_EQ(Prefs::Text(key), Prefs::Default(key));

        // The propeller editor refuses the same text in its altitude or temperature field
        // in the same words.
        if (QString::fromLatin1(c.locale) == "de_DE" && !told.contains("whole")) {
            ComponentEditor* e = EditRecord("EditPropeller", "Props", "Sport");
            ASSERT_TRUE(e);
            Type(e->EditF[c.field == 1 ? 6 : 7], QString::fromUtf8(c.typed));
            dialogs.Clear();
            Click(e, 2);
            ASSERT_EQ(dialogs.Messages().size(), 1);
            EXPECT_EQ(dialogs.Messages()[0].section("\": ", 1), told.section("\": ", 1));
            dialogs.answers.push_back(Answer::Alternate);   // give the changes up
            e->close();
        }
    }
}

// Altitude 3000 or temperature 30 typed, no Tab, then the window closed by each way: the
// value is applied as Tab would apply it, and the preferences file keeps it. A value that
// is refused (German "2.500") is said, and the window stays open on the air in use; closing
// again closes it.
TEST_F(TypedAir, ClosingAppliesTheAirTypedAsTabWould)
{
    const DefaultLocale german{QLocale(QLocale::German, QLocale::Germany)};
    const struct Way {
        const char* how;
        std::function<void()> close;
    } ways[] = {
        {"Ctrl+Q", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier); }},
        {"Ctrl+W", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier); }},
        {"File > Quit", [this] { EXPECT_TRUE(ChooseItem(w, "AblageBeenden")); }},
        {"the window's close button (Alt+F4)", [this] { w->close(); }},
    };
    for (const Way& way : ways) {
        for (const int field : {1, 2}) {
            const Prefs::Key key = field == 1 ? Prefs::Key::Altitude : Prefs::Key::Temp;
            const QString typed = field == 1 ? "3000" : "30";
            SCOPED_TRACE(std::string(way.how) + ", " + typed.toStdString());
            Reopen();
            QPointer<MainWindow> window(w);
            TypeInto(field, typed);
            way.close();
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
            EXPECT_TRUE(!window || !window->isVisible()) << "the window closed";
            EXPECT_EQ(Prefs::Text(key), typed);
            EXPECT_TRUE(PrefsFile().contains(Prefs::Name(key) + "=" + typed + ";")) << PrefsFile().toStdString();
            w = nullptr;
        }
        SCOPED_TRACE(std::string(way.how) + ", 2.500 refused");
        Reopen();
        QPointer<MainWindow> window(w);
        TypeInto(1, "2.500");
        way.close();
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].startsWith("\"Altitude [m]\": \"2.500\" is not a number"));
        ASSERT_TRUE(window && window->isVisible()) << "the window stays for the user to go back";
        EXPECT_EQ(w->EditMain[1]->text(), "0");
        EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "0");
        dialogs.Clear();
        w->EditMain[1]->setFocus();
        way.close();
        EXPECT_TRUE(!window || !window->isVisible()) << "closed the second time";
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
        EXPECT_TRUE(PrefsFile().contains("Altitude=0;")) << PrefsFile().toStdString();
        w = nullptr;
    }
}

}
