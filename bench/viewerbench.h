// Measuring the viewer: UI-thread busy time per frame, waiting until panes are sharp, scripted
// scrolls, and the same pages through the engine alone and `mutool draw`. Shared by the
// single-viewer bench and the comparison screen's bench.
#pragma once

#include "pdf/renderkey.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kelvora::pdf {
class DocumentViewer;
class DocumentViewerController;
}  // namespace kelvora::pdf

namespace kelvora::bench {

inline constexpr int kFrameMs = 16;
inline constexpr int kSharpTimeoutMs = 60000;

// Time the UI thread spends handling events (input, timers, posted results of the render
// threads, scene-graph updates and frames), summed per frame slot. Every event reaches the
// application object's notify(), so timing the outermost calls there covers all of it.
class BusyMeter {
public:
    static BusyMeter &instance();
    struct LongEvent {
        double ms = 0;
        QString what;
    };

    void enter();
    // The receiver may be gone by now (deferred deletes), so the caller notes what it was before.
    void leave(const char *receiverClass, bool toWindow, QEvent::Type type);
    void start();
    QList<double> framesWithoutDrawing() const { return m_framesWithoutDrawing; }
    // The single longest event since start(): which event type went to which class.
    LongEvent longest() const { return m_longest; }
    // Closes the current frame slot; called by the frame clock from inside an event.
    void nextFrame();
    QList<double> stop();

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

// The application object of a measuring child: times every event for the BusyMeter.
class BenchApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs the event loop until every viewer draws every visible page sharp; the ms since `since`,
// or empty when that did not happen in time or `failed` says it never will.
std::optional<double> waitSharp(const QList<pdf::DocumentViewer *> &viewers, const QElapsedTimer &since,
                                int timeoutMs = kSharpTimeoutMs, const std::function<bool()> &failed = {});

// Runs the event loop for a while (for a guard or an animation to pass).
void idle(int ms);

struct ScrollResult {
    QList<double> frames;  // ms busy per frame slot
    QList<double> framesWithoutDrawing;  // the same without drawing the window
    QList<double> sharpAfterStop;  // ms
    int stopsTimedOut = 0;
    BusyMeter::LongEvent longest;
    double seconds = 0;
    double pagesPerSecond = 0;
};

// Scrolls `controller` from where it is to the bottom at a steady pace, one step per frame slot,
// and stops a few times on the way; a stop lasts until every viewer is sharp. With the comparison
// screen the viewers are both panes and the second follows the first by the screen's own sync.
ScrollResult scriptedScroll(pdf::DocumentViewerController &controller, const QList<pdf::DocumentViewer *> &viewers,
                            int frameBudget, int stops);
QJsonObject scrollJson(const ScrollResult &scroll);
// Prints the two lines of a scroll's figures, as the benches' tables show them.
void printScroll(const QString &label, const QJsonObject &scroll);

QJsonObject keyJson(const pdf::RenderKey &key);
// Opens the document afresh and renders the keys one after another, as the viewer had to.
double engineAlone(const QString &path, const QList<pdf::RenderKey> &keys);
// The same pages through `mutool draw` at the same resolution (whole pages; tiles are not
// something it renders on their own). Empty when mutool is missing.
std::optional<double> mutoolDraw(const QString &path, const QList<pdf::RenderKey> &keys);

}  // namespace kelvora::bench
