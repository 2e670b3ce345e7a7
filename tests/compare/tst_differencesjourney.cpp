// The differences on real documents and real viewers: the comparison starts once both have
// opened, next/next/previous walk both panes to the changes, the changes become markup, and
// saving writes that markup into both files, as an independent reader sees it.
#include "qpdfjson.h"

#include "../diff/textpages.h"
#include "compare/comparisonscreen.h"
#include "compare/panesync.h"
#include "l10n/appstrings.h"
#include "pdf/documentviewercontroller.h"
#include "platform/snackbarhost.h"
#include "support/lockedpdf.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace kelvora;
using namespace kelvora::diff::test;

namespace {

pdf::DocumentViewerController *real(pdf::ViewerController *controller) {
    return static_cast<pdf::DocumentViewerController *>(controller);
}

TextPage page(int n) {
    TextPage p;
    for (int l = 0; l < 8; ++l)
        p.body << QStringLiteral("page%1 line%2 says something%3 about item%4 today").arg(n).arg(l).arg(n * 10 + l).arg(l);
    return p;
}

pdf::ViewerControllerFactory realPanes() {
    return {[](QObject *parent) -> pdf::ViewerController * { return new pdf::DocumentViewerController(parent); }};
}

}  // namespace

class DifferencesJourneyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load("en")); }

    void walkMarkSaveAndReadBack() {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is not installed");
        TextDocument a{page(1), page(2), page(3), page(4), page(5)};
        TextDocument b = a;
        b[1].body[3] = "page2 line3 says nothing about item3 today";  // replaced on page 2
        b[3].body[5] = "page4 line5 says something45 about item5";  // "today" deleted on page 4
        b.removeAt(2);  // the first's page 3 is not in the second
        pdf::test::TestFiles files;
        const QString first = files.write(QStringLiteral("first.pdf"), pdfOf(a));
        const QString second = files.write(QStringLiteral("second.pdf"), pdfOf(b));

        SnackBarHost snacks;
        ComparisonScreen screen(&snacks, realPanes());
        screen.setFirstFile(first);
        screen.setSecondFile(second);
        screen.attach();
        for (auto *c : {screen.firstController(), screen.secondController()})
            real(c)->setViewportSize(QSizeF(612, 500));
        ComparisonDifferences &differences = *screen.differences();
        QTRY_VERIFY_WITH_TIMEOUT(differences.result().isFinished() && !differences.running(), 20000);
        QCOMPARE(differences.total(), 3);

        // Replaced (p. 2 ↔ 2), page removed (p. 3), deleted (p. 4 ↔ 3).
        differences.next();
        QCOMPARE(differences.currentIndex(), 0);
        QTRY_COMPARE(screen.firstPage(), 2);
        QTRY_COMPARE(screen.secondPage(), 2);
        differences.next();
        QCOMPARE(differences.currentIndex(), 1);
        QTRY_COMPARE(screen.firstPage(), 3);
        differences.next();
        QCOMPARE(differences.currentIndex(), 2);
        QTRY_COMPARE(screen.firstPage(), 4);
        QTRY_COMPARE(screen.secondPage(), 3);
        differences.previous();
        QCOMPARE(differences.currentIndex(), 1);

        // The changes become markup and are saved into both files.
        differences.markAsAnnotations();
        QCOMPARE(screen.firstController()->annotationList().size(), 2);  // replaced + deleted
        QCOMPARE(screen.secondController()->annotationList().size(), 1);  // replaced
        screen.saveAnnotatedDocuments();
        QTRY_COMPARE_WITH_TIMEOUT(snacks.text(), AppStrings::annotationsSavedToPdf(), 20000);
        const auto readFirst = testing::annotationsByQpdf(first);
        const auto readSecond = testing::annotationsByQpdf(second);
        QVERIFY(readFirst && readSecond);
        const QList<QJsonObject> &inFirst = *readFirst, &inSecond = *readSecond;
        QStringList subtypes;
        for (const QJsonObject &o : inFirst)
            subtypes << o["/Subtype"].toString();
        subtypes.sort();
        QCOMPARE(subtypes, (QStringList{"/Highlight", "/StrikeOut"}));
        QCOMPARE(inSecond.size(), 1);
        QCOMPARE(inSecond[0]["/Subtype"].toString(), QStringLiteral("/Highlight"));
        screen.detach();
    }

    // The walk follows the kind filter; marking twice, and again after the saved files were
    // opened anew, makes every piece of markup once, as qpdf counts them in the files.
    void walkFilterMarkTwiceSaveAndReopen() {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is not installed");
        TextDocument a{page(1), page(2), page(3), page(4), page(5)};
        TextDocument b = a;
        b[1].body[3] = "page2 line3 says nothing about item3 today";  // replaced on page 2
        b[3].body[5] = "page4 line5 says something45 about item5";  // "today" deleted on page 4
        b[4].body[2] = "page5 line2 says something52 and more besides about item2 today";  // inserted on page 5
        b.removeAt(2);  // the first's page 3 is not in the second
        pdf::test::TestFiles files;
        const QString first = files.write(QStringLiteral("first.pdf"), pdfOf(a));
        const QString second = files.write(QStringLiteral("second.pdf"), pdfOf(b));
        auto counted = [&](const QString &path) {
            QStringList subtypes;
            if (const auto read = testing::annotationsByQpdf(path))
                for (const QJsonObject &o : *read)
                    subtypes << o["/Subtype"].toString();
            subtypes.sort();
            return subtypes;
        };
        const QStringList expectedFirst{"/Highlight", "/StrikeOut"};  // replaced, deleted
        const QStringList expectedSecond{"/Highlight", "/Highlight"};  // replaced, inserted

        {
            SnackBarHost snacks;
            ComparisonScreen screen(&snacks, realPanes());
            screen.setFirstFile(first);
            screen.setSecondFile(second);
            screen.attach();
            for (auto *c : {screen.firstController(), screen.secondController()})
                real(c)->setViewportSize(QSizeF(612, 500));
            ComparisonDifferences &differences = *screen.differences();
            QTRY_VERIFY_WITH_TIMEOUT(differences.result().isFinished() && !differences.running(), 20000);
            QCOMPARE(differences.total(), 4);

            // Deletions hidden: the walk goes replaced (p. 2), page removed (p. 3), inserted (p. 5).
            differences.setKindShown(QStringLiteral("deleted"), false);
            differences.next();
            QTRY_COMPARE(screen.firstPage(), 2);
            differences.next();
            QTRY_COMPARE(screen.firstPage(), 3);
            differences.next();
            QCOMPARE(differences.positionText(), QStringLiteral("Change 3 of 3"));
            QTRY_COMPARE(screen.secondPage(), 4);

            differences.markAsAnnotations();
            differences.markAsAnnotations();
            QCOMPARE(screen.firstController()->annotationList().size(), 1);
            QCOMPARE(screen.secondController()->annotationList().size(), 2);
            QTRY_COMPARE(differences.unmarkedCount(), 0);
            differences.setKindShown(QStringLiteral("deleted"), true);
            QTRY_COMPARE(differences.unmarkedCount(), 1);
            differences.markAsAnnotations();
            QCOMPARE(screen.firstController()->annotationList().size(), 2);
            QCOMPARE(screen.secondController()->annotationList().size(), 2);

            screen.saveAnnotatedDocuments();
            QTRY_COMPARE_WITH_TIMEOUT(snacks.text(), AppStrings::annotationsSavedToPdf(), 20000);
            QCOMPARE(counted(first), expectedFirst);
            QCOMPARE(counted(second), expectedSecond);
            screen.detach();
        }

        // Opened again: the markup read from the files counts as made.
        SnackBarHost snacks;
        ComparisonScreen screen(&snacks, realPanes());
        screen.setFirstFile(first);
        screen.setSecondFile(second);
        screen.attach();
        ComparisonDifferences &differences = *screen.differences();
        QTRY_VERIFY_WITH_TIMEOUT(differences.result().isFinished() && !differences.running(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.firstController()->annotationsPending() &&
                                     !screen.secondController()->annotationsPending(), 20000);
        QTRY_COMPARE(differences.markableCount(), 3);
        QTRY_COMPARE(differences.unmarkedCount(), 0);
        differences.markAsAnnotations();
        QCOMPARE(snacks.text(), AppStrings::text("differencesMarkedAlready", {{"count", 3}}));
        QVERIFY(!screen.hasUnsavedChanges());
        QCOMPARE(screen.firstController()->annotationList().size(), 2);
        QCOMPARE(screen.secondController()->annotationList().size(), 2);
        screen.detach();
        QCOMPARE(counted(first), expectedFirst);
        QCOMPARE(counted(second), expectedSecond);
    }

    // A side panel opening narrows both panes, one after the other: each keeps its place, with
    // and without the page map.
    void narrowedPanesStayWhereTheyWere_data() {
        QTest::addColumn<bool>("differencesShown");
        QTest::newRow("page map followed") << true;
        QTest::newRow("differences hidden") << false;
    }
    void narrowedPanesStayWhereTheyWere() {
        QFETCH(bool, differencesShown);
        TextDocument a{page(1), page(2), page(3), page(4), page(5), page(6)};
        pdf::test::TestFiles files;
        const QString first = files.write(QStringLiteral("first.pdf"), pdfOf(a));
        const QString second = files.write(QStringLiteral("second.pdf"), pdfOf(a));
        SnackBarHost snacks;
        ComparisonScreen screen(&snacks, realPanes());
        screen.setFirstFile(first);
        screen.setSecondFile(second);
        screen.attach();
        for (auto *c : {screen.firstController(), screen.secondController()})
            real(c)->setViewportSize(QSizeF(700, 500));
        ComparisonDifferences &differences = *screen.differences();
        QTRY_VERIFY_WITH_TIMEOUT(differences.result().isFinished() && !differences.running(), 20000);
        if (differences.shown() != differencesShown)
            differences.toggleShown();
        screen.firstController()->scrollToOffset(QPointF(0, real(screen.firstController())->pageRect(4).top() + 120));
        QTRY_COMPARE(screen.secondPage(), 4);
        QTRY_VERIFY(!screen.syncInProgress());
        const auto before = screen.secondController()->viewPosition();
        for (auto *c : {screen.firstController(), screen.secondController()})
            real(c)->setViewportSize(QSizeF(450, 500));
        QTest::qWait(2 * PaneSync::guardWindowMs);
        QCOMPARE(screen.firstPage(), 4);
        QCOMPARE(screen.secondPage(), 4);
        const auto after = screen.secondController()->viewPosition();
        QVERIFY(before && after);
        QCOMPARE(after->page, before->page);
        QVERIFY(std::abs(after->fraction - before->fraction) < 0.01);
        screen.detach();
    }

    // The comparison reads what the panes opened, so a file that needed a password compares
    // like any other once the reader has given it, and a file changed on disk meanwhile does not
    // mix into the comparison.
    void comparesTheDocumentsThePanesOpened() {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is not installed");
        TextDocument a{page(1), page(2), page(3)};
        TextDocument b = a;
        b[1].body[3] = "page2 line3 says nothing about item3 today";
        pdf::test::TestFiles files;
        const QString first = pdf::test::writeLocked(files, QStringLiteral("locked.pdf"), pdfOf(a));
        const QString second = files.write(QStringLiteral("second.pdf"), pdfOf(b));

        SnackBarHost snacks;
        ComparisonScreen screen(&snacks, realPanes());
        screen.setFirstFile(first);
        screen.setSecondFile(second);
        QSignalSpy asked(real(screen.firstController()), &pdf::DocumentViewerController::passwordRequested);
        screen.attach();
        QVERIFY(asked.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(real(screen.secondController())->status(),
                                  pdf::DocumentViewerController::Status::Ready, 20000);
        // The second file changes on disk before the first pane is unlocked: the comparison
        // still reads what the second pane shows.
        files.write(QStringLiteral("second.pdf"), pdfOf(a));
        asked.last().at(0).value<pdf::PasswordRequest *>()->submit(QString::fromUtf8(pdf::test::kTestPassword));
        ComparisonDifferences &differences = *screen.differences();
        QTRY_VERIFY_WITH_TIMEOUT(differences.result().isFinished() && !differences.running(), 20000);
        QCOMPARE(differences.total(), 1);
        QCOMPARE(differences.result().changes().front().kind, diff::ChangeKind::Replaced);
        screen.detach();
    }
};

QTEST_MAIN(DifferencesJourneyTest)
#include "tst_differencesjourney.moc"
