// Speed and memory of the document viewer on large real documents, compared in the same run with
// the engine alone and with `mutool draw` rendering the same pages at the same pixel size.
//
// The parent process runs one child per document and device pixel ratio (a child per run keeps
// the peak memory figures apart and lets Qt take the pixel ratio from QT_SCALE_FACTOR), then
// prints the table. Usage: kelvora_bench [--quick] [--frames N] [file.pdf ...]
#include "pdf/documentviewer.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/engine/notedocument.h"
#include "pdf/engine/pdfdocument.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSet>
#include <QTemporaryFile>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace kelvora::pdf;

namespace {

constexpr QSize kViewport(1000, 800);  // logical pixels
constexpr int kFrameMs = 16;
constexpr int kSharpTimeoutMs = 60000;
constexpr char kResultTag[] = "@@result ";

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

// Peak resident memory of this process so far, in MiB (Linux; -1 elsewhere).
double peakResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

double percentile(QList<double> values, double p) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype index = std::min(values.size() - 1, qsizetype(std::ceil(p / 100.0 * values.size())) - 1);
    return values[std::max<qsizetype>(0, index)];
}

double median(const QList<double> &values) { return percentile(values, 50); }

// Time the UI thread spends handling events (input, timers, posted results of the render
// threads, scene-graph updates and frames), summed per frame slot. Every event reaches the
// application object's notify(), so timing the outermost calls there covers all of it.
class BusyMeter {
public:
    static BusyMeter &instance() {
        static BusyMeter meter;
        return meter;
    }
    struct LongEvent {
        double ms = 0;
        QString what;
    };

    void enter() {
        if (m_depth++ == 0)
            m_enteredAt = m_clock.nsecsElapsed();
    }
    // The receiver may be gone by now (deferred deletes), so the caller notes what it was before.
    void leave(const char *receiverClass, bool toWindow, QEvent::Type type) {
        if (--m_depth != 0)
            return;
        const qint64 spent = m_clock.nsecsElapsed() - m_enteredAt;
        m_current += spent;
        // Drawing the window's frame: on the software and basic render loops that runs on this
        // thread, on a threaded GPU loop it would not. Kept apart so both views can be printed.
        if (toWindow && (type == QEvent::Timer || type == QEvent::UpdateRequest))
            m_currentDrawing += spent;
        if (m_running && spent / 1e6 > m_longest.ms)
            m_longest = {spent / 1e6, QStringLiteral("%1 to %2").arg(int(type)).arg(QString::fromLatin1(receiverClass))};
    }
    void start() {
        m_running = true;
        m_frames.clear();
        m_framesWithoutDrawing.clear();
        m_current = 0;
        m_currentDrawing = 0;
        m_longest = {};
    }
    QList<double> framesWithoutDrawing() const { return m_framesWithoutDrawing; }
    // The single longest event since start(): which event type went to which class.
    LongEvent longest() const { return m_longest; }
    // Closes the current frame slot; called by the frame clock from inside an event.
    void nextFrame() {
        if (!m_running)
            return;
        const qint64 now = m_clock.nsecsElapsed();
        qint64 busy = m_current;
        if (m_depth > 0) {
            busy += now - m_enteredAt;
            m_enteredAt = now;
        }
        m_frames.append(busy / 1e6);
        m_framesWithoutDrawing.append((busy - m_currentDrawing) / 1e6);
        m_current = 0;
        m_currentDrawing = 0;
    }
    QList<double> stop() {
        m_running = false;
        return m_frames;
    }

private:
    BusyMeter() { m_clock.start(); }
    QElapsedTimer m_clock;
    int m_depth = 0;
    bool m_running = false;
    qint64 m_enteredAt = 0;
    qint64 m_current = 0;
    qint64 m_currentDrawing = 0;
    QList<double> m_frames;
    QList<double> m_framesWithoutDrawing;
    LongEvent m_longest;
};

class BenchApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        const char *receiverClass = receiver->metaObject()->className();
        const bool toWindow = qobject_cast<QQuickWindow *>(receiver) != nullptr;
        const QEvent::Type type = event->type();
        BusyMeter::instance().enter();
        const bool handled = QGuiApplication::notify(receiver, event);
        BusyMeter::instance().leave(receiverClass, toWindow, type);
        return handled;
    }
};

class ViewerRun {
public:
    ViewerRun() {
        m_window.resize(kViewport);
        m_window.setColor(Qt::white);
        m_viewer.setParentItem(m_window.contentItem());
        m_viewer.setSize(QSizeF(kViewport));
        m_viewer.setController(&m_controller);
        QObject::connect(&m_controller, &ViewerController::annotationsChanged, [this] { m_annotationsListed = true; });
        m_window.show();
        // The window's first frame is start-up work, not the viewer's: let it go out first.
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        deadline.start(5000);
        loop.exec();
    }

    // Runs the event loop until the file's own annotations are listed (read after the load).
    void waitForAnnotations() {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_controller, &ViewerController::annotationsChanged, &loop, &QEventLoop::quit);
        deadline.start(kSharpTimeoutMs);
        if (!m_annotationsListed)
            loop.exec();
    }

    DocumentViewer &viewer() { return m_viewer; }
    DocumentViewerController &controller() { return m_controller; }
    QQuickWindow &window() { return m_window; }

    // Runs the event loop until every visible page is drawn sharp; the elapsed ms, or empty.
    std::optional<double> waitSharp(const QElapsedTimer &since, int timeoutMs = kSharpTimeoutMs) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_viewer, &DocumentViewer::renderComplete, &loop, &QEventLoop::quit);
        QObject::connect(&m_controller, &DocumentViewerController::loadFailed, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
        while (!m_viewer.isRenderComplete() && deadline.isActive() && m_controller.status() != DocumentViewerController::Status::Failed)
            loop.exec();
        if (!m_viewer.isRenderComplete())
            return std::nullopt;
        return since.nsecsElapsed() / 1e6;
    }

private:
    QQuickWindow m_window;
    DocumentViewer m_viewer;
    DocumentViewerController m_controller;
    bool m_annotationsListed = false;
};

QJsonObject keyJson(const RenderKey &key) {
    return {{"page", key.page},
            {"scaleMilli", key.scaleMilli},
            {"tile", QJsonArray{key.tile.x(), key.tile.y(), key.tile.width(), key.tile.height()}}};
}

// Opens the document afresh and renders the keys one after another, as the viewer had to.
double engineAlone(const QString &path, const QList<RenderKey> &keys) {
    QElapsedTimer timer;
    timer.start();
    auto document = PdfDocument::open(path);
    for (const RenderKey &key : keys)
        document->render(key.page, key.scale(), key.tile);
    return timer.nsecsElapsed() / 1e6;
}

// The same pages through `mutool draw` at the same resolution (whole pages; tiles are not
// something it renders on their own). Empty when mutool is missing.
std::optional<double> mutoolDraw(const QString &path, const QList<RenderKey> &keys) {
    QMap<int, QSet<int>> pagesByScale;
    for (const RenderKey &key : keys)
        pagesByScale[key.scaleMilli].insert(key.page + 1);
    QElapsedTimer timer;
    timer.start();
    for (auto it = pagesByScale.cbegin(); it != pagesByScale.cend(); ++it) {
        QList<int> pages(it.value().begin(), it.value().end());
        std::sort(pages.begin(), pages.end());
        QStringList pageList;
        for (int page : pages)
            pageList << QString::number(page);
        QProcess mutool;
        mutool.start(QStringLiteral("mutool"),
                     {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                      QStringLiteral("-F"), QStringLiteral("pnm"), QStringLiteral("-r"),
                      QString::number(it.key() / 1000.0 * 72.0, 'f', 3), path, pageList.join(',')});
        if (!mutool.waitForFinished(120000) || mutool.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
    }
    return timer.nsecsElapsed() / 1e6;
}

struct ScrollResult {
    QList<double> frames;  // ms busy per frame slot
    QList<double> framesWithoutDrawing;  // the same without drawing the window
    QList<double> sharpAfterStop;  // ms
    int stopsTimedOut = 0;
    BusyMeter::LongEvent longest;
    double seconds = 0;
    double pagesPerSecond = 0;
};

// Scrolls from the top to the bottom at a steady pace, one step per frame slot, and stops a few
// times on the way to see how soon the viewport turns sharp.
ScrollResult scriptedScroll(ViewerRun &run, double zoom, int frameBudget, int stops) {
    DocumentViewerController &controller = run.controller();
    controller.setZoom(zoom);
    controller.scrollToOffset(QPointF(0, 0));
    QElapsedTimer settle;
    settle.start();
    run.waitSharp(settle);

    const double total = controller.maxScrollOffset().y();
    const double step = std::max(kViewport.height() * 0.25, total / frameBudget);
    const int stepsPerStop = std::max(1, int(std::ceil(total / step)) / (stops + 1));

    ScrollResult result;
    BusyMeter &meter = BusyMeter::instance();
    QTimer frameClock;
    frameClock.setTimerType(Qt::PreciseTimer);
    frameClock.setInterval(kFrameMs);
    bool scrolling = true;
    int sinceStop = 0;
    std::optional<QElapsedTimer> stoppedAt;
    QEventLoop loop;

    bool atEnd = false;
    auto stop = [&] {
        scrolling = false;
        stoppedAt.emplace();
        stoppedAt->start();
    };
    // A stop ends when the viewer reports every visible page sharp; then the scroll resumes.
    auto stopDone = [&](bool sharp) {
        if (sharp)
            result.sharpAfterStop << stoppedAt->nsecsElapsed() / 1e6;
        else
            ++result.stopsTimedOut;
        stoppedAt.reset();
        if (atEnd) {
            loop.quit();
            return;
        }
        scrolling = true;
        sinceStop = 0;
    };
    QObject::connect(&run.viewer(), &DocumentViewer::renderComplete, &loop, [&] {
        if (stoppedAt)
            stopDone(true);
    });
    QObject::connect(&frameClock, &QTimer::timeout, &loop, [&] {
        meter.nextFrame();
        if (stoppedAt) {
            if (run.viewer().isRenderComplete())
                stopDone(true);
            else if (stoppedAt->elapsed() > 10000)
                stopDone(false);
            return;
        }
        if (!scrolling)
            return;
        const double before = controller.scrollOffset().y();
        controller.scrollBy(QPointF(0, step));
        const double after = controller.scrollOffset().y();
        const bool bottom = after >= total - 0.5 || after <= before;
        if (bottom || ++sinceStop >= stepsPerStop) {
            atEnd = bottom;
            stop();
            if (run.viewer().isRenderComplete())
                stopDone(true);
        }
    });

    QElapsedTimer wall;
    wall.start();
    meter.start();
    frameClock.start();
    loop.exec();
    frameClock.stop();
    result.frames = meter.stop();
    result.longest = meter.longest();
    result.framesWithoutDrawing = meter.framesWithoutDrawing();
    result.seconds = wall.elapsed() / 1000.0;
    result.pagesPerSecond = controller.pageCount() / std::max(0.001, result.seconds);
    return result;
}

QJsonObject scrollJson(const ScrollResult &scroll) {
    QJsonArray stops;
    for (double ms : scroll.sharpAfterStop)
        stops.append(ms);
    return {{"frames", scroll.frames.size()},
            {"busyMaxMs", scroll.frames.isEmpty() ? 0 : *std::max_element(scroll.frames.begin(), scroll.frames.end())},
            {"busyP99Ms", percentile(scroll.frames, 99)},
            {"busyNoDrawMaxMs", scroll.framesWithoutDrawing.isEmpty() ? 0 : *std::max_element(scroll.framesWithoutDrawing.begin(), scroll.framesWithoutDrawing.end())},
            {"busyNoDrawP99Ms", percentile(scroll.framesWithoutDrawing, 99)},
            {"framesOver8Ms", int(std::count_if(scroll.frames.begin(), scroll.frames.end(), [](double ms) { return ms > 8; }))},
            {"sharpAfterStopMedianMs", median(scroll.sharpAfterStop)},
            {"sharpAfterStopMaxMs", scroll.sharpAfterStop.isEmpty() ? 0 : *std::max_element(scroll.sharpAfterStop.begin(), scroll.sharpAfterStop.end())},
            {"stops", stops},
            {"stopsTimedOut", scroll.stopsTimedOut},
            {"longestEventMs", scroll.longest.ms},
            {"longestEvent", scroll.longest.what},
            {"seconds", scroll.seconds},
            {"pagesPerSecond", scroll.pagesPerSecond}};
}

// One document at the pixel ratio Qt was started with. Prints one result line.
int runChild(const QString &path, bool scroll, int frameBudget, int stops) {
    QJsonObject result{{"file", QFileInfo(path).fileName()}, {"dpr", qApp->devicePixelRatio()}};
    // Both the viewer and the engine-alone figures start warm: file in the OS cache, MuPDF's
    // built-in fonts loaded, and the threads each side opens and renders on have memory to
    // reuse. Otherwise whichever runs first pays for both, and the viewer's fresh worker threads
    // pay the kernel for every new page of memory that the main thread got back from the
    // warm-up. So the engine warms up here and the viewer through a throwaway viewer.
    try {
        PdfDocument::open(path)->render(0, 0.25);
    } catch (const std::exception &) {
        // The viewer reports the failure below.
    }
    {
        ViewerRun warmUp;
        QElapsedTimer since;
        since.start();
        warmUp.controller().load(path);
        warmUp.waitSharp(since);
        warmUp.waitForAnnotations();  // the background read also runs on the threads to warm
    }
    ViewerRun run;
    result["graphicsApi"] = int(run.window().rendererInterface()->graphicsApi());

    // 1. Load request to the first sharp viewport.
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    run.controller().load(path);
    const std::optional<double> firstSharp = run.waitSharp(sinceLoad);
    if (!firstSharp) {
        result["error"] = run.controller().status() == DocumentViewerController::Status::Failed
                              ? QStringLiteral("load failed")
                              : QStringLiteral("not sharp in time");
        out() << kResultTag << QJsonDocument(result).toJson(QJsonDocument::Compact) << Qt::endl;
        return 0;
    }
    result["pages"] = run.controller().pageCount();
    result["firstSharpMs"] = *firstSharp;
    const QList<RenderKey> firstKeys = run.viewer().visibleRenderKeys();
    QJsonArray keys;
    for (const RenderKey &key : firstKeys)
        keys.append(keyJson(key));
    result["firstKeys"] = keys;

    // 2. A jump far ahead.
    const int farPage = std::max(1, run.controller().pageCount() * 3 / 4);
    QElapsedTimer sinceJump;
    sinceJump.start();
    run.controller().goToPage(farPage);
    result["jumpPage"] = farPage;
    result["jumpSharpMs"] = run.waitSharp(sinceJump).value_or(-1);
    const QList<RenderKey> jumpKeys = run.viewer().visibleRenderKeys();

    // 3. Scripted scrolls at zoom 1.0 and 3.0.
    if (scroll) {
        result["scroll1"] = scrollJson(scriptedScroll(run, 1.0, frameBudget, stops));
        result["scroll3"] = scrollJson(scriptedScroll(run, 3.0, frameBudget, stops));
    }
    result["peakMiB"] = peakResidentMiB();

    // 4. Export with one added note, as "Save Annotations" does: how long it takes off the UI
    // thread, and the longest single event the UI thread handled meanwhile (big documents only).
    if (scroll) {
        TextNote note;
        note.rect = QRectF(50, 50, 20, 20);
        note.contents = QStringLiteral("bench");
        run.controller().addTextNote(1, note);
        BusyMeter::instance().start();
        QElapsedTimer sinceExport;
        sinceExport.start();
        QFutureWatcher<QByteArray> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(run.controller().exportDocument());
        if (!watcher.isFinished())
            loop.exec();
        result["exportMs"] = sinceExport.nsecsElapsed() / 1e6;
        BusyMeter::instance().stop();
        result["exportLongestUiMs"] = BusyMeter::instance().longest().ms;
        try {
            result["exportMiB"] = watcher.future().result().size() / 1048576.0;
        } catch (const std::exception &e) {
            result["exportError"] = QString::fromUtf8(e.what());
        }
    }

    // 5. The engine alone and mutool on the same pages at the same size.
    result["engineFirstMs"] = engineAlone(path, firstKeys);
    result["engineJumpMs"] = engineAlone(path, jumpKeys);
    if (const auto mutool = mutoolDraw(path, firstKeys))
        result["mutoolFirstMs"] = *mutool;
    out() << kResultTag << QJsonDocument(result).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}

QString fmt(double value, int decimals = 1) { return QString::number(value, 'f', decimals); }

QString ratio(double a, double b) { return b > 0 ? fmt(a / b, 2) + QStringLiteral("×") : QStringLiteral("-"); }

void printRun(const QJsonObject &r) {
    const QString head = QStringLiteral("%1 (dpr %2)").arg(r["file"].toString()).arg(r["dpr"].toDouble());
    if (r.contains("error")) {
        out() << head << ": " << r["error"].toString() << Qt::endl;
        return;
    }
    const double first = r["firstSharpMs"].toDouble();
    const double engine = r["engineFirstMs"].toDouble();
    out() << head << ", " << r["pages"].toInt() << " pages, " << r["firstKeys"].toArray().size()
          << " images in the first viewport\n";
    out() << "  first sharp viewport      " << fmt(first) << " ms   engine alone " << fmt(engine) << " ms ("
          << ratio(first, engine) << ")";
    if (r.contains("mutoolFirstMs"))
        out() << "   mutool draw " << fmt(r["mutoolFirstMs"].toDouble()) << " ms (" << ratio(first, r["mutoolFirstMs"].toDouble())
              << ")";
    out() << "\n";
    out() << "  jump to page " << r["jumpPage"].toInt() << "         " << fmt(r["jumpSharpMs"].toDouble())
          << " ms   engine alone " << fmt(r["engineJumpMs"].toDouble()) << " ms ("
          << ratio(r["jumpSharpMs"].toDouble(), r["engineJumpMs"].toDouble()) << ", engine includes the open)\n";
    for (const char *name : {"scroll1", "scroll3"}) {
        if (!r.contains(name))
            continue;
        const QJsonObject s = r[name].toObject();
        out() << "  scroll at zoom " << (QByteArray(name) == "scroll1" ? "1.0" : "3.0") << "       UI busy/frame max "
              << fmt(s["busyMaxMs"].toDouble()) << " ms, p99 " << fmt(s["busyP99Ms"].toDouble()) << " ms, "
              << s["framesOver8Ms"].toInt() << "/" << s["frames"].toInt() << " frames > 8 ms; sharp after stop median "
              << fmt(s["sharpAfterStopMedianMs"].toDouble()) << " ms (max " << fmt(s["sharpAfterStopMaxMs"].toDouble())
              << ", " << s["stops"].toArray().size() << " stops";
        if (s["stopsTimedOut"].toInt() > 0)
            out() << ", " << s["stopsTimedOut"].toInt() << " not sharp within 10 s";
        out() << "); " << fmt(s["seconds"].toDouble()) << " s, " << fmt(s["pagesPerSecond"].toDouble(), 0)
              << " pages/s\n";
        out() << "                            without drawing the window: max " << fmt(s["busyNoDrawMaxMs"].toDouble())
              << " ms, p99 " << fmt(s["busyNoDrawP99Ms"].toDouble()) << " ms; longest single event "
              << fmt(s["longestEventMs"].toDouble()) << " ms (event type " << s["longestEvent"].toString() << ")\n";
    }
    if (r.contains("exportMs")) {
        out() << "  export with one new note  " << fmt(r["exportMs"].toDouble()) << " ms off the UI thread";
        if (r.contains("exportError"))
            out() << " (failed: " << r["exportError"].toString() << ")";
        else
            out() << " (" << fmt(r["exportMiB"].toDouble()) << " MiB)";
        out() << "; longest UI event meanwhile " << fmt(r["exportLongestUiMs"].toDouble()) << " ms\n";
    }
    out() << "  peak resident memory      " << fmt(r["peakMiB"].toDouble(), 0) << " MiB" << Qt::endl;
}

QStringList defaultDocuments() {
    QStringList files;
    // Large real documents from Debian packages (installed by `make bench`).
    for (const char *path : {"/usr/share/R/doc/manual/refman.pdf", "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf"})
        if (QFileInfo::exists(QString::fromLatin1(path)))
            files << QString::fromLatin1(path);
    return files;
}

QStringList corpusDocuments() {
    QStringList files;
    QDir corpus(QStringLiteral(KELVORA_BENCH_CORPUS));
    for (const QString &dir : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString &file : QDir(corpus.filePath(dir)).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
            files << corpus.filePath(dir + QLatin1Char('/') + file);
    return files;
}

std::optional<QJsonObject> runInChild(const QString &self, const QString &path, double dpr, const QStringList &extra) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(dpr));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, QStringList{QStringLiteral("--child"), path} + extra);
    if (!child.waitForFinished(30 * 60 * 1000))
        return std::nullopt;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith(kResultTag))
            return QJsonDocument::fromJson(line.mid(int(qstrlen(kResultTag)))).object();
    return std::nullopt;
}

}  // namespace

int main(int argc, char *argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool quick = args.removeAll(QStringLiteral("--quick")) > 0;
    int frames = quick ? 240 : 1200;
    if (const qsizetype at = args.indexOf(QStringLiteral("--frames")); at >= 0 && at + 1 < args.size()) {
        frames = std::max(10, args[at + 1].toInt());
        args.remove(at, 2);
    }
    const int stops = 8;

    if (args.value(0) == QStringLiteral("--child")) {
        const bool noScroll = args.removeAll(QStringLiteral("--no-scroll")) > 0;
        BenchApplication app(argc, argv);
        try {
            return runChild(args.value(1), !noScroll, frames, stops);
        } catch (const std::exception &error) {
            out() << kResultTag
                  << QJsonDocument(QJsonObject{{"file", QFileInfo(args.value(1)).fileName()},
                                               {"dpr", app.devicePixelRatio()},
                                               {"error", QString::fromUtf8(error.what())}})
                         .toJson(QJsonDocument::Compact)
                  << Qt::endl;
            return 0;
        }
    }

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList documents = args.isEmpty() ? defaultDocuments() : args;
    const QList<double> ratios = quick ? QList<double>{1} : QList<double>{1, 2};
    out() << "Viewport " << kViewport.width() << "x" << kViewport.height() << " logical pixels, " << QThread::idealThreadCount()
          << " cores, scripted scroll in about " << frames << " frames of " << kFrameMs << " ms with " << stops
          << " stops" << (quick ? ", quick run" : "") << Qt::endl;
    QElapsedTimer total;
    total.start();

    QStringList extra{QStringLiteral("--frames"), QString::number(frames)};
    for (const QString &document : documents) {
        for (double dpr : ratios) {
            const auto result = runInChild(self, document, dpr, extra);
            if (result)
                printRun(*result);
            else
                out() << QFileInfo(document).fileName() << " (dpr " << dpr << "): the run gave no result" << Qt::endl;
        }
    }

    // Small real-world files: first sharp viewport against the engine alone, no scrolling.
    const QStringList corpus = args.isEmpty() ? corpusDocuments() : QStringList();
    if (!corpus.isEmpty()) {
        out() << "\nCorpus (" << corpus.size() << " files, dpr 1): first sharp viewport / engine alone / mutool draw, ms"
              << Qt::endl;
        QList<double> viewerToEngine;
        for (const QString &document : corpus) {
            const auto result = runInChild(self, document, 1, extra + QStringList{QStringLiteral("--no-scroll")});
            if (!result) {
                out() << "  " << QFileInfo(document).fileName() << ": no result" << Qt::endl;
                continue;
            }
            const QJsonObject &r = *result;
            if (r.contains("error")) {
                out() << "  " << r["file"].toString() << ": " << r["error"].toString() << Qt::endl;
                continue;
            }
            const double first = r["firstSharpMs"].toDouble();
            const double engine = r["engineFirstMs"].toDouble();
            viewerToEngine << first / std::max(0.001, engine);
            out() << "  " << r["file"].toString() << ": " << fmt(first) << " / " << fmt(engine) << " / "
                  << fmt(r["mutoolFirstMs"].toDouble()) << " (" << ratio(first, engine) << " engine)" << Qt::endl;
        }
        if (!viewerToEngine.isEmpty())
            out() << "  median first-sharp ratio to the engine alone: " << fmt(median(viewerToEngine), 2) << "×" << Qt::endl;
    }
    out() << "\nTotal bench time " << fmt(total.elapsed() / 1000.0) << " s" << Qt::endl;
    return 0;
}
