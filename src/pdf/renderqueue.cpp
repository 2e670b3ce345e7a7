/*
 * Tracks one viewer's renders as keys that wait, keys that run with their cookies, and keys that
 * failed. The scheduler pulls work through takeNext() and returns each result to finish(), which
 * accepts it only if its cookie is still the one stored for that key. Removing a key from the
 * running map therefore disowns its render, even while the worker goes on.
 */
#include "pdf/renderqueue.h"

#include "pdf/engine/pdfdocument.h"
#include "pdf/engine/rendercookie.h"

namespace kelvora::pdf {

RenderQueue::RenderQueue(QObject *parent, RenderScheduler *scheduler) : QObject(parent), m_scheduler(scheduler) {
    if (m_scheduler)
        m_scheduler->attach(this);
}

RenderQueue::~RenderQueue() {
    // Renders in progress stop early; the scheduler drops what they still deliver.
    cancelAll();
    // Null if the scheduler was destroyed first.
    if (m_scheduler)
        m_scheduler->detach(this);
}

void RenderQueue::cancelAll() {
    m_waiting.clear();
    m_visibleWaiting = 0;
    for (const auto &cookie : std::as_const(m_running))
        cookie->cancel();
    m_running.clear();
}

void RenderQueue::setDocument(std::shared_ptr<PdfDocument> document) {
    // Renders of the former document still occupy workers until they notice; their results
    // no longer match a running cookie and are dropped.
    cancelAll();
    m_document = std::move(document);
    m_failed.clear();
}

void RenderQueue::setRequests(const QList<RenderKey> &keys, qsizetype visibleCount) {
    if (visibleCount < 0)
        visibleCount = keys.size();
    m_waiting.clear();
    m_visibleWaiting = 0;
    QSet<RenderKey> wanted;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const RenderKey &key = keys[i];
        if (wanted.contains(key) || m_failed.contains(key))
            continue;
        // Noted before the running check, so the loop below spares renders still asked for.
        wanted.insert(key);
        if (m_running.contains(key))
            continue;
        m_waiting.append(key);
        // Counts only what really waits: with visibleCount 3 and the second key running, the
        // result is 2.
        if (i < visibleCount)
            ++m_visibleWaiting;
    }
    // Cancelled renders stay in the map until finish() is called for them, so the queue is not
    // idle before that.
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        if (!wanted.contains(it.key()))
            it.value()->cancel();
    if (!m_document) {
        m_waiting.clear();
        m_visibleWaiting = 0;
    }
    if (m_scheduler)
        m_scheduler->pump();
}

void RenderQueue::clearWaiting() {
    m_waiting.clear();
    m_visibleWaiting = 0;
}

bool RenderQueue::isUnderWay(const RenderKey &key) const {
    const auto running = m_running.constFind(key);
    return m_waiting.contains(key) || (running != m_running.cend() && !running.value()->isCancelled());
}

void RenderQueue::invalidatePage(int page) {
    // Unlike setRequests(), this erases the entries, so the same key can start again at once with
    // a new cookie. Failures of the page are forgotten too, as its new content may render.
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it.key().page == page) {
            it.value()->cancel();
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_failed.begin(); it != m_failed.end();)
        it = it->page == page ? m_failed.erase(it) : std::next(it);
}

RenderScheduler::Job RenderQueue::takeNext() {
    RenderScheduler::Job job{m_waiting.takeFirst(), std::make_shared<RenderCookie>(), m_document};
    // Visible keys come first in the list, so the one just taken was visible if any was.
    if (m_visibleWaiting > 0)
        --m_visibleWaiting;
    m_running.insert(job.key, job.cookie);
    return job;
}

void RenderQueue::finish(const RenderKey &key, const std::shared_ptr<RenderCookie> &cookie, const QImage &image,
                         bool failed) {
    // A render that setDocument() or invalidatePage() disowned: its result is out of date.
    if (m_running.value(key) != cookie)
        return;
    m_running.remove(key);
    if (failed)
        m_failed.insert(key);
    else if (!image.isNull())
        Q_EMIT imageReady(key, image);
    // Tested after imageReady, whose slots may have asked for more images.
    if (isIdle())
        Q_EMIT idle();
}

}  // namespace kelvora::pdf
