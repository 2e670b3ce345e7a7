// Searching whole generated documents in the background: order, streaming, stepping, cancelling.
#include "pdf/engine/pdfdocument.h"
#include "pdf/textsearch.h"
#include "support/testpdf.h"

#include <QSignalSpy>
#include <QTest>

using namespace kelvora::pdf;

namespace {

// Page i (1-based) says "page i" and, on the pages listed, the word "needle" once per listing.
std::shared_ptr<PdfDocument> document(int pages, const QList<int> &needles, const QByteArray &everywhere = {}) {
    QList<test::TestPage> list;
    for (int i = 1; i <= pages; ++i) {
        QByteArray text = "page " + QByteArray::number(i);
        for (int n = 0; n < needles.count(i); ++n)
            text += " needle";
        if (!everywhere.isEmpty())
            text += " " + everywhere;
        test::TestPage page;
        // The font is an indirect object as in real files: MuPDF 1.21 compares inline font
        // dictionaries of different documents in its shared store unsafely across threads.
        page.content = "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET\n";
        list << page;
    }
    return PdfDocument::openBytes(test::makePdf(list));
}

QList<int> pagesOf(const TextSearch &search) {
    QList<int> pages;
    for (const SearchMatch &match : search.matches())
        pages << match.page;
    return pages;
}

bool finish(TextSearch &search) {
    QSignalSpy finished(&search, &TextSearch::finished);
    return !search.isSearching() || finished.wait(20000);
}

}  // namespace

class TestTextSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesComeInDocumentOrderAndTheNearestIsCurrent_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("current");  // index of the match that becomes current
        QTest::newRow("from the start") << 1 << 0;
        QTest::newRow("from a page with a match") << 17 << 1;
        QTest::newRow("from between matches") << 20 << 3;
        QTest::newRow("after the last match: round to the first") << 39 << 0;
    }
    void matchesComeInDocumentOrderAndTheNearestIsCurrent() {
        QFETCH(int, from);
        QFETCH(int, current);
        TextSearch search;
        search.setDocument(document(40, {3, 17, 17, 38}));
        QSignalSpy moved(&search, &TextSearch::moved);
        search.find("NEEDLE", from);
        QVERIFY(search.isSearching());
        QVERIFY(finish(search));
        QCOMPARE(pagesOf(search), (QList<int>{3, 17, 17, 38}));
        QCOMPARE(search.currentIndex(), current);
        QCOMPARE(moved.count(), 1);  // the first match found is shown, later ones only listed
        QCOMPARE(search.matchRangeOnPage(17), std::pair(1, 3));
        QCOMPARE(search.matchRangeOnPage(18), std::pair(3, 3));
        QVERIFY(!search.matches().first().quads.isEmpty());
    }

    void steppingGoesRoundBothWays() {
        TextSearch search;
        search.setDocument(document(10, {2, 5, 9}));
        search.find("needle", 1);
        QVERIFY(finish(search));
        QSignalSpy moved(&search, &TextSearch::moved);
        QList<int> visited;
        for (int i = 0; i < 4; ++i) {
            search.next();
            visited << search.currentMatch()->page;
        }
        search.previous();
        visited << search.currentMatch()->page;
        search.previous();  // from the first match round to the last
        visited << search.currentMatch()->page;
        QCOMPARE(visited, (QList<int>{5, 9, 2, 5, 2, 9}));
        QCOMPARE(moved.count(), 6);
    }

    void noMatchEndsEmpty() {
        TextSearch search;
        search.setDocument(document(5, {2}));
        QSignalSpy moved(&search, &TextSearch::moved);
        search.find("haystack");
        QVERIFY(finish(search));
        QCOMPARE(search.count(), 0);
        QCOMPARE(search.currentIndex(), -1);
        search.next();
        search.previous();
        QCOMPARE(moved.count(), 0);
        QVERIFY(!search.currentMatch());
    }

    // A word on every page of a long document arrives in batches while the search goes on.
    void matchesStreamIn() {
        TextSearch search;
        search.setDocument(document(200, {}, "common words"));
        QList<int> counts;
        connect(&search, &TextSearch::matchesChanged, &search, [&] { counts << search.count(); });
        search.find("common", 120);
        QVERIFY(finish(search));
        QCOMPARE(search.count(), 200);
        QVERIFY2(counts.size() >= 200 / TextSearch::batchPages, qPrintable(QString::number(counts.size())));
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        QCOMPARE(counts.last(), 200);
        // Matches from the pages before the start came in ahead of the current one, which stayed.
        QCOMPARE(search.currentMatch()->page, 120);
        QCOMPARE(search.currentIndex(), 119);
    }

    void aNewQueryCancelsTheSearchUnderWay() {
        TextSearch search;
        search.setDocument(document(300, {150}, "common"));
        QSignalSpy finished(&search, &TextSearch::finished);
        search.find("common", 1);
        search.find("needle", 1);
        QVERIFY(finished.wait(20000));
        QCOMPARE(search.query(), QString("needle"));
        QCOMPARE(pagesOf(search), QList<int>{150});
        // Nothing of the first search turns up later.
        QTest::qWait(50);
        QCOMPARE(pagesOf(search), QList<int>{150});
        QCOMPARE(finished.count(), 1);

        search.find("");
        QCOMPARE(search.count(), 0);
        QVERIFY(search.query().isEmpty());
        QVERIFY(!search.isSearching());
    }

    void aSearchIsDroppedWithItsDocumentOrItsOwner() {
        auto search = std::make_unique<TextSearch>();
        search->setDocument(document(300, {}, "common"));
        search->find("common", 1);
        search->setDocument(document(3, {1}));
        QCOMPARE(search->count(), 0);
        QVERIFY(!search->isSearching());
        search->find("common", 1);
        search.reset();  // waits for its worker; nothing is delivered to it afterwards
        QTest::qWait(20);
    }
};

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
