#pragma once

#include "pdf/renderkey.h"
#include "pdf/renderscheduler.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

namespace kelvora::pdf {

class PdfDocument;
class RenderCookie;

// The images one viewer wants rendered, in the order asked for. A new request list replaces
// the waiting one, and renders in progress that are no longer asked for are cancelled. The
// workers belong to a RenderScheduler that every viewer of the window shares; it serves the
// visible images of all viewers before the ones they fetch ahead. Lives on the UI thread;
// results arrive there through imageReady.
class RenderQueue : public QObject {
    Q_OBJECT
public:
    explicit RenderQueue(QObject *parent = nullptr, RenderScheduler *scheduler = RenderScheduler::shared());
    ~RenderQueue() override;

    void setDocument(std::shared_ptr<PdfDocument> document);
    // Most wanted first; the first `visibleCount` keys are on screen (all of them when negative),
    // the rest are fetched ahead. Keys that failed before are not tried again for this document.
    void setRequests(const QList<RenderKey> &keys, qsizetype visibleCount = -1);
    // Nothing more starts; renders under way go on.
    void clearWaiting();
    // The page changed: renders of it in progress are cancelled and their results dropped.
    void invalidatePage(int page);

    qsizetype waitingCount() const { return m_waiting.size(); }
    qsizetype runningCount() const { return m_running.size(); }
    bool isIdle() const { return m_waiting.isEmpty() && m_running.isEmpty(); }
    // Whether the image is waiting or rendering, and still wanted.
    bool isUnderWay(const RenderKey &key) const;

Q_SIGNALS:
    void imageReady(const kelvora::pdf::RenderKey &key, const QImage &image);
    void idle();

private:
    friend class RenderScheduler;
    bool hasWaiting(bool visible) const { return visible ? m_visibleWaiting > 0 : !m_waiting.isEmpty(); }
    // The next waiting image, now counted as running.
    RenderScheduler::Job takeNext();
    void finish(const RenderKey &key, const std::shared_ptr<RenderCookie> &cookie, const QImage &image, bool failed);
    void cancelAll();

    QPointer<RenderScheduler> m_scheduler;
    std::shared_ptr<PdfDocument> m_document;
    QList<RenderKey> m_waiting;
    qsizetype m_visibleWaiting = 0;  // how many of the first waiting keys are on screen
    QHash<RenderKey, std::shared_ptr<RenderCookie>> m_running;
    QSet<RenderKey> m_failed;
};

}  // namespace kelvora::pdf
