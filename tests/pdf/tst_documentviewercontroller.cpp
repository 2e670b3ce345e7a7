/*
 * Drives a DocumentViewerController through generated PDF files and checks its state, its signals
 * and its plain change listeners. Files are written to a temporary folder and loaded in the
 * background, so a test must attach its spies and then let the event loop run before it can see a
 * result. Layout, zoom and listener tests start from a controller that has finished loading, while
 * load, failure and release tests start the load themselves and watch how it ends. Expected
 * positions follow from the page sizes and the viewport, which makes them plain arithmetic.
 */
#include "pdf/documentviewercontroller.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/threadpriority.h"
#include "support/testpdf.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

// At zoom 1 in a 600 px wide viewport these 600 pt wide pages are drawn at one pixel per point,
// so page tops are 0, 808, 1616, 2424, 3232 (8 pt gaps).
QList<TestPage> fivePages(double lastHeight = 800) {
    // The four pages above the last have a fixed height, so lastHeight changes where the document
    // ends but none of the five page tops.
    QList<TestPage> pages = uniformPages(4, 600, 800);
    pages.append(TestPage{600, lastHeight, 0, {}});
    return pages;
}

}  // namespace

// Qt Test calls each private slot as a test, except that a slot ending in _data fills the table
// for the slot of the same name, which then runs once per row. The helpers stay outside the slots
// section so that they are not run as tests.
class TestDocumentViewerController : public QObject {
    Q_OBJECT

private:
    test::TestFiles m_dir;

    QString writeFile(const QString &name, const QByteArray &bytes) { return m_dir.write(name, bytes); }

    // A controller with the document loaded in a viewport of the given size.
    std::unique_ptr<DocumentViewerController> loaded(const QList<TestPage> &pages, QSizeF viewport = {600, 400}) {
        // Held by pointer because a QObject can be neither copied nor moved out of the function.
        auto controller = std::make_unique<DocumentViewerController>();
        controller->setViewportSize(viewport);
        // Must exist before load(), since a spy records only what is emitted after it was made.
        // Waiting afterwards is enough because the controller does not report from inside load().
        QSignalSpy loadedSpy(controller.get(), &ViewerController::documentLoaded);
        controller->load(writeFile(QStringLiteral("doc%1.pdf").arg(++m_files), makePdf(pages)));
        // A QVERIFY would not compile here: on failure it returns without a value, and this
        // function must return a controller. Aborting also keeps callers from working on a
        // controller with no document.
        if (!loadedSpy.wait(10000))
            qFatal("document did not load");
        return controller;
    }
    // Raised before each use, giving doc1.pdf, doc2.pdf and so on, so a later call does not
    // overwrite a file that an earlier controller was given.
    int m_files = 0;

private Q_SLOTS:
    // Runs before the other slots, and a failure here skips them, so no test tries to write into a
    // folder that could not be created.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Opening reads the first pages' sizes; the rest arrive in the background. Here the pages
    // read at opening are short and all later ones tall, so the first layout puts every later
    // page too high, and the reader's page must stay put on screen while that is corrected.
    void layoutCorrectsItselfAroundTheReader_data() {
        // Column names and types are matched with QFETCH at run time, not by the compiler, so a
        // change here has to be repeated in the test below.
        QTest::addColumn<bool>("jump");
        QTest::addColumn<int>("page");
        QTest::newRow("scrolled into unread pages") << false << 500;
        QTest::newRow("goToPage during the read") << true << 700;
    }
    void layoutCorrectsItselfAroundTheReader() {
        QFETCH(bool, jump);
        QFETCH(int, page);
        // Both target pages, 500 and 700, have to lie beyond kFirstPageSizes. If that constant
        // grew past them, their sizes would be known at opening and nothing would be left to
        // correct; the check for a height of 900 at the end would then fail.
        QList<TestPage> pages = uniformPages(PdfDocument::kFirstPageSizes, 600, 400);
        pages += uniformPages(1000 - PdfDocument::kFirstPageSizes, 600, 900);
        DocumentViewerController controller;
        controller.setViewportSize({600, 400});
        double onScreen = 0, firstTop = 0;
        QList<double> seen;  // where the page's top is on screen after every change of the view
        // The jump is made inside this handler because it is the one moment when the document is
        // loaded and the background sizes cannot have been applied yet. A check that fails in here
        // leaves only the lambda, so viewChanged is then not connected and the test goes on to
        // fail on the empty list.
        connect(&controller, &ViewerController::documentLoaded, this, [&](int count) {
            // The count, the layout and goToPage work before the sizes are read: the results
            // of the background read are handed over only after this returns.
            QCOMPARE(count, 1000);
            QVERIFY(controller.pageSizesPending());
            if (jump)
                controller.goToPage(page);
            else
                controller.scrollToOffset({0, controller.pageRect(page).top() + 100});
            // Taken after the jump and before any correction. The scrolled row stands 100 px below
            // the page's top, so onScreen is -100; goToPage puts the top at the viewport's edge,
            // so it is 0. Connecting viewChanged only afterwards keeps the jump itself out of the
            // list.
            firstTop = controller.pageRect(page).top();
            onScreen = firstTop - controller.scrollOffset().y();
            connect(&controller, &DocumentViewerController::viewChanged, this,
                    [&] { seen << controller.pageRect(page).top() - controller.scrollOffset().y(); });
        });
        controller.load(writeFile(QStringLiteral("shortThenTall%1.pdf").arg(page), makePdf(pages)));
        // Ready alone is not enough: the controller reaches it while page sizes are still pending,
        // and the checks below need the final layout.
        QTRY_VERIFY_WITH_TIMEOUT(controller.status() == DocumentViewerController::Status::Ready &&
                                     !controller.pageSizesPending(),
                                 30000);
        QVERIFY(controller.pageRect(page).top() > firstTop + 1000);  // the sizes did arrive later
        QVERIFY(!seen.isEmpty());
        // Every intermediate view is checked, not just the last, because a page that jumps away
        // and comes back would still be a visible flicker. The tolerance allows for rounding in
        // offsets that reach hundreds of thousands of pixels.
        for (double y : std::as_const(seen))
            QVERIFY2(std::abs(y - onScreen) < 1e-6, qPrintable(QStringLiteral("%1 instead of %2").arg(y).arg(onScreen)));
        QCOMPARE(controller.currentPage(), page);
        QCOMPARE(controller.pageRect(page).height(), 900.0);
    }

    void loadReportsPageCount() {
        DocumentViewerController controller;
        QSignalSpy loadedSpy(&controller, &ViewerController::documentLoaded);
        QSignalSpy pageSpy(&controller, &ViewerController::pageChanged);
        QSignalSpy failedSpy(&controller, &ViewerController::loadFailed);
        controller.load(writeFile("seven.pdf", makePdf(uniformPages(7))));
        // The status changes within the call, while the result needs the event loop. That lets
        // this line and the next look at the state in between without a race.
        QCOMPARE(controller.status(), DocumentViewerController::Status::Loading);
        QCOMPARE(loadedSpy.size(), 0);  // never reported from inside load()
        QVERIFY(loadedSpy.wait(10000));
        QCOMPARE(loadedSpy.size(), 1);
        QCOMPARE(loadedSpy.at(0).at(0).toInt(), 7);
        QCOMPARE(controller.pageCount(), 7);
        QCOMPARE(controller.currentPage(), 1);
        QCOMPARE(controller.status(), DocumentViewerController::Status::Ready);
        QVERIFY(controller.document());
        QCOMPARE(failedSpy.size(), 0);
        QCOMPARE(pageSpy.size(), 0);  // page 1 comes with documentLoaded

        // The same file again is treated as unchanged.
        controller.load(controller.path());
        // Keeps the event loop running for a while, so that a second documentLoaded would have
        // time to arrive and be counted.
        QTest::qWait(50);
        QCOMPARE(loadedSpy.size(), 1);
        QCOMPARE(controller.status(), DocumentViewerController::Status::Ready);
    }

    // Two loads are started without returning to the event loop. Only the second may report, so
    // the single signal has to carry 5 and not 3.
    void laterLoadSupersedesEarlierOne() {
        DocumentViewerController controller;
        QSignalSpy loadedSpy(&controller, &ViewerController::documentLoaded);
        controller.load(writeFile("three.pdf", makePdf(uniformPages(3))));
        controller.load(writeFile("five.pdf", makePdf(uniformPages(5))));
        QVERIFY(loadedSpy.wait(10000));
        // The wait above ends at the first signal, which proves nothing about a late one. Emptying
        // the pool and then processing events gives a leftover result of the first load its chance
        // to be delivered before the signals are counted.
        kelvora::fileWorkPool().waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(loadedSpy.size(), 1);
        QCOMPARE(loadedSpy.at(0).at(0).toInt(), 5);
    }

    void loadFailures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<LoadFailure>("reason");
        QTest::addRow("missing") << m_dir.filePath("nope.pdf") << PdfError::shortText(PdfError::Kind::FileNotFound)
                                 << LoadFailure::FileNotFound;
        // The name x is never written; it only serves to get the path of the folder that would
        // hold it.
        QTest::addRow("a folder") << QFileInfo(m_dir.filePath("x")).absolutePath() << PdfError::shortText(PdfError::Kind::FileUnreadable)
                                  << LoadFailure::FileUnreadable;
        QTest::addRow("not a PDF") << writeFile("words.pdf", "plain words") << PdfError::shortText(PdfError::Kind::NotPdf)
                                   << LoadFailure::NotPdf;
        // The header is what separates this row from the one above: with %PDF- at the start the
        // file counts as a PDF, and the 3000 filler bytes make it a damaged one.
        QTest::addRow("damaged") << writeFile("garbage.pdf", "%PDF-1.5\n" + QByteArray(3000, 'x'))
                                 << PdfError::shortText(PdfError::Kind::Damaged) << LoadFailure::Damaged;
        const QString qpdf = QStandardPaths::findExecutable("qpdf");
        // The engine under test is not used to make the protected file, so this row depends on an
        // outside tool. It is added only if qpdf is found and exits with 0; otherwise the other
        // rows run without it.
        if (!qpdf.isEmpty()) {
            const QString plain = writeFile("plain.pdf", makePdf(uniformPages(1)));
            const QString locked = m_dir.filePath("locked.pdf");
            if (QProcess::execute(qpdf, {"--encrypt", "user", "owner", "256", "--", plain, locked}) == 0)
                QTest::addRow("password") << locked << PdfError::shortText(PdfError::Kind::PasswordProtected)
                                          << LoadFailure::PasswordProtected;
        } else {
            qInfo("qpdf is not installed: no password-protected row");
        }
    }

    void loadFailures() {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(LoadFailure, reason);
        DocumentViewerController controller;
        QSignalSpy loadedSpy(&controller, &ViewerController::documentLoaded);
        QSignalSpy failedSpy(&controller, &ViewerController::loadFailed);
        // A protected file asks first; giving up ends in the same failure as the others.
        connect(&controller, &DocumentViewerController::passwordRequested, this,
                [](PasswordRequest *request) { request->cancel(); });
        // The handlers are connected first because a protected file asks for its password during
        // the load, and without the cancel above that row would have no answer to end it.
        controller.load(path);
        QVERIFY(failedSpy.wait(10000));
        QCOMPARE(failedSpy.at(0).at(0).toString(), text);
        QCOMPARE(failedSpy.at(0).at(1).value<LoadFailure>(), reason);
        QCOMPARE(loadedSpy.size(), 0);
        QCOMPARE(controller.status(), DocumentViewerController::Status::Failed);
        QCOMPARE(controller.pageCount(), 0);
    }

    void goToPageMovesAndReportsOnce() {
        auto controller = loaded(fivePages());
        QSignalSpy pageSpy(controller.get(), &ViewerController::pageChanged);
        int calls = 0;
        controller->addChangeListener([&] { ++calls; });
        controller->goToPage(3);
        QCOMPARE(controller->scrollOffset(), QPointF(0, 1616));
        QCOMPARE(controller->currentPage(), 3);
        QCOMPARE(pageSpy.size(), 1);
        QCOMPARE(pageSpy.at(0).at(0).toInt(), 3);
        // The offset and the current page both changed, yet listeners hear of one move, not two.
        QCOMPARE(calls, 1);
        controller->goToPage(3);  // already there: nothing changes, nothing is reported
        QCOMPARE(pageSpy.size(), 1);
        QCOMPARE(calls, 1);
        controller->showNextPage();
        QCOMPARE(controller->currentPage(), 4);
        controller->showPreviousPage();
        controller->showPreviousPage();
        QCOMPARE(controller->currentPage(), 2);
        // One signal per change of page: 3, then 4, then 3, then 2. The repeated goToPage(3) adds
        // none.
        QCOMPARE(pageSpy.size(), 4);
        // Page numbers past the end are clamped to the last page, and showNextPage stays there
        // instead of wrapping round to page 1.
        controller->goToPage(99);
        QCOMPARE(controller->currentPage(), 5);
        controller->showNextPage();
        QCOMPARE(controller->currentPage(), 5);
    }

    void zoomIsANoOpWhenEqual() {
        auto controller = loaded(fivePages());
        QSignalSpy zoomSpy(controller.get(), &DocumentViewerController::zoomChanged);
        int calls = 0;
        controller->addChangeListener([&] { ++calls; });
        controller->setZoom(1.0);
        // 1.0 + 1e-12 is a different double from 1.0, so an exact comparison would report a change
        // here. The controller has to compare with a tolerance, or rounding in computed zooms
        // would cause needless signals.
        controller->setZoom(1.0 + 1e-12);
        QCOMPARE(zoomSpy.size(), 0);
        QCOMPARE(calls, 0);
        controller->setZoom(2.0);
        QCOMPARE(controller->zoom(), 2.0);
        QCOMPARE(zoomSpy.size(), 1);
        QCOMPARE(calls, 1);
        controller->setZoom(2.0);
        QCOMPARE(calls, 1);
    }

    void pageAtHonoursRotation() {
        // A 200 × 100 pt page turned by 90 degrees shows as 100 × 200; zoom 1 fills 600 px.
        auto controller = loaded({TestPage{200, 100, 90, {}}});
        QCOMPARE(controller->pageRect(1), QRectF(0, 0, 600, 1200));
        // The displayed page is 100 pt wide in 600 px, so 6 px make a point: 300 / 6 = 50 and 900
        // / 6 = 150. A y of 150 is possible only in the turned page, as the unturned one is 100 pt
        // high.
        const auto hit = controller->pageAt({300, 900});
        QVERIFY(hit);
        QCOMPARE(hit->point, QPointF(50, 150));
    }

    void listenersFollowEveryChangeUntilRemoved() {
        auto controller = loaded(fivePages());
        QStringList log;
        const int id = controller->addChangeListener([&] { log << QStringLiteral("listener"); });
        connect(controller.get(), &ViewerController::pageChanged, this,
                [&](int page) { log << QStringLiteral("page %1").arg(page); });
        controller->scrollToOffset({0, 10});
        controller->goToPage(2);
        controller->setZoom(1.5);
        // A wider pane scales the offsets but shows the same place: no move for the listeners
        // (the other pane of a comparison is resized on its own), only a new view.
        QSignalSpy viewSpy(controller.get(), &ViewerController::viewChanged);
        controller->setViewportSize({1200, 400});
        QCOMPARE(viewSpy.size(), 1);
        // The scroll by 10 px stays on page 1 and gives the first entry. goToPage(2) gives two,
        // with the signal ahead of the listener, and the zoom gives the last. The order is part of
        // the check, so listeners can rely on pageChanged having been sent.
        QCOMPARE(log, QStringList({"listener", "page 2", "listener", "listener"}));
        controller->removeChangeListener(id);
        log.clear();
        // Far beyond the end on purpose: the offset is clamped to the end of the document, which
        // makes page 5 current. The zoom after it stays on that page, so the log gets one entry
        // and none from the removed listener.
        controller->scrollToOffset({0, 1e7});
        controller->setZoom(1.0);
        QCOMPARE(log, QStringList({"page 5"}));
    }

    void markupDefaults() {
        DocumentViewerController controller;
        QCOMPARE(controller.markupDefaultColor(MarkupKind::Highlight), QColor::fromRgba(0xFFFFEB3B));
        QCOMPARE(controller.markupDefaultColor(MarkupKind::Underline), QColor::fromRgba(0xFF4CAF50));
        QCOMPARE(controller.markupDefaultColor(MarkupKind::Strikethrough), QColor::fromRgba(0xFFF44336));
        QCOMPARE(controller.markupDefaultColor(MarkupKind::Squiggly), QColor::fromRgba(0xFF4CAF50));
        // Underline and Squiggly start with the same colour but are stored apart, so changing one
        // must leave the other as it was.
        controller.setMarkupDefaultColor(MarkupKind::Underline, QColor::fromRgba(0xFF2196F3));
        QCOMPARE(controller.markupDefaultColor(MarkupKind::Underline), QColor::fromRgba(0xFF2196F3));
        QCOMPARE(controller.markupDefaultColor(MarkupKind::Squiggly), QColor::fromRgba(0xFF4CAF50));
        QVERIFY(controller.annotationList().isEmpty());
    }

    // Marks are kept by page: an update replaces the pages it names and leaves the others, an
    // empty page clears it; one signal per update that changed something.
    void differenceMarksByPage() {
        // No document is loaded: marks are kept whether or not the controller has pages to show
        // them on.
        DocumentViewerController controller;
        QSignalSpy changed(&controller, &DocumentViewerController::differenceMarksChanged);
        auto mark = [](int page, DifferenceMark::Kind kind, bool current = false) {
            return DifferenceMark{page, DisplayedRect(10, 20, 30, 40), kind, DifferenceMark::Shape::Text, current, {}};
        };
        controller.updateDifferenceMarks({{2, {mark(2, DifferenceMark::Kind::Deleted), mark(2, DifferenceMark::Kind::Moved)}},
                                          {5, {mark(5, DifferenceMark::Kind::Inserted)}}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(controller.differenceMarks(2).size(), 2);
        QCOMPARE(controller.differenceMarks(5).size(), 1);
        QVERIFY(controller.differenceMarks(3).isEmpty());

        // Page 5 still has one mark afterwards; only its current flag differs, and that alone has
        // to count as a change.
        controller.updateDifferenceMarks({{5, {mark(5, DifferenceMark::Kind::Inserted, true)}}});
        QCOMPARE(changed.count(), 2);
        QVERIFY(controller.differenceMarks(5).first().current);
        QCOMPARE(controller.differenceMarks(2).size(), 2);  // untouched

        controller.updateDifferenceMarks({{2, {}}});
        QVERIFY(controller.differenceMarks(2).isEmpty());
        QCOMPARE(controller.differenceMarks(5).size(), 1);
        // An update that names no page changes nothing and stays silent. The count of 3 is made up
        // of the two updates above and the clearing of page 2.
        controller.updateDifferenceMarks({});
        QCOMPARE(changed.count(), 3);

        controller.clearDifferenceMarks();
        QCOMPARE(changed.count(), 4);
        QVERIFY(controller.differenceMarks(5).isEmpty());
        controller.clearDifferenceMarks();  // nothing left to clear
        QCOMPARE(changed.count(), 4);
    }

    void exportYieldsTheDocument() {
        auto controller = loaded(fivePages());
        QFuture<QByteArray> future = controller->exportDocument();
        // Blocks this thread without running its event loop, so the export has to finish without
        // needing anything delivered here.
        future.waitForFinished();
        const QByteArray bytes = future.result();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(PdfDocument::openBytes(bytes)->pageCount(), 5);

        DocumentViewerController empty;
        // The failure is carried by the future, and waiting on it throws it again in this thread.
        // Callers therefore have to be ready for an exception when they wait.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, empty.exportDocument().waitForFinished());
    }

    void releaseMakesItInert() {
        auto controller = loaded(fivePages());
        int calls = 0;
        controller->addChangeListener([&] { ++calls; });
        QSignalSpy pageSpy(controller.get(), &ViewerController::pageChanged);
        QSignalSpy loadedSpy(controller.get(), &ViewerController::documentLoaded);
        // A weak pointer observes the document without keeping it alive. A shared one would hold
        // it open and the check for its release could not succeed.
        std::weak_ptr<PdfDocument> document = controller->document();
        controller->release();
        QTRY_VERIFY(document.expired());  // at once, or when a background read lets go of it
        QCOMPARE(controller->status(), DocumentViewerController::Status::Released);
        // From here on each call is one that would move, report or load on a live controller.
        // After release they have to be ignored, including a listener added late and a load of a
        // valid file.
        controller->goToPage(3);
        controller->scrollToOffset({0, 500});
        controller->setZoom(2);
        controller->addChangeListener([&] { ++calls; });
        controller->load(writeFile("after.pdf", makePdf(uniformPages(2))));
        QTest::qWait(100);
        QCOMPARE(calls, 0);
        QCOMPARE(pageSpy.size(), 0);
        QCOMPARE(loadedSpy.size(), 0);
        QCOMPARE(controller->pageCount(), 0);
        QCOMPARE(controller->scrollOffset(), QPointF());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, controller->exportDocument().waitForFinished());
    }

    void releaseOrDestroyDuringLoadDropsTheResult() {
        const QString path = writeFile("pending.pdf", makePdf(uniformPages(30)));
        DocumentViewerController released;
        QSignalSpy loadedSpy(&released, &ViewerController::documentLoaded);
        released.load(path);
        released.release();
        {
            // The inner scope destroys this controller while its load may still be running. It has
            // no check of its own: the test passes if the result is dropped without touching the
            // destroyed object.
            DocumentViewerController destroyed;
            destroyed.load(path);
        }
        // Both loads have to end and their results have to be delivered before the count means
        // anything; checked earlier, it would be 0 in any case.
        kelvora::fileWorkPool().waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(loadedSpy.size(), 0);
        QCOMPARE(released.status(), DocumentViewerController::Status::Released);
    }
};

// Creates the application object and runs the slots. The .moc include after it is needed because a
// class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestDocumentViewerController)
#include "tst_documentviewercontroller.moc"
