/*
 * Pins down exact results of helpers in Globals and ShownText: confirmation dialogs, file error
 * messages, text made fit to show, SQL text pieces, air density and Mac Roman bytes. The dialog
 * tests first queue answers in dialogs.answers, then call a helper, then read from dialogs.log
 * what it asked, so the order of calls within a test matters. The other tests are mostly tables or
 * single calls that compare a returned value and share no state. Many expected values are
 * user-visible wording or exact characters, so a change of text in the helpers has to be matched
 * here.
 */
#include "core/Globals.h"
#include "core/ShownText.h"
#include "TestEnvironment.h"

#include <cerrno>

namespace {

using Answer = DialogHost::Answer;

// Gives the tests that script dialogs or need a temporary path their surroundings; the pure
// functions further down use plain TEST.
class Helpers : public QuarnelTest {};

TEST_F(Helpers, ConfirmationsMapButtonsToResults)
{
    // Each call takes the next queued answer. Deleting needs the Cancel answer, so pressing
    // Return, or an answer for the unnamed third button, keeps the entry.
    dialogs.answers = {Answer::Default, Answer::Cancel, Answer::Other};
    EXPECT_FALSE(Globals::KillConfirm());  // Return: "Don't delete"
    EXPECT_TRUE(Globals::KillConfirm());   // Escape: "Delete"
    EXPECT_FALSE(Globals::KillConfirm());
    // An ASSERT, because log[0] below must not be read from an empty log.
    ASSERT_FALSE(dialogs.log.empty());
    EXPECT_EQ(dialogs.log[0].text, "Delete this database entry?");
    EXPECT_EQ(dialogs.log[0].explanation, "This action cannot be undone.");
    EXPECT_EQ(dialogs.log[0].buttons, QStringList({"Don't delete", "Delete", ""}));

    // Three outcomes, so a number instead of a bool: Default gives 0, Cancel 1, Alternate 2. Other
    // has no result of its own and counts as Default.
    dialogs.answers = {Answer::Default, Answer::Cancel, Answer::Alternate, Answer::Other};
    EXPECT_EQ(Globals::AskSave(), 0);
    EXPECT_EQ(Globals::AskSave(), 1);
    EXPECT_EQ(Globals::AskSave(), 2);
    EXPECT_EQ(Globals::AskSave(), 0);

    dialogs.answers = {Answer::Default, Answer::Alternate};
    EXPECT_FALSE(Globals::AskModify());
    EXPECT_TRUE(Globals::AskModify());

    // Here Default is the consent, the reverse of KillConfirm and AskModify, where Default gives
    // false.
    dialogs.answers = {Answer::Default, Answer::Cancel};
    EXPECT_TRUE(Globals::ConfDownload());
    EXPECT_FALSE(Globals::ConfDownload());

    dialogs.answers = {Answer::Default, Answer::Other};
    EXPECT_TRUE(Globals::GoToWebsite("You may download the database file from x."));
    EXPECT_FALSE(Globals::GoToWebsite("m"));
    EXPECT_EQ(dialogs.log.back().explanation, "Do you want to go to the website using your standard browser?");
}

TEST_F(Helpers, FileErrorMessages)
{
    // Code 0 means success: the result is false and no dialog appears, which the check of the
    // empty log confirms.
    EXPECT_FALSE(Globals::IsFileError(0));
    EXPECT_TRUE(dialogs.log.empty());
    for (int code : {100, 101, 102, 103, 104, 105, 42})
        EXPECT_TRUE(Globals::IsFileError(code));
    // One message for each code, in the order of the loop. 42 has no wording of its own, so its
    // number is put into the text.
    EXPECT_EQ(dialogs.Messages(), QStringList({"Target not existing", "File not found", "Permission denied",
                                               "No memory", "File is in use", "Invalid name", "File error 42"}));
    // ENOENT alone cannot tell a missing file from a missing folder, so the path decides: x.txt
    // lacks just the file, nodir/x.txt already lacks its folder.
    EXPECT_EQ(Globals::FileErrorFromErrno(ENOENT, TempPath("x.txt")), Globals::FileNotFound);
    EXPECT_EQ(Globals::FileErrorFromErrno(ENOENT, TempPath("nodir/x.txt")), Globals::TargetNotExisting);
    EXPECT_EQ(Globals::FileErrorFromErrno(EACCES, "x"), Globals::PermissionDenied);
}

// A name that turns the writing direction is shown isolated from what follows it, from
// its first turn on, with every turn it leaves open closed; what cannot be seen in it is
// escaped as a protocol shows it; any other name as it is.
TEST(ShownText, ANameIsShownIsolatedAndWhatCannotBeSeenEscaped)
{
    const struct {
        const char* what;
        QString name;
        QString shown;
    } cases[] = {
        {"a plain name", "LiPo 2200", "LiPo 2200"},
        {"an empty name", "", ""},
        {"right-to-left letters", "\u05e9\u05dc\u05d5\u05dd 3", "\u05e9\u05dc\u05d5\u05dd 3"},
        {"direction marks escaped", "\u05e9 \u200f\u061c 3", "\u05e9 \\u200F\\u061C 3"},
        {"closers alone", "a\u202cb\u2069", "a\u202cb\u2069"},
        {"an override left open", "Pack \u202eRTL", "Pack \u2068\u202eRTL\u202c\u2069"},
        {"an override at the start", "\u202eabc", "\u2068\u202eabc\u202c\u2069"},
        {"each embedding and override", "\u202aa\u202bb\u202dc", "\u2068\u202aa\u202bb\u202dc\u202c\u202c\u202c\u2069"},
        {"an override closed", "a\u202eb\u202cc", "a\u2068\u202eb\u202cc\u2069"},
        {"each isolate", "x\u2066a\u2067b\u2068c", "x\u2068\u2066a\u2067b\u2068c\u2069\u2069\u2069\u2069"},
        {"an embedding inside an isolate", "x\u2067y\u202az", "x\u2068\u2067y\u202az\u202c\u2069\u2069"},
        {"an isolate closed with the embedding inside it", "\u2066a\u202db\u2069c", "\u2068\u2066a\u202db\u2069c\u2069"},
        {"a closer of embeddings inside an isolate closes nothing", "\u2067a\u202cb",
         "\u2068\u2067a\u202cb\u2069\u2069"},
        {"a closer of isolates that closes nothing of the name is left out", "a\u202bb\u2069c\u2069",
         "a\u2068\u202bbc\u202c\u2069"},
        {"characters beyond the first plane", "\U0001F600\u202e\U0001F680", "\U0001F600\u2068\u202e\U0001F680\u202c\u2069"},
        // What cannot be seen is escaped as a protocol escapes it; the turns stay, isolated.
        {"an ESC byte", "Pack\x1b[31m", "Pack\\x1B[31m"},
        {"a soft hyphen, a word joiner, a zero-width space", "Li\u00adPo\u2060 2\u200b2", "Li\\xADPo\\u2060 2\\u200B2"},
        {"tag characters", "flag\U000E0067\U000E007F", "flag\\U000E0067\\U000E007F"},
        {"a line break and a byte order mark", "a\nb\ufeff", "a\\x0Ab\\uFEFF"},
        {"an override with a control inside", "\u202eRLO\x07", "\u2068\u202eRLO\\x07\u202c\u2069"},
        {"a lone surrogate", QStringLiteral("x") + QChar(0xdc00), "x\\uDC00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownText::Isolated(c.name), c.shown) << c.what;
}

// What a protocol or message shows of a file's text: every character that cannot be seen
// or that changes how the text around it shows is escaped by its code, the rest as it is.
TEST(ShownText, VisibleEscapesWhatCannotBeSeenOrTurnsTheText)
{
    const struct {
        QString text;
        const char* shown;
    } cases[] = {
        {"Plain name 10x6", "Plain name 10x6"},
        {"tab\tstays", "tab\tstays"},
        {QStringLiteral("NUL") + QChar(0) + QStringLiteral("bat"), "NUL\\x00bat"},
        {"\x1b[31mred\a\r\n", "\\x1B[31mred\\x07\\x0D\\x0A"},
        {"del\x7f c1\u0085\u009f", "del\\x7F c1\\x85\\x9F"},
        {"soft\u00adhyphen", "soft\\xADhyphen"},
        {"nbsp\u00a0stays \u00e9t\u00e9", "nbsp\u00a0stays \u00e9t\u00e9"},
        {"arabic\u061cmark", "arabic\\u061Cmark"},
        {"\u200b\u200c\u200d\u200e\u200f", "\\u200B\\u200C\\u200D\\u200E\\u200F"},
        {"line\u2028para\u2029", "line\\u2028para\\u2029"},
        {"\u202a\u202b\u202c\u202d\u202e", "\\u202A\\u202B\\u202C\\u202D\\u202E"},
        {"word\u2060joiner\u2061\u2064", "word\\u2060joiner\\u2061\\u2064"},
        {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        {"\u206a\u206f", "\\u206A\\u206F"},
        {"\u180emongolian", "\\u180Emongolian"},
        {QString(QChar(0xfeff)) + QStringLiteral("mark\ufeff\ufff9\ufffb"), "\\uFEFFmark\\uFEFF\\uFFF9\\uFFFB"},
        {"flag\U0001F3F4\U000E0067\U000E0062\U000E007F", "flag\U0001F3F4\\U000E0067\\U000E0062\\U000E007F"},
        {"tags\U000E0000\U000E0001\U000E0041", "tags\\U000E0000\\U000E0001\\U000E0041"},
        {"emoji \U0001F600 stays", "emoji \U0001F600 stays"},
        {QStringLiteral("lone ") + QChar(0xd800) + QStringLiteral(" half"), "lone \\uD800 half"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownText::Visible(c.text), QString::fromUtf8(c.shown)) << c.text.toStdString();
}

// A line as a protocol or grid shows it: whole up to MaxShownChars, else its beginning
// and its length, never half of a character of two code units; a line cut already keeps
// the length of the whole.
TEST(ShownText, ShortenedLinesTellTheirLength)
{
    constexpr qsizetype max = ShownText::MaxShownChars;
    // One character to the reader, but two UTF-16 code units in a QString, so a cut can fall
    // between them.
    const QString pair = QStringLiteral("\U0001F600");
    // A length of -1 means the text is the whole line; any other value is the length before an
    // earlier cut, so the "c" row gets the mark although it just fits. In the "d" row, 999 + 2 + 1
    // units make 1,002; cutting at 1,000 would split the pair, so 999 are kept.
    const struct {
        QString text;
        qsizetype length;
        QString shown;
    } cases[] = {
        {QString(max, 'a'), -1, QString(max, 'a')},
        {QString(max + 1, 'b'), -1, QString(max, 'b') + QStringLiteral("\u2026 (1,001 characters)")},
        {QString(max, 'c'), 1048576, QString(max, 'c') + QStringLiteral("\u2026 (1,048,576 characters)")},
        {QString(max - 1, 'd') + pair + "e", -1, QString(max - 1, 'd') + QStringLiteral("\u2026 (1,002 characters)")},
        {"", -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownText::Shortened(c.text, c.length), c.shown) << c.text.left(20).toStdString();
}

TEST(SqlHelpers, QuotingAndFilters)
{
    EXPECT_EQ(Globals::SingleDblQuote("O'Ne"), "'O''Ne'");
    EXPECT_EQ(Globals::SingleDblQuote(""), "''");
    // The added percent signs make a LIKE pattern that matches anywhere in a value. The text's own
    // % stays as it is; escaping it is the work of LikeEscape.
    EXPECT_EQ(Globals::PHSingleDblQuote("50%'s"), "'%50%''s%'");
    // The first argument is the filter so far, the second the condition to add. An empty condition
    // changes nothing, the first one brings " where " and later ones " and ". The leading space
    // lets the result follow a statement directly.
    EXPECT_EQ(Globals::SetSQLFilter("", ""), "");
    EXPECT_EQ(Globals::SetSQLFilter(" where a=1", ""), " where a=1");
    EXPECT_EQ(Globals::SetSQLFilter("", "meas>1"), " where meas>1");
    EXPECT_EQ(Globals::SetSQLFilter(" where meas>1", "kV>100"), " where meas>1 and kV>100");
    // The backslash is escaped as well, or it would be taken for an escape itself: 50%_a\b becomes
    // 50\%\_a\\b.
    EXPECT_EQ(Globals::LikeEscape("50%_a\\b"), "50\\%\\_a\\\\b");
}

TEST(Physics, CalcRhoAndGetMax)
{
    EXPECT_DOUBLE_EQ(Globals::CalcRho(0, 15), 1.225);
    // Such extreme input gives back exactly the sea-level density.
    EXPECT_EQ(Globals::CalcRho(-20000, -40), 1.225);
    EXPECT_NEAR(Globals::CalcRho(1000, 15), 1.152725, 1e-12);
    // Five degrees warmer thins the air by the ratio of absolute temperatures: 1.152725 * 288.15 /
    // 293.15 is about 1.13306. The comparison is exact, so reordered arithmetic that changes the
    // last bit fails here.
    EXPECT_EQ(Globals::CalcRho(1000, 20), 1.1330639902780146);
    // The maximum never falls below 0, so negative values alone give 0. The second argument is how
    // many leading entries count: 1 sees just the first, and 9 for two entries stops at the end of
    // the list.
    EXPECT_EQ(Globals::GetMax({-3, -1}, 2), 0.0);
    EXPECT_EQ(Globals::GetMax({1, 5, 3}, 3), 5.0);
    EXPECT_EQ(Globals::GetMax({1, 5, 3}, 1), 1.0);
    EXPECT_EQ(Globals::GetMax({1, 5}, 9), 5.0);
    EXPECT_EQ(Globals::GetMax({}, 0), 0.0);
}

TEST(MacRoman, RoundTripsAndMapsUnknownCharacters)
{
    // Every character here exists in Mac Roman, which the lossless round trip depends on.
    const QString text = QString::fromUtf8("Café µ ° ±");
    EXPECT_EQ(Globals::FromMacRoman(Globals::ToMacRoman(text)), text);
    EXPECT_EQ(Globals::ToMacRoman(QString::fromUtf8("é")), QByteArray("\x8E"));
    // A character without a Mac Roman byte becomes a single "?", so this direction loses it for
    // good.
    EXPECT_EQ(Globals::ToMacRoman(QString::fromUtf8("a\u4e2db")), QByteArray("a?b"));
}

} // namespace
