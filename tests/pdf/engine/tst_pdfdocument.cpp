/*
 * Drives PdfDocument through generated files, and through files from two folders on disk, and
 * checks page counts, page sizes, rendered pixels, saved bytes and the kind of error raised. Most
 * tests build a PDF in memory with makePdf, open it by path or from bytes, and compare what comes
 * back with numbers worked out by hand. Slots with a `_data` twin run once for each row of its
 * table. Files written through writeFile share one folder, whose validity initTestCase checks
 * before the first test. Tests that call qpdf skip when it is not installed.
 */
#include "support/corpus.h"
#include "pdf/engine/imagememory.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/memoryrelease.h"
#include "support/testpdf.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

// The data table of openFailures carries this enum in a column, and table cells are stored by
// metatype.
Q_DECLARE_METATYPE(PdfError::Kind)

namespace {

// The two thresholds leave a gap from 64 to 250 on the 0 to 255 grey scale, so an antialiased edge
// pixel counts as neither dark nor white. Tests therefore sample the middle of a shape or plain
// background.
bool isDark(QRgb pixel) { return qGray(pixel) < 64; }
bool isWhite(QRgb pixel) { return qGray(pixel) > 250; }

// Pixels of the image that are not white.
int inkCount(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += isWhite(image.pixel(x, y)) ? 0 : 1;
    return count;
}

}  // namespace

// QCOMPARE, QVERIFY and QFAIL leave the enclosing function when they fail, so they belong in the
// slots themselves. Inside a thread's lambda they would end just that lambda.
class TestPdfDocument : public QObject {
    Q_OBJECT

private:
    // Shared by the tests of one run. openFailures depends on no test writing does-not-exist.pdf
    // here.
    test::TestFiles m_dir;

    QString writeFile(const QString &name, const QByteArray &bytes) { return m_dir.write(name, bytes); }

private Q_SLOTS:
    void pageSizes_data() {
        QTest::addColumn<QList<TestPage>>("pages");
        QTest::addColumn<QList<QSizeF>>("expected");
        QTest::addRow("one page") << QList<TestPage>{{612, 792, 0, {}}} << QList<QSizeF>{{612, 792}};
        // A quarter turn swaps the displayed sides and a half turn keeps them: 200 × 300 shows as
        // 300 × 200 at 90° and 270°.
        QTest::addRow("rotations") << QList<TestPage>{{200, 300, 0, {}}, {200, 300, 90, {}}, {200, 300, 180, {}},
                                                      {200, 300, 270, {}}}
                                   << QList<QSizeF>{{200, 300}, {300, 200}, {200, 300}, {300, 200}};
        QList<QSizeF> many;
        // Neighbouring pages differ in size, so a size reported for the wrong page by one place
        // shows up in the comparison.
        for (int i = 0; i < 40; ++i)
            many.append(i % 2 ? QSizeF(595, 842) : QSizeF(612, 792));
        QList<TestPage> manyPages;
        for (const QSizeF &size : many)
            manyPages.append({size.width(), size.height(), 0, {}});
        QTest::addRow("many mixed pages") << manyPages << many;
    }

    void pageSizes() {
        QFETCH(QList<TestPage>, pages);
        QFETCH(QList<QSizeF>, expected);
        const auto doc = PdfDocument::open(writeFile("sizes.pdf", makePdf(pages)));
        QCOMPARE(doc->pageCount(), expected.size());
        QCOMPARE(doc->pageSizes(), expected);
        // A well-formed file must not be reported as repaired, since saving depends on that flag:
        // see saveKeepsTheOriginalBytesUnlessRepaired.
        QVERIFY(!doc->wasRepaired());
    }

    void sizesLeftOutAtOpeningAreReadLater() {
        QList<TestPage> pages;
        // Pages 0, 3, 6 and so on are 300 × 200 turned by 90°, so they display as 200 × 300.
        // Reading a size late must apply the rotation too.
        for (int i = 0; i < 40; ++i)
            pages.append(i % 3 ? TestPage{595, 842, 0, {}} : TestPage{300, 200, 90, {}});
        const auto doc = PdfDocument::openBytes(makePdf(pages), {}, PdfDocument::PageSizes::FirstPages);
        QCOMPARE(doc->pageCount(), 40);
        // These two lines pin both sides of the limit: the last page read at opening and the first
        // one left out.
        QVERIFY(doc->isPageSizeKnown(PdfDocument::kFirstPageSizes - 1));
        QVERIFY(!doc->isPageSizeKnown(PdfDocument::kFirstPageSizes));
        // Whatever needs a page's size reads it first.
        QCOMPARE(doc->pageSize(30), QSizeF(200, 300));
        QVERIFY(doc->isPageSizeKnown(30));
        // Page 35 is 595 × 842 and not turned (35 % 3 is 2). Displayed y runs down and user space
        // y runs up, so the displayed top-left corner is (0, 842).
        QCOMPARE(QPointF(doc->toUserSpace(35, DisplayedPoint(0, 0))), QPointF(0, 842));
        // 595 × 0.5 is 297.5, which becomes 298 pixels; 842 × 0.5 is exactly 421.
        QCOMPARE(doc->render(37, 0.5).size(), QSize(298, 421));
        // Chunks read what is still missing and tell how much is left.
        QCOMPARE(doc->readPageSizes(PdfDocument::kFirstPageSizes, 10), 40 - PdfDocument::kFirstPageSizes - 3 - 10);
        // A count past the end of the document is accepted and reads whatever is left.
        QCOMPARE(doc->readPageSizes(0, 1000), 0);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(doc->pageSize(i), i % 3 ? QSizeF(595, 842) : QSizeF(200, 300));
        QVERIFY(!doc->wasRepaired());
    }

    void openFailures_data() {
        QTest::addColumn<QByteArray>("bytes");  // empty: the file does not exist
        QTest::addColumn<PdfError::Kind>("kind");
        const QByteArray valid = makePdf(uniformPages(3));
        QTest::addRow("missing") << QByteArray() << PdfError::Kind::FileNotFound;
        QTest::addRow("text file") << QByteArray("just some words, nothing else\n") << PdfError::Kind::NotPdf;
        QTest::addRow("png header") << QByteArray("\x89PNG\r\n\x1a\n0000IHDR", 16) << PdfError::Kind::NotPdf;
        // From here on the rows begin with a PDF header, which moves the expected kind from NotPdf
        // to Damaged: the file claims to be a PDF but yields no pages.
        QTest::addRow("header then garbage")
            << QByteArray("%PDF-1.7\n" + QByteArray(4000, '\x17')) << PdfError::Kind::Damaged;
        QTest::addRow("header only") << QByteArray("%PDF-1.4\n%%EOF\n") << PdfError::Kind::Damaged;
        // The cut keeps the header and the first objects and drops all that follows, including the
        // startxref line at the end.
        QTest::addRow("truncated before the pages") << valid.left(valid.indexOf("4 0 obj")) << PdfError::Kind::Damaged;
    }

    void openFailures() {
        QFETCH(QByteArray, bytes);
        QFETCH(PdfError::Kind, kind);
        const QString path = bytes.isEmpty() ? m_dir.filePath("does-not-exist.pdf") : writeFile("bad.pdf", bytes);
        try {
            PdfDocument::open(path);
            // Reached when open returns normally. An exception of another type passes the handler
            // below and fails the test as well.
            QFAIL("the file opened");
        } catch (const PdfError &error) {
            QCOMPARE(error.kind(), kind);
            // The text a user sees depends on the kind alone; details of the single failure belong
            // in what(), which must not be empty.
            QCOMPARE(error.shortText(), PdfError::shortText(kind));
            QVERIFY(!QByteArray(error.what()).isEmpty());
        }
    }

    void passwordProtected() {
        const QString qpdf = QStandardPaths::findExecutable("qpdf");
        if (qpdf.isEmpty())
            QSKIP("qpdf is not installed; cannot make an encrypted file");
        const QString plain = writeFile("plain.pdf", makePdf(uniformPages(2)));
        const QString locked = m_dir.filePath("locked.pdf");
        const QString ownerOnly = m_dir.filePath("owner-only.pdf");
        // Both files get the owner password "owner". They differ in the user password: "secret"
        // for the first, empty for the second, which qpdf receives as an argument of its own.
        for (const auto &[user, out] : {std::pair{QStringLiteral("secret"), locked}, std::pair{QString(), ownerOnly}}) {
            QProcess process;
            process.start(qpdf, {"--encrypt", user, "owner", "256", "--", plain, out});
            QVERIFY(process.waitForFinished());
            QCOMPARE(process.exitCode(), 0);
        }
        try {
            PdfDocument::open(locked);
            QFAIL("an encrypted file opened without its password");
        } catch (const PdfError &error) {
            QCOMPARE(error.kind(), PdfError::Kind::PasswordProtected);
        }
        // An empty user password is no protection for reading: such files open.
        QCOMPARE(PdfDocument::open(ownerOnly)->pageCount(), 2);
    }

    void repairedFileOpens() {
        QByteArray bytes = makePdf(uniformPages(2));
        // The 10 is the length of "startxref" and its line break, so `at` is the first digit of
        // the offset. Searching from the end finds the last such line, the one a reader starts
        // from.
        const qsizetype at = bytes.lastIndexOf("startxref\n") + 10;
        bytes.replace(at, bytes.indexOf('\n', at) - at, "123");  // points into the middle of nowhere
        const auto doc = PdfDocument::openBytes(bytes);
        QVERIFY(doc->wasRepaired());
        QCOMPARE(doc->pageCount(), 2);
        // A right page count alone would not show that the page's content was found again, so the
        // second page is drawn too.
        QVERIFY(inkCount(doc->render(1, 0.5)) > 0);
    }

    void renderPlacesContent_data() {
        QTest::addColumn<int>("rotate");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("squareCentre");  // in points from the displayed top-left corner
        // The square's centre is at x 122, y 450 (y up) on a 612 × 792 page.
        QTest::addRow("upright 1x") << 0 << 1.0 << QSize(612, 792) << QPointF(122, 792 - 450);
        QTest::addRow("upright 2x") << 0 << 2.0 << QSize(1224, 1584) << QPointF(122, 792 - 450);
        // Turned by 90°, user point (x, y) lands at (y, x) from the displayed top-left, so (122,
        // 450) goes to (450, 122). Turned by 270° it lands at (792 - y, 612 - x), which is (342,
        // 490), or pixel (513, 735) at scale 1.5.
        QTest::addRow("rotated 90") << 90 << 1.0 << QSize(792, 612) << QPointF(450, 122);
        QTest::addRow("rotated 270") << 270 << 1.5 << QSize(1188, 918) << QPointF(792 - 450, 612 - 122);
    }

    void renderPlacesContent() {
        QFETCH(int, rotate);
        QFETCH(double, scale);
        QFETCH(QSize, size);
        QFETCH(QPointF, squareCentre);
        const auto doc = PdfDocument::openBytes(makePdf({TestPage{612, 792, rotate, {}}}));
        // pixelSize must foretell what render returns, so both are held against the same expected
        // size.
        QCOMPARE(doc->pixelSize(0, scale), size);
        const QImage image = doc->render(0, scale);
        QCOMPARE(image.size(), size);
        QVERIFY(image.format() == QImage::Format_RGB32);
        QVERIFY(isDark(image.pixel((squareCentre * scale).toPoint())));
        QVERIFY(isWhite(image.pixel(2, 2)));
        // Three pixels in from the far corner, still inside the image, to catch a background that
        // was not filled to the edge.
        QVERIFY(isWhite(image.pixel(size.width() - 3, size.height() - 3)));
        // The centre of the square mirrored across the page is blank.
        const QPointF mirrored = QPointF(size.width(), size.height()) - squareCentre * scale;
        // For the upright page at 1x the square is at (122, 342) and its mirror point at (490,
        // 450). A page drawn upside down would have ink there.
        QVERIFY(isWhite(image.pixel(mirrored.toPoint())));
    }

    void tilesMatchWholePage() {
        const auto doc = PdfDocument::openBytes(makePdf({TestPage{612, 792, 90, {}}}));
        // An uneven scale makes the tile borders fall between whole points. The turned page is 792
        // × 612 points, hence 1030 × 796 pixels, cut into 5 × 4 tiles.
        const double scale = 1.3;
        const QImage whole = doc->render(0, scale);
        const int tileSize = 256;
        for (int y = 0; y < whole.height(); y += tileSize) {
            for (int x = 0; x < whole.width(); x += tileSize) {
                const QRect rect(x, y, tileSize, tileSize);
                const QImage tile = doc->render(0, scale, rect);
                // Tiles at the right and bottom edges reach past the page and must come back cut
                // to it: the last column is 1030 - 1024 = 6 pixels wide, the last row 796 - 768 =
                // 28 high.
                const QRect clipped = rect.intersected(whole.rect());
                QCOMPARE(tile.size(), clipped.size());
                // Exact equality, without tolerance: tiles are laid side by side, so a small
                // difference in antialiasing could show as a seam.
                QCOMPARE(tile, whole.copy(clipped));
            }
        }
    }

    void textIsDrawn() {
        const auto doc = PdfDocument::openBytes(makePdf({TestPage{300, 100, 0, "BT /F1 30 Tf 10 40 Td (Ink) Tj ET"}}));
        const QImage image = doc->render(0, 2.0);
        QVERIFY(inkCount(image.copy(0, 0, 200, 200)) > 100);  // the word sits in the left part
        // At scale 2 the page is 600 × 200 pixels and the word starts at pixel 20, so the right
        // half must stay blank.
        QCOMPARE(inkCount(image.copy(300, 0, 300, 200)), 0);
    }

    void cancelledRenderReturnsNothing() {
        const auto doc = PdfDocument::openBytes(makePdf(uniformPages(1)));
        RenderCookie cookie;
        cookie.cancel();
        // A cancelled render is reported as a null image and not as an exception. The empty
        // rectangle asks for the whole page.
        QVERIFY(doc->render(0, 1.0, {}, &cookie).isNull());
        RenderCookie fresh;
        QVERIFY(!doc->render(0, 1.0, {}, &fresh).isNull());
    }

    void invalidPageRequestsThrow() {
        const auto doc = PdfDocument::openBytes(makePdf(uniformPages(2)));
        // Pages count from 0, so 2 is the first index past the end of this document.
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->render(2, 1.0));
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->render(-1, 1.0));
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->render(0, 0.0));
        // A tile that does not touch the page throws, unlike one that overlaps its edge, which is
        // clipped as in tilesMatchWholePage.
        QVERIFY_THROWS_EXCEPTION(PdfError, doc->render(0, 1.0, QRect(5000, 5000, 10, 10)));
    }

    void concurrentRendersMatchSerialOnes() {
        const int pages = 60;  // more than the display lists kept, so lists are evicted mid-run
        QList<TestPage> list;
        // Each page is one point wider than the one before and the rotation changes from page to
        // page, which helps tell an image of the wrong page from the right one.
        for (int i = 0; i < pages; ++i)
            list.append({400.0 + i, 500.0, (i % 4) * 90, {}});
        const auto doc = PdfDocument::openBytes(makePdf(list));
        std::vector<QImage> expected;
        for (int i = 0; i < pages; ++i)
            expected.push_back(doc->render(i, 0.4));

        std::vector<std::thread> threads;
        // The threads count failures in atomics and the test's own thread checks them after
        // joining.
        std::atomic<int> mismatches = 0;
        std::atomic<int> errors = 0;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                // An exception leaving a thread's function would end the whole program through
                // std::terminate, so it is counted instead.
                try {
                    for (int round = 0; round < 3; ++round)
                        for (int i = 0; i < pages; ++i) {
                            // 7 and 60 have no common factor, so each round visits all 60 pages
                            // once, in a scattered order. The 13 per thread shifts the start: in
                            // round 0, thread 0 begins with pages 0, 7, 14 and thread 1 with 13,
                            // 20, 27.
                            const int page = (i * 7 + t * 13 + round) % pages;
                            // This hits 12 of the 60 pages, while other threads may be drawing the
                            // same ones. Their images must still equal the serial ones.
                            if (page % 5 == 0)
                                doc->invalidatePage(page);
                            if (doc->render(page, 0.4) != expected[size_t(page)])
                                ++mismatches;
                        }
                } catch (const std::exception &) {
                    ++errors;
                }
            });
        }
        // Joining comes before the counters are read, and before the locals that the lambdas hold
        // by reference go out of scope.
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(errors.load(), 0);
        QCOMPARE(mismatches.load(), 0);
    }

    // A page image's memory serves the next image of about its size, drawn over completely.
    void pageImagesReuseFreedMemory() {
        const auto doc = PdfDocument::openBytes(makePdf({TestPage{300, 100, 0, "BT /F1 30 Tf 10 40 Td (Ink) Tj ET"},
                                                         TestPage{300, 100, 0, "q Q"}, TestPage{600, 400, 0, "q Q"}}));
        // Stays alive to the end of the test, so its memory cannot be the block handed out again
        // below.
        const QImage blankFresh = doc->render(1, 2.0);
        const uchar *inked = nullptr;
        {
            const QImage first = doc->render(0, 2.0);
            // The address is kept for comparison and is not read through once the image is gone.
            // The block's end destroys `first` and gives its memory back.
            inked = first.constBits();
            QVERIFY(inkCount(first) > 100);
        }
        QVERIFY(engine::spareImageBytes() > 0);
        const QImage blank = doc->render(1, 2.0);
        // Same address as the inked image, so its memory was reused. The next two checks show that
        // nothing of the word "Ink" is left in it.
        QCOMPARE(blank.constBits(), inked);
        QCOMPARE(blank, blankFresh);
        QCOMPARE(inkCount(blank), 0);
        // A much larger page gets memory of its own.
        const QImage large = doc->render(2, 2.0);
        // At scale 2 this page has 1200 × 800 pixels against 600 × 200, eight times the memory, so
        // neither smaller block could hold it.
        QVERIFY(large.constBits() != blankFresh.constBits() && large.constBits() != blank.constBits());
        QCOMPARE(inkCount(large), 0);

        kelvora::releaseFreedMemorySoon();
        // The release happens later, so this polls for up to 4 seconds while running the event
        // loop. Three images are still alive here, yet the count must reach 0: it covers unused
        // memory and not what images hold.
        QTRY_COMPARE_WITH_TIMEOUT(engine::spareImageBytes(), qsizetype(0), 4000);
    }

    void saveKeepsTheOriginalBytesUnlessRepaired() {
        const QByteArray original = makePdf(uniformPages(3, 300, 400));
        const QByteArray saved = PdfDocument::openBytes(original)->save();
        QVERIFY(saved.startsWith(original));  // an incremental update keeps the original bytes
        const auto reopened = PdfDocument::openBytes(saved);
        QCOMPARE(reopened->pageSizes(), QList<QSizeF>(3, QSizeF(300, 400)));

        QByteArray broken = original;
        // Overwrites three digits of the offset without changing the file's length, so the objects
        // in front stay where they were.
        broken.replace(broken.lastIndexOf("startxref\n") + 10, 3, "999");
        const auto repaired = PdfDocument::openBytes(broken);
        QVERIFY(repaired->wasRepaired());
        const QByteArray rewritten = repaired->save();
        // A repaired file is written anew. Appending to it would carry the broken offset along,
        // and the result has to open without repair, as checked next.
        QVERIFY(!rewritten.startsWith(broken));
        const auto clean = PdfDocument::openBytes(rewritten);
        QVERIFY(!clean->wasRepaired());
        QCOMPARE(clean->pageCount(), 3);

        const QString qpdf = QStandardPaths::findExecutable("qpdf");
        // The checks above have already run by now; skipping leaves out just the second opinion
        // from qpdf.
        if (qpdf.isEmpty())
            QSKIP("qpdf is not installed; independent check skipped");
        for (const QByteArray &bytes : {saved, rewritten}) {
            QProcess process;
            process.start(qpdf, {"--check", writeFile("saved.pdf", bytes)});
            QVERIFY(process.waitForFinished());
            // qpdf exits with 3 for warnings and 2 for errors, so a file it merely grumbles about
            // fails here as well. Its output becomes the failure message.
            QVERIFY2(process.exitCode() == 0, process.readAllStandardOutput().constData());
        }
    }

    void corpusFilesOpenOrFailCleanly_data() { test::addCorpusRows(QStringLiteral(KELVORA_TEST_CORPUS)); }

    void corpusFilesOpenOrFailCleanly() {
        QFETCH(QString, path);
        KELVORA_SKIP_WITHOUT_CORPUS(path);
        std::shared_ptr<PdfDocument> doc;
        try {
            doc = PdfDocument::open(path);
        } catch (const PdfError &error) {
            // A corpus file may fail to open, but with a kind that says why. Other would leave the
            // user without a reason.
            QVERIFY(error.kind() != PdfError::Kind::Other);
            qInfo("%s: %s (%s)", qPrintable(path), qPrintable(error.shortText()), error.what());
            return;
        }
        QVERIFY(doc->pageCount() > 0);
        try {
            const QImage image = doc->render(0, 0.5);
            QCOMPARE(image.size(), doc->pixelSize(0, 0.5));
        } catch (const PdfError &error) {
            qInfo("%s: first page not drawn: %s", qPrintable(path), error.what());  // reported, as the viewer does
        }
    }

    // Crafted and damaged files open (or fail with a reason) at a cost bounded by what they hold,
    // not by what they claim; every use of an opened one returns or throws PdfError.
    void hostileFilesCostLittle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("pages");  // -1: any count (or a clean failure)
        const QDir dir(QStringLiteral(KELVORA_TEST_HOSTILE));
        // These three must open, and with exactly one page. The remaining files get -1 from
        // value() below, so a new file in the folder is picked up without an entry here.
        const QHash<QString, int> expected{{"billion-pages.pdf", 1}, {"huge-page.pdf", 1}, {"cyclic-tree.pdf", 1}};
        for (const QString &name : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files))
            QTest::newRow(qPrintable(name)) << dir.filePath(name) << expected.value(name, -1);
    }

    void hostileFilesCostLittle() {
        QFETCH(QString, path);
        QFETCH(int, pages);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        std::shared_ptr<PdfDocument> doc;
        try {
            doc = PdfDocument::openBytes(file.readAll());
        } catch (const PdfError &error) {
            // Refusing to open is a pass for files with -1, and a failure for those with an
            // expected page count.
            QVERIFY2(pages < 0, error.what());
            return;
        }
        if (pages >= 0)
            QCOMPARE(doc->pageCount(), pages);
        for (const QSizeF &size : doc->pageSizes())
            QVERIFY2(size.width() <= 14400 && size.height() <= 14400, "page laid out larger than the longest side allowed");
        // Three pages at most keep the test short when a document reports a great many.
        for (int i = 0; i < std::min(doc->pageCount(), 3); ++i) {
            try {
                const QSizeF size = doc->pageSize(i);
                // Brings the longer side to 200 pixels: a page 14400 points long is drawn at about
                // 0.014, so the cost of drawing stays low whatever size the file declares.
                const double scale = 200 / std::max(size.width(), size.height());
                QCOMPARE(doc->render(i, scale).size(), doc->pixelSize(i, scale));
                (void)doc->pageCharacters(i);
                (void)doc->annotations(i);
            } catch (const PdfError &) {
            }
        }
    }

    // A page drawn larger than the pixel budget comes out at the size asked for, drawn at a lower
    // resolution and scaled; text and markup still land where the page shows them.
    void hugePagesAreShrunkConsistently() {
        QFile file(QStringLiteral(KELVORA_TEST_HOSTILE "/huge-page.pdf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto doc = PdfDocument::openBytes(file.readAll());
        QCOMPARE(doc->pageSize(0), QSizeF(14400, 14400));
        // 4500 × 4000 is 18 million pixels.
        const QRect tile(0, 0, 4500, 4000);  // more pixels than one render draws at full resolution
        const QImage image = doc->render(0, 1.0, tile);
        QCOMPARE(image.size(), tile.size());
        // "Hello" stands at (72, 700) in a 14400-unit box scaled by UserUnit: shrunk with the page,
        // its characters keep their place relative to the page.
        const QList<PageCharacter> chars = doc->pageCharacters(0);
        QVERIFY(!chars.isEmpty());
        // Displayed y grows downwards, so bottomLeft is the corner with the largest y, near the
        // baseline at 14400 - 700 = 13700. The vertical tolerance is wider because a character's
        // box need not end exactly on its baseline.
        const QPointF corner = chars.first().quad.boundingRect().bottomLeft();
        QVERIFY2(std::abs(corner.x() - 72) < 2 && std::abs(corner.y() - (14400 - 700)) < 30,
                 qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        // The way back must undo the flip: a displayed y of 13700 gives 700 again.
        const UserSpacePoint user = doc->toUserSpace(0, DisplayedPoint(corner));
        QVERIFY2(std::abs(user.x() - 72) < 2 && std::abs(user.y() - 700) < 30,
                 qPrintable(QStringLiteral("%1,%2").arg(user.x()).arg(user.y())));
    }

    // A save killed midway leaves its temporary file; the next save in any process removes it,
    // and leaves alone the files of processes still at work.
    void abandonedSaveFilesAreRemoved() {
        const QDir temp = QDir::temp();
        const QString dead = temp.filePath(QStringLiteral("kelvora-save-4194305-AbCdEf.pdf"));  // above any Linux pid
        const QString mine = temp.filePath(QStringLiteral("kelvora-save-%1-AbCdEf.pdf").arg(QCoreApplication::applicationPid()));
        const QString running = temp.filePath(QStringLiteral("kelvora-save-1-AbCdEf.pdf"));  // pid 1 always runs
        // The three files have the same content and are made together; what sets them apart is the
        // process id in the name.
        for (const QString &path : {dead, mine, running}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half a save");
        }
        PdfDocument::openBytes(makePdf(uniformPages(1)))->save();
        QVERIFY(!QFile::exists(dead));
        QVERIFY(QFile::exists(mine));
        QVERIFY(QFile::exists(running));
        // Has to go before the last check, whose pattern it matches. What that check then looks
        // for is a temporary file left behind by the save above.
        QFile::remove(mine);
        QFile::remove(running);
        QVERIFY(temp.entryList({QStringLiteral("kelvora-save-%1-*").arg(QCoreApplication::applicationPid())}).isEmpty());
    }

    // Qt Test calls this by name before the first test, wherever it stands in the class.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // A missing corpus is reported and not treated as a failure, so the suite also runs on
        // machines without it.
        if (!QDir(QStringLiteral(KELVORA_TEST_CORPUS)).exists())
            qInfo("corpus folder %s is absent; the corpus test has no rows", KELVORA_TEST_CORPUS);
    }
};

// Runs with a QCoreApplication and needs no display; drawing into a QImage works without one.
QTEST_GUILESS_MAIN(TestPdfDocument)
#include "tst_pdfdocument.moc"
