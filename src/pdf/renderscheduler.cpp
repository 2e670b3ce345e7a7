#include "pdf/renderscheduler.h"

#include "pdf/engine/pdfdocument.h"
#include "pdf/engine/rendercookie.h"
#include "pdf/renderqueue.h"
#include "platform/threadpriority.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace kelvora::pdf {

RenderScheduler::RenderScheduler(int workers, QObject *parent) : QObject(parent) {
    m_pool.setMaxThreadCount(std::max(1, workers));
    m_pool.setThreadPriority(QThread::LowPriority);
    m_pool.setExpiryTimeout(kIdleWorkerExpiryMs);
}

RenderScheduler::~RenderScheduler() {
    for (RenderQueue *queue : std::as_const(m_queues))
        queue->cancelAll();
    // Workers post their results to this object: it must outlive them.
    m_pool.waitForDone();
    for (RenderQueue *queue : std::as_const(m_queues))
        queue->m_scheduler = nullptr;
}

RenderScheduler *RenderScheduler::shared() {
    static QPointer<RenderScheduler> instance;
    if (!instance)
        instance = new RenderScheduler(defaultWorkerCount(), QCoreApplication::instance());
    return instance;
}

int RenderScheduler::defaultWorkerCount() { return qBound(2, QThread::idealThreadCount() - 1, 4); }

void RenderScheduler::attach(RenderQueue *queue) {
    if (!m_queues.contains(queue))
        m_queues.append(queue);
}

void RenderScheduler::detach(RenderQueue *queue) {
    const qsizetype index = m_queues.indexOf(queue);
    if (index < 0)
        return;
    m_queues.removeAt(index);
    if (m_turn > index)
        --m_turn;
    if (m_turn >= m_queues.size())
        m_turn = 0;
}

RenderQueue *RenderScheduler::nextQueue(bool visible) {
    const qsizetype count = m_queues.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype index = (m_turn + i) % count;
        RenderQueue *queue = m_queues[index];
        if (queue->hasWaiting(visible)) {
            m_turn = (index + 1) % count;
            return queue;
        }
    }
    return nullptr;
}

void RenderScheduler::pump() {
    while (m_busy < m_pool.maxThreadCount()) {
        RenderQueue *queue = nextQueue(true);
        const bool visible = queue != nullptr;
        // Nothing is fetched ahead while a page on screen is drawn: two renders of one document
        // take turns on its locks (MuPDF's allocator among them), so a page fetched ahead beside
        // the one the reader waits for made that one take two to three times as long.
        if (!queue && m_visibleBusy == 0)
            queue = nextQueue(false);
        if (!queue)
            return;
        start(queue, queue->takeNext(), visible);
    }
}

void RenderScheduler::start(RenderQueue *queue, const Job &job, bool visible) {
    ++m_busy;
    if (visible)
        ++m_visibleBusy;
    m_pool.start([this, queue, job, visible] {
        // Render workers yield the CPU to the UI thread: when they compete for a core, scrolling
        // would otherwise wait for a render to be descheduled.
        lowerCurrentThreadPriority(kRenderNiceness);
        QImage image;
        bool failed = false;
        try {
            image = job.document->render(job.key.page, job.key.scale(), job.key.tile, job.cookie.get());
        } catch (const std::exception &) {
            failed = true;  // a broken page stays blank rather than being retried forever
        }
        QMetaObject::invokeMethod(
            this, [this, queue, job, image, failed, visible] { finished(queue, job, image, failed, visible); },
            Qt::QueuedConnection);
    });
}

void RenderScheduler::finished(RenderQueue *queue, const Job &job, const QImage &image, bool failed, bool visible) {
    --m_busy;
    if (visible)
        --m_visibleBusy;
    // A queue that is gone gets nothing; one that disowned the render drops it by its cookie.
    if (m_queues.contains(queue))
        queue->finish(job.key, job.cookie, image, failed);
    pump();
}

}  // namespace kelvora::pdf
