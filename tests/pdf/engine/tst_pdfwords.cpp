#include "pdf/engine/pdfdocument.h"

#include "support/testpdf.h"

#include <QTest>

#include <thread>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

// Courier 20 pt lines at x 72 (12 pt a character), baselines 92 and 122 pt from the top.
QByteArray courierLines(const QList<QByteArray> &lines, const QByteArray &font = "/F2") {
    QByteArray content = "BT " + font + " 20 Tf 72 700 Td ";
    for (int i = 0; i < lines.size(); ++i)
        content += (i ? "0 -30 Td (" : "(") + lines[i] + ") Tj ";
    return content + "ET\n";
}

QStringList texts(const QList<PageWord> &words) {
    QStringList out;
    for (const PageWord &w : words)
        out << w.text;
    return out;
}

}  // namespace

class PdfWordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Words in reading order with punctuation at either end cut off, inner punctuation kept;
    // lines numbered; the box covers the word's characters.
    void wordsOfAPage() {
        TestFiles files;
        const auto doc = PdfDocument::open(files.write(makePdf({TestPage{612, 792, 0, courierLines({
                                                              "\\(Sales grew, 3.14 don't", "com- parison."})}})));
        const QList<PageWord> words = doc->pageWords(0);
        // The font's standard encoding makes the apostrophe a right single quote.
        QCOMPARE(texts(words), (QStringList{"(", "Sales", "grew", ",", "3.14", QString::fromUtf8("don\u2019t"), "com", "-",
                                            "parison", "."}));
        QCOMPARE(words[1].line, 0);
        QCOMPARE(words[6].line, 1);
        QVERIFY(words[1].spaceBefore == false && words[2].spaceBefore && !words[3].spaceBefore && words[4].spaceBefore);
        // "Sales" is columns 1-5 of the first line.
        QVERIFY(std::abs(words[1].box.left() - (72 + 12)) < 1);
        QVERIFY(std::abs(words[1].box.right() - (72 + 6 * 12)) < 1);
        QVERIFY(words[1].box.top() < 92 && words[1].box.bottom() > 80);
        QVERIFY(doc->pageWords(0).size() == words.size());  // reading again gives the same
    }

    // Two documents of different sizes read in turn and at once on two threads, as the
    // comparison reads them (their font is an indirect object, as PDF writers make it).
    void twoDocumentsReadInTurn() {
        TestFiles files;
        QList<TestPage> small, large;
        for (int i = 0; i < 7; ++i)
            small << TestPage{612, 792, 0, courierLines({"page " + QByteArray::number(i) + " of the first"}, "/F1")};
        for (int i = 0; i < 12; ++i)
            large << TestPage{612, 792, 0, courierLines({"page " + QByteArray::number(i) + " of the second"}, "/F1")};
        const auto a = PdfDocument::open(files.write(makePdf(small)));
        const auto b = PdfDocument::open(files.write(makePdf(large)));
        for (int i = 0; i < 12; ++i) {
            if (i < 7)
                QCOMPARE(a->pageWords(i).size(), 5);
            QCOMPARE(b->pageWords(i).size(), 5);
        }
        // And at once on two threads, as the comparison reads them.
        int countA = 0, countB = 0;
        std::thread readerA([&] {
            for (int i = 0; i < 7; ++i)
                countA += int(a->pageWords(i).size());
        });
        std::thread readerB([&] {
            for (int i = 0; i < 12; ++i)
                countB += int(b->pageWords(i).size());
        });
        readerA.join();
        readerB.join();
        QCOMPARE(countA, 35);
        QCOMPARE(countB, 60);
    }
};

QTEST_GUILESS_MAIN(PdfWordsTest)
#include "tst_pdfwords.moc"
