/*
 * Keeps one pane's scroll offset, zoom and current page in step with its page layout, and fills in
 * sizes for pages not read yet. A step that moves the view works out a target offset in content
 * coordinates and hands it to apply, which sets the zoom, clamps the offset, picks the current
 * page and reports what differs. Showing or clearing pages writes the state directly and reports
 * nothing. A page pinned by goToPage overrides the most visible one until a step passes apply no
 * pin. Content coordinates are viewport points plus the scroll offset; dividing a distance by the
 * layout's scale gives page points.
 */
#include "pdf/viewstate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvora::pdf {
namespace {

// Zoom factors closer than this are the same zoom.
constexpr double kZoomEpsilon = 1e-9;
// Offsets closer than this are the same position (layout arithmetic leaves float noise).
constexpr double kOffsetEpsilon = 1e-6;

bool sameOffset(QPointF a, QPointF b) {
    return std::abs(a.x() - b.x()) < kOffsetEpsilon && std::abs(a.y() - b.y()) < kOffsetEpsilon;
}

}  // namespace

// The forward pass copies the read sizes and notes the latest read page for each index; the
// backward pass tracks the next read page and fills the gaps. With pages 0 and 4 read, page 2 is
// two away from both and takes page 0's size, while page 3 takes page 4's.
QList<QSizeF> layoutSizes(const QList<std::optional<QSizeF>> &read) {
    const qsizetype count = read.size();
    QList<QSizeF> sizes(count);
    std::vector<qsizetype> before(size_t(count), -1);  // the nearest read page at or before each
    qsizetype last = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (read[i]) {
            sizes[i] = *read[i];
            last = i;
        }
        before[size_t(i)] = last;
    }
    qsizetype after = -1;
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (read[i]) {
            after = i;
            continue;
        }
        const qsizetype b = before[size_t(i)];
        const qsizetype nearest = b < 0 ? after : after < 0 || i - b <= after - i ? b : after;
        // `nearest` is a read page, so its size was set in the forward pass and a borrowed size is
        // not passed on. With nothing read it is -1 and the entry stays as constructed.
        if (nearest >= 0)
            sizes[i] = sizes[nearest];
    }
    return sizes;
}

void ViewState::showPages(const QList<QSizeF> &pointSizes) {
    m_layout.setPageSizes(pointSizes);
    m_scroll = {};
    m_pinnedPage.reset();
    m_currentPage = 1;
}

void ViewState::clearPages() {
    m_layout.setPageSizes({});
    m_scroll = {};
    m_pinnedPage.reset();
    m_currentPage = 0;
}

ViewState::Change ViewState::correctPageSizes(const QList<QSizeF> &pointSizes) {
    // A differing page count already counts as a change, which keeps the loop from indexing the
    // layout past its last page.
    bool changed = pointSizes.size() != m_layout.pageCount();
    for (int i = 0; i < pointSizes.size() && !changed; ++i)
        changed = pointSizes[i] != m_layout.pagePointSize(i);
    if (!changed)
        return {};
    // Pages are 1-based here and 0-based in the layout. The pin goes on to apply as well, so it
    // outlives the correction.
    const std::optional<int> pinnedIndex = m_pinnedPage ? std::optional(*m_pinnedPage - 1) : std::nullopt;
    const QPointF offset = m_layout.setPageSizesKeeping(pointSizes, m_scroll, pinnedIndex);
    return apply(zoom(), offset, m_pinnedPage, /*layoutChanged=*/true);
}

QPointF ViewState::maxScrollOffset() const {
    const QSizeF content = m_layout.contentSize();
    return QPointF(std::max(0.0, content.width() - m_viewport.width()),
                   std::max(0.0, content.height() - m_viewport.height()));
}

ViewState::Change ViewState::setViewportSize(QSizeF size) {
    if (size == m_viewport)
        return {};
    // Scale and current page are saved first: setViewportWidth can change the one and apply
    // overwrites the other.
    const double oldScale = m_layout.scale();
    const int current = m_currentPage;
    m_viewport = size;
    m_layout.setViewportWidth(size.width());
    // An offset of 400 at scale 1 becomes 600 at scale 1.5, so the same spot stays at the top. For
    // a pinned page the height comes from its new rectangle instead, because clamping may have
    // held it below the top before.
    const double ratio = oldScale > 0 ? m_layout.scale() / oldScale : 1;
    QPointF offset = m_scroll * ratio;
    if (m_pinnedPage)
        offset.setY(pageRect(*m_pinnedPage).top());
    Change change = apply(zoom(), offset, m_pinnedPage, /*layoutChanged=*/true);
    // A resized pane has not gone to another page: the current one stays so while it is in view.
    if (!m_pinnedPage && current > 0 && current <= pageCount() && pageRect(current).intersects(QRectF(m_scroll, m_viewport))) {
        // apply has already switched to the most visible page, so both the report and the field
        // are put back.
        change.page = false;
        m_currentPage = current;
    }
    return change;
}

ViewState::Change ViewState::scrollTo(QPointF offset) {
    const QPointF clamped = clampOffset(offset);
    if (sameOffset(clamped, m_scroll))
        return {};
    return apply(zoom(), clamped, std::nullopt);
}

ViewState::Change ViewState::zoomAt(double zoom, QPointF viewportPoint) {
    if (!std::isfinite(zoom) || zoom <= 0)
        return {};
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Asking for more zoom at the limit ends here too, and a pinned page stays pinned.
    if (std::abs(zoom - this->zoom()) <= kZoomEpsilon)
        return {};
    if (m_layout.pageCount() == 0)
        return apply(zoom, m_scroll, std::nullopt);
    // Find the page point under the anchor (possibly in a gap or beside the page: the
    // extrapolation is exact because gaps scale too) and put it back under the anchor.
    const QPointF content = m_scroll + viewportPoint;
    const int index = m_layout.pageIndexAtY(content.y());
    const QPointF onPage = (content - m_layout.pageRect(index).topLeft()) / m_layout.scale();
    // The new zoom is tried on a copy because apply finds the change by comparing with m_layout's
    // zoom; setting it there first would lose the report.
    PageLayout next = m_layout;
    next.setZoom(zoom);
    // A point 200 below its page's top at scale 1 lies 400 below the page's new top at scale 2;
    // subtracting the anchor turns that into an offset.
    const QPointF newContent = next.pageRect(index).topLeft() + onPage * next.scale();
    return apply(zoom, newContent - viewportPoint, std::nullopt);
}

ViewState::Change ViewState::goToPage(int page) {
    if (m_layout.pageCount() == 0)
        return {};
    page = std::clamp(page, 1, m_layout.pageCount());
    // A short last page may not reach the viewport's top once the offset is clamped; the pin makes
    // it current all the same.
    return apply(zoom(), QPointF(m_scroll.x(), pageRect(page).top()), page);
}

ViewState::Change ViewState::showPageRect(int page, const DisplayedRect &rect) {
    if (page < 1 || page > m_layout.pageCount())
        return {};
    const QRectF pageRect = this->pageRect(page);
    const double scale = m_layout.scale();
    const QPointF centre = pageRect.topLeft() + rect.center() * scale;
    const QPointF offset = centre - QPointF(m_viewport.width(), m_viewport.height()) / 2;
    // Across, as little as brings all of it into view, a margin from the edge; its start when
    // it is wider than the pane.
    constexpr double margin = 16;
    const double left = pageRect.left() + rect.left() * scale;
    const double right = pageRect.left() + rect.right() * scale;
    // In a pane 500 wide at offset 0, a rectangle from 400 to 600 gives 600 + 16 - 500 = 116,
    // which puts its right edge 16 inside the pane.
    double x = m_scroll.x();
    if (right - left + 2 * margin > m_viewport.width() || left - margin < x)
        x = left - margin;
    else if (right + margin > x + m_viewport.width())
        x = right + margin - m_viewport.width();
    return apply(zoom(), QPointF(std::max(0.0, x), offset.y()), std::nullopt);
}

ViewState::Change ViewState::reveal(int page, const QRectF &rect) {
    if (page < 1 || page > m_layout.pageCount())
        return {};
    const QRectF inView = toViewport(page, rect);
    if (QRectF(QPointF(0, 0), m_viewport).contains(inView))
        return {};
    // A third of the way down, so the lines before it give context.
    QPointF offset = m_scroll;
    // With a pane 600 high at offset 1000, a rectangle 900 below the pane's top gives 1000 + 900 -
    // 200 = 1700, and then stands 200 down.
    offset.setY(m_scroll.y() + inView.top() - m_viewport.height() / 3);
    if (inView.left() < 0 || inView.right() > m_viewport.width())
        offset.setX(m_scroll.x() + inView.center().x() - m_viewport.width() / 2);
    return apply(zoom(), offset, std::nullopt);
}

// The position is a share of the page's height, so it holds at another zoom or pane width: offset
// 1200 on a page from 1000 to 1800 gives 0.25. scrollToViewPosition turns it back into an offset.
std::optional<ViewPosition> ViewState::viewPosition() const {
    if (m_layout.pageCount() == 0)
        return std::nullopt;
    const int index = m_layout.pageIndexAtY(m_scroll.y());
    const QRectF rect = m_layout.pageRect(index);
    // In the gap below a page the view stands at that page's end.
    const double fraction = rect.height() > 0 ? std::clamp((m_scroll.y() - rect.top()) / rect.height(), 0.0, 1.0) : 0;
    return ViewPosition{index + 1, fraction};
}

ViewState::Change ViewState::scrollToViewPosition(const ViewPosition &position) {
    if (m_layout.pageCount() == 0)
        return {};
    const int index = std::clamp(position.page, 1, m_layout.pageCount()) - 1;
    const QRectF rect = m_layout.pageRect(index);
    return apply(zoom(), QPointF(m_scroll.x(), rect.top() + std::clamp(position.fraction, 0.0, 1.0) * rect.height()),
                 std::nullopt);
}

std::optional<DisplayedPagePoint> ViewState::pageAt(QPointF viewportPoint) const {
    const QPointF content = m_scroll + viewportPoint;
    const int index = m_layout.pageIndexAtY(content.y());
    const QRectF rect = m_layout.pageRect(index);
    if (index < 0 || !rect.contains(content))
        return std::nullopt;
    return DisplayedPagePoint{index + 1, DisplayedPoint((content - rect.topLeft()) / m_layout.scale())};
}

std::optional<ViewState::EdgePoint> ViewState::nearestPagePoint(QPointF viewportPoint) const {
    if (pageCount() == 0)
        return std::nullopt;
    // Between pages the point belongs to the page above; above the first page, to the first.
    const double y = m_scroll.y() + viewportPoint.y();
    const int page = std::clamp(m_layout.pageIndexAtY(std::max(0.0, y)), 0, pageCount() - 1) + 1;
    const QRectF rect = pageRect(page);
    // Tested on the unclamped y, since the point returned is clamped to the page and no longer
    // shows which side it came from.
    const int edge = y < rect.top() ? -1 : y > rect.bottom() ? 1 : 0;
    return EdgePoint{DisplayedPagePoint{page, DisplayedPoint(toPagePoint(page, viewportPoint))}, edge};
}

// Undoes toViewport for points on the page; points beside it land on the nearest edge.
QPointF ViewState::toPagePoint(int page, QPointF viewportPoint) const {
    const QRectF rect = pageRect(page);
    const QPointF content = m_scroll + viewportPoint;
    const QPointF point = (content - rect.topLeft()) / m_layout.scale();
    const QSizeF size = m_layout.pagePointSize(page - 1);
    return QPointF(std::clamp(point.x(), 0.0, size.width()), std::clamp(point.y(), 0.0, size.height()));
}

QRectF ViewState::toViewport(int page, const QRectF &pageRect) const {
    const QRectF rect = this->pageRect(page);
    const double s = m_layout.scale();
    return QRectF(rect.topLeft() + pageRect.topLeft() * s - m_scroll, pageRect.size() * s);
}

// The range depends on the layout's zoom and the viewport, so both must be up to date before the
// call. A NaN or infinite coordinate keeps the current one.
QPointF ViewState::clampOffset(QPointF offset) const {
    const QPointF max = maxScrollOffset();
    const double x = std::isfinite(offset.x()) ? offset.x() : m_scroll.x();
    const double y = std::isfinite(offset.y()) ? offset.y() : m_scroll.y();
    return QPointF(std::clamp(x, 0.0, max.x()), std::clamp(y, 0.0, max.y()));
}

int ViewState::mostVisiblePage() const {
    if (m_layout.pageCount() == 0)
        return 0;
    const QRectF view(m_scroll, m_viewport);
    if (view.isEmpty())
        return m_layout.pageIndexAtY(m_scroll.y()) + 1;
    int best = -1;
    double bestArea = 0;
    // Starting at the page under the top edge skips those above, and the first page starting at or
    // below the bottom edge ends the search.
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

// The zoom is set before clamping because it changes the content size, and the offset is stored
// before mostVisiblePage reads it. Each flag is worked out before its old value is overwritten.
ViewState::Change ViewState::apply(double zoom, QPointF offset, std::optional<int> pinnedPage, bool layoutChanged) {
    Change change;
    change.zoom = std::abs(zoom - m_layout.zoom()) > kZoomEpsilon;
    m_layout.setZoom(zoom);
    const QPointF clamped = clampOffset(offset);
    change.scrolled = !sameOffset(clamped, m_scroll);
    m_scroll = clamped;
    m_pinnedPage = pinnedPage;
    const int page = pinnedPage ? *pinnedPage : mostVisiblePage();
    change.page = page != m_currentPage;
    m_currentPage = page;
    change.layout = layoutChanged;
    return change;
}

}  // namespace kelvora::pdf
