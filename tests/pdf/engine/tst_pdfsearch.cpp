// Finding text on generated pages: where the matches are, across line breaks and hyphenation.
#include "pdf/engine/pdfdocument.h"
#include "support/testpdf.h"

#include <QTest>

using namespace kelvora::pdf;

namespace {

// Courier 20 pt lines 30 pt apart from the top-left of a letter page: column c of a line spans
// page points x 72 + 12c … 84 + 12c.
QByteArray linesContent(const QList<QByteArray> &lines) {
    // The baseline of the first line is 700 pt up, which is 92 pt from the top of a 792 pt page.
    // The lines go into PDF strings as they are, so parentheses or backslashes in them would need
    // escaping by the caller.
    QByteArray content = "BT /F2 20 Tf 72 700 Td ";
    // Td moves relative to the start of the line before, so each later line needs just the step of
    // 30 pt down.
    for (int i = 0; i < lines.size(); ++i)
        content += (i ? "0 -30 Td (" : "(") + lines[i] + ") Tj ";
    return content + "ET\n";
}

// A match as "line:first-end" per quad ("|" between quads), columns counted from 0, end excluded.
QString describe(const TextMatch &match) {
    QStringList pieces;
    for (const QPolygonF &quad : match.quads) {
        const QRectF box = quad.boundingRect();
        const int line = int(std::lround((box.center().y() - 85) / 30));
        // For "quick" the box runs from 120 to 180 pt: (120 - 72) / 12 is 4 and (180 - 72) / 12 is
        // 9, giving "0:4-9".
        pieces << QStringLiteral("%1:%2-%3")
                      .arg(line)
                      .arg(std::lround((box.left() - 72) / 12))
                      .arg(std::lround((box.right() - 72) / 12));
    }
    return pieces.join('|');
}

}  // namespace

class TestPdfSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTextOnAPage_data() {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("found");  // matches separated by ";"
        const QList<QByteArray> fox{"The quick brown", "fox jumps"};
        QTest::newRow("a word") << fox << "quick" << "0:4-9";
        QTest::newRow("any case") << fox << "QuIcK" << "0:4-9";
        QTest::newRow("two on a line") << QList<QByteArray>{"a cat and a cat"} << "cat" << "0:2-5;0:12-15";
        QTest::newRow("across a line break") << fox << "brown fox" << "0:10-15|1:0-3";
        QTest::newRow("spaces in the query") << fox << "  brown \t fox " << "0:10-15|1:0-3";
        // The match covers the hyphen at the line's end, column 8, although the query has none.
        // The next row finds the same place with the hyphen typed.
        QTest::newRow("hyphenated") << QList<QByteArray>{"a hyphen-", "ation here"} << "hyphenation"
                                    << "0:2-9|1:0-5";
        QTest::newRow("hyphen kept") << QList<QByteArray>{"a hyphen-", "ation here"} << "hyphen-ation"
                                     << "0:2-9|1:0-5";
        QTest::newRow("hyphen inside a line stays") << QList<QByteArray>{"a co-op"} << "coop" << "";
        // A line break counts as a space, so words on two lines do not run together unless a
        // hyphen ends the first.
        QTest::newRow("no break, no space") << fox << "brownfox" << "";
        QTest::newRow("no match") << fox << "zebra" << "";
        QTest::newRow("only spaces") << fox << "   " << "";
        // The search goes on behind each match: columns 0-2, then 2-4, and the fifth letter is
        // left over.
        QTest::newRow("matches do not overlap") << QList<QByteArray>{"aaaaa"} << "aa" << "0:0-2;0:2-4";
    }
    void findsTextOnAPage() {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QString, query);
        QFETCH(QString, found);
        test::TestPage page;
        page.content = linesContent(lines);
        const auto document = PdfDocument::openBytes(test::makePdf({page}));
        QStringList described;
        for (const TextMatch &match : document->findText(0, query))
            described << describe(match);
        // With no matches the joined text is empty, which is what the rows with an empty `found`
        // expect.
        QCOMPARE(described.join(';'), found);
    }

    void pagesAreSearchedOnTheirOwn() {
        test::TestPage first, second;
        first.content = linesContent({"the end of a hyphen-"});
        second.content = linesContent({"ation that goes on"});
        const auto document = PdfDocument::openBytes(test::makePdf({first, second}));
        QCOMPARE(document->findText(0, "hyphen").size(), 1);
        // A hyphen joins lines within a page but not the end of one page to the start of the next.
        QCOMPARE(document->findText(1, "hyphenation").size(), 0);
        QVERIFY_THROWS_EXCEPTION(PdfError, document->findText(2, "end"));
    }
};

QTEST_GUILESS_MAIN(TestPdfSearch)
#include "tst_pdfsearch.moc"
