// The stored page setup: kept as unpadded Base64 in the preferences, restored into the
// printer, a damaged value leaving the printer's defaults.

#include "core/Globals.h"
#include "diagrams/PageSetup.h"
#include "TestEnvironment.h"
#include "core/Prefs.h"

#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>

namespace {

// Round-trips page layouts through the stored preference and a fresh QPrinter, then checks that
// bad values and a cancelled dialog change nothing. Layout builds its input in points and
// ExpectSame compares size, orientation and margins. The tests share the PrinterSetup preference
// as the only link between storing and restoring, so each restore goes into a newly made printer
// that cannot carry over an earlier layout.
class PageSetupTest : public QuarnelTest {
protected:
    static QPageLayout Layout(QPageSize::PageSizeId size, QPageLayout::Orientation o, QMarginsF margins)
    {
        return QPageLayout(QPageSize(size), o, margins, QPageLayout::Point);
    }
    static void ExpectSame(const QPageLayout& got, const QPageLayout& want)
    {
        // Equivalence looks at the dimensions and ignores the name, so a custom size still matches
        // if it comes back under another name.
        EXPECT_TRUE(got.pageSize().isEquivalentTo(want.pageSize()))
            << got.pageSize().name().toStdString() << " vs " << want.pageSize().name().toStdString();
        EXPECT_EQ(got.orientation(), want.orientation());
        const QMarginsF g = got.margins(QPageLayout::Point), w = want.margins(QPageLayout::Point);
        // The margins have been through text and the printer, so a hundredth of a point is
        // tolerated.
        EXPECT_NEAR(g.left(), w.left(), 0.01);
        EXPECT_NEAR(g.top(), w.top(), 0.01);
        EXPECT_NEAR(g.right(), w.right(), 0.01);
        EXPECT_NEAR(g.bottom(), w.bottom(), 0.01);
    }
};

TEST_F(PageSetupTest, StoredUnpaddedAndRestoredIntoThePrinter)
{
    const QPageLayout layouts[] = {
        Layout(QPageSize::A4, QPageLayout::Portrait, {20, 30, 40, 50}),
        Layout(QPageSize::Letter, QPageLayout::Landscape, {36, 36, 36, 36}),
        QPageLayout(QPageSize(QSizeF(300, 500), QPageSize::Point), QPageLayout::Portrait, {10, 10, 10, 10}),
    };
    bool padded = false;
    for (const QPageLayout& layout : layouts) {
        PageSetup::Store(layout);
        const QString stored = Prefs::Text(Prefs::Key::PrinterSetup);
        EXPECT_FALSE(stored.contains('=')) << stored.toStdString();
        // Base64 pads whenever the byte count is not a multiple of 3: 50 bytes leave a remainder
        // of 2 and would end in one '='. Without such a length among the layouts, the check for a
        // missing '=' would prove nothing.
        padded = padded || PageSetup::SettingsText(layout).size() % 3 != 0;
        QPrinter printer;
        ASSERT_TRUE(PageSetup::Restore(printer));
        ExpectSame(printer.pageLayout(), layout);
    }
    EXPECT_TRUE(padded) << "at least one setup whose Base64 text had padding";
}

TEST_F(PageSetupTest, DamagedOrMissingValueLeavesTheDefaults)
{
    // The replacements below search for this layout's own words (A5, landscape, margins 5). If the
    // text format changes so that one no longer matches, that entry stays valid and the test fails
    // because Restore succeeds.
    const QByteArray good = PageSetup::SettingsText(Layout(QPageSize::A5, QPageLayout::Landscape, {5, 5, 5, 5}));
    const QByteArray damaged[] = {
        "not a page setup",
        good.left(good.size() / 2),                      // truncated
        QByteArray(good).replace("A5", "Z9"),            // unknown paper
        QByteArray(good).replace("margins 5", "margins -5"),
        QByteArray(good).replace("landscape", "sideways"),
    };
    QPrinter reference;
    const QPageLayout defaults = reference.pageLayout();
    for (const QByteArray& text : damaged) {
        EXPECT_TRUE(Prefs::Set(Prefs::Key::PrinterSetup, text));
        QPrinter printer;
        EXPECT_FALSE(PageSetup::Restore(printer)) << text.toStdString();
        ExpectSame(printer.pageLayout(), defaults);
    }
    // These values enter as raw preference text instead of going through Prefs::Set; '%' is
    // outside the Base64 alphabet.
    for (const char* raw : {"", "%%%not base64%%%"}) {
        ReadPrefsWith(QByteArray("PrinterSetup=") + raw + ";");
        QPrinter printer;
        EXPECT_FALSE(PageSetup::Restore(printer)) << raw;
        ExpectSame(printer.pageLayout(), defaults);
    }
}

TEST_F(PageSetupTest, PrinterSetupCommandStoresOnlyWhatTheUserConfirms)
{
    const QPageLayout before = Layout(QPageSize::A4, QPageLayout::Portrait, {20, 20, 20, 20});
    PageSetup::Store(before);
    const QString stored = Prefs::Text(Prefs::Key::PrinterSetup);

    // The dialog opens with the stored setup; the user turns the page and cancels.
    dialogs.modals.push_back([&](QDialog* d) {
        // The cast gives null for any other kind of dialog; the check below then records a failure
        // and the handler still returns, so the test does not crash.
        auto* dialog = qobject_cast<QPageSetupDialog*>(d);
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Portrait);
            dialog->printer()->setPageOrientation(QPageLayout::Landscape);
        }
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(PageSetup::PrinterSetup(nullptr));
    // The handler has already turned the printer to landscape, so an unchanged text shows that
    // rejecting discards the edit.
    EXPECT_EQ(Prefs::Text(Prefs::Key::PrinterSetup), stored);

    // Now confirms.
    dialogs.modals.push_back([](QDialog* d) {
        static_cast<QPageSetupDialog*>(d)->printer()->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(PageSetup::PrinterSetup(nullptr));
    QPrinter printer;
    ASSERT_TRUE(PageSetup::Restore(printer));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // Only the orientation was edited, so the A4 size must survive from the setup stored at the
    // start.
    EXPECT_TRUE(printer.pageLayout().pageSize().isEquivalentTo(QPageSize(QPageSize::A4)));
}

}
