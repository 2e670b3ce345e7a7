/*
 * Checks a PDF viewer screen against a fake viewer controller: page navigation, jump input, zoom,
 * load errors, translated texts, saving, and the questions asked before overwriting or leaving.
 * Fixture builds the screen with a factory that hands it the fake. Tests then drive both ends:
 * they emit the fake's signals as the viewer would, call the screen's operations, and compare the
 * fake's call log, the screen's state and the snack bar. The save and leave tests work on real
 * files in a temporary folder and wait for pending writes to end before that folder goes. The
 * language is global state, set to English before the first test and after each one.
 */
#include "viewer/documentviewerscreen.h"

#include "fakeviewercontroller.h"

#include "l10n/applocalizations.h"
#include "l10n/appstrings.h"
#include "pdf/ui/questiondialog.h"
#include "platform/pendingwrites.h"
#include "platform/snackbarhost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using kelvora::AppLocalizations;
using kelvora::AppStrings;
using kelvora::DocumentViewerScreen;
using kelvora::QuestionDialogState;
using kelvora::SnackBarHost;
using kelvora::StringsModel;
using kelvora::testing::FakeViewerController;

namespace {

// A fake that also reports the screen's last calls to a log that outlives it.
class LoggingController : public FakeViewerController {
    Q_OBJECT
public:
    // The log is borrowed, not owned. It has to be declared before whatever owns this controller,
    // because the last entries are written while that owner is being destroyed.
    LoggingController(QStringList *log, QObject *parent) : FakeViewerController(parent), m_log(log) {}
    // Logs first, then forwards, so the fake's own bookkeeping still takes place.
    void release() override {
        *m_log << QStringLiteral("release");
        FakeViewerController::release();
    }
    void removeChangeListener(int id) override {
        *m_log << QStringLiteral("removeChangeListener");
        FakeViewerController::removeChangeListener(id);
    }

private:
    QStringList *m_log;
};

// Member order matters: the screen is declared last and so is destroyed first, while the snack bar
// host it points to still exists. The controller is a plain pointer into an object whose QObject
// parent is the screen, so it must not be deleted here or used once the screen is gone.
struct Fixture {
    SnackBarHost snackBars;
    FakeViewerController *controller = nullptr;
    std::unique_ptr<DocumentViewerScreen> screen;

    // The factory runs while the screen is being constructed, so the controller pointer is set
    // when the constructor returns. The start zoom is put on the fake before the screen receives
    // it. The lambda captures this, so a fixture has to stay where it was created.
    explicit Fixture(double startZoom = 1.0, const QString &path = QStringLiteral("/docs/a.pdf")) {
        screen = std::make_unique<DocumentViewerScreen>(
            path, QStringLiteral("a.pdf"), QStringLiteral("First PDF"),
            kelvora::pdf::ViewerControllerFactory{[this, startZoom](QObject *parent) -> kelvora::pdf::ViewerController * {
                controller = new FakeViewerController(parent);
                controller->currentZoom = startZoom;
                return controller;
            }},
            &snackBars);
    }
    // The viewer reporting a loaded document and the page it shows.
    void load(int pages, int page = 1) {
        // The fake's fields are set before the matching signal goes out, so a slot that reads the
        // controller instead of the argument sees the same value.
        controller->pageCount = pages;
        Q_EMIT controller->documentLoaded(pages);
        showPage(page);
    }
    // Plays the viewer's report of a page, not a request for one: it sets the field directly and
    // does not go through goToPage, so it writes no such entry to the call log itself.
    void showPage(int page) {
        controller->currentPage = page;
        Q_EMIT controller->pageChanged(page);
    }
    // Tests note the size of the log before acting, which leaves out the calls made at
    // construction and loading. When nothing was added, the result is an empty list.
    QStringList callsSince(int from) const { return controller->calls.mid(from); }
};

// An unreadable file and an empty one both give an empty array, so compare the result with
// expected content that is not empty.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file or truncates an existing one. The QFile closes when the function returns, so
// the bytes are flushed before the caller goes on.
bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "a.pdf" in `dir`: a file holding "old", or a folder in its place where writing it must fail.
bool placeDocument(const QTemporaryDir &dir, bool writable) {
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    // A folder blocks the write whatever rights the tests run with, whereas permission bits do not
    // stop a privileged user.
    return writable ? writeAll(path, "old") : QDir(dir.path()).mkdir(QStringLiteral("a.pdf"));
}

// Answers every question the screen asks with `key`, and remembers what was asked.
struct QuestionAnswerer {
    QStringList titles;
    QStringList texts;
    // The answer is given inside the screen's emit, since both live in one thread. The connection
    // lasts as long as the screen but the lambda uses this object, so the screen must not ask
    // anything after the answerer is gone.
    QuestionAnswerer(DocumentViewerScreen &screen, QString key) {
        QObject::connect(&screen, &DocumentViewerScreen::questionDialogRequested, &screen, [this, key](QObject *state) {
            auto *question = qobject_cast<QuestionDialogState *>(state);
            // A failed QVERIFY returns from the lambda alone. The test is marked as failed but its
            // body runs on.
            QVERIFY(question);
            // Title and text are recorded before answering, so whatever the answer sets off cannot
            // alter what is compared later.
            titles << question->title();
            texts << question->text();
            question->answer(key);
        });
    }
};

}  // namespace

// Qt Test runs the private slots as tests, apart from initTestCase and cleanup. A slot ending in
// _data supplies the rows for the slot of the same name, which then runs once per row with a new
// Fixture.
class TestDocumentViewerScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useLanguage("en"); }
    // Runs after each test and each data row, also after a failed one, so a language switched by
    // pageTextsFollowLanguage does not leak into tests that expect English texts.
    void cleanup() { useLanguage("en"); }

    void startsLoadingWithoutCounterOrNavigation() {
        Fixture f;
        QCOMPARE(f.controller->loaded, QStringList({"/docs/a.pdf"}));
        QCOMPARE(f.screen->viewerController(), f.controller);
        // The screen owns its controller through the QObject parent, which is why Fixture can keep
        // a plain pointer.
        QCOMPARE(f.controller->parent(), f.screen.get());
        QCOMPARE(f.screen->currentPage(), 1);
        QCOMPARE(f.screen->pageCount(), 0);
        QVERIFY(!f.screen->isLoaded());
        QVERIFY(!f.screen->firstPageEnabled());
        QVERIFY(!f.screen->previousPageEnabled());
        QVERIFY(!f.screen->nextPageEnabled());
        QVERIFY(!f.screen->lastPageEnabled());
        // Nothing to navigate in yet: neither the buttons' operations nor the dialog act.
        const int before = f.controller->calls.size();
        f.screen->showFirstPage();
        f.screen->showLastPage();
        f.screen->showNextPage();
        QSignalSpy dialog(f.screen.get(), &DocumentViewerScreen::jumpDialogRequested);
        f.screen->openJumpDialog();
        QCOMPARE(dialog.size(), 0);
        // "1" is a valid number, but with a page count of 0 the range 1 to 0 is empty, so the jump
        // is refused and the viewer is not asked.
        QVERIFY(!f.screen->jump(QStringLiteral("1")));
        QCOMPARE(f.callsSince(before), QStringList());
    }

    void documentLoadedAndPageChangedUpdateState() {
        Fixture f;
        QSignalSpy state(f.screen.get(), &DocumentViewerScreen::pageStateChanged);
        // Emitted without setting the fake's pageCount, so the 12 has to come from the signal's
        // argument.
        Q_EMIT f.controller->documentLoaded(12);
        QCOMPARE(f.screen->pageCount(), 12);
        QVERIFY(f.screen->isLoaded());
        QCOMPARE(state.size(), 1);
        f.showPage(3);
        QCOMPARE(f.screen->currentPage(), 3);
        QCOMPARE(state.size(), 2);
        // Text selection is of no interest here.
        Q_EMIT f.controller->textSelectionChanged(QStringLiteral("x"));
        QCOMPARE(state.size(), 2);
    }

    void navigationButtonStates_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("last");
        // Page 1 of 1 is both the first and the last page, so both directions are off. In general
        // the first two buttons need a page above 1, and the last two a page below the count.
        QTest::newRow("one page") << 1 << 1 << false << false << false << false;
        QTest::newRow("page 1 of 10") << 10 << 1 << false << false << true << true;
        QTest::newRow("page 10 of 10") << 10 << 10 << true << true << false << false;
        QTest::newRow("page 5 of 10") << 10 << 5 << true << true << true << true;
    }
    void navigationButtonStates() {
        QFETCH(int, pages);
        QFETCH(int, page);
        Fixture f;
        f.load(pages, page);
        QTEST(f.screen->firstPageEnabled(), "first");
        QTEST(f.screen->previousPageEnabled(), "previous");
        QTEST(f.screen->nextPageEnabled(), "next");
        QTEST(f.screen->lastPageEnabled(), "last");
    }

    void onePageChipReadsPageOneOfOne() {
        Fixture f;
        f.load(1);
        QCOMPARE(f.screen->pageIndicatorText(), QStringLiteral("Page 1 of 1"));
        QCOMPARE(f.screen->pageCounterText(), QStringLiteral("1 / 1"));
    }

    void navigationOperations_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("first from 5") << 5 << "first" << QStringList{"goToPage(1)"};
        QTest::newRow("last from 5") << 5 << "last" << QStringList{"goToPage(10)"};
        // A step leaves two entries in the log: the request to step and the page it leads to, here
        // 5 - 1 = 4. First and last go to their page directly and leave one.
        QTest::newRow("previous from 5") << 5 << "previous" << QStringList{"showPreviousPage", "goToPage(4)"};
        QTest::newRow("next from 5") << 5 << "next" << QStringList{"showNextPage", "goToPage(6)"};
        // The handlers check their condition again, whatever the button showed.
        QTest::newRow("previous on page 1") << 1 << "previous" << QStringList{};
        QTest::newRow("next on page 10") << 10 << "next" << QStringList{};
    }
    void navigationOperations() {
        QFETCH(int, page);
        QFETCH(QString, operation);
        Fixture f;
        f.load(10, page);
        const int before = f.controller->calls.size();
        if (operation == "first")
            f.screen->showFirstPage();
        else if (operation == "last")
            f.screen->showLastPage();
        else if (operation == "previous")
            f.screen->showPreviousPage();
        else
            f.screen->showNextPage();
        QTEST(f.callsSince(before), "calls");
    }

    void showPageInRangeOnlyAsksTheViewer() {
        Fixture f;
        f.load(10, 2);
        const int before = f.controller->calls.size();
        // Values just outside 1 to 10 are dropped, not clamped: 11 does not become goToPage(10).
        for (int page : {0, -1, 11})
            f.screen->showPageInRange(page);
        QCOMPARE(f.callsSince(before), QStringList());
        f.screen->showPageInRange(10);
        QCOMPARE(f.callsSince(before), QStringList{"goToPage(10)"});
        // The page shown follows the viewer's report, not the request.
        QCOMPARE(f.screen->currentPage(), 2);
        f.showPage(10);
        QCOMPARE(f.screen->currentPage(), 10);
    }

    void parsePageNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");  // -1000: not a number
        QTest::newRow("plain") << "7" << 7;
        QTest::newRow("spaces around") << " 7 " << 7;
        QTest::newRow("tabs and newline") << "\t12\n" << 12;
        QTest::newRow("plus sign") << "+7" << 7;
        // Zero and negative numbers are valid results here. Rejecting them as pages is the job of
        // the range check in jump, covered by the "0" and "-7" rows of jumpOnTenPages_data.
        QTest::newRow("minus sign") << "-3" << -3;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("empty") << "" << -1000;
        QTest::newRow("only spaces") << "   " << -1000;
        QTest::newRow("only sign") << "+" << -1000;
        QTest::newRow("letters") << "abc" << -1000;
        // White space is dropped at the ends only. Inside the text, even between sign and digit,
        // it makes the input invalid.
        QTest::newRow("space after sign") << "+ 7" << -1000;
        QTest::newRow("space inside") << "1 0" << -1000;
        QTest::newRow("decimal point") << "7.0" << -1000;
        QTest::newRow("exponent") << "1e1" << -1000;
        QTest::newRow("hex") << "0x7" << -1000;
        QTest::newRow("two signs") << "--7" << -1000;
        // Unicode counts this character as a digit with the value 7, and QChar::isDigit accepts
        // it. The parser must take ASCII digits alone.
        QTest::newRow("arabic-indic digit") << QString(QChar(0x0667)) << -1000;
        QTest::newRow("int max") << "2147483647" << 2147483647;
        // One above the largest 32-bit int. The result has to be empty, not a value wrapped round
        // to a negative number.
        QTest::newRow("beyond int") << "2147483648" << -1000;
        // Too large for 64 bits as well, so parsing into a wider integer and then checking the int
        // range does not cover this case by itself.
        QTest::newRow("far beyond int") << "99999999999999999999999" << -1000;
    }
    void parsePageNumber() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const std::optional<int> parsed = kelvora::parsePageNumber(text);
        // The -1000 stands for an empty result, so no row may expect it as a parsed number. A
        // small negative value would not do, as -3 is a real result above.
        QCOMPARE(parsed.value_or(-1000), expected);
    }

    void jumpOnTenPages_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("calls");
        // A refused input returns false, which keeps the dialog open, and sends nothing to the
        // viewer. 0 and 11 lie just outside the valid range, and the rows 1 and 10 are its two
        // ends.
        QTest::newRow("0") << "0" << false << QStringList{};
        QTest::newRow("11") << "11" << false << QStringList{};
        QTest::newRow("abc") << "abc" << false << QStringList{};
        QTest::newRow("empty") << "" << false << QStringList{};
        QTest::newRow("-7") << "-7" << false << QStringList{};
        QTest::newRow("7") << "7" << true << QStringList{"goToPage(7)"};
        QTest::newRow("' 7 '") << " 7 " << true << QStringList{"goToPage(7)"};
        QTest::newRow("+7") << "+7" << true << QStringList{"goToPage(7)"};
        QTest::newRow("1") << "1" << true << QStringList{"goToPage(1)"};
        QTest::newRow("10") << "10" << true << QStringList{"goToPage(10)"};
    }
    void jumpOnTenPages() {
        QFETCH(QString, input);
        Fixture f;
        f.load(10, 2);
        const int before = f.controller->calls.size();
        QTEST(f.screen->jump(input), "closes");
        QTEST(f.callsSince(before), "calls");
    }

    void jumpDialogLabelCarriesPageCountAtOpening() {
        Fixture f;
        f.load(10);
        QSignalSpy dialog(f.screen.get(), &DocumentViewerScreen::jumpDialogRequested);
        f.screen->openJumpDialog();
        QCOMPARE(dialog.size(), 1);
        QCOMPARE(dialog.at(0).at(0).toString(), QStringLiteral("Page number (1-10)"));
    }

    void zoomButtons_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("setZoomCalls");
        QTest::newRow("in from 1.0") << 1.0 << "in" << 1.5 << 1;
        QTest::newRow("in from 2.5") << 2.5 << "in" << 3.0 << 1;
        QTest::newRow("in from 3.0 does nothing") << 3.0 << "in" << 3.0 << 0;
        // A step is 0.5 and the upper limit 3.0. From 2.75 it would reach 3.25, and the step is
        // then skipped altogether instead of stopping at 3.0.
        QTest::newRow("in from 2.75 does nothing") << 2.75 << "in" << 2.75 << 0;
        QTest::newRow("out from 1.0") << 1.0 << "out" << 0.5 << 1;
        // The step down is a full 0.5 here too, so 0.75 leads to 0.25. From 0.5 a step would reach
        // 0, and the next row expects it not to be taken.
        QTest::newRow("out from 0.75") << 0.75 << "out" << 0.25 << 1;
        QTest::newRow("out from 0.5 does nothing") << 0.5 << "out" << 0.5 << 0;
        QTest::newRow("out from 0.25 does nothing") << 0.25 << "out" << 0.25 << 0;
        QTest::newRow("fit from 2.5") << 2.5 << "fit" << 1.0 << 1;
        QTest::newRow("fit from 0.25") << 0.25 << "fit" << 1.0 << 1;
    }
    void zoomButtons() {
        QFETCH(double, start);
        QFETCH(QString, button);
        // The screen also resets its zoom to 1.0 shortly after the start. The event loop is not
        // entered in this test, so that delayed reset cannot fire and disturb the start value.
        Fixture f(start);
        QSignalSpy zoomSpy(f.screen.get(), &DocumentViewerScreen::zoomChanged);
        if (button == "in")
            f.screen->zoomIn();
        else if (button == "out")
            f.screen->zoomOut();
        else
            f.screen->fitToScreen();
        QTEST(f.controller->currentZoom, "expected");
        // The cast is needed because QTEST compares with a column of type int, while size()
        // returns a wider type.
        QTEST(int(f.controller->calls.filter("setZoom").size()), "setZoomCalls");
        QCOMPARE(f.screen->zoom(), f.controller->currentZoom);
        // Exact comparison works for these doubles, since multiples of 0.25 have an exact binary
        // form. A step that changes nothing must not emit zoomChanged either.
        QCOMPARE(zoomSpy.size(), f.controller->currentZoom == start ? 0 : 1);
    }

    void zoomStepsFromNormalSize() {
        Fixture f;
        QList<double> upward;
        for (int i = 0; i < 6; ++i) {
            f.screen->zoomIn();
            upward << f.controller->currentZoom;
        }
        // From 1.0 four steps reach the limit of 3.0, and the two further ones leave it there.
        QCOMPARE(upward, (QList<double>{1.5, 2.0, 2.5, 3.0, 3.0, 3.0}));
        f.screen->fitToScreen();
        QList<double> downward;
        for (int i = 0; i < 3; ++i) {
            f.screen->zoomOut();
            downward << f.controller->currentZoom;
        }
        // fitToScreen brought the zoom back to 1.0, so one step reaches 0.5 and the rest do
        // nothing. Lower values need a start between the half steps, such as the 0.75 in
        // zoomButtons_data.
        QCOMPARE(downward, (QList<double>{0.5, 0.5, 0.5}));
    }

    void zoomResetsToNormalAfterStart() {
        Fixture f(2.0);
        // The reset must not happen during construction. It comes later from the event loop, which
        // QTRY_VERIFY keeps running while it waits.
        QVERIFY(!f.controller->calls.contains("setZoom(1)"));
        QTRY_VERIFY(f.controller->calls.contains("setZoom(1)"));
        QCOMPARE(f.controller->currentZoom, 1.0);
    }

    void closedScreenDropsZoomResetAndReleasesController() {
        // Declared outside the inner block so that it can still be read after the screen and its
        // controller are destroyed.
        QStringList log;
        QPointer<FakeViewerController> controller;
        {
            DocumentViewerScreen screen(QStringLiteral("/docs/a.pdf"), QStringLiteral("a.pdf"), QStringLiteral("x"),
                                        kelvora::pdf::ViewerControllerFactory{
                                            [&](QObject *parent) -> kelvora::pdf::ViewerController * {
                                                controller = new LoggingController(&log, parent);
                                                return controller.data();
                                            }},
                                        nullptr);
            QCOMPARE(controller->listenerCount(), 1);
        }
        // The listener is removed before the controller is released, and each happens once. Both
        // calls must come while the controller is still a whole LoggingController: made from the
        // base class destructor, they would no longer reach the overrides and the log would lack
        // them.
        QCOMPARE(log, (QStringList{"removeChangeListener", "release"}));
        // The QPointer turns null when its object is deleted, which shows that the controller went
        // with the screen.
        QVERIFY(controller.isNull());
        // Past the reset delay nothing touches the destroyed controller (a sanitizer build sees it).
        QTest::qWait(DocumentViewerScreen::zoomResetDelayMs + 100);
        QCOMPARE(log.size(), 2);
    }

    void loadFailedShowsRedSnackBarAndKeepsLoadingState() {
        Fixture f;
        QSignalSpy state(f.screen.get(), &DocumentViewerScreen::pageStateChanged);
        Q_EMIT f.controller->loadFailed(QStringLiteral("cannot open file '/docs/a.pdf': No such file"));
        QVERIFY(f.snackBars.isVisible());
        const SnackBarHost::Message &message = f.snackBars.lastMessage();
        QCOMPARE(message.text, QStringLiteral("Error loading PDF: cannot open file '/docs/a.pdf': No such file"));
        QCOMPARE(message.background, QColor::fromRgba(0xFFF44336));
        QCOMPARE(message.durationMs, 4000);
        // A failed load leaves the page state as it was: no signal, no pages, not loaded. The
        // error reaches the user through the snack bar alone.
        QCOMPARE(state.size(), 0);
        QCOMPARE(f.screen->pageCount(), 0);
        QVERIFY(!f.screen->isLoaded());
    }

    void pageTextsFollowLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("fieldLabel");
        QTest::newRow("en") << "en" << "Page 3 of 12" << "3 / 12" << "Page number (1-12)";
        QTest::newRow("de") << "de" << "Seite 3 / 12" << "3 / 12" << "Seitennummer (1-12)";
        QTest::newRow("tr") << "tr" << "Sayfa 3 / 12" << "3 / 12" << QString::fromUtf8("Sayfa numarası (1-12)");
    }
    void pageTextsFollowLanguage() {
        QFETCH(QString, language);
        Fixture f;
        f.load(12, 3);
        QSignalSpy texts(f.screen.get(), &DocumentViewerScreen::textsChanged);
        // No page signal follows the switch. The texts have to be built anew from the page and
        // count the screen already holds, with a single textsChanged for the whole change.
        useLanguage(language);
        QCOMPARE(texts.size(), 1);
        QTEST(f.screen->pageIndicatorText(), "chip");
        QTEST(f.screen->pageCounterText(), "counter");
        QSignalSpy dialog(f.screen.get(), &DocumentViewerScreen::jumpDialogRequested);
        f.screen->openJumpDialog();
        QTEST(dialog.at(0).at(0).toString(), "fieldLabel");
    }

    // Save writes the document with its markup over its file and says so; a file that cannot be
    // replaced keeps what it held, and the error is shown.
    void saveWritesTheFile_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("written") << true;
        QTest::newRow("a folder in its place") << false;
    }
    void saveWritesTheFile() {
        QFETCH(bool, writable);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.pdf"));
        // The file must be in place before the screen opens it, because a later change counts as
        // made by another program and would bring up the overwrite question.
        QVERIFY(placeDocument(dir, writable));
        Fixture f(1.0, path);
        f.controller->exportBytes = QByteArray("with markup");
        f.controller->changes = 2;
        QVERIFY(f.screen->hasUnsavedChanges());
        bool finished = false, ok = false;
        f.screen->save([&](bool result) { finished = true, ok = result; });
        // Shown as soon as save() returns, before the outcome is known. The result message
        // replaces it later.
        QCOMPARE(f.snackBars.text(), AppStrings::savingAnnotations());
        QTRY_VERIFY(finished);
        QCOMPARE(ok, writable);
        QCOMPARE(f.screen->savesRunning(), 0);
        if (writable) {
            QCOMPARE(readAll(path), QByteArray("with markup"));
            QCOMPARE(f.snackBars.text(), AppStrings::annotationsSavedToPdf());
            QCOMPARE(f.snackBars.background(), QColor::fromRgba(0xFF4CAF50));
            QVERIFY(!f.screen->hasUnsavedChanges());
        } else {
            QVERIFY(QFileInfo(path).isDir());
            QVERIFY(f.snackBars.text().startsWith(QStringLiteral("❌ Error: ")));
            QCOMPARE(f.snackBars.background(), QColor::fromRgba(0xFFF44336));
            // After a failed write the markup still counts as unsaved, so the user can save again
            // and is still asked on leaving.
            QVERIFY(f.screen->hasUnsavedChanges());
        }
        QTRY_COMPARE(kelvora::pendingFileWrites(), 0);
        // Whether the save worked or not, no temporary file may stay behind. Hidden entries are
        // included, since on Unix a name that begins with a dot would otherwise be missed.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Saving over a file another program changed since it was read asks first; only Overwrite
    // replaces it, and once written the file is the viewer's again.
    void saveAsksBeforeOverwritingAChange_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("overwrite") << "overwrite";
    }
    void saveAsksBeforeOverwritingAChange() {
        QFETCH(QString, answer);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.pdf"));
        QVERIFY(writeAll(path, "old"));
        Fixture f(1.0, path);
        f.controller->exportBytes = QByteArray("with markup");
        f.controller->changes = 1;
        // Written after the screen has opened "old". The new content also differs in length, so
        // the two versions can be told apart even if both writes got the same time stamp.
        QVERIFY(writeAll(path, "changed by another program"));
        QuestionAnswerer answerer(*f.screen, answer);
        bool finished = false, ok = false;
        f.screen->save([&](bool result) { finished = true, ok = result; });
        QTRY_VERIFY(finished);
        QCOMPARE(answerer.titles, QStringList{AppStrings::fileChangedTitle()});
        QVERIFY(answerer.texts.value(0).contains(QStringLiteral("a.pdf")));
        const bool overwritten = answer == QLatin1String("overwrite");
        QCOMPARE(ok, overwritten);
        QCOMPARE(readAll(path), overwritten ? QByteArray("with markup") : QByteArray("changed by another program"));
        // After Cancel no further message is shown, so the text from the start of the save is
        // still there.
        QCOMPARE(f.snackBars.text(), overwritten ? AppStrings::annotationsSavedToPdf() : AppStrings::savingAnnotations());
        QCOMPARE(f.screen->hasUnsavedChanges(), !overwritten);
        if (overwritten) {
            // Has to be cleared, or the wait below would pass at once on the first save's result.
            // The second save must not ask again, since the file now holds what the screen wrote
            // itself.
            finished = false;
            f.controller->changes = 2;
            f.screen->save([&](bool result) { finished = true, ok = result; });
            QTRY_VERIFY(finished);
            QVERIFY(ok);
            QCOMPARE(answerer.titles.size(), 1);
        }
        QTRY_COMPARE(kelvora::pendingFileWrites(), 0);
    }

    // Leaving with unsaved markup asks Save / Discard / Cancel; Save leaves only once the file is
    // written, and a failed write keeps the screen with its error.
    void leavingWithUnsavedMarkupAsks_data() {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<bool>("written");
        // No question comes up in this row, so its answer is not used.
        QTest::newRow("nothing unsaved") << false << "" << true << true << false;
        QTest::newRow("cancel") << true << "cancel" << true << false << false;
        QTest::newRow("discard") << true << "discard" << true << true << false;
        QTest::newRow("save") << true << "save" << true << true << true;
        QTest::newRow("save fails") << true << "save" << false << false << false;
    }
    void leavingWithUnsavedMarkupAsks() {
        QFETCH(bool, unsaved);
        QFETCH(QString, answer);
        QFETCH(bool, writable);
        QFETCH(bool, leaves);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.pdf"));
        QVERIFY(placeDocument(dir, writable));
        Fixture f(1.0, path);
        f.controller->exportBytes = QByteArray("with markup");
        f.controller->changes = unsaved ? 3 : 0;
        QuestionAnswerer answerer(*f.screen, answer);
        QSignalSpy left(f.screen.get(), &DocumentViewerScreen::leaveApproved);

        f.screen->requestLeave();
        QTRY_COMPARE(f.screen->savesRunning(), 0);
        QTRY_COMPARE(kelvora::pendingFileWrites(), 0);
        // Delivers events still queued once the writes are done, so that a leaveApproved arriving
        // late is counted too, also in the rows that expect none.
        QCoreApplication::processEvents();
        QCOMPARE(answerer.texts.size(), unsaved ? 1 : 0);
        if (unsaved) {
            QCOMPARE(answerer.titles.value(0), AppStrings::unsavedChangesTitle());
            QCOMPARE(answerer.texts.value(0), QStringLiteral("Annotation changes in these documents are not saved yet:\n• a.pdf"));
        }
        QCOMPARE(left.count(), leaves ? 1 : 0);
        // In the other case a folder stands at the path and there is no content to compare.
        if (writable)
            QCOMPARE(readAll(path), written ? QByteArray("with markup") : QByteArray("old"));
        if (!writable) {
            QCOMPARE(f.snackBars.background(), QColor::fromRgba(0xFFF44336));
            // Asked again, it asks again.
            f.screen->requestLeave();
            QTRY_COMPARE(answerer.texts.size(), 2);
            QTRY_COMPARE(kelvora::pendingFileWrites(), 0);
        }
    }

    // Asked while a save is under way, the question follows it: once the save has written every
    // change the question goes and the screen is left; a change made meanwhile keeps it open.
    void anOpenQuestionFollowsASaveThatEnds_data() {
        QTest::addColumn<bool>("changedDuringSave");
        QTest::newRow("the save covers every change") << false;
        QTest::newRow("a change after the save took the document") << true;
    }
    void anOpenQuestionFollowsASaveThatEnds() {
        QFETCH(bool, changedDuringSave);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.pdf"));
        QVERIFY(writeAll(path, "old"));
        Fixture f(1.0, path);
        f.controller->changes = 2;
        // Holds the save at its export until releaseExports(). This lets the test fix the order:
        // the save starts, a change may follow, then leaving is requested.
        f.controller->holdExports = true;
        QPointer<QuestionDialogState> question;
        // Keeps the question and leaves it unanswered, unlike QuestionAnswerer, so that an answer
        // found later can only come from the screen.
        connect(f.screen.get(), &DocumentViewerScreen::questionDialogRequested, this,
                [&question](QObject *state) { question = qobject_cast<QuestionDialogState *>(state); });
        QSignalSpy left(f.screen.get(), &DocumentViewerScreen::leaveApproved);

        f.screen->save();
        // The save began with 2 changes. Raising the count to 3 means one is not covered when it
        // ends, so the screen still has unsaved markup and must not be left.
        if (changedDuringSave)
            f.controller->changes = 3;
        f.screen->requestLeave();
        QVERIFY(question);
        QVERIFY(!question->isAnswered());
        f.controller->releaseExports();
        QTRY_COMPARE(f.screen->savesRunning(), 0);
        // With 2 changes saved out of 2 the question is closed without the user. With 2 out of 3
        // it stays open and the screen stays.
        QCOMPARE(question->isAnswered(), !changedDuringSave);
        QCOMPARE(left.count(), changedDuringSave ? 0 : 1);
        QTRY_COMPARE(kelvora::pendingFileWrites(), 0);
    }

private:
    // The new strings are set before reload() announces them. In the reverse order, listeners
    // would read the texts of the previous language again.
    static void useLanguage(const QString &code) {
        AppStrings::init(&AppLocalizations::Delegate::load(code));
        StringsModel::instance().reload();
    }
};

// The classes with Q_OBJECT are defined in a .cpp file, so their moc output has to be included
// below them for the program to link.
QTEST_MAIN(TestDocumentViewerScreen)
#include "tst_documentviewerscreen.moc"
