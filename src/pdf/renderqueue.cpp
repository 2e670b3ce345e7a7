#include "pdf/renderqueue.h"

#include "pdf/engine/pdfdocument.h"
#include "platform/threadpriority.h"

#include <QThread>

namespace kelvora::pdf {
namespace {

// Render workers yield the CPU to the UI thread: when they compete for a core, scrolling would
// otherwise wait for a render to be descheduled.
void yieldToUiThread() { lowerCurrentThreadPriority(10); }

}  // namespace

RenderQueue::RenderQueue(QObject *parent) : QObject(parent) {
    // Two panes share the machine with the UI thread; a few workers each is plenty.
    m_pool.setMaxThreadCount(qBound(2, QThread::idealThreadCount() - 1, 4));
    m_pool.setThreadPriority(QThread::LowPriority);
}

RenderQueue::~RenderQueue() {
    m_waiting.clear();
    for (const auto &cookie : std::as_const(m_running))
        cookie->cancel();
    // Workers post their results to this object: it must outlive them.
    m_pool.waitForDone();
}

void RenderQueue::setDocument(std::shared_ptr<PdfDocument> document) {
    for (const auto &cookie : std::as_const(m_running))
        cookie->cancel();
    // Their results will be dropped; they still occupy workers until they notice.
    m_staleRunning += m_running.size();
    m_running.clear();
    m_document = std::move(document);
    m_waiting.clear();
    m_failed.clear();
}

void RenderQueue::setRequests(const QList<RenderKey> &keys) {
    m_waiting.clear();
    QSet<RenderKey> wanted;
    for (const RenderKey &key : keys) {
        if (wanted.contains(key) || m_failed.contains(key))
            continue;
        wanted.insert(key);
        if (!m_running.contains(key))
            m_waiting.append(key);
    }
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        if (!wanted.contains(it.key()))
            it.value()->cancel();
    startWaiting();
}

void RenderQueue::invalidatePage(int page) {
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it.key().page == page) {
            it.value()->cancel();
            ++m_staleRunning;
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_failed.begin(); it != m_failed.end();)
        it = it->page == page ? m_failed.erase(it) : std::next(it);
}

void RenderQueue::startWaiting() {
    while (m_document && !m_waiting.isEmpty() && m_running.size() + m_staleRunning < m_pool.maxThreadCount()) {
        const RenderKey key = m_waiting.takeFirst();
        auto cookie = std::make_shared<RenderCookie>();
        m_running.insert(key, cookie);
        m_pool.start([this, document = m_document, key, cookie] {
            yieldToUiThread();
            QImage image;
            bool failed = false;
            try {
                image = document->render(key.page, key.scale(), key.tile, cookie.get());
            } catch (const std::exception &) {
                failed = true;  // a broken page stays blank rather than being retried forever
            }
            QMetaObject::invokeMethod(
                this, [this, key, cookie, image, failed] { finish(key, cookie, image, failed); },
                Qt::QueuedConnection);
        });
    }
}

void RenderQueue::finish(const RenderKey &key, const std::shared_ptr<RenderCookie> &cookie, const QImage &image,
                         bool failed) {
    // A render that setDocument() or invalidatePage() disowned: its result is out of date.
    if (m_running.value(key) != cookie) {
        --m_staleRunning;
        startWaiting();
        return;
    }
    m_running.remove(key);
    if (failed)
        m_failed.insert(key);
    else if (!image.isNull())
        Q_EMIT imageReady(key, image);
    startWaiting();
    if (isIdle())
        Q_EMIT idle();
}

}  // namespace kelvora::pdf
