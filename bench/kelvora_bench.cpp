// Speed and memory of the document viewer on large real documents, compared in the same run with
// the engine alone and with `mutool draw` rendering the same pages at the same pixel size.
//
// The parent process runs one child per document and device pixel ratio (a child per run keeps
// the peak memory figures apart and lets Qt take the pixel ratio from QT_SCALE_FACTOR), then
// prints the table. Usage: kelvora_bench [--quick] [--frames N] [file.pdf ...]
#include "benchcommon.h"
#include "viewerbench.h"

#include "pdf/documentviewer.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/framepacing.h"
#include "platform/memoryrelease.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace kelvora::pdf;

namespace {

using namespace kelvora::bench;

constexpr QSize kViewport(1000, 800);  // logical pixels

class ViewerRun {
public:
    ViewerRun() {
        m_window.resize(kViewport);
        m_window.setColor(Qt::white);
        m_viewer.setParentItem(m_window.contentItem());
        m_viewer.setSize(QSizeF(kViewport));
        m_viewer.setController(&m_controller);
        QObject::connect(&m_controller, &ViewerController::annotationsChanged, [this] { m_annotationsListed = true; });
        // Nobody types a password here: a protected file is reported as failing to load.
        QObject::connect(&m_controller, &DocumentViewerController::passwordRequested,
                         [](PasswordRequest *request) { request->cancel(); });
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
        if (!m_annotationsListed && m_controller.status() != DocumentViewerController::Status::Failed)
            loop.exec();
    }

    DocumentViewer &viewer() { return m_viewer; }
    DocumentViewerController &controller() { return m_controller; }
    QQuickWindow &window() { return m_window; }

    // Runs the event loop until every visible page is drawn sharp; the elapsed ms, or empty.
    std::optional<double> waitSharp(const QElapsedTimer &since, int timeoutMs = kSharpTimeoutMs) {
        return kelvora::bench::waitSharp({&m_viewer}, since, timeoutMs, [this] {
            return m_controller.status() == DocumentViewerController::Status::Failed;
        });
    }

private:
    QQuickWindow m_window;
    DocumentViewer m_viewer;
    DocumentViewerController m_controller;
    bool m_annotationsListed = false;
};

// Sets the zoom, goes to the top and waits until it is sharp, then scrolls to the bottom.
ScrollResult scriptedScroll(ViewerRun &run, double zoom, int frameBudget, int stops) {
    DocumentViewerController &controller = run.controller();
    controller.setZoom(zoom);
    controller.scrollToOffset(QPointF(0, 0));
    QElapsedTimer settle;
    settle.start();
    run.waitSharp(settle);
    return kelvora::bench::scriptedScroll(controller, {&run.viewer()}, frameBudget, stops);
}

// One document at the pixel ratio Qt was started with. Prints one result line.
int measureDocument(const QString &path, bool scroll, int frameBudget, int stops) {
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
        printResult(result);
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
        Note note;
        note.rect = UserSpaceRect(50, 50, 20, 20);
        note.contents = QStringLiteral("bench");
        run.controller().addUnsavedNote(1, note);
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
    printResult(result);
    return 0;
}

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
    for (const char *name : {"scroll1", "scroll3"})
        if (r.contains(name))
            printScroll(QByteArray(name) == "scroll1" ? "scroll at zoom 1.0" : "scroll at zoom 3.0", r[name].toObject());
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
    for (const char *path : {kRefmanPath, kPgfManualPath})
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

std::optional<QJsonObject> runInChild(const QString &path, double dpr, const QStringList &extra) {
    return runChild(QStringList{QStringLiteral("--child"), path} + extra, dpr);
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
        kelvora::keepFreedMemoryReturnable();  // as the application does
        BenchApplication app(argc, argv);
        kelvora::paceFramesToTheDisplay();  // as the application does
        try {
            return measureDocument(args.value(1), !noScroll, frames, stops);
        } catch (const std::exception &error) {
            printResult(QJsonObject{{"file", QFileInfo(args.value(1)).fileName()},
                                    {"dpr", app.devicePixelRatio()},
                                    {"error", QString::fromUtf8(error.what())}});
            return 0;
        }
    }

    QCoreApplication app(argc, argv);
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
            const auto result = runInChild(document, dpr, extra);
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
            const auto result = runInChild(document, 1, extra + QStringList{QStringLiteral("--no-scroll")});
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
