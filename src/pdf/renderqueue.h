#pragma once

#include "pdf/renderkey.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <memory>

namespace kelvora::pdf {

class PdfDocument;
class RenderCookie;

// Renders page images on its own worker threads, in the order asked for. A new request list
// replaces the waiting one, and renders in progress that are no longer asked for are cancelled.
// Lives on the UI thread; results arrive there through imageReady.
class RenderQueue : public QObject {
    Q_OBJECT
public:
    explicit RenderQueue(QObject *parent = nullptr);
    ~RenderQueue() override;

    void setDocument(std::shared_ptr<PdfDocument> document);
    // Most wanted first. Keys that failed before are not tried again for this document.
    void setRequests(const QList<RenderKey> &keys);
    // The page changed: renders of it in progress are cancelled and their results dropped.
    void invalidatePage(int page);

    qsizetype waitingCount() const { return m_waiting.size(); }
    qsizetype runningCount() const { return m_running.size(); }
    bool isIdle() const { return m_waiting.isEmpty() && m_running.isEmpty(); }

Q_SIGNALS:
    void imageReady(const kelvora::pdf::RenderKey &key, const QImage &image);
    void idle();

private:
    void startWaiting();
    void finish(const RenderKey &key, const std::shared_ptr<RenderCookie> &cookie, const QImage &image, bool failed);

    QThreadPool m_pool;
    std::shared_ptr<PdfDocument> m_document;
    QList<RenderKey> m_waiting;
    QHash<RenderKey, std::shared_ptr<RenderCookie>> m_running;
    QSet<RenderKey> m_failed;
    // Renders whose results will be dropped (of an earlier document or of a changed page): no
    // longer in m_running, but still occupying workers until they notice.
    qsizetype m_staleRunning = 0;
};

}  // namespace kelvora::pdf
