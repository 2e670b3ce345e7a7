// The find bar's rules over two real searches of generated documents, without a window.
#include "pdf/ui/findbar.h"

#include "l10n/appstrings.h"
#include "pdf/engine/pdfdocument.h"
#include "support/testpdf.h"

#include <QSignalSpy>
#include <QTest>

using namespace kelvora;

namespace {

// Pages saying "word" on the pages listed, "page" on every one.
std::shared_ptr<pdf::PdfDocument> document(int pages, const QList<int> &words) {
    QList<pdf::test::TestPage> list;
    for (int i = 1; i <= pages; ++i) {
        pdf::test::TestPage page;
        // Page numbers in the list count from 1. A listed page reads "page word" and the others
        // "page ", so a search for "word" finds exactly one match per listed page.
        page.content = "BT /F1 12 Tf 72 700 Td (page " + QByteArray(words.contains(i) ? "word" : "") + ") Tj ET\n";
        list << page;
    }
    return pdf::PdfDocument::openBytes(pdf::test::makePdf(list));
}

// Returns at once if the search is idle, because waiting for a signal that has already been sent
// would run into the timeout. False means the search did not finish within 60 seconds.
bool settle(pdf::TextSearch &search) {
    QSignalSpy finished(&search, &pdf::TextSearch::finished);
    return !search.isSearching() || finished.wait(60000);
}

// The bar is given plain pointers to the searches, so they are declared before it: members are
// destroyed in reverse order, and the bar goes first. By default the first document has three
// matches, on pages 2, 4 and 5, and the second has none.
struct Fixture {
    pdf::TextSearch first, second;
    pdf::FindBarState bar;
    Fixture() {
        first.setDocument(document(6, {2, 4, 5}));
        second.setDocument(document(4, {}));
        bar.setFirstSearch(&first);
        bar.setSecondSearch(&second);
    }
    bool settled() { return settle(first) && settle(second); }
};

}  // namespace

class TestFindBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load("en")); }

    void countsPerDocument() {
        Fixture f;
        // Set while the bar is closed, so it is only remembered; openBar starts the search with
        // it. The capitals also show that case is ignored, as the pages say "word".
        f.bar.setQuery("WORD");
        QVERIFY(f.first.query().isEmpty());  // nothing is searched while the bar is closed
        QCOMPARE(f.bar.firstSummary(), QString());
        f.bar.openBar();
        QCOMPARE(f.bar.firstSummary(), "Searching…");
        QVERIFY(f.settled());
        QCOMPARE(f.bar.firstSummary(), "1 of 3");
        QCOMPARE(f.bar.secondSummary(), "No matches");
        f.bar.next();
        QCOMPARE(f.bar.firstSummary(), "2 of 3");

        // The summaries are put together from the current strings when asked for, so a new
        // language shows without a new search. English is loaded again at the end because the
        // other tests compare English text.
        AppStrings::init(&AppLocalizations::Delegate::load("de"));
        QCOMPARE(f.bar.firstSummary(), "2 von 3");
        QCOMPARE(f.bar.secondSummary(), "Keine Treffer");
        AppStrings::init(&AppLocalizations::Delegate::load("en"));
    }

    // Which documents are searched, which one Enter steps through, and which one follows it.
    void scopeAndActivePane_data() {
        QTest::addColumn<pdf::FindBarState::Scope>("scope");
        QTest::addColumn<bool>("firstActive");
        QTest::addColumn<bool>("firstSearched");
        QTest::addColumn<bool>("secondSearched");
        QTest::addColumn<QString>("stepped");  // which search Next moves: "first", "second"
        QTest::newRow("both, first active") << pdf::FindBarState::Scope::Both << true << true << true << "first";
        QTest::newRow("both, second active") << pdf::FindBarState::Scope::Both << false << true << true << "second";
        QTest::newRow("first only, second active") << pdf::FindBarState::Scope::First << false << true << false << "first";
        QTest::newRow("second only, first active") << pdf::FindBarState::Scope::Second << true << false << true << "second";
    }
    void scopeAndActivePane() {
        QFETCH(pdf::FindBarState::Scope, scope);
        QFETCH(bool, firstActive);
        QFETCH(bool, firstSearched);
        QFETCH(bool, secondSearched);
        QFETCH(QString, stepped);
        Fixture f;
        // Replaces the fixture's document without matches, in which Next could not move and the
        // rows that step the second search would fail.
        f.second.setDocument(document(5, {1, 3}));
        f.bar.openBar();
        f.bar.setQuery("word");
        f.bar.setScope(scope);
        f.bar.setFirstActive(firstActive);
        QVERIFY(f.settled());
        QCOMPARE(f.first.query().isEmpty(), !firstSearched);
        QCOMPARE(f.second.query().isEmpty(), !secondSearched);
        QCOMPARE(f.bar.firstSummary().isEmpty(), !firstSearched);
        QCOMPARE(f.bar.secondSummary().isEmpty(), !secondSearched);
        // With both searched only the active pane follows its matches.
        const bool both = firstSearched && secondSearched;
        // With both searched and the second active, the first does not follow and the second does.
        // With one searched, both expressions are true whichever pane is active, so the pane being
        // searched still scrolls to its matches.
        QCOMPARE(f.first.follows(), !both || firstActive);
        QCOMPARE(f.second.follows(), !both || !firstActive);

        const int firstBefore = f.first.currentIndex(), secondBefore = f.second.currentIndex();
        f.bar.next();
        // Checks both directions at once: the expected search must move, and the other must stay
        // where it was.
        QCOMPARE(f.first.currentIndex() != firstBefore, stepped == "first");
        QCOMPARE(f.second.currentIndex() != secondBefore, stepped == "second");
        f.bar.previous();
        QCOMPARE(f.first.currentIndex(), firstBefore);
        QCOMPARE(f.second.currentIndex(), secondBefore);
    }

    void closingClearsAndOpeningSearchesAgain() {
        Fixture f;
        f.bar.openBar();
        f.bar.setQuery("word");
        QVERIFY(f.settled());
        QVERIFY(f.bar.canStep());
        // Made after openBar, so it counts the closing alone.
        QSignalSpy open(&f.bar, &pdf::FindBarState::openChanged);
        f.bar.close();
        QCOMPARE(open.count(), 1);
        QCOMPARE(f.first.count(), 0);  // no highlights left
        QVERIFY(!f.bar.canStep());
        QCOMPARE(f.bar.firstSummary(), QString());
        f.bar.next();  // closed: nothing moves
        QCOMPARE(f.first.currentIndex(), -1);
        f.bar.openBar();
        QCOMPARE(f.bar.query(), "word");
        QVERIFY(f.settled());
        QCOMPARE(f.first.count(), 3);
        // An empty query clears the matches within the call, so there is no search to wait for.
        f.bar.setQuery("");
        QCOMPARE(f.first.count(), 0);
        QCOMPARE(f.bar.firstSummary(), QString());
    }

    void theSingleViewerHasOneDocument() {
        pdf::TextSearch only;
        only.setDocument(document(3, {3}));
        pdf::FindBarState bar;
        bar.setFirstSearch(&only);
        QVERIFY(!bar.twoDocuments());
        // Taken literally, this scope would leave nothing to search. The "1 of 1" below shows that
        // the only document is searched all the same.
        bar.setScope(pdf::FindBarState::Scope::Second);  // has no meaning without a second document
        bar.openBar();
        bar.setQuery("word");
        QVERIFY(settle(only));
        QCOMPARE(bar.firstSummary(), "1 of 1");
        QVERIFY(only.follows());
    }
};

// No window is needed, but the event loop is: the searches report that they have finished through
// it.
QTEST_GUILESS_MAIN(TestFindBar)
#include "tst_findbar.moc"
