// The window, divider and panels as they were left: placing a remembered window on the screens
// there are now, and keeping the state in the preference file from one run to the next.
#include "await.h"

#include "compare/comparisonscreen.h"
#include "compare/differences.h"
#include "fakeviewercontroller.h"
#include "l10n/appstrings.h"
#include "platform/framepacing.h"
#include "platform/preferencestore.h"
#include "platform/windowmemory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cmath>

using namespace kelvora;
using kelvora::testing::await;

namespace {

// Stands for the next start of the program: a new store that knows only what is in the file.
std::shared_ptr<PreferenceStore> reopen(const QString &path) { return await(PreferenceStore::openAt(path)); }

}  // namespace

// All tests use the same file path, so each has to leave it free for the next. A test that reads
// back what a WindowMemory saved first calls flush() on the memory and then waitForWrites() on its
// store; in the other order, the last changes might not be in the file yet.
class WindowMemoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString file() const { return m_dir.filePath("preferences.json"); }

private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load("en")); }

    // Runs after every test function and every data row, so no row starts with the state of the
    // one before.
    void cleanup() { QFile::remove(file()); }

    // Frames one refresh of the screen apart, unless the environment already says otherwise.
    void framesArePacedToTheScreen() {
        // A value set from outside would be kept, as the second half checks, and the computed one
        // would never be seen.
        qunsetenv("QT_QPA_UPDATE_IDLE_TIME");
        paceFramesToTheDisplay();
        const double hertz = QGuiApplication::primaryScreen()->refreshRate();
        // Rounded up to whole milliseconds: at 60 Hz, 1000 / 60 is 16.67 and becomes 17.
        QCOMPARE(qgetenv("QT_QPA_UPDATE_IDLE_TIME"), QByteArray::number(int(std::ceil(1000 / hertz))));
        QVERIFY(qEnvironmentVariableIntValue("QT_QPA_UPDATE_IDLE_TIME") >= 2);

        qputenv("QT_QPA_UPDATE_IDLE_TIME", "7");
        paceFramesToTheDisplay();
        QCOMPARE(qgetenv("QT_QPA_UPDATE_IDLE_TIME"), QByteArray("7"));
    }

    // One 1920×1040 screen at the origin, and a second one to its right, as available areas.
    void placing_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("placed");
        // The second screen starts where the first ends, at x = 1920, and is smaller, so a result
        // also shows which screen was used.
        const QRect left(0, 0, 1920, 1040), right(1920, 0, 1280, 984);
        QTest::newRow("on the screen") << QRect(100, 80, 1200, 800) << QList{left} << QRect(100, 80, 1200, 800);
        QTest::newRow("on the second screen") << QRect(2000, 100, 900, 700) << QList{left, right}
                                              << QRect(2000, 100, 900, 700);
        // No screen holds the place any more, so the window is centred on the one left: (1920 -
        // 900) / 2 = 510 and (1040 - 700) / 2 = 170.
        QTest::newRow("second screen unplugged") << QRect(2000, 100, 900, 700) << QList{left}
                                                 << QRect(510, 170, 900, 700);
        // With two screens to choose from, a lost window is centred on the first.
        QTest::newRow("far away") << QRect(-5000, -4000, 800, 600) << QList{left, right} << QRect(560, 220, 800, 600);
        // The window would reach from y = -900 to y = -50, out of sight and out of reach of the
        // mouse.
        QTest::newRow("title bar above every screen") << QRect(100, -900, 800, 850) << QList{left}
                                                      << QRect(560, 95, 800, 850);
        // Only 40 of its 800 pixels in width would show, too few to keep the place.
        QTest::newRow("only a sliver at the right edge") << QRect(1880, 100, 800, 600) << QList{left}
                                                         << QRect(560, 220, 800, 600);
        // Half the width, 400 pixels, is still on the screen, so the place is kept even with a
        // negative x.
        QTest::newRow("half off the left edge") << QRect(-400, 100, 800, 600) << QList{left}
                                                << QRect(-400, 100, 800, 600);
        // The size is cut to that of the second screen, but the corner stays at x = 2000, so the
        // right edge ends at 3280, 80 pixels past the screen.
        QTest::newRow("bigger than the screen now") << QRect(2000, 0, 2400, 1400) << QList{left, right}
                                                    << QRect(2000, 0, 1280, 984);
        // Cut to the size of the screen first and centred afterwards, which leaves the corner at
        // 0, 0.
        QTest::newRow("bigger and off screen") << QRect(5000, 0, 2400, 1400) << QList{left}
                                               << QRect(0, 0, 1920, 1040);
    }
    void placing() {
        QFETCH(QRect, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, placed);
        QCOMPARE(WindowMemory::placeWindow(stored, screens), placed);
    }

    void theStateSurvivesARestart() {
        auto store = reopen(file());
        {
            WindowMemory memory;
            memory.setStore(store);
            QVERIFY(!memory.normalGeometry() && !memory.maximized() && !memory.paneShares());
            // The rectangle is the size to come back to; being maximised is remembered beside it
            // and does not replace it.
            memory.setWindowState(QRect(30, 40, 900, 650), true);
            memory.setPaneShares(1.5, 0.5);
            memory.setPanelOpen("annotations", true);
            // Opened and closed again, so that the later call has to win in the file.
            memory.setPanelOpen("changes", true);
            memory.setPanelOpen("changes", false);
            memory.flush();
        }
        store->waitForWrites();
        WindowMemory memory;
        memory.setStore(reopen(file()));
        QCOMPARE(memory.normalGeometry(), QRect(30, 40, 900, 650));
        QVERIFY(memory.maximized());
        QCOMPARE(memory.paneShares(), std::pair(1.5, 0.5));
        QVERIFY(memory.isPanelOpen("annotations"));
        QVERIFY(!memory.isPanelOpen("changes"));
    }

    void unreadableStateMeansDefaults_data() {
        QTest::addColumn<QByteArray>("stored");
        // The stored value is a JSON text inside the JSON file.
        QTest::newRow("not json") << QByteArray("{\"window_state\": \"{{{\"}");
        // Valid JSON, but a list where a string is expected.
        QTest::newRow("a list") << QByteArray("{\"window_state\": [\"x\"]}");
        // A width of 0 makes the whole rectangle useless, although its other three numbers are
        // fine.
        QTest::newRow("zero size")
            << QByteArray("{\"window_state\": \"{\\\"x\\\":1,\\\"y\\\":2,\\\"width\\\":0,\\\"height\\\":5}\"}");
        // One bad share discards both, since they only make sense as a pair.
        QTest::newRow("negative shares")
            << QByteArray("{\"window_state\": \"{\\\"first_share\\\":-1,\\\"second_share\\\":1}\"}");
    }
    void unreadableStateMeansDefaults() {
        QFETCH(QByteArray, stored);
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(stored);
        f.close();
        WindowMemory memory;
        memory.setStore(reopen(file()));
        QVERIFY(!memory.normalGeometry());
        QVERIFY(!memory.maximized());
        QVERIFY(!memory.paneShares());
        QVERIFY(!memory.isPanelOpen("annotations"));
    }

    // A real window: opened where it was left, and its later moves are what the next run gets.
    void aShownWindowTakesItsPlaceAndIsFollowed() {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect available = screen->availableGeometry();
        // Counted from the corner of the available area, which need not be 0, 0 when a bar takes
        // up an edge of the screen.
        const QRect stored(available.topLeft() + QPoint(20, 30), QSize(320, 240));
        auto store = reopen(file());
        WindowMemory first;
        first.setStore(store);
        first.setWindowState(stored, false);
        first.flush();
        store->waitForWrites();
        WindowMemory memory;
        // `store` is switched to the new store in the same step, so that waitForWrites() further
        // down waits for the store this memory writes to.
        memory.setStore(store = reopen(file()));
        QWindow window;
        memory.show(&window);
        QVERIFY(window.isVisible());
        // The window system may apply a geometry later than it was asked to, hence the waiting
        // comparison here and after the move.
        QTRY_COMPARE(window.geometry(), stored);

        const QRect moved(available.topLeft() + QPoint(50, 60), QSize(400, 300));
        window.setGeometry(moved);
        // Also gives the memory time to hear of the move before flush() saves it.
        QTRY_COMPARE(window.geometry(), moved);
        memory.flush();
        store->waitForWrites();
        WindowMemory next;
        next.setStore(reopen(file()));
        QCOMPARE(next.normalGeometry(), moved);
        QVERIFY(!next.maximized());

        // Maximised, the window covers the screen; the size to come back to stays the normal one.
        window.showMaximized();
        QTRY_VERIFY(window.windowStates() & Qt::WindowMaximized);
        memory.flush();
        store->waitForWrites();
        WindowMemory last;
        last.setStore(reopen(file()));
        QVERIFY(last.maximized());
        QCOMPARE(last.normalGeometry(), moved);
    }

    void theComparisonTakesAndKeepsItsLayout() {
        WindowMemory memory;
        memory.setStore(reopen(file()));
        memory.setPaneShares(2.0, 9.0);  // out of range, as a hand-edited file might hold
        memory.setPanelOpen("annotations", true);
        memory.setPanelOpen("changes", true);
        // Fake controllers let the screen be built without opening a real document.
        const pdf::ViewerControllerFactory factory{
            [](QObject *parent) -> pdf::ViewerController * { return new kelvora::testing::FakeViewerController(parent); }};
        ComparisonScreen screen(nullptr, factory);
        screen.setWindowMemory(&memory);
        // 2.0 is taken as it stands, while 9.0 is brought down to the largest share allowed.
        QCOMPARE(screen.firstPaneShare(), 2.0);
        QCOMPARE(screen.secondPaneShare(), ComparisonScreen::maxShare);
        QVERIFY(screen.annotationPanelVisible());
        QVERIFY(screen.differences()->panelVisible());

        screen.equalizePanels();
        // Far more than the pane can give: from equal shares of 1 and 1, the first stops at 0.5
        // and the second takes the rest, 1.5.
        screen.resizePanes(-100);
        screen.toggleAnnotationPanel();
        screen.differences()->togglePanel();
        // The memory is asked directly, without a flush, so the screen must have passed on each
        // change as it was made.
        QCOMPARE(memory.paneShares(), std::pair(0.5, 1.5));
        QVERIFY(!memory.isPanelOpen("annotations"));
        QVERIFY(!memory.isPanelOpen("changes"));

        ComparisonScreen fresh(nullptr, factory);  // without memory: the usual start
        QCOMPARE(fresh.firstPaneShare(), 1.0);
        QVERIFY(!fresh.annotationPanelVisible());
        QVERIFY(!fresh.differences()->panelVisible());
    }
};

// Unlike the guiless variant, this creates a GUI application, which the screen and window calls
// above need.
QTEST_MAIN(WindowMemoryTest)
#include "tst_windowmemory.moc"
