// Selecting text in page points on a generated document, without a view: runs over several
// pages, the page edges, and what each step reports.
#include "pdf/engine/pdfdocument.h"
#include "pdf/paneselection.h"
#include "support/testpdf.h"

#include <QtTest>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

// A point inside column `column` of line `line` of twoLineContent() in page points.
QPointF at(int line, int column, double fraction = 0.5) {
    return QPointF(72 + 12 * (column + fraction), (line == 0 ? 92 : 122) - 5);
}

const QString kPage = QStringLiteral("The quick brown fox\njumps over the lazy dog");

}  // namespace

class TestPaneSelection : public QObject {
    Q_OBJECT

    std::shared_ptr<PdfDocument> m_document;

private Q_SLOTS:
    void initTestCase() {
        m_document = PdfDocument::openBytes(makePdf(QList<TestPage>(3, TestPage{612, 792, 0, twoLineContent()})));
    }

    // The same stretch selected downwards and upwards is the same selection, in document order;
    // pages between count whole, and so does the page the drag ends on when it went past that
    // page's far edge.
    void runsOverPagesInDocumentOrder_data() {
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<int>("toPage");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("edge");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("quadsPerPage");  // pages 1 to 3
        const QString across = "over the lazy dog\n" + kPage + "\nThe quick";
        QTest::newRow("down over a page") << 1 << at(1, 6, 0.2) << 3 << at(0, 8, 0.8) << 0 << across
                                          << QList<int>{1, 2, 1};
        QTest::newRow("up over a page") << 3 << at(0, 8, 0.8) << 1 << at(1, 6, 0.2) << 0 << across
                                        << QList<int>{1, 2, 1};
        QTest::newRow("down past the last page's bottom")
            << 1 << at(1, 6, 0.2) << 2 << QPointF(100, 792) << 1 << "over the lazy dog\n" + kPage << QList<int>{1, 2, 0};
        QTest::newRow("up past the first page's top")
            << 2 << at(0, 8, 0.8) << 1 << QPointF(100, 0) << -1 << kPage + "\nThe quick" << QList<int>{2, 1, 0};
        QTest::newRow("on one page past its bottom") << 1 << at(1, 6, 0.2) << 1 << QPointF(100, 792) << 1
                                                     << "over the lazy dog" << QList<int>{1, 0, 0};
        QTest::newRow("on one page past its top") << 1 << at(1, 6, 0.2) << 1 << QPointF(100, 0) << -1
                                                  << "The quick brown fox\njumps " << QList<int>{2, 0, 0};
    }

    void runsOverPagesInDocumentOrder() {
        QFETCH(int, fromPage);
        QFETCH(QPointF, from);
        QFETCH(int, toPage);
        QFETCH(QPointF, to);
        QFETCH(int, edge);
        QFETCH(QString, text);
        QFETCH(QList<int>, quadsPerPage);
        PaneSelection selection;
        selection.begin(DisplayedPagePoint{fromPage, DisplayedPoint(from)});
        const PaneSelection::Change change = selection.extendTo(*m_document, DisplayedPagePoint{toPage, DisplayedPoint(to)}, edge);
        QVERIFY(change.shown && change.text);
        QCOMPARE(selection.text(), text);
        QList<int> counts;
        for (int page = 1; page <= 3; ++page)
            counts << int(selection.quadsByPage().value(page).size());
        QCOMPARE(counts, quadsPerPage);
        QCOMPARE(selection.firstPage(), quadsPerPage[0] > 0 ? 1 : 2);
        QCOMPARE(selection.boundsByPage().keys(), selection.quadsByPage().keys());
        // The same drag again changes nothing.
        const PaneSelection::Change again = selection.extendTo(*m_document, DisplayedPagePoint{toPage, DisplayedPoint(to)}, edge);
        QVERIFY(!again.shown && !again.text);
    }

    // A drag selects only from a press on a page; a word anchors the drag at the point it was
    // taken at, and clearing the text lets a drag in progress go on.
    void aDragNeedsAnAnchor() {
        PaneSelection selection;
        QVERIFY(!selection.extendTo(*m_document, DisplayedPagePoint{1, DisplayedPoint(at(1, 3))}, 0).shown);
        selection.begin(std::nullopt);
        QVERIFY(!selection.isAnchored());
        QVERIFY(!selection.extendTo(*m_document, DisplayedPagePoint{1, DisplayedPoint(at(1, 3))}, 0).shown);
        QVERIFY(selection.text().isEmpty());

        QVERIFY(!selection.selectWord(*m_document, DisplayedPagePoint{1, DisplayedPoint(QPointF(400, 400))}));  // no word there
        QVERIFY(!selection.isAnchored());
        const auto word = selection.selectWord(*m_document, DisplayedPagePoint{1, DisplayedPoint(at(0, 4, 0.2))});
        QVERIFY(word && word->text);
        QCOMPARE(selection.text(), QString("quick"));
        selection.extendTo(*m_document, DisplayedPagePoint{1, DisplayedPoint(at(0, 14, 0.8))}, 0);
        QCOMPARE(selection.text(), QString("quick brown"));

        const PaneSelection::Change cleared = selection.clearText();
        QVERIFY(cleared.shown && cleared.text);
        QCOMPARE(selection.firstPage(), 0);
        selection.extendTo(*m_document, DisplayedPagePoint{1, DisplayedPoint(at(0, 8, 0.8))}, 0);
        QCOMPARE(selection.text(), QString("quick"));
    }
};

QTEST_GUILESS_MAIN(TestPaneSelection)
#include "tst_paneselection.moc"
