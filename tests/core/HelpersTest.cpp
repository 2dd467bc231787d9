#include "core/Globals.h"
#include "core/ShownText.h"
#include "TestEnvironment.h"

#include <cerrno>

namespace {

using Answer = DialogHost::Answer;

class Helpers : public QuarnelTest {};

TEST_F(Helpers, ConfirmationsMapButtonsToResults)
{
    dialogs.answers = {Answer::Default, Answer::Cancel, Answer::Other};
    EXPECT_FALSE(Globals::KillConfirm());  // Return: "Don't delete"
    EXPECT_TRUE(Globals::KillConfirm());   // Escape: "Delete"
    EXPECT_FALSE(Globals::KillConfirm());
    ASSERT_FALSE(dialogs.log.empty());
    EXPECT_EQ(dialogs.log[0].text, "Delete this database entry?");
    EXPECT_EQ(dialogs.log[0].explanation, "This action cannot be undone.");
    EXPECT_EQ(dialogs.log[0].buttons, QStringList({"Don't delete", "Delete", ""}));

    dialogs.answers = {Answer::Default, Answer::Cancel, Answer::Alternate, Answer::Other};
    EXPECT_EQ(Globals::AskSave(), 0);
    EXPECT_EQ(Globals::AskSave(), 1);
    EXPECT_EQ(Globals::AskSave(), 2);
    EXPECT_EQ(Globals::AskSave(), 0);

    dialogs.answers = {Answer::Default, Answer::Alternate};
    EXPECT_FALSE(Globals::AskModify());
    EXPECT_TRUE(Globals::AskModify());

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
    EXPECT_FALSE(Globals::IsFileError(0));
    EXPECT_TRUE(dialogs.log.empty());
    for (int code : {100, 101, 102, 103, 104, 105, 42})
        EXPECT_TRUE(Globals::IsFileError(code));
    EXPECT_EQ(dialogs.Messages(), QStringList({"Target not existing", "File not found", "Permission denied",
                                               "No memory", "File is in use", "Invalid name", "File error 42"}));
    EXPECT_EQ(Globals::FileErrorFromErrno(ENOENT, TempPath("x.txt")), Globals::FileNotFound);
    EXPECT_EQ(Globals::FileErrorFromErrno(ENOENT, TempPath("nodir/x.txt")), Globals::TargetNotExisting);
    EXPECT_EQ(Globals::FileErrorFromErrno(EACCES, "x"), Globals::PermissionDenied);
}

// A name that turns the writing direction is shown isolated from what follows it, from
// its first turn on, with every turn it leaves open closed; any other name as it is.
TEST(ShownText, ANameThatTurnsTheWritingDirectionIsShownIsolated)
{
    const struct {
        const char* what;
        QString name;
        QString shown;
    } cases[] = {
        {"a plain name", "LiPo 2200", "LiPo 2200"},
        {"an empty name", "", ""},
        {"right-to-left letters and marks", "\u05e9\u05dc\u05d5\u05dd \u200f\u061c 3", "\u05e9\u05dc\u05d5\u05dd \u200f\u061c 3"},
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownText::Isolated(c.name), c.shown) << c.what;
}

TEST(SqlHelpers, QuotingAndFilters)
{
    EXPECT_EQ(Globals::SingleDblQuote("O'Ne"), "'O''Ne'");
    EXPECT_EQ(Globals::SingleDblQuote(""), "''");
    EXPECT_EQ(Globals::PHSingleDblQuote("50%'s"), "'%50%''s%'");
    EXPECT_EQ(Globals::SetSQLFilter("", ""), "");
    EXPECT_EQ(Globals::SetSQLFilter(" where a=1", ""), " where a=1");
    EXPECT_EQ(Globals::SetSQLFilter("", "meas>1"), " where meas>1");
    EXPECT_EQ(Globals::SetSQLFilter(" where meas>1", "kV>100"), " where meas>1 and kV>100");
    EXPECT_EQ(Globals::LikeEscape("50%_a\\b"), "50\\%\\_a\\\\b");
}

TEST(Physics, CalcRhoAndGetMax)
{
    EXPECT_DOUBLE_EQ(Globals::CalcRho(0, 15), 1.225);
    EXPECT_EQ(Globals::CalcRho(-20000, -40), 1.225);
    EXPECT_NEAR(Globals::CalcRho(1000, 15), 1.152725, 1e-12);
    EXPECT_EQ(Globals::CalcRho(1000, 20), 1.1330639902780146);
    EXPECT_EQ(Globals::GetMax({-3, -1}, 2), 0.0);
    EXPECT_EQ(Globals::GetMax({1, 5, 3}, 3), 5.0);
    EXPECT_EQ(Globals::GetMax({1, 5, 3}, 1), 1.0);
    EXPECT_EQ(Globals::GetMax({1, 5}, 9), 5.0);
    EXPECT_EQ(Globals::GetMax({}, 0), 0.0);
}

TEST(MacRoman, RoundTripsAndMapsUnknownCharacters)
{
    const QString text = QString::fromUtf8("Café µ ° ±");
    EXPECT_EQ(Globals::FromMacRoman(Globals::ToMacRoman(text)), text);
    EXPECT_EQ(Globals::ToMacRoman(QString::fromUtf8("é")), QByteArray("\x8E"));
    EXPECT_EQ(Globals::ToMacRoman(QString::fromUtf8("a\u4e2db")), QByteArray("a?b"));
}

} // namespace
