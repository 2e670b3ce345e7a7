// Speed and memory of the comparison screen: the real ComparisonPage with its ComparisonScreen and
// two viewer panes in a 1600×1000 logical-pixel window, the R reference manual against an edited
// copy (made with qpdf), once with the comparison engine running beside the panes and once without.
//
// The parent runs one child per pixel ratio and comparison setting (peak memory is per process;
// Qt takes the pixel ratio from QT_SCALE_FACTOR) and prints the table. Then it times the
// comparison itself: the window idle and scrolling against `kelvora diff` on the same files, again
// after an option switch, and the resident memory over repeated opening and closing. Last, a
// thousand changes on the change maps.
// Usage: kelvora_compare_bench [--quick] [--comparison-only] [--map-only] [--frames N] [first.pdf second.pdf]
#include "benchcommon.h"
#include "viewerbench.h"
#include "itemtree.h"

#include "qmlenvironment.h"

#include "annotations/qmltypes.h"
#include "compare/comparetypes.h"
#include "compare/changemap.h"
#include "compare/comparisonscreen.h"
#include "compare/differences.h"
#include "compare/panesync.h"
#include "home/homeqmltypes.h"
#include "l10n/appstrings.h"
#include "pdf/documentviewer.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/registerqmltypes.h"
#include "diffreport/diffcommand.h"
#include "platform/framepacing.h"
#include "platform/memoryrelease.h"
#include "pdf/ui/findbar.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <sys/resource.h>

using namespace kelvora;
using namespace kelvora::bench;
using pdf::DocumentViewer;
using pdf::DocumentViewerController;
using pdf::RenderKey;

namespace {

constexpr QSize kWindow(1600, 1000);  // logical pixels

// A window as the application has it, with nothing in it yet.
const char *kHarness = R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1600; height: 1000; visible: true
})";

using testing::findItem;

// One ComparisonPage in the window, made as the navigation makes it; deleting it closes it.
class PageRun {
public:
    PageRun(QQmlEngine &engine, QQuickWindow *window, const QString &first, const QString &second, bool comparing) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/kelvora/qml/compare/ComparisonPage.qml")));
        QObject *object = component.beginCreate(engine.rootContext());
        if (!object)
            qFatal("cannot create the comparison page: %s", qPrintable(component.errorString()));
        component.setInitialProperties(object, {{"firstFile", first},
                                                {"secondFile", second},
                                                {"firstName", QFileInfo(first).fileName()},
                                                {"secondName", QFileInfo(second).fileName()}});
        m_page.reset(qobject_cast<QQuickItem *>(object));
        m_page->setParentItem(window->contentItem());
        m_page->setSize(window->contentItem()->size());
        component.completeCreate();
        m_screen = m_page->property("screen").value<ComparisonScreen *>();
        // The documents load off the UI thread, so the comparison has not started yet.
        m_screen->differences()->setComparing(comparing);
    }

    ComparisonScreen &screen() { return *m_screen; }
    DocumentViewerController &first() { return *static_cast<DocumentViewerController *>(m_screen->firstController()); }
    DocumentViewerController &second() { return *static_cast<DocumentViewerController *>(m_screen->secondController()); }
    // The panes' viewers exist once the page is laid out.
    QList<DocumentViewer *> viewers() const {
        QList<DocumentViewer *> found;
        for (const char *name : {"firstViewer", "secondViewer"})
            if (auto *viewer = qobject_cast<DocumentViewer *>(findItem(m_page.get(), QString::fromLatin1(name))))
                found << viewer;
        return found;
    }
    bool failed() {
        return first().status() == DocumentViewerController::Status::Failed ||
               second().status() == DocumentViewerController::Status::Failed;
    }
    std::optional<double> waitSharp(const QElapsedTimer &since) {
        // The viewers are made by the page's loaders after the first layout.
        QDeadlineTimer deadline(kSharpTimeoutMs);
        while (viewers().size() < 2 && !deadline.hasExpired())
            idle(1);
        return bench::waitSharp(viewers(), since, kSharpTimeoutMs, [this] { return failed(); });
    }
    void waitForAnnotations() {
        QDeadlineTimer deadline(kSharpTimeoutMs);
        while ((first().annotationsPending() || second().annotationsPending()) && !deadline.hasExpired())
            idle(10);
    }

private:
    std::unique_ptr<QQuickItem> m_page;
    ComparisonScreen *m_screen = nullptr;
};

// The screen's sync is fenced for a moment after it moved a pane; the next step waits for that.
void waitForSyncGuard() { idle(PaneSync::guardWindowMs + 20); }

// Sets the zoom through the screen (both panes), goes to the top, waits until sharp, scrolls.
ScrollResult scrollAtZoom(PageRun &run, double zoom, int frameBudget, int stops) {
    run.first().setZoom(zoom);
    waitForSyncGuard();
    run.first().scrollToOffset(QPointF(0, 0));
    QElapsedTimer settle;
    settle.start();
    run.waitSharp(settle);
    waitForSyncGuard();
    return scriptedScroll(run.first(), run.viewers(), frameBudget, stops);
}

QList<RenderKey> visibleKeys(const QList<DocumentViewer *> &viewers, int index) {
    return viewers.size() > index ? viewers[index]->visibleRenderKeys() : QList<RenderKey>();
}

// The window as the application has it, its first frame (start-up work, not the panes') gone out.
QQuickWindow *makeWindow(testing::QmlEnvironment &env) {
    AppStrings::init(&AppLocalizations::Delegate::load(QStringLiteral("en")));
    pdf::registerQmlTypes();
    pdf::registerFindBarQmlTypes();
    registerAnnotationQmlTypes();
    registerHomeQmlTypes();
    registerCompareQmlTypes();
    pdf::registerViewerControllerFactory();
    auto *window = qobject_cast<QQuickWindow *>(env.load(kHarness));
    if (!window)
        qFatal("cannot create the window");
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    loop.exec();
    return window;
}

// Steps from change to change `steps` times, one step every fourth frame slot, and returns the
// UI thread's busy time per slot meanwhile: moving both panes, marking the current change,
// redrawing the change maps and the pages that come into view.
QList<double> walkChanges(ComparisonDifferences &differences, int steps) {
    BusyMeter &meter = BusyMeter::instance();
    QTimer frameClock;
    frameClock.setTimerType(Qt::PreciseTimer);
    frameClock.setInterval(kFrameMs);
    QEventLoop loop;
    int slot = 0;
    QObject::connect(&frameClock, &QTimer::timeout, &loop, [&] {
        meter.nextFrame();
        if (slot++ % 4 != 0)
            return;
        if (steps-- <= 0)
            loop.quit();
        else
            differences.next();
    });
    meter.start();
    frameClock.start();
    loop.exec();
    return meter.stop();
}

// A thousand changes on the change maps: a generated document against a copy with 1,000 word
// edits, compared to its end. Then the synchronized scroll with every change on both maps, the
// walk from change to change, and the same scroll with the differences hidden (no marks on the
// pages or the maps), in the same process. Prints one result line.
int measureMap(const QString &firstPath, const QString &secondPath, int frameBudget, int stops) {
    QJsonObject result{{"case", "map"}, {"dpr", qApp->devicePixelRatio()}};
    testing::QmlEnvironment env;
    QQuickWindow *window = makeWindow(env);
    PageRun run(env.engine(), window, firstPath, secondPath, true);
    QElapsedTimer since;
    since.start();
    if (!run.waitSharp(since)) {
        result["error"] = QStringLiteral("not sharp in time");
        printResult(result);
        return 0;
    }
    ComparisonDifferences &differences = *run.screen().differences();
    QDeadlineTimer deadline(120000);
    while ((differences.running() || !differences.result().isFinished()) && !deadline.hasExpired())
        idle(50);
    result["pages"] = QJsonArray{run.first().pageCount(), run.second().pageCount()};
    result["changes"] = differences.total();
    int marked = 0;
    for (ChangeMap *map : {differences.firstMap(), differences.secondMap()})
        for (const ChangeMap::Row &row : map->rows())
            marked += row.kind != ChangeMap::kNone ? 1 : 0;
    result["markedRows"] = marked;
    waitForSyncGuard();
    result["scrollMarked"] = scrollJson(scrollAtZoom(run, 1.0, frameBudget, stops));
    run.first().scrollToOffset(QPointF(0, 0));
    waitForSyncGuard();
    const QList<double> walk = walkChanges(differences, 60);
    result["walkMaxMs"] = maximum(walk);
    result["walkP99Ms"] = percentile(walk, 99);
    result["walkMedianMs"] = median(walk);
    differences.toggleShown();
    waitForSyncGuard();
    result["scrollHidden"] = scrollJson(scrollAtZoom(run, 1.0, frameBudget, stops));
    printResult(result);
    return 0;
}

void printMap(const QJsonObject &r) {
    if (r.contains("error")) {
        out() << "thousand changes on the maps: " << r["error"].toString() << Qt::endl;
        return;
    }
    const QJsonArray pages = r["pages"].toArray();
    const QJsonObject marked = r["scrollMarked"].toObject(), hidden = r["scrollHidden"].toObject();
    out() << "\nThousand changes on the change maps: generated " << pages[0].toInt() << " / " << pages[1].toInt()
          << " pages, " << r["changes"].toInt() << " changes, " << r["markedRows"].toInt()
          << " marked rows on the two maps, pixel ratio " << r["dpr"].toDouble() << "\n";
    printScroll(QStringLiteral("scroll, maps marked"), marked);
    printScroll(QStringLiteral("scroll, marks hidden"), hidden);
    out() << "  walk, 60 steps            UI busy/frame max " << fmt(r["walkMaxMs"].toDouble()) << " ms, p99 "
          << fmt(r["walkP99Ms"].toDouble()) << " ms, median " << fmt(r["walkMedianMs"].toDouble()) << " ms\n";
    out() << "  marked / hidden, p99      " << ratio(marked["busyP99Ms"].toDouble(), hidden["busyP99Ms"].toDouble())
          << " (max " << ratio(marked["busyMaxMs"].toDouble(), hidden["busyMaxMs"].toDouble()) << ")" << Qt::endl;
}


// Warm, as the single-viewer bench starts: the files in the OS cache, the engine's fonts loaded,
// the page's QML compiled, and the worker threads with memory to reuse.
void warmUp(testing::QmlEnvironment &env, QQuickWindow *window, const QString &firstPath, const QString &secondPath) {
    for (const QString &path : {firstPath, secondPath}) {
        try {
            pdf::PdfDocument::open(path)->render(0, 0.25);
        } catch (const std::exception &) {
            // The panes report the failure.
        }
    }
    {
        PageRun page(env.engine(), window, firstPath, secondPath, false);
        QElapsedTimer since;
        since.start();
        page.waitSharp(since);
        page.waitForAnnotations();
    }
    idle(100);  // the closed page's renders finish and its documents go
}

// One pair at the pixel ratio Qt was started with. Prints one result line.
int measurePair(const QString &firstPath, const QString &secondPath, bool comparing, int frameBudget, int stops) {
    QJsonObject result{{"first", QFileInfo(firstPath).fileName()},
                       {"second", QFileInfo(secondPath).fileName()},
                       {"dpr", qApp->devicePixelRatio()},
                       {"comparing", comparing}};
    testing::QmlEnvironment env;
    QQuickWindow *window = makeWindow(env);
    warmUp(env, window, firstPath, secondPath);

    // 1. The page opened to both panes sharp.
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    PageRun run(env.engine(), window, firstPath, secondPath, comparing);
    // Where the time to the first sharp viewport goes: making the page, opening both files.
    result["pageMadeMs"] = sinceOpen.nsecsElapsed() / 1e6;
    for (DocumentViewerController *pane : {&run.first(), &run.second()})
        QObject::connect(pane, &DocumentViewerController::documentLoaded, pane, [&result, &run, &sinceOpen] {
            if (run.first().status() == DocumentViewerController::Status::Ready &&
                run.second().status() == DocumentViewerController::Status::Ready && !result.contains("openedMs"))
                result["openedMs"] = sinceOpen.nsecsElapsed() / 1e6;
        });
    const std::optional<double> firstSharp = run.waitSharp(sinceOpen);
    if (!firstSharp) {
        result["error"] = run.failed() ? QStringLiteral("load failed") : QStringLiteral("not sharp in time");
        printResult(result);
        return 0;
    }
    const QList<DocumentViewer *> viewers = run.viewers();
    result["firstSharpMs"] = *firstSharp;
    result["pages"] = QJsonArray{run.first().pageCount(), run.second().pageCount()};
    result["paneSize"] = QJsonArray{viewers[0]->width(), viewers[0]->height()};
    const QList<RenderKey> firstKeys = visibleKeys(viewers, 0), secondKeys = visibleKeys(viewers, 1);
    result["firstSharpImages"] = int(firstKeys.size() + secondKeys.size());

    // 2. Page jumps in the left pane; the screen brings the right one along.
    waitForSyncGuard();
    QJsonArray jumps;
    const int pages = run.first().pageCount();
    for (const int page : {pages * 3 / 4, pages / 4, pages / 2, pages - 1}) {
        QElapsedTimer sinceJump;
        sinceJump.start();
        run.first().goToPage(std::max(1, page));
        jumps.append(run.waitSharp(sinceJump).value_or(-1));
        waitForSyncGuard();
    }
    result["jumpsMs"] = jumps;

    // 3. Synchronized scrolls at zoom 1.0 and 3.0.
    result["scroll1"] = scrollJson(scrollAtZoom(run, 1.0, frameBudget, stops));
    result["scroll3"] = scrollJson(scrollAtZoom(run, 3.0, frameBudget, stops));
    result["peakMiB"] = peakResidentMiB();
    const ComparisonDifferences &differences = *run.screen().differences();
    result["comparisonRunning"] = differences.running();
    result["changesFound"] = differences.total();

    // 4. The engine alone and mutool on the pages of the first viewport.
    result["engineFirstMs"] = engineAlone(firstPath, firstKeys) + engineAlone(secondPath, secondKeys);
    const auto mutoolFirst = mutoolDraw(firstPath, firstKeys), mutoolSecond = mutoolDraw(secondPath, secondKeys);
    if (mutoolFirst && mutoolSecond)
        result["mutoolFirstMs"] = *mutoolFirst + *mutoolSecond;
    printResult(result);
    return 0;
}

// ---- How long the comparison takes in the window, against `kelvora diff` ----

// CPU seconds this process has used so far, all threads.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool comparisonDone(const ComparisonDifferences &differences) {
    return !differences.running() && differences.progress() >= 1;
}

// Runs the event loop until the screen's comparison has finished; false after the timeout.
bool waitForComparison(const ComparisonDifferences &differences, int timeoutMs = 30 * 60 * 1000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!comparisonDone(differences) && !deadline.hasExpired())
        idle(5);
    return comparisonDone(differences);
}

// `kelvora diff FIRST SECOND` as the command runs it, its output dropped; prints its wall and
// CPU time.
int measureDiffCommand(const QString &firstPath, const QString &secondPath) {
    std::FILE *sink = std::fopen("/dev/null", "w");
    const double cpu = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    const int status = diff::runDiffCommand({firstPath, secondPath}, sink ? sink : stdout, stderr);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (sink)
        std::fclose(sink);
    printResult({{"ms", ms}, {"cpuS", cpuSeconds() - cpu}, {"status", status}});
    return 0;
}

// The comparison page made, both documents loaded, the comparison running to its end: with the
// window idle, or while the left pane scrolls up and down. Then (idle only) how long the
// comparison takes again after each option is switched. Prints one result line.
int measureComparisonTime(const QString &firstPath, const QString &secondPath, bool scrolling, int frameBudget) {
    QJsonObject result{{"dpr", qApp->devicePixelRatio()}, {"scrolling", scrolling}};
    testing::QmlEnvironment env;
    QQuickWindow *window = makeWindow(env);
    warmUp(env, window, firstPath, secondPath);

    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    PageRun run(env.engine(), window, firstPath, secondPath, true);
    ComparisonDifferences &differences = *run.screen().differences();
    for (DocumentViewerController *pane : {&run.first(), &run.second()})
        QObject::connect(pane, &DocumentViewerController::documentLoaded, pane, [&] {
            if (run.first().status() == DocumentViewerController::Status::Ready &&
                run.second().status() == DocumentViewerController::Status::Ready && !result.contains("shownMs"))
                result["shownMs"] = clock.nsecsElapsed() / 1e6;
        });
    QObject::connect(&differences, &ComparisonDifferences::changesChanged, &differences, [&] {
        if (differences.total() > 0 && !result.contains("firstChangeMs"))
            result["firstChangeMs"] = clock.nsecsElapsed() / 1e6;
    });
    QObject::connect(&differences, &ComparisonDifferences::progressChanged, &differences, [&] {
        if (differences.progress() > 0 && !result.contains("firstProgressMs"))
            result["firstProgressMs"] = clock.nsecsElapsed() / 1e6;
        if (comparisonDone(differences) && !result.contains("doneMs"))
            result["doneMs"] = clock.nsecsElapsed() / 1e6;
    });
    if (!run.waitSharp(clock)) {
        result["error"] = QStringLiteral("not sharp in time");
        printResult(result);
        return 0;
    }
    if (scrolling) {
        // Down and up the left pane at the usual pace (the right one follows) until it is done.
        QList<double> frames;
        bool down = true;
        run.first().setZoom(1.0);
        while (!comparisonDone(differences)) {
            waitForSyncGuard();
            if (down) {
                frames << scriptedScroll(run.first(), run.viewers(), frameBudget, 4).frames;
            } else {
                run.first().scrollToOffset(QPointF(0, 0));
                idle(kFrameMs);
            }
            down = !down;
        }
        result["scroll"] = scrollJson(ScrollResult{frames, {}, {}, 0, {}, 0, 0});
    }
    if (!waitForComparison(differences)) {
        result["error"] = QStringLiteral("the comparison did not finish");
        printResult(result);
        return 0;
    }
    result["cpuS"] = cpuSeconds() - cpuBefore;
    result["changesFound"] = differences.total();
    if (!scrolling) {
        // What an option switch costs once the comparison is done.
        QJsonArray toggles;
        for (int k = 0; k < 4; ++k) {
            idle(200);
            clock.restart();
            if (k % 2 == 0)
                differences.setIgnoreCase(!differences.ignoreCase());
            else
                differences.setIncludeHeaders(!differences.includeHeaders());
            toggles.append(waitForComparison(differences) ? clock.nsecsElapsed() / 1e6 : -1);
        }
        result["togglesMs"] = toggles;
        result["changesAfterToggles"] = differences.total();
    }
    result["peakMiB"] = peakResidentMiB();
    printResult(result);
    return 0;
}

// Opens and closes the comparison of the two documents `times` times in one process, each time
// until the comparison is done; prints the resident memory after each close.
int soak(const QString &firstPath, const QString &secondPath, int times) {
    testing::QmlEnvironment env;
    QQuickWindow *window = makeWindow(env);
    warmUp(env, window, firstPath, secondPath);
    QJsonArray afterClose;
    for (int i = 0; i < times; ++i) {
        {
            PageRun run(env.engine(), window, firstPath, secondPath, true);
            QElapsedTimer since;
            since.start();
            run.waitSharp(since);
            if (!waitForComparison(*run.screen().differences())) {
                printResult({{"error", QStringLiteral("the comparison did not finish")}});
                return 0;
            }
        }
        idle(5500);  // the closed page's documents go on workers, and freed memory is released twice
        afterClose.append(residentMiB("VmRSS:"));
    }
    printResult({{"afterCloseMiB", afterClose}, {"peakMiB", peakResidentMiB()}});
    return 0;
}

// Runs the comparison-time children and prints their table; `frames` paces the scrolling runs.
void comparisonTimes(const QString &first, const QString &second, bool quick, int frames) {
    out() << "\nComparison in the window against `kelvora diff` on the same files (ratios within this run)" << Qt::endl;
    // `kelvora diff` runs before and after each window run, and each run counts against the
    // mean of the two beside it: the machine's speed drifts within seconds (a shared host).
    auto runCommand = [&]() -> std::optional<double> {
        const auto command = runChild({QStringLiteral("--diff-command"), first, second}, std::nullopt);
        if (!command)
            return std::nullopt;
        out() << "  kelvora diff                    " << fmt((*command)["ms"].toDouble(), 0) << " ms ("
              << fmt((*command)["cpuS"].toDouble(), 1) << " s CPU)" << Qt::endl;
        return (*command)["ms"].toDouble();
    };
    std::optional<double> commandBefore = runCommand();
    if (!commandBefore) {
        out() << "kelvora diff gave no result" << Qt::endl;
        return;
    }
    QList<double> commandTimes{*commandBefore};
    struct Run {
        QString label;
        bool scrolling;
        double dpr;
    };
    QList<Run> runs{{QStringLiteral("window idle"), false, 1}, {QStringLiteral("window scrolling"), true, 1}};
    if (!quick)
        runs.append({QStringLiteral("window scrolling"), true, 2});
    QStringList rows;
    for (const Run &r : runs) {
        QStringList childArgs{QStringLiteral("--comparison-time"), first, second, QStringLiteral("--frames"), QString::number(frames)};
        if (r.scrolling)
            childArgs << QStringLiteral("--scrolling");
        const auto result = runChild(childArgs, r.dpr);
        const std::optional<double> commandAfter = runCommand();
        if (commandAfter)
            commandTimes << *commandAfter;
        const double commandMs = commandAfter ? (*commandBefore + *commandAfter) / 2 : *commandBefore;
        commandBefore = commandAfter ? commandAfter : commandBefore;
        const QString head = QStringLiteral("%1, pixel ratio %2").arg(r.label).arg(r.dpr);
        if (!result || result->contains("error")) {
            out() << "  " << head << ": " << (result ? (*result)["error"].toString() : QStringLiteral("no result")) << Qt::endl;
            continue;
        }
        const QJsonObject &x = *result;
        const double done = x["doneMs"].toDouble(), shown = x["shownMs"].toDouble();
        out() << "  " << head.leftJustified(32) << fmt(done, 0) << " ms from opening (" << ratio(done, commandMs)
              << " kelvora diff's " << fmt(commandMs, 0) << " ms beside it), " << fmt(x["cpuS"].toDouble(), 1) << " s CPU; both documents shown after "
              << fmt(shown, 0) << " ms, first progress " << fmt(x["firstProgressMs"].toDouble() - shown, 0)
              << " ms and first change " << fmt(x["firstChangeMs"].toDouble() - shown, 0) << " ms after that; "
              << x["changesFound"].toInt() << " changes; peak " << fmt(x["peakMiB"].toDouble(), 0) << " MiB\n";
        QString extra;
        if (x.contains("scroll")) {
            const QJsonObject s = x["scroll"].toObject();
            out() << "                                  UI busy per frame while comparing: max " << fmt(s["busyMaxMs"].toDouble())
                  << " ms, p99 " << fmt(s["busyP99Ms"].toDouble()) << " ms (" << s["frames"].toInt() << " frames)\n";
            extra = QStringLiteral("%1, %2 ms").arg(fmt(s["busyMaxMs"].toDouble()), fmt(s["busyP99Ms"].toDouble()));
        }
        QStringList toggles;
        for (const QJsonValue &ms : x["togglesMs"].toArray())
            toggles << QStringLiteral("%1 (%2)").arg(fmt(ms.toDouble(), 0), ratio(ms.toDouble(), done));
        if (!toggles.isEmpty())
            out() << "                                  again after an option switch: " << toggles.join(QStringLiteral(", "))
                  << " ms (× the first comparison)\n";
        rows << QStringLiteral("| %1 | %2 ms (%3 of %4 ms) | %5 ms / %6 ms | %7 | %8 | %9 MiB |")
                    .arg(head, fmt(done, 0), ratio(done, commandMs), fmt(commandMs, 0), fmt(x["firstProgressMs"].toDouble() - shown, 0),
                         fmt(x["firstChangeMs"].toDouble() - shown, 0), toggles.isEmpty() ? QStringLiteral("–") : toggles.join(QStringLiteral(", ")),
                         extra.isEmpty() ? QStringLiteral("–") : extra, fmt(x["peakMiB"].toDouble(), 0));
    }
    QStringList commandFigures;
    for (double ms : commandTimes)
        commandFigures << fmt(ms, 0);
    out() << "\n| run | complete, from opening (× kelvora diff beside it: " << commandFigures.join(QStringLiteral(", "))
          << " ms) | first progress / first change after both show | again after a switch (× first) | UI busy per frame while comparing: max, p99 | peak memory |\n"
          << "|---|---|---|---|---|---|\n";
    for (const QString &row : rows)
        out() << row << "\n";

    const int times = quick ? 5 : 30;
    if (const auto s = runChild({QStringLiteral("--soak"), first, second, QString::number(times)}, 1.0); s && !s->contains("error")) {
        const QJsonArray rss = (*s)["afterCloseMiB"].toArray();
        out() << "\nOpened and closed " << rss.size() << " times, each compared to the end: resident after the first close "
              << fmt(rss.first().toDouble(), 0) << " MiB, after the last " << fmt(rss.last().toDouble(), 0) << " MiB ("
              << ratio(rss.last().toDouble(), rss.first().toDouble()) << "), peak " << fmt((*s)["peakMiB"].toDouble(), 0)
              << " MiB" << Qt::endl;
    } else {
        out() << "\nSoak: no result" << Qt::endl;
    }
    out().flush();
}

void printRun(const QJsonObject &r) {
    const QString head = QStringLiteral("dpr %1, comparison %2").arg(r["dpr"].toDouble()).arg(r["comparing"].toBool() ? "running" : "off");
    if (r.contains("error")) {
        out() << head << ": " << r["error"].toString() << Qt::endl;
        return;
    }
    const QJsonArray pages = r["pages"].toArray(), pane = r["paneSize"].toArray();
    out() << head << ": " << pages[0].toInt() << " / " << pages[1].toInt() << " pages, panes of " << pane[0].toDouble()
          << "x" << pane[1].toDouble() << " logical pixels\n";
    const double first = r["firstSharpMs"].toDouble();
    out() << "  first sharp, both panes   " << fmt(first) << " ms (" << r["firstSharpImages"].toInt()
          << " images)   engine alone " << fmt(r["engineFirstMs"].toDouble()) << " ms (" << ratio(first, r["engineFirstMs"].toDouble())
          << ")";
    if (r.contains("mutoolFirstMs"))
        out() << "   mutool draw " << fmt(r["mutoolFirstMs"].toDouble()) << " ms (" << ratio(first, r["mutoolFirstMs"].toDouble()) << ")";
    out() << "\n  of which                   page made " << fmt(r["pageMadeMs"].toDouble()) << " ms, both documents open "
          << fmt(r["openedMs"].toDouble()) << " ms\n";
    QStringList jumps;
    for (const QJsonValue &ms : r["jumpsMs"].toArray())
        jumps << fmt(ms.toDouble());
    out() << "  page jumps until sharp    " << jumps.join(QStringLiteral(", ")) << " ms\n";
    printScroll(QStringLiteral("scroll at zoom 1.0"), r["scroll1"].toObject());
    printScroll(QStringLiteral("scroll at zoom 3.0"), r["scroll3"].toObject());
    out() << "  peak resident memory      " << fmt(r["peakMiB"].toDouble(), 0) << " MiB";
    if (r["comparing"].toBool())
        out() << " (comparison " << (r["comparisonRunning"].toBool() ? "still running" : "finished") << ", "
              << r["changesFound"].toInt() << " changes found)";
    out() << Qt::endl;
}

// The summary as a Markdown table, one row per run.
void printTable(const QList<QJsonObject> &runs) {
    out() << "\n| pixel ratio, comparison | first sharp, both panes (× engine / × mutool) | page jumps, max | UI busy per frame, zoom 1.0 / 3.0: max, p99 | sharp after stop, median (max), 1.0 / 3.0 | peak memory |\n";
    out() << "|---|---|---|---|---|---|\n";
    for (const QJsonObject &r : runs) {
        if (r.contains("error"))
            continue;
        const QJsonObject s1 = r["scroll1"].toObject(), s3 = r["scroll3"].toObject();
        QList<double> jumps;
        for (const QJsonValue &ms : r["jumpsMs"].toArray())
            jumps << ms.toDouble();
        const double first = r["firstSharpMs"].toDouble();
        out() << "| " << r["dpr"].toDouble() << ", " << (r["comparing"].toBool() ? "running" : "off") << " | "
              << fmt(first, 0) << " ms (" << ratio(first, r["engineFirstMs"].toDouble()) << " / "
              << ratio(first, r["mutoolFirstMs"].toDouble()) << ") | " << fmt(maximum(jumps), 0) << " ms | "
              << fmt(s1["busyMaxMs"].toDouble()) << ", " << fmt(s1["busyP99Ms"].toDouble()) << " / "
              << fmt(s3["busyMaxMs"].toDouble()) << ", " << fmt(s3["busyP99Ms"].toDouble()) << " ms | "
              << fmt(s1["sharpAfterStopMedianMs"].toDouble(), 0) << " (" << fmt(s1["sharpAfterStopMaxMs"].toDouble(), 0)
              << ") / " << fmt(s3["sharpAfterStopMedianMs"].toDouble(), 0) << " ("
              << fmt(s3["sharpAfterStopMaxMs"].toDouble(), 0) << ") ms | " << fmt(r["peakMiB"].toDouble(), 0) << " MiB |\n";
    }
    out().flush();
}

}  // namespace

// The comparison screen on one pair: each pixel ratio, the comparison running and off; then the
// comparison's own times.
void measurePairs(const QString &first, const QString &second, bool quick, bool comparisonOnly, int frames,
                  int stops) {
    out() << "Comparison screen: " << QFileInfo(first).fileName() << " against " << QFileInfo(second).fileName()
          << ", window " << kWindow.width() << "x" << kWindow.height() << " logical pixels, "
          << QThread::idealThreadCount() << " cores, synchronized scroll of the left pane in about " << frames
          << " frames of " << kFrameMs << " ms with " << stops << " stops" << (quick ? ", quick run" : "") << Qt::endl;
    QList<QJsonObject> runs;
    for (const double dpr : comparisonOnly ? QList<double>{} : quick ? QList<double>{1} : QList<double>{1, 2}) {
        for (const bool comparing : {true, false}) {
            QStringList childArgs{QStringLiteral("--child"), first, second, QStringLiteral("--frames"), QString::number(frames)};
            if (comparing)
                childArgs << QStringLiteral("--comparing");
            if (const auto result = runChild(childArgs, dpr)) {
                printRun(*result);
                runs << *result;
            } else {
                out() << "dpr " << dpr << ", comparison " << (comparing ? "running" : "off") << ": the run gave no result"
                      << Qt::endl;
            }
        }
    }
    if (!runs.isEmpty())
        printTable(runs);
    comparisonTimes(first, second, quick, frames);
}

// A thousand changes on the maps, with documents made for it.
void measureMaps(const QString &directory, int frames) {
    const QString mapFirst = QDir(directory).filePath(QStringLiteral("generated.pdf"));
    const QString mapSecond = QDir(directory).filePath(QStringLiteral("generated-edited.pdf"));
    if (writeGeneratedPair(mapFirst, mapSecond, 400, 1000) > 0) {
        if (const auto result = runChild({QStringLiteral("--map-child"), mapFirst, mapSecond, QStringLiteral("--frames"),
                                          QString::number(frames)},
                                         1))
            printMap(*result);
        else
            out() << "thousand changes on the maps: the run gave no result" << Qt::endl;
    }
}

int main(int argc, char *argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool quick = args.removeAll(QStringLiteral("--quick")) > 0;
    const bool mapOnly = args.removeAll(QStringLiteral("--map-only")) > 0;
    // The comparison's times alone, without the panes' runs.
    const bool comparisonOnly = args.removeAll(QStringLiteral("--comparison-only")) > 0;
    int frames = quick ? 240 : 1200;
    if (const qsizetype at = args.indexOf(QStringLiteral("--frames")); at >= 0 && at + 1 < args.size()) {
        frames = std::max(10, args[at + 1].toInt());
        args.remove(at, 2);
    }
    const int stops = 8;

    if (args.value(0) == QStringLiteral("--diff-command"))
        return measureDiffCommand(args.value(1), args.value(2));
    if (args.value(0) == QStringLiteral("--comparison-time") || args.value(0) == QStringLiteral("--soak")) {
        const bool scrolling = args.removeAll(QStringLiteral("--scrolling")) > 0;
        keepFreedMemoryReturnable();  // as the application does
        BenchApplication app(argc, argv);
        paceFramesToTheDisplay();
        if (args.value(0) == QStringLiteral("--soak"))
            return soak(args.value(1), args.value(2), args.value(3).toInt());
        return measureComparisonTime(args.value(1), args.value(2), scrolling, frames);
    }
    if (args.value(0) == QStringLiteral("--map-child")) {
        keepFreedMemoryReturnable();  // as the application does
        BenchApplication app(argc, argv);
        paceFramesToTheDisplay();
        return measureMap(args.value(1), args.value(2), frames, stops);
    }
    if (args.value(0) == QStringLiteral("--child")) {
        const bool comparing = args.removeAll(QStringLiteral("--comparing")) > 0;
        keepFreedMemoryReturnable();  // as the application does
        BenchApplication app(argc, argv);
        paceFramesToTheDisplay();  // as the application does
        return measurePair(args.value(1), args.value(2), comparing, frames, stops);
    }

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString first = args.value(0), second = args.value(1);
    if (args.size() < 2 && !mapOnly) {
        first = QLatin1String(kRefmanPath);
        second = writeEditedRefman(dir.path());
        if (second.isEmpty())
            out() << "Comparison screen: the R reference manual (Debian package r-doc-pdf) or qpdf is missing: skipped"
                  << Qt::endl;
    }
    if (!second.isEmpty())
        measurePairs(first, second, quick, comparisonOnly, frames, stops);
    measureMaps(dir.path(), frames);
    return 0;
}

