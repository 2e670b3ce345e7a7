// A viewer opening a password-protected file: asking, a wrong and the right password, giving up,
// and saving markup that stays behind the password. The password never reaches a log.
#include "pdf/documentviewercontroller.h"
#include "pdf/engine/pdfdocument.h"
#include "support/lockedpdf.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

using namespace kelvora::pdf;

namespace {

// Drives a DocumentViewerController through loading one password-protected two-page file, with no
// window. Each test starts the load through nextRequest(), which hands back the PasswordRequest
// the controller raises, then answers or cancels it and checks the status and signals that follow.
// initTestCase() writes the shared file and routes log output into g_messages; cleanupTestCase()
// searches that list for the password once the tests have run.
QStringList g_messages;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message) { g_messages << message; }

}  // namespace

class TestPasswordFlow : public QObject {
    Q_OBJECT
    test::TestFiles m_files;
    QString m_locked;

    // The next request the controller makes, after whatever brought it about.
    static PasswordRequest *nextRequest(DocumentViewerController &controller, const std::function<void()> &cause) {
        QSignalSpy asked(&controller, &DocumentViewerController::passwordRequested);
        cause();
        // wait() counts only signals that arrive after it is called, so the request has to come
        // from the event loop once cause() has returned. One raised inside cause() would end in
        // nullptr after 20 seconds.
        if (!asked.wait(20000))
            return nullptr;
        return asked.last().at(0).value<PasswordRequest *>();
    }

private Q_SLOTS:
    void initTestCase() {
        m_locked = test::writeLocked(m_files, "locked.pdf", test::makePdf(test::uniformPages(2)));
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));  // everything the app might say
        qInstallMessageHandler(keepMessage);
    }
    void cleanupTestCase() {
        // The default handler goes back first, so g_messages no longer grows while the loop walks
        // it.
        qInstallMessageHandler(nullptr);
        for (const QString &message : std::as_const(g_messages))
            QVERIFY2(!message.contains(QString::fromUtf8(test::kTestPassword)), qPrintable(message));
    }

    void wrongThenRightPassword() {
        DocumentViewerController controller;
        QSignalSpy loaded(&controller, &ViewerController::documentLoaded);
        QSignalSpy failed(&controller, &ViewerController::loadFailed);
        PasswordRequest *first = nextRequest(controller, [&] { controller.load(m_locked); });
        QVERIFY(first);
        QCOMPARE(first->fileName(), QString("locked.pdf"));
        QVERIFY(!first->wrongPassword());
        QCOMPARE(controller.status(), DocumentViewerController::Status::Loading);

        PasswordRequest *again = nextRequest(controller, [&] { first->submit("not it"); });
        QVERIFY(again);
        QVERIFY(again->wrongPassword());
        first->submit(QString::fromUtf8(test::kTestPassword));  // an answered request stays answered

        QTRY_COMPARE(controller.status(), DocumentViewerController::Status::Loading);
        again->submit(QString::fromUtf8(test::kTestPassword));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(loaded.last().at(0).toInt(), 2);
        // The wrong attempt led to a second request and not to loadFailed, so the count is still 0
        // after the whole exchange.
        QCOMPARE(failed.count(), 0);
        QVERIFY(!controller.document()->pageText(1).isEmpty());
    }

    void cancellingEndsInTheLoadFailure() {
        DocumentViewerController controller;
        QSignalSpy failed(&controller, &ViewerController::loadFailed);
        PasswordRequest *request = nextRequest(controller, [&] { controller.load(m_locked); });
        QVERIFY(request);
        request->cancel();
        // No wait here: cancel() has to emit loadFailed before it returns.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.last().at(0).toString(), PdfError::shortText(PdfError::Kind::PasswordProtected));
        QCOMPARE(controller.status(), DocumentViewerController::Status::Failed);
        request->submit(QString::fromUtf8(test::kTestPassword));  // too late: nothing happens
        // Runs the event loop for a moment, so a load restarted by the late submit would have time
        // to show in the status.
        QTest::qWait(50);
        QCOMPARE(controller.status(), DocumentViewerController::Status::Failed);
    }

    // What the save button writes for a protected file needs the password and holds the markup.
    void exportedDocumentKeepsThePassword() {
        DocumentViewerController controller;
        QSignalSpy loaded(&controller, &ViewerController::documentLoaded);
        PasswordRequest *request = nextRequest(controller, [&] { controller.load(m_locked); });
        QVERIFY(request);
        request->submit(QString::fromUtf8(test::kTestPassword));
        QVERIFY(loaded.wait(20000));
        // No pane gives the controller a size here, and the selection points below are viewport
        // points, so the size is set first.
        controller.setViewportSize({612, 800});
        QVERIFY(controller.beginTextSelection(QPointF(100, 10)));
        controller.extendTextSelection(QPointF(600, 790));
        QVERIFY(!controller.selectedText().isEmpty());
        QVERIFY(controller.markupSelection(MarkupKind::Highlight));
        QFuture<QByteArray> exported = controller.exportDocument();
        // Polling keeps the event loop running during the export; result() on an unfinished future
        // would block this thread.
        QTRY_VERIFY_WITH_TIMEOUT(exported.isFinished(), 20000);
        const QByteArray saved = exported.result();
        try {
            PdfDocument::openBytes(saved);
            // Reached only if openBytes() did not throw. A PdfError of another kind fails the
            // comparison below instead.
            QFAIL("the saved file opened without its password");
        } catch (const PdfError &error) {
            QCOMPARE(error.kind(), PdfError::Kind::PasswordProtected);
        }
        const auto reopened = PdfDocument::openBytes(saved, test::kTestPassword);
        // The one annotation is the highlight made above, read back from the first page.
        QCOMPARE(reopened->annotations(0).size(), 1);
    }
};

QTEST_MAIN(TestPasswordFlow)
#include "tst_passwordflow.moc"
