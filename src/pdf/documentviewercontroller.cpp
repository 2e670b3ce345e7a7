#include "pdf/documentviewercontroller.h"

#include "pdf/engine/pdfdocument.h"

#include <QPromise>
#include <QThreadPool>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace kelvora::pdf {
namespace {

// Zoom factors closer than this are the same zoom.
constexpr double kZoomEpsilon = 1e-9;
// Offsets closer than this are the same position (layout arithmetic leaves float noise).
constexpr double kOffsetEpsilon = 1e-6;
// Guards against absurd factors only; screens clamp their own zoom steps.
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 20.0;

bool sameOffset(QPointF a, QPointF b) {
    return std::abs(a.x() - b.x()) < kOffsetEpsilon && std::abs(a.y() - b.y()) < kOffsetEpsilon;
}

QFuture<QByteArray> failedExport(const char *reason) {
    QPromise<QByteArray> promise;
    QFuture<QByteArray> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(PdfError(PdfError::Kind::Other, reason)));
    promise.finish();
    return future;
}

}  // namespace

struct DocumentViewerController::LoadResult {
    std::shared_ptr<PdfDocument> document;
    QString error;
};

DocumentViewerController::DocumentViewerController(QObject *parent) : ViewerController(parent) {
    m_markupColors = {{MarkupKind::Highlight, QColor::fromRgba(0xFFFFEB3B)},
                      {MarkupKind::Underline, QColor::fromRgba(0xFF4CAF50)},
                      {MarkupKind::Strikethrough, QColor::fromRgba(0xFFF44336)},
                      {MarkupKind::Squiggly, QColor::fromRgba(0xFF4CAF50)}};
}

DocumentViewerController::~DocumentViewerController() = default;

void DocumentViewerController::load(const QString &path) {
    if (m_status == Status::Released)
        return;
    if (path == m_path && (m_status == Status::Loading || m_status == Status::Ready))
        return;
    resetDocument();
    m_path = path;
    const quint64 generation = ++m_loadGeneration;
    setStatus(Status::Loading);
    // The worker leaves its result in a ticket rather than in the future, so that the document
    // has one owner once the result is taken. A watcher that is a child of the controller reports
    // on the UI thread, always after load() has returned, and never after the controller is
    // gone; the generation check drops loads that a later load() or release() superseded.
    auto ticket = std::make_shared<LoadResult>();
    QFuture<void> future = QtConcurrent::run([path, ticket] {
        try {
            ticket->document = PdfDocument::open(path);
        } catch (const PdfError &error) {
            ticket->error = error.shortText();
        } catch (const std::exception &) {
            ticket->error = PdfError::shortText(PdfError::Kind::Other);
        }
    });
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, generation] {
        watcher->deleteLater();
        const LoadResult result = std::exchange(*ticket, {});
        if (generation == m_loadGeneration)
            finishLoad(result);
    });
    watcher->setFuture(future);
}

void DocumentViewerController::finishLoad(const LoadResult &result) {
    if (!result.document) {
        setStatus(Status::Failed);
        Q_EMIT loadFailed(result.error);
        return;
    }
    m_document = result.document;
    m_layout.setPageSizes(m_document->pageSizes());
    m_scroll = {};
    m_pinnedPage.reset();
    m_currentPage = 1;
    setStatus(Status::Ready);
    Q_EMIT currentPageChanged();
    Q_EMIT documentChanged();
    Q_EMIT documentLoaded(m_layout.pageCount());
    Q_EMIT viewChanged();
}

void DocumentViewerController::setStatus(Status status) {
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void DocumentViewerController::resetDocument() {
    const bool hadDocument = m_document != nullptr;
    m_document.reset();
    m_layout.setPageSizes({});
    m_scroll = {};
    m_pinnedPage.reset();
    m_currentPage = 0;
    if (hadDocument) {
        Q_EMIT currentPageChanged();
        Q_EMIT documentChanged();
        Q_EMIT viewChanged();
    }
}

void DocumentViewerController::setViewportSize(QSizeF size) {
    if (m_status == Status::Released || size == m_viewport)
        return;
    const double oldScale = m_layout.scale();
    m_viewport = size;
    m_layout.setViewportWidth(size.width());
    // Everything in the layout scales with the viewport width: keep the same document position
    // at the top of the viewport, or the page goToPage put there.
    const double ratio = oldScale > 0 ? m_layout.scale() / oldScale : 1;
    QPointF offset = m_scroll * ratio;
    if (m_pinnedPage)
        offset.setY(pageRect(*m_pinnedPage).top());
    applyView(zoom(), offset, m_pinnedPage, /*layoutChanged=*/true);
}

QPointF DocumentViewerController::maxScrollOffset() const {
    const QSizeF content = m_layout.contentSize();
    return QPointF(std::max(0.0, content.width() - m_viewport.width()),
                   std::max(0.0, content.height() - m_viewport.height()));
}

QPointF DocumentViewerController::clampOffset(QPointF offset) const {
    const QPointF max = maxScrollOffset();
    const double x = std::isfinite(offset.x()) ? offset.x() : m_scroll.x();
    const double y = std::isfinite(offset.y()) ? offset.y() : m_scroll.y();
    return QPointF(std::clamp(x, 0.0, max.x()), std::clamp(y, 0.0, max.y()));
}

std::optional<PagePoint> DocumentViewerController::pageAt(QPointF viewportPoint) const {
    const QPointF content = m_scroll + viewportPoint;
    const int index = m_layout.pageIndexAtY(content.y());
    const QRectF rect = m_layout.pageRect(index);
    if (index < 0 || !rect.contains(content))
        return std::nullopt;
    return PagePoint{index + 1, (content - rect.topLeft()) / m_layout.scale()};
}

int DocumentViewerController::mostVisiblePage() const {
    if (m_layout.pageCount() == 0)
        return 0;
    const QRectF view(m_scroll, m_viewport);
    if (view.isEmpty())
        return m_layout.pageIndexAtY(m_scroll.y()) + 1;
    int best = -1;
    double bestArea = 0;
    for (int i = m_layout.pageIndexAtY(view.top()); i < m_layout.pageCount(); ++i) {
        const QRectF page = m_layout.pageRect(i);
        if (page.top() >= view.bottom())
            break;
        const QRectF visible = page.intersected(view);
        const double area = visible.width() * visible.height();
        // Strictly larger (beyond float noise): equal shares go to the upper page.
        if (best < 0 || area > bestArea * (1 + 1e-9) + 1e-9) {
            best = i;
            bestArea = area;
        }
    }
    return best + 1;
}

void DocumentViewerController::applyView(double zoom, QPointF offset, std::optional<int> pinnedPage,
                                         bool layoutChanged) {
    const bool zoomMoved = std::abs(zoom - m_layout.zoom()) > kZoomEpsilon;
    m_layout.setZoom(zoom);
    const QPointF clamped = clampOffset(offset);
    const bool scrolled = !sameOffset(clamped, m_scroll);
    m_scroll = clamped;
    m_pinnedPage = pinnedPage;
    const int page = pinnedPage ? *pinnedPage : mostVisiblePage();
    const bool pageMoved = page != m_currentPage;
    m_currentPage = page;
    if (zoomMoved)
        Q_EMIT zoomChanged();
    // The page event comes first: a listener compares the pages its screen recorded.
    if (pageMoved) {
        Q_EMIT currentPageChanged();
        Q_EMIT pageChanged(page);
    }
    if (zoomMoved || scrolled || pageMoved)
        notifyListeners();
    if (zoomMoved || scrolled || pageMoved || layoutChanged)
        Q_EMIT viewChanged();
}

void DocumentViewerController::notifyListeners() {
    const auto listeners = m_listeners;  // a listener may add or remove listeners
    for (const auto &[id, listener] : listeners)
        if (m_listeners.count(id))
            listener();
}

int DocumentViewerController::addChangeListener(ChangeListener listener) {
    if (m_status == Status::Released || !listener)
        return 0;
    const int id = ++m_nextListenerId;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void DocumentViewerController::removeChangeListener(int id) { m_listeners.erase(id); }

void DocumentViewerController::goToPage(int page) {
    if (!m_document || m_layout.pageCount() == 0)
        return;
    page = std::clamp(page, 1, m_layout.pageCount());
    applyView(zoom(), QPointF(m_scroll.x(), pageRect(page).top()), page);
}

void DocumentViewerController::showNextPage() {
    if (m_document && m_currentPage < m_layout.pageCount())
        goToPage(m_currentPage + 1);
}

void DocumentViewerController::showPreviousPage() {
    if (m_document && m_currentPage > 1)
        goToPage(m_currentPage - 1);
}

void DocumentViewerController::setZoom(double zoom) {
    zoomAt(zoom, QPointF(m_viewport.width() / 2, m_viewport.height() / 2));
}

void DocumentViewerController::zoomAt(double zoom, QPointF viewportPoint) {
    if (m_status == Status::Released || !std::isfinite(zoom) || zoom <= 0)
        return;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (std::abs(zoom - this->zoom()) <= kZoomEpsilon)
        return;
    if (m_layout.pageCount() == 0) {
        applyView(zoom, m_scroll, std::nullopt);
        return;
    }
    // Find the page point under the anchor (possibly in a gap or beside the page: the
    // extrapolation is exact because gaps scale too) and put it back under the anchor.
    const QPointF content = m_scroll + viewportPoint;
    const int index = m_layout.pageIndexAtY(content.y());
    const QPointF onPage = (content - m_layout.pageRect(index).topLeft()) / m_layout.scale();
    PageLayout next = m_layout;
    next.setZoom(zoom);
    const QPointF newContent = next.pageRect(index).topLeft() + onPage * next.scale();
    applyView(zoom, newContent - viewportPoint, std::nullopt);
}

void DocumentViewerController::scrollToOffset(QPointF offset) {
    if (m_status == Status::Released)
        return;
    const QPointF clamped = clampOffset(offset);
    if (sameOffset(clamped, m_scroll))
        return;  // the view does not move, so a page chosen by goToPage stays current
    applyView(zoom(), clamped, std::nullopt);
}

void DocumentViewerController::release() {
    if (m_status == Status::Released)
        return;
    ++m_loadGeneration;  // a load in flight is dropped
    m_listeners.clear();
    resetDocument();
    m_path.clear();
    setStatus(Status::Released);
}

QList<ViewerAnnotation *> DocumentViewerController::annotationList() const { return {}; }

void DocumentViewerController::deleteAnnotation(ViewerAnnotation *) {}

QColor DocumentViewerController::markupDefaultColor(MarkupKind kind) const { return m_markupColors.value(kind); }

void DocumentViewerController::setMarkupDefaultColor(MarkupKind kind, const QColor &color) {
    if (m_status != Status::Released && color.isValid())
        m_markupColors[kind] = color;
}

QFuture<QByteArray> DocumentViewerController::exportDocument() {
    if (!m_document)
        return failedExport("no document is loaded");
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, document = m_document] {
        try {
            promise->addResult(document->saveToBytes());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace kelvora::pdf
