// The comparison page in a window: first on fake panes (layout, bindings, input, no QML
// warnings), then on the real viewer with two generated PDFs (scrolling one pane moves the other).
#include "accessibility.h"
#include "capitalisedtexts.h"
#include "fakeviewercontroller.h"
#include "qmlenvironment.h"
#include "itemtree.h"
#include "qmlwarnings.h"
#include "support/testpdf.h"

#include "../diff/textpages.h"

#include "annotations/qmltypes.h"
#include "compare/comparetypes.h"
#include "compare/changemap.h"
#include "compare/comparisonscreen.h"
#include "compare/differences.h"
#include "l10n/appstrings.h"
#include "platform/serviceregistry.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/registerqmltypes.h"
#include "pdf/ui/findbar.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using namespace kelvora::testing;

namespace {

// A window with a navigation stack; the page is pushed as the home screen pushes it.
const char *kHarness = R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1280; height: 800; visible: true
    StackView {
        id: navigation
        objectName: "navigation"
        anchors.fill: parent
        initialItem: Item {}
    }
    function open(first, second) {
        navigation.push("compare/ComparisonPage.qml", { firstFile: first, secondFile: second,
                                                firstName: "left.pdf", secondName: "right.pdf" })
    }
    function back() { navigation.pop(null) }
})";

}  // namespace

class TestComparisonPage : public QObject {
    Q_OBJECT

    std::unique_ptr<QmlEnvironment> m_env;
    QQuickWindow *m_window = nullptr;
    QList<FakeViewerController *> m_fakes;
    bool m_makeFakes = false;

    QQuickItem *find(const char *name) const { return m_window->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    ComparisonScreen *screen() const {
        auto *page = find("comparisonPage");
        return page ? page->property("screen").value<ComparisonScreen *>() : nullptr;
    }
    static void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton) {
        QVERIFY(item);
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(item->window(), button, Qt::NoModifier, centre);
    }
    QString text(const char *name) const {
        auto *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

private Q_SLOTS:
    void initTestCase() {
        m_env = std::make_unique<QmlEnvironment>();
        AppStrings::init(&AppLocalizations::Delegate::load(QStringLiteral("en")));
        pdf::registerQmlTypes();
        pdf::registerFindBarQmlTypes();
        registerAnnotationQmlTypes();
        registerCompareQmlTypes();
        // The application's viewer, or fakes while a case asks for them.
        ServiceRegistry::instance().registerLazySingleton<pdf::ViewerControllerFactory>([this] {
            return std::make_shared<pdf::ViewerControllerFactory>(
                pdf::ViewerControllerFactory{[this](QObject *parent) -> pdf::ViewerController * {
                    if (!m_makeFakes)
                        return new pdf::DocumentViewerController(parent);
                    auto *fake = new FakeViewerController(parent);
                    m_fakes << fake;
                    return fake;
                }});
        });
        QVERIFY(m_env->load(kHarness));
        m_window = qobject_cast<QQuickWindow *>(m_env->engine().rootObjects().last());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void pageOnFakePanes() {
        m_makeFakes = true;
        WarningTrap trap;
        QMetaObject::invokeMethod(m_window, "open", Q_ARG(QVariant, QString()), Q_ARG(QVariant, QString()));
        QTRY_VERIFY(find("comparisonPage") && find("comparisonPage")->isVisible());
        QTRY_VERIFY(!find("navigation")->property("busy").toBool());  // the push has slid in
        ComparisonScreen *s = screen();
        QVERIFY(s);
        QCOMPARE(m_fakes.size(), 2);
        FakeViewerController *left = m_fakes[0];
        FakeViewerController *right = m_fakes[1];
        QCOMPARE(left->listenerCount(), 1);

        // Nothing loaded: no page indicators, page 1 of both with a total of 0.
        QCOMPARE(find("firstHeading")->findChild<QQuickItem *>("panePageIndicator")->property("text").toString(),
                 QString());
        QCOMPARE(text("pageSummary"), QStringLiteral("Page 1 / 1 of 0"));
        QVERIFY(!find("nextPageButton")->isEnabled());
        QCOMPARE(text("titleLabel"), QStringLiteral("PDF Comparison"));

        Q_EMIT left->documentLoaded(12);
        Q_EMIT right->documentLoaded(5);
        QCOMPARE(find("firstHeading")->findChild<QQuickItem *>("panePageIndicator")->property("text").toString(),
                 QStringLiteral("1 / 12"));
        QCOMPARE(find("secondHeading")->findChild<QQuickItem *>("panePageIndicator")->property("text").toString(),
                 QStringLiteral("1 / 5"));
        QCOMPARE(text("pageSummary"), QStringLiteral("Page 1 / 1 of 5"));

        // Toolbar and page bar reach the screen.
        click(find("nextPageButton"));
        QCOMPARE(left->calls.filter("goToPage"), QStringList({"goToPage(2)"}));
        click(find("zoomInButton"));
        QCOMPARE(left->currentZoom, 1.5);
        QCOMPARE(right->currentZoom, 1.5);
        click(find("scrollSyncButton"));
        QVERIFY(!s->scrollSyncEnabled());
        QCOMPARE(find("scrollSyncButton")->property("text").toString(), QString(QChar(0xE628)));

        // Clicks on the panes choose the active one; a right click also asks for the menu.
        QSignalSpy menu(s, &ComparisonScreen::openPaneContextMenu);
        click(find("secondPane"));
        QVERIFY(!s->firstPaneActive());
        QCOMPARE(find("secondPane")->property("border").value<QObject *>()->property("color").value<QColor>(),
                 QColor(0xFF4CAF50));
        click(find("firstPane"), Qt::RightButton);
        QVERIFY(s->firstPaneActive());
        QCOMPARE(menu.count(), 1);
        QVERIFY(s->contextMenuPosition().has_value());
        // The pane's menu opens at the pointer; Escape closes it again without a choice.
        QObject *paneMenu = m_window->findChild<QObject *>(QStringLiteral("paneContextMenu"));
        QVERIFY(paneMenu);
        QTRY_VERIFY(paneMenu->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!paneMenu->property("visible").toBool());

        // The floating button follows the state.
        QVERIFY(!find("floatingButton")->isVisible());
        Q_EMIT left->textSelectionChanged(QStringLiteral("words"));
        QVERIFY(find("floatingButton")->isVisible());
        QCOMPARE(find("floatingButton")->property("text").toString(), AppStrings::save());
        // A notice shown above the page bar lifts it, so that it is not covered.
        auto fabBottom = [&] {
            QQuickItem *fab = find("floatingButton");
            return find("pageBar")->mapFromItem(fab, QPointF(0, fab->height())).y();
        };
        QCOMPARE(fabBottom(), -16.0);
        m_env->snackBars().setCoveredHeight(48);
        QCOMPARE(fabBottom(), -64.0);
        m_env->snackBars().setCoveredHeight(0);
        QCOMPARE(testing::capitalisedTexts(m_window).join(QLatin1Char('\n')), QString());

        // Screen readers: every icon button says what it does, the panes say which document.
        QCOMPARE(testing::unnamedIconButtons(m_window).join(QLatin1Char('\n')), QString());
        QCOMPARE(testing::accessibleName(find("firstPane")), s->firstName());
        QCOMPARE(testing::accessibleName(find("secondPane")), s->secondName());
        // Tab goes through the toolbar from left to right, then on to the panes and the page bar.
        find("backButton")->forceActiveFocus(Qt::TabFocusReason);
        QStringList visited;
        for (int i = 0; i < 16; ++i) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QQuickItem *focused = m_window->activeFocusItem();
            visited << (focused ? focused->objectName() : QString("none"));
        }
        // (The fake panes hold no viewer to stop at; the change buttons wait for changes.)
        QCOMPARE(visited, (QStringList{"scrollSyncButton", "zoomSyncButton", "zoomInButton", "zoomOutButton", "fitButton",
                                       "findButton", "showDifferencesButton", "differencesPanelButton", "themeModeButton",
                                       "saveAnnotationsButton", "clearAnnotationsButton", "annotationColorsButton",
                                       "annotationPanelButton", "floatingButton", "nextPageButton", "backButton"}));

        // The annotation panel opens with its empty state.
        QVERIFY(!find("annotationPanel")->isVisible());
        click(find("annotationPanelButton"));
        QVERIFY(find("annotationPanel")->isVisible());
        QVERIFY(find("emptyState")->isVisible());
        QCOMPARE(text("annotationsCount"), QStringLiteral("Annotations (0)"));
        QVERIFY(!find("refreshButton")->isVisible());

        // Dragging the divider resizes the panes; a double click equalises them.
        QQuickItem *divider = find("divider");
        const QPoint start = divider->mapToScene(QPointF(4, divider->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, start);
        QVERIFY(s->dividerDragging());
        QTest::mouseMove(m_window, start + QPoint(50, 0));
        QTest::mouseMove(m_window, start + QPoint(100, 0));
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
        QVERIFY(!s->dividerDragging());
        QCOMPARE(s->firstPaneShare(), 1.5);
        QVERIFY(find("firstPane")->width() > find("secondPane")->width());
        const QPoint moved = divider->mapToScene(QPointF(4, divider->height() / 2)).toPoint();
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, moved);
        QCOMPARE(s->firstPaneShare(), 1.0);

        // Keyboard: Ctrl+0 fits, Ctrl+plus zooms in, Page Down steps on.
        QTest::keyClick(m_window, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(left->currentZoom, 1.0);
        QTest::keyClick(m_window, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(left->currentZoom, 1.5);
        left->calls.clear();
        QTRY_VERIFY(!s->syncInProgress());
        QTest::keyClick(m_window, Qt::Key_PageDown);
        QCOMPARE(left->calls.filter("goToPage"), QStringList({"goToPage(2)"}));

        // A file that cannot be opened: its pane says which and why; the other pane is unaffected.
        QVERIFY(!find("secondLoadError")->isVisible());
        Q_EMIT right->loadFailed(QStringLiteral("Not a PDF file"), pdf::LoadFailure::NotPdf);
        QVERIFY(find("secondLoadError")->isVisible());
        QVERIFY(!find("firstLoadError")->isVisible());
        QCOMPARE(find("secondLoadError")->findChild<QQuickItem *>("loadErrorTitle")->property("text").toString(),
                 QStringLiteral("Cannot open \"right.pdf\""));
        QCOMPARE(find("secondLoadError")->findChild<QQuickItem *>("loadErrorReason")->property("text").toString(),
                 AppStrings::loadFailedNotPdf());

        // A question shows its text and answers; a button answers it and closes the dialog.
        QString answered;
        s->askQuestion(QStringLiteral("Title"), QStringLiteral("Overwrite \"b.pdf\"?"),
                       {{QStringLiteral("cancel"), AppStrings::cancel(), QStringLiteral("plain")},
                        {QStringLiteral("overwrite"), AppStrings::overwrite(), QStringLiteral("main")}},
                       QStringLiteral("cancel"), [&](const QString &key) { answered = key; });
        QObject *question = m_window->findChild<QObject *>(QStringLiteral("questionDialog"));
        QVERIFY(question);
        QTRY_VERIFY(question->property("opened").toBool());
        QCOMPARE(text("questionText"), QStringLiteral("Overwrite \"b.pdf\"?"));
        auto *footer = question->property("footer").value<QQuickItem *>();
        QQuickItem *overwriteButton = findItem(footer, QStringLiteral("overwriteButton"));
        QQuickItem *cancelButton = findItem(footer, QStringLiteral("cancelButton"));
        QVERIFY(overwriteButton && cancelButton);
        QCOMPARE(overwriteButton->property("text").toString(), AppStrings::overwrite());
        QVERIFY(cancelButton->mapToScene({}).x() < overwriteButton->mapToScene({}).x());
        click(overwriteButton);
        QCOMPARE(answered, QStringLiteral("overwrite"));
        QTRY_VERIFY(!m_window->findChild<QObject *>(QStringLiteral("questionDialog")));
        // Escape cancels.
        s->askQuestion(QStringLiteral("Title"), QStringLiteral("Text"),
                       {{QStringLiteral("cancel"), AppStrings::cancel(), QStringLiteral("plain")}},
                       QStringLiteral("cancel"), [&](const QString &key) { answered = key; });
        QTRY_VERIFY(m_window->findChild<QObject *>(QStringLiteral("questionDialog")) &&
                    m_window->findChild<QObject *>(QStringLiteral("questionDialog"))->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(answered, QStringLiteral("cancel"));
        QTRY_VERIFY(!m_window->findChild<QObject *>(QStringLiteral("questionDialog")));

        QCOMPARE(trap.warnings(), QStringList());

        auto answerLeave = [&](const QString &key) {
            QObject *dialog = nullptr;
            QTRY_VERIFY((dialog = m_window->findChild<QObject *>(QStringLiteral("questionDialog"))) &&
                        dialog->property("opened").toBool());
            QQuickItem *button = findItem(dialog->property("footer").value<QQuickItem *>(), key + "Button");
            QVERIFY(button);
            click(button);
            QTRY_VERIFY(!m_window->findChild<QObject *>(QStringLiteral("questionDialog")));
        };

        // Back while a save is under way: the page says it is finishing, over its bars as well,
        // and asks only once the save has ended (here it failed: the panes have no files).
        right->changes = 1;
        left->holdExports = right->holdExports = true;
        click(find("saveAnnotationsButton"));
        click(find("backButton"));
        QQuickItem *finishing = find("finishingWrites");
        QVERIFY(finishing && finishing->isVisible());
        QCOMPARE(text("finishingWritesText"), QStringLiteral("Finishing saving…"));
        const QRectF covered = finishing->mapRectToScene(QRectF(0, 0, finishing->width(), finishing->height()));
        for (const char *bar : {"pageBar", "comparisonAppBar"}) {
            QQuickItem *item = find(bar);
            QVERIFY2(covered.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))), bar);
        }
        QVERIFY(!m_window->findChild<QObject *>(QStringLiteral("questionDialog")));
        left->releaseExports();
        right->releaseExports();
        QTRY_VERIFY(!finishing->isVisible());
        answerLeave(QStringLiteral("cancel"));
        right->savedChanges = 1;

        // Back with unsaved annotations asks first: Cancel stays, Discard leaves.
        left->changes = 1;
        click(find("backButton"));
        answerLeave(QStringLiteral("cancel"));
        QVERIFY(find("comparisonPage"));
        QVERIFY(!*left->released);
        // The screen deletes the fakes as it goes: what they were told is read after.
        const std::shared_ptr<bool> leftReleased = left->released, rightReleased = right->released;
        click(find("backButton"));
        answerLeave(QStringLiteral("discard"));

        // Gone: the listeners go and both panes are released.
        QTRY_VERIFY(*leftReleased && *rightReleased);
        QCOMPARE(trap.warnings(), QStringList());
        m_fakes.clear();
        m_makeFakes = false;
    }

    void realPanesScrollTogether() {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("left.pdf"));
        const QString b = dir.filePath(QStringLiteral("right.pdf"));
        for (const QString &path : {a, b}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pdf::test::makePdf(QList<pdf::test::TestPage>(10)));
        }
        WarningTrap trap;
        QMetaObject::invokeMethod(m_window, "open", Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        QTRY_VERIFY(screen() && screen()->firstPageCount() == 10 && screen()->secondPageCount() == 10);
        QTRY_VERIFY(!find("navigation")->property("busy").toBool());
        ComparisonScreen *s = screen();
        QVERIFY(find("firstViewer") && find("secondViewer"));
        auto *left = qobject_cast<pdf::DocumentViewerController *>(s->firstController());
        auto *right = qobject_cast<pdf::DocumentViewerController *>(s->secondController());
        QVERIFY(left && right);
        // After the toolbar, Tab stops at the left pane and then at the right one.
        find("annotationPanelButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Tab);
        QCOMPARE(m_window->activeFocusItem(), find("firstViewer"));
        QTest::keyClick(m_window, Qt::Key_Tab);
        QCOMPARE(m_window->activeFocusItem(), find("secondViewer"));
        QCOMPARE(testing::accessibleName(find("firstViewer")), QStringLiteral("left.pdf"));

        // Scroll the left pane with the wheel, as a user does.
        QQuickItem *leftViewer = find("firstViewer");
        const QPointF centre = leftViewer->mapToScene(QPointF(leftViewer->width() / 2, leftViewer->height() / 2));
        // Notches a little apart, as a hand turns a wheel: each one lands after the previous
        // move's guard window, so each is copied (events inside the window are dropped by design).
        for (int i = 0; i < 6; ++i) {
            QWheelEvent wheel(centre, m_window->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_window, &wheel);
            QTRY_VERIFY(!s->syncInProgress());
        }
        QVERIFY(left->scrollOffset().y() > 100);
        QTRY_VERIFY(std::abs(right->scrollOffset().y() - left->scrollOffset().y()) <= 5);
        QCOMPARE(s->secondPage(), s->firstPage());

        // A page step in the left pane takes the right one along.
        left->goToPage(6);
        QTRY_COMPARE(s->secondPage(), 6);
        QCOMPARE(trap.warnings(), QStringList());
        QMetaObject::invokeMethod(m_window, "back");
        QTRY_VERIFY(!find("comparisonPage"));
    }

    // The differences on the page: the bottom bar walks the changes and says where it stands
    // while Page Down still steps pages, the change maps mark the changes and take a press, the
    // legend opens from the count and filters, and in a narrow window the side panel lies over
    // the panes instead of narrowing them.
    void differencesOnThePage() {
        diff::test::TextDocument a;
        for (int p = 1; p <= 6; ++p) {
            diff::test::TextPage page;
            for (int l = 0; l < 8; ++l)
                page.body << QStringLiteral("page%1 line%2 says something%3 about item%4").arg(p).arg(l).arg(p * 10 + l).arg(l);
            a << page;
        }
        diff::test::TextDocument b = a;
        b[1].body[3] = QStringLiteral("page2 line3 says nothing about item3");
        b[4].body[5] = QStringLiteral("page5 line5 says nothing about item5");
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("left.pdf")), second = dir.filePath(QStringLiteral("right.pdf"));
        for (const auto &[path, document] : {std::pair{first, a}, std::pair{second, b}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(diff::test::pdfOf(document));
        }
        WarningTrap trap;
        QMetaObject::invokeMethod(m_window, "open", Q_ARG(QVariant, first), Q_ARG(QVariant, second));
        QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->differences()->result().isFinished() &&
                                     !screen()->differences()->running(), 20000);
        QTRY_VERIFY(!find("navigation")->property("busy").toBool());
        ComparisonScreen *s = screen();
        ComparisonDifferences *d = s->differences();
        auto *left = qobject_cast<pdf::DocumentViewerController *>(s->firstController());
        QCOMPARE(d->total(), 2);

        QCOMPARE(text("pageSummary"), QStringLiteral("2 changes"));
        click(find("nextPageButton"));
        QCOMPARE(d->currentIndex(), 0);
        QCOMPARE(text("pageSummary"), QStringLiteral("Change 1 of 2"));
        QTRY_COMPARE(s->firstPage(), 2);
        QTRY_VERIFY(!s->syncInProgress());
        find("firstViewer")->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_PageDown);
        QTRY_COMPARE(s->firstPage(), 3);
        QCOMPARE(d->currentIndex(), 0);
        // So does the page field beside the summary; a page the document lacks is refused.
        QTRY_VERIFY(!s->syncInProgress());
        click(find("pageSummaryAside"));
        auto *jump = m_window->findChild<QObject *>(QStringLiteral("pageJump"));
        QVERIFY(jump);
        QTRY_VERIFY(jump->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_7);
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(jump->property("visible").toBool());
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QTest::keyClick(m_window, Qt::Key_5);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(s->firstPage(), 5);
        QTRY_VERIFY(!jump->property("visible").toBool());

        // The maps mark both changes; a press near a map's end scrolls its pane there.
        QQuickItem *ruler = find("firstChangeMap");
        QVERIFY(ruler && ruler->isVisible());
        int marked = 0;
        for (const ChangeMap::Row &row : d->firstMap()->rows())
            marked += row.kind != ChangeMap::kNone ? 1 : 0;
        QVERIFY(marked >= 2);
        QTRY_VERIFY(!s->syncInProgress());
        const QPoint nearEnd = ruler->mapToScene(QPointF(ruler->width() / 2, ruler->height() - 2)).toPoint();
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, nearEnd);
        QTRY_VERIFY(left->scrollOffset().y() > left->maxScrollOffset().y() * 0.9);
        QTRY_COMPARE(s->secondPage(), s->firstPage());

        // The legend opens from the count; its chips switch a kind off and on again.
        click(find("differencesStatusButton"));
        auto *legend = m_window->findChild<QObject *>(QStringLiteral("differencesLegend"));
        QVERIFY(legend);
        QTRY_VERIFY(legend->property("opened").toBool());
        auto chip = [&] {
            return findItem(legend->property("contentItem").value<QQuickItem *>(), QStringLiteral("kindChip_replaced"));
        };
        QQuickItem *const replacedChip = chip();
        click(replacedChip);
        QVERIFY(!d->kindShown(QStringLiteral("replaced")));
        QVERIFY(!replacedChip->property("checked").toBool());
        QCOMPARE(d->shownCount(), 0);
        QVERIFY(!find("nextPageButton")->isEnabled());
        // The chips stay what they are while counts change, and follow the filter however it is set.
        d->setKindShown(QStringLiteral("replaced"), true);
        QCOMPARE(chip(), replacedChip);
        QVERIFY(replacedChip->property("checked").toBool());
        click(replacedChip);
        QVERIFY(!d->kindShown(QStringLiteral("replaced")));
        click(chip());
        QVERIFY(d->kindShown(QStringLiteral("replaced")));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!legend->property("visible").toBool());

        // Wide, the change list narrows the panes; narrow, it lies over them.
        d->togglePanel();
        QQuickItem *panel = find("differencesPanel");
        QTRY_VERIFY(panel->isVisible());
        QTRY_VERIFY(find("secondPane")->mapToScene(QPointF(find("secondPane")->width(), 0)).x() <= panel->x() + 1);
        m_window->resize(1000, 700);
        QTRY_VERIFY(std::abs(find("firstPane")->width() - (1000 - 8) / 2.0) < 2);
        QVERIFY(panel->x() < find("secondPane")->mapToScene(QPointF(find("secondPane")->width(), 0)).x());
        d->togglePanel();
        m_window->resize(1280, 800);
        QCOMPARE(trap.warnings(), QStringList());
        QMetaObject::invokeMethod(m_window, "back");
        QTRY_VERIFY(!find("comparisonPage"));
    }
};

QTEST_MAIN(TestComparisonPage)
#include "tst_comparisonpage.moc"
