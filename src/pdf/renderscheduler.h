#pragma once

#include "pdf/renderkey.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <memory>

namespace kelvora::pdf {

class PdfDocument;
class RenderCookie;
class RenderQueue;

// The render workers of the application's window, shared by its viewers. A free worker takes
// a visible image of any viewer before anything a viewer fetches ahead, and viewers with work
// of the same kind take turns, so a pane that keeps scrolling cannot starve the other pane.
// Lives on the UI thread; the queues hand it their work and get the results back through it.
class RenderScheduler : public QObject {
    Q_OBJECT
public:
    explicit RenderScheduler(int workers = defaultWorkerCount(), QObject *parent = nullptr);
    ~RenderScheduler() override;

    // The one every viewer uses unless given another: the machine's cores are one budget.
    static RenderScheduler *shared();
    // The UI thread keeps a core to itself where there are more than two.
    static int defaultWorkerCount();

    int workerCount() const { return m_pool.maxThreadCount(); }
    // Workers rendering now, also renders whose results will be dropped.
    int busyWorkers() const { return m_busy; }

    struct Job {
        RenderKey key;
        std::shared_ptr<RenderCookie> cookie;
        std::shared_ptr<PdfDocument> document;
    };

private:
    friend class RenderQueue;
    void attach(RenderQueue *queue);
    void detach(RenderQueue *queue);
    // Starts waiting work while workers are free: visible work first, queues in turn, and work
    // fetched ahead only while no visible image is being drawn.
    void pump();
    RenderQueue *nextQueue(bool visible);
    void start(RenderQueue *queue, const Job &job, bool visible);
    void finished(RenderQueue *queue, const Job &job, const QImage &image, bool failed, bool visible);

    QThreadPool m_pool;
    QList<RenderQueue *> m_queues;
    qsizetype m_turn = 0;  // the queue asked first next time
    int m_busy = 0;
    int m_visibleBusy = 0;  // of m_busy, renders of images on screen
};

}  // namespace kelvora::pdf
