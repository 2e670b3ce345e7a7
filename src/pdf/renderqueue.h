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

    qsizetype waitingCount() const { return m_waiting.size(); }
    qsizetype runningCount() const { return m_running.size(); }
    bool isIdle() const { return m_waiting.isEmpty() && m_running.isEmpty(); }

Q_SIGNALS:
    void imageReady(const kelvora::pdf::RenderKey &key, const QImage &image);
    void idle();

private:
    void startWaiting();
    void finish(quint64 generation, const RenderKey &key, const QImage &image, bool failed);

    QThreadPool m_pool;
    std::shared_ptr<PdfDocument> m_document;
    quint64 m_generation = 0;  // results of an earlier document are dropped
    QList<RenderKey> m_waiting;
    QHash<RenderKey, std::shared_ptr<RenderCookie>> m_running;
    QSet<RenderKey> m_failed;
    qsizetype m_staleRunning = 0;
};

}  // namespace kelvora::pdf
