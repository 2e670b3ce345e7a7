/*
 * Drives a comparison screen on two fake panes through its annotation dialogs, without any QML. A
 * test writes small PDFs to a temporary folder, hooks up an automatic dialog answer, then reports
 * a right click and chooses to add a comment. The result is read in three places: the note handed
 * to the fake pane, the bytes of the PDF on disk and the snack bar.
 */
#include "screenfixture.h"
#include "support/testpdf.h"

#include "annotations/annotationdialogs.h"
#include "annotations/commentdialog.h"
#include "l10n/appstrings.h"
#include "platform/icons.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using namespace kelvora;
using namespace kelvora::testing;

namespace {

// The QFile closes when it goes out of scope, so the data is flushed before the caller uses the
// returned path.
QString writePdf(const QTemporaryDir &dir, const QString &name, int pages) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(pdf::test::makePdf(QList<pdf::test::TestPage>(pages)));
    return file.fileName();
}

QByteArray contents(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Answers the comment dialog the moment it is requested.
void answerCommentDialog(ComparisonScreen &screen, const QString &text, int swatch = 0) {
    // The connection lasts as long as the screen, so later requests get the same answer. The text
    // is captured by value because this function returns before the signal fires.
    QObject::connect(&screen, &ComparisonScreen::commentDialogRequested, &screen, [text, swatch](QObject *state) {
        auto *dialog = qobject_cast<CommentDialogState *>(state);
        QVERIFY(dialog);
        // Only a null QString cancels; an empty but non-null text would go on to be saved.
        if (text.isNull())
            return dialog->cancel();
        dialog->setText(text);
        dialog->pickSwatch(swatch);
        dialog->save();
    });
}

}  // namespace

// The comparison screen's side of the annotation dialogs and of comments.
class TestCommentHooks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load("en")); }

    void dialogsGetTheirStateAndLeaveNoneBehind() {
        ScreenFixture f;
        QSignalSpy colour(f.screen.get(), &ComparisonScreen::annotationColorDialogRequested);
        f.screen->openAnnotationColorDialog();
        QCOMPARE(colour.count(), 1);
        auto *state = qobject_cast<AnnotationColorDialogState *>(colour.at(0).at(0).value<QObject *>());
        QVERIFY(state);
        QCOMPARE(state->target(), QString("Both"));
        QCOMPARE(state->type(), QString("Highlight"));
        // The QPointer turns null once the state is destroyed, and QTRY_VERIFY runs the event
        // loop, so a deferred deletion counts too.
        QPointer<QObject> guard(state);
        f.screen->dismissDialog(state);
        QTRY_VERIFY(guard.isNull());
    }

    void commentOnTheSecondPaneGoesIntoItsFileAtTheClickedPoint() {
        QTemporaryDir dir;
        ScreenFixture f(10, 10);
        f.screen->setFirstFile(writePdf(dir, "a.pdf", 3));
        f.screen->setSecondFile(writePdf(dir, "b.pdf", 3));
        const QByteArray firstBefore = contents(f.screen->firstFile());
        // Page 2 here differs from the page 1 passed to chooseAddComment, so the note's page shows
        // which of them was used.
        f.second->pagePoint = pdf::UserSpacePagePoint{2, pdf::UserSpacePoint(300, 400)};
        answerCommentDialog(*f.screen, "  Check this  ", 2);

        f.screen->secondaryClick(false, QPointF(120, 80), QPointF(700, 120));
        f.screen->chooseAddComment(f.second, 1, "b.pdf");
        // Waits with the event loop running. The file checks below do not wait, so they rely on
        // the PDF being written by the time the note appears.
        QTRY_COMPARE(f.second->notes.size(), 1);
        const pdf::PageNote note = f.second->notes.first();
        QCOMPARE(note.page, 2);                          // the page under the click, not the current one
        QCOMPARE(QRectF(note.rect), QRectF(300, 400, 20, 20));
        QCOMPARE(note.contents, QString("Check this"));
        QCOMPARE(note.author, QString("User"));
        QCOMPARE(note.subject, QString("Comment"));
        QCOMPARE(note.color, QColor::fromRgba(0xFFA5D6A7));
        QVERIFY(f.second->calls.contains("goToPage(2)"));
        // PDF syntax allows the name value with or without a space after its key, so both
        // spellings are accepted.
        QVERIFY(contents(f.screen->secondFile()).contains("/Subtype /Text") ||
                contents(f.screen->secondFile()).contains("/Subtype/Text"));
        QCOMPARE(contents(f.screen->firstFile()), firstBefore);  // the other document is untouched
        QVERIFY(!f.snackBars.isVisible());                        // no message on success
    }

    void aCommentOffThePagesUsesTheCurrentPageAndTheCorner() {
        QTemporaryDir dir;
        ScreenFixture f;
        f.screen->setFirstFile(writePdf(dir, "a.pdf", 3));
        answerCommentDialog(*f.screen, "note");
        f.screen->secondaryClick(true, QPointF(5, 5), QPointF(5, 5));  // pagePoint stays empty
        f.screen->chooseAddComment(f.first, 3, "a.pdf");
        QTRY_COMPARE(f.first->notes.size(), 1);
        QCOMPARE(f.first->notes.first().page, 3);
        QCOMPARE(QRectF(f.first->notes.first().rect), QRectF(50, 50, 20, 20));
    }

    void failuresShowTheRedFloatingMessageAndCancelWritesNothing() {
        QTemporaryDir dir;
        ScreenFixture f;
        f.screen->setFirstFile(writePdf(dir, "a.pdf", 3));
        const QByteArray before = contents(f.screen->firstFile());
        AppStrings::init(&AppLocalizations::Delegate::load("de"));
        answerCommentDialog(*f.screen, "Notiz");
        f.screen->secondaryClick(true, QPointF(5, 5), QPointF(5, 5));
        // The fake pane reports 10 pages, so page 7 is out of range only for the file itself.
        f.screen->chooseAddComment(f.first, 7, "a.pdf");  // the file has three pages
        QTRY_VERIFY(f.snackBars.isVisible());
        // English returns before the comparisons, because a failing QCOMPARE leaves the function
        // and later tests would run in German. The message must keep the German text it was shown
        // with.
        AppStrings::init(&AppLocalizations::Delegate::load("en"));
        QCOMPARE(f.snackBars.text(),
                 QString("Fehler beim Hinzufügen: Exception: Ungültige Seitennummer: 7"));
        QCOMPARE(f.snackBars.background(), QColor::fromRgba(0xFFD32F2F));
        QCOMPARE(f.snackBars.durationMs(), 5000);
        QVERIFY(f.snackBars.floating());
        QCOMPARE(f.snackBars.icon(), IconTable::errorOutline());
        QVERIFY(f.first->notes.isEmpty());
        QCOMPARE(contents(f.screen->firstFile()), before);

        // A second fixture is needed: the first still has its answer connected and its message
        // showing.
        ScreenFixture g;
        g.screen->setFirstFile(f.screen->firstFile());
        answerCommentDialog(*g.screen, QString());  // cancelled
        g.screen->chooseAddComment(g.first, 1, "a.pdf");
        // There is no signal to wait for when nothing should happen, so a fixed pause gives a late
        // note or message time to appear.
        QTest::qWait(400);
        QVERIFY(g.first->notes.isEmpty());
        QVERIFY(!g.snackBars.isVisible());
        QCOMPARE(contents(f.screen->firstFile()), before);
    }
};

QTEST_GUILESS_MAIN(TestCommentHooks)
#include "tst_commenthooks.moc"
