#include "pdf/engine/pdfdocument.h"

#include "support/testpdf.h"

#include <QTest>

#include <functional>
#include <vector>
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

// A page tree of the given shape: a node is a list of its kids, an empty list a page. Pages read
// "Page N" in document order and are 600 + N - 1 pt wide; their fonts come from the root (the
// pages inherit them), and a node marked in `rotated` turns its pages by 90°.
struct TreeNode {
    std::vector<TreeNode> kids;
    bool typed = true;  // a /Pages node says so
    bool rotated = false;
};

QByteArray treePdf(const TreeNode &root) {
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    int pages = 0;
    // Writes `node` as object `number` (already reserved) and returns its page count.
    std::function<int(const TreeNode &, int, int)> write = [&](const TreeNode &node, int number, int parent) -> int {
        const QByteArray parentRef = parent ? " /Parent " + QByteArray::number(parent) + " 0 R" : QByteArray();
        if (node.kids.empty()) {
            const QByteArray content = "BT /F1 24 Tf 72 300 Td (Page " + QByteArray::number(++pages) + ") Tj ET";
            objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
            objects[number - 1] = "<< /Type /Page" + parentRef + " /MediaBox [0 0 " + QByteArray::number(599 + pages) +
                                  " 792] /Contents " + QByteArray::number(objects.size()) + " 0 R >>";
            return 1;
        }
        QByteArray kids;
        int count = 0;
        for (const TreeNode &kid : node.kids) {
            objects << QByteArray();  // reserved for the kid
            const int kidNumber = int(objects.size());
            kids += QByteArray::number(kidNumber) + " 0 R ";
            count += write(kid, kidNumber, number);
        }
        objects[number - 1] = QByteArray("<<") + (node.typed ? " /Type /Pages" : "") + parentRef + " /Kids [" + kids +
                              "] /Count " + QByteArray::number(count) + (node.rotated ? " /Rotate 90" : "") +
                              (parent ? "" : " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>") +
                              " >>";
        return count;
    };
    objects << QByteArray();
    write(root, 2, 0);
    return pdfOfObjects(objects);
}

TreeNode pagesNode(int count) { return TreeNode{std::vector<TreeNode>(size_t(count)), true, false}; }

}  // namespace

Q_DECLARE_METATYPE(TreeNode)

class PdfWordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every shape of page tree gives each page its own text and size, in document order: a flat
    // tree as page tools write it, nested nodes, a node that does not say it is one, and sizes
    // and fonts inherited from the nodes above.
    void pagesOfEveryTreeShape_data() {
        QTest::addColumn<TreeNode>("root");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("first");  // the page read first; the nodes before it are skipped
        QTest::addColumn<int>("rotatedFrom");  // the first page turned by 90°, -1: none
        QTest::newRow("flat") << pagesNode(9) << 9 << 5 << -1;
        TreeNode nested{{pagesNode(3), TreeNode{{pagesNode(2), TreeNode{}}}, TreeNode{}, pagesNode(2)}};
        nested.kids[3].rotated = true;
        QTest::newRow("nested, the last node turned") << nested << 9 << 5 << 7;
        QTest::newRow("nested, the last page first") << nested << 9 << 8 << 7;
        TreeNode untyped{{pagesNode(4), pagesNode(5)}};
        untyped.kids[1].typed = false;
        QTest::newRow("a node without its type") << untyped << 9 << 5 << -1;
        // Past the pages opening reads, the nodes before the page read first are skipped and
        // walked when their pages are read.
        TreeNode balanced{std::vector<TreeNode>(4, TreeNode{std::vector<TreeNode>(4, pagesNode(4))})};
        QTest::newRow("balanced, three levels") << balanced << 64 << 50 << -1;
        balanced.kids[3].rotated = true;
        QTest::newRow("balanced, the last page first, its node turned") << balanced << 64 << 63 << 48;
    }
    void pagesOfEveryTreeShape() {
        QFETCH(TreeNode, root);
        QFETCH(int, pages);
        QFETCH(int, first);
        QFETCH(int, rotatedFrom);
        TestFiles files;
        const auto doc = PdfDocument::open(files.write(treePdf(root)), {}, PdfDocument::PageSizes::FirstPages);
        QCOMPARE(doc->pageCount(), pages);
        // A page further on first, then all in order: the tree is walked as far as asked.
        QCOMPARE(texts(doc->pageWords(first)), (QStringList{QStringLiteral("Page"), QString::number(first + 1)}));
        for (int i = 0; i < doc->pageCount(); ++i) {
            QCOMPARE(texts(doc->pageWords(i)), (QStringList{QStringLiteral("Page"), QString::number(i + 1)}));
            const QSizeF size(600 + i, 792);
            QCOMPARE(doc->pageSize(i), rotatedFrom >= 0 && i >= rotatedFrom ? size.transposed() : size);
            QVERIFY(doc->annotations(i).isEmpty());
        }
    }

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
