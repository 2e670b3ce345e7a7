/*
 * Times the UI thread and the viewer for the benches. BenchApplication::notify brackets each event
 * with BusyMeter's enter and leave, and the frame clock in scriptedScroll cuts the running sum
 * into slots with nextFrame. Waiting happens in local event loops that viewer signals wake and
 * that then check allSharp again, so events are still handled meanwhile. The meter is one shared
 * object: read its figures after stop() and before the next start() clears them. engineAlone and
 * mutoolDraw take render keys the viewer showed and time the same pages without it.
 */
#include "viewerbench.h"

#include "benchcommon.h"

#include "pdf/documentviewer.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/engine/pdfdocument.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kelvora::bench {

using pdf::DocumentViewer;
using pdf::DocumentViewerController;
using pdf::RenderKey;

BusyMeter &BusyMeter::instance() {
    static BusyMeter meter;
    return meter;
}

// Handling one event can deliver others inside it; only the outermost call takes the time, so
// nested events are not counted twice.
void BusyMeter::enter() {
    if (m_depth++ == 0)
        m_enteredAt = m_clock.nsecsElapsed();
}

void BusyMeter::leave(const char *receiverClass, bool toWindow, QEvent::Type type) {
    if (--m_depth != 0)
        return;
    const qint64 spent = m_clock.nsecsElapsed() - m_enteredAt;
    m_current += spent;
    // Drawing the window's frame: on the software and basic render loops that runs on this
    // thread, on a threaded GPU loop it would not. Kept apart so both views can be printed.
    if (toWindow && (type == QEvent::Timer || type == QEvent::UpdateRequest))
        m_currentDrawing += spent;
    // An event during which nextFrame() ran counts here only from that cut on. A 12 ms timer event
    // to a QTimer is kept as 12 and "1 to QTimer".
    if (m_running && spent / 1e6 > m_longest.ms)
        m_longest = {spent / 1e6, QStringLiteral("%1 to %2").arg(int(type)).arg(QString::fromLatin1(receiverClass))};
}

// Leaves m_depth alone, since an event may be open now whose leave() is still to come.
void BusyMeter::start() {
    m_running = true;
    m_frames.clear();
    m_framesWithoutDrawing.clear();
    m_current = 0;
    m_currentDrawing = 0;
    m_longest = {};
}

void BusyMeter::nextFrame() {
    if (!m_running)
        return;
    const qint64 now = m_clock.nsecsElapsed();
    qint64 busy = m_current;
    // The event that calls this is still open, so its time is split at the cut. With 5 ms of
    // finished events and 2 ms spent in this one, the slot gets 7 ms and the rest of the event
    // goes to the next slot.
    if (m_depth > 0) {
        busy += now - m_enteredAt;
        m_enteredAt = now;
    }
    m_frames.append(busy / 1e6);
    m_framesWithoutDrawing.append((busy - m_currentDrawing) / 1e6);
    m_current = 0;
    m_currentDrawing = 0;
}

// The slot still open since the last nextFrame() is dropped, not added as a short frame.
QList<double> BusyMeter::stop() {
    m_running = false;
    return m_frames;
}

bool BenchApplication::notify(QObject *receiver, QEvent *event) {
    const char *receiverClass = receiver->metaObject()->className();
    const bool toWindow = qobject_cast<QQuickWindow *>(receiver) != nullptr;
    const QEvent::Type type = event->type();
    BusyMeter::instance().enter();
    const bool handled = QGuiApplication::notify(receiver, event);
    BusyMeter::instance().leave(receiverClass, toWindow, type);
    return handled;
}

namespace {

bool allSharp(const QList<DocumentViewer *> &viewers) {
    return std::all_of(viewers.begin(), viewers.end(), [](DocumentViewer *v) { return v->isRenderComplete(); });
}

}  // namespace

std::optional<double> waitSharp(const QList<DocumentViewer *> &viewers, const QElapsedTimer &since, int timeoutMs,
                                const std::function<bool()> &failed) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (DocumentViewer *viewer : viewers) {
        QObject::connect(viewer, &DocumentViewer::renderComplete, &loop, &QEventLoop::quit);
        if (DocumentViewerController *controller = viewer->controller())
            QObject::connect(controller, &DocumentViewerController::loadFailed, &loop, &QEventLoop::quit);
    }
    deadline.start(timeoutMs);
    // The state is checked before the first wait, because viewers that are already sharp or a load
    // that has already failed may send no further signal. A wake-up from one viewer only leads to
    // a new check of them all.
    while (!allSharp(viewers) && deadline.isActive() && !(failed && failed()))
        loop.exec();
    // Decided by the viewers and not by the timer, so pages that became sharp just as the deadline
    // passed still count.
    if (!allSharp(viewers))
        return std::nullopt;
    return since.nsecsElapsed() / 1e6;
}

void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

ScrollResult scriptedScroll(DocumentViewerController &controller, const QList<DocumentViewer *> &viewers,
                            int frameBudget, int stops) {
    const double total = controller.maxScrollOffset().y();
    // At least a quarter of the viewport per step, so a short document needs fewer frames than the
    // budget. With height 800, budget 1200 and total 480000, the step is max(200, 400) = 400.
    const double step = std::max(controller.viewportSize().height() * 0.25, total / frameBudget);
    // Continuing that example with 8 stops: 1200 steps / 9 gives 133 steps between stops. The
    // division rounds down, so the number of stops is approximate; the bottom adds one of its own.
    const int stepsPerStop = std::max(1, int(std::ceil(total / step)) / (stops + 1));

    ScrollResult result;
    BusyMeter &meter = BusyMeter::instance();
    QTimer frameClock;
    frameClock.setTimerType(Qt::PreciseTimer);
    frameClock.setInterval(kFrameMs);
    bool scrolling = true;
    int sinceStop = 0;
    // Holds a value exactly while a stop lasts; the handlers below use it to tell a stop from
    // scrolling.
    std::optional<QElapsedTimer> stoppedAt;
    QEventLoop loop;

    bool atEnd = false;
    auto stop = [&] {
        scrolling = false;
        stoppedAt.emplace();
        stoppedAt->start();
    };
    // A stop ends when every viewer reports every visible page sharp; then the scroll resumes.
    auto stopDone = [&](bool sharp) {
        if (sharp)
            result.sharpAfterStop << stoppedAt->nsecsElapsed() / 1e6;
        else
            ++result.stopsTimedOut;
        // Cleared at once so that a later renderComplete or tick cannot record the same stop
        // twice. At the end `scrolling` stays false, so a late tick does not scroll again.
        stoppedAt.reset();
        if (atEnd) {
            loop.quit();
            return;
        }
        scrolling = true;
        sinceStop = 0;
    };
    for (DocumentViewer *viewer : viewers)
        QObject::connect(viewer, &DocumentViewer::renderComplete, &loop, [&] {
            if (stoppedAt && allSharp(viewers))
                stopDone(true);
        });
    QObject::connect(&frameClock, &QTimer::timeout, &loop, [&] {
        // Comes first, so the scroll step made below is charged to the slot that starts now. Ticks
        // during a stop close slots too.
        meter.nextFrame();
        if (stoppedAt) {
            if (allSharp(viewers))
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
        // `total` is read once at the start; the second test ends the run if the offset stops
        // moving short of it. A document that fits the viewport ends on the first tick.
        const bool bottom = after >= total - 0.5 || after <= before;
        if (bottom || ++sinceStop >= stepsPerStop) {
            atEnd = bottom;
            stop();
            // Pages may be sharp already after the step; the stop then ends here with a time near
            // zero.
            if (allSharp(viewers))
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
    // The time includes the stops, so this is the pace of the whole run, not of the scrolling
    // alone.
    result.pagesPerSecond = controller.pageCount() / std::max(0.001, result.seconds);
    return result;
}

// Stops that timed out appear only in "stopsTimedOut"; the "stops" array and the sharp-after-stop
// figures leave them out.
QJsonObject scrollJson(const ScrollResult &scroll) {
    QJsonArray stops;
    for (double ms : scroll.sharpAfterStop)
        stops.append(ms);
    return {{"frames", scroll.frames.size()},
            {"busyMaxMs", maximum(scroll.frames)},
            {"busyP99Ms", percentile(scroll.frames, 99)},
            {"busyNoDrawMaxMs", maximum(scroll.framesWithoutDrawing)},
            {"busyNoDrawP99Ms", percentile(scroll.framesWithoutDrawing, 99)},
            {"framesOver8Ms", int(std::count_if(scroll.frames.begin(), scroll.frames.end(), [](double ms) { return ms > 8; }))},
            {"sharpAfterStopMedianMs", median(scroll.sharpAfterStop)},
            {"sharpAfterStopMaxMs", maximum(scroll.sharpAfterStop)},
            {"stops", stops},
            {"stopsTimedOut", scroll.stopsTimedOut},
            {"longestEventMs", scroll.longest.ms},
            {"longestEvent", scroll.longest.what},
            {"seconds", scroll.seconds},
            {"pagesPerSecond", scroll.pagesPerSecond}};
}

// Reads the keys scrollJson writes. A key renamed in only one of the two prints as 0 without an
// error.
void printScroll(const QString &label, const QJsonObject &s) {
    out() << "  " << label.leftJustified(26) << "UI busy/frame max " << fmt(s["busyMaxMs"].toDouble()) << " ms, p99 "
          << fmt(s["busyP99Ms"].toDouble()) << " ms, " << s["framesOver8Ms"].toInt() << "/" << s["frames"].toInt()
          << " frames > 8 ms; sharp after stop median " << fmt(s["sharpAfterStopMedianMs"].toDouble()) << " ms (max "
          << fmt(s["sharpAfterStopMaxMs"].toDouble()) << ", " << s["stops"].toArray().size() << " stops";
    if (s["stopsTimedOut"].toInt() > 0)
        out() << ", " << s["stopsTimedOut"].toInt() << " not sharp within 10 s";
    out() << "); " << fmt(s["seconds"].toDouble()) << " s, " << fmt(s["pagesPerSecond"].toDouble(), 0) << " pages/s\n";
    out() << "                            without drawing the window: max " << fmt(s["busyNoDrawMaxMs"].toDouble())
          << " ms, p99 " << fmt(s["busyNoDrawP99Ms"].toDouble()) << " ms; longest single event "
          << fmt(s["longestEventMs"].toDouble()) << " ms (event type " << s["longestEvent"].toString() << ")\n";
}

QJsonObject keyJson(const RenderKey &key) {
    return {{"page", key.page},
            {"scaleMilli", key.scaleMilli},
            {"tile", QJsonArray{key.tile.x(), key.tile.y(), key.tile.width(), key.tile.height()}}};
}

// The clock starts before the open, so the result includes opening the file; with no keys it is
// the open alone.
double engineAlone(const QString &path, const QList<RenderKey> &keys) {
    QElapsedTimer timer;
    timer.start();
    // Opened as the viewer opens it: the first pages' sizes only.
    auto document = pdf::PdfDocument::open(path, {}, pdf::PdfDocument::PageSizes::FirstPages);
    for (const RenderKey &key : keys)
        document->render(key.page, key.scale(), key.tile);
    return timer.nsecsElapsed() / 1e6;
}

std::optional<double> mutoolDraw(const QString &path, const QList<RenderKey> &keys) {
    // One mutool run takes one resolution, so pages are grouped by scale. The set merges tiles of
    // one page, and + 1 turns the zero-based page into mutool's numbering.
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
        // Scale 1 is 72 dpi: two tiles of page 0 and one of page 1 at scaleMilli 1500 become "-r
        // 108.000" with pages "1,2". The time includes starting the process.
        mutool.start(QStringLiteral("mutool"),
                     {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                      QStringLiteral("-F"), QStringLiteral("pnm"), QStringLiteral("-r"),
                      QString::number(it.key() / 1000.0 * 72.0, 'f', 3), path, pageList.join(',')});
        // Also false when mutool could not be started. The limit of 120 s holds per scale, and one
        // failed run discards the whole figure.
        if (!mutool.waitForFinished(120000) || mutool.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
    }
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace kelvora::bench
