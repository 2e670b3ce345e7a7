#pragma once

#include "pdf/pagelayout.h"
#include "pdf/viewercontroller.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace kelvora::pdf {

// The sizes to lay a document out with while only some are read: read ones as they are, an
// unread page its nearest read neighbour's (the one before it on a tie). Empty entries are
// unread; with none read at all they stay empty.
QList<QSizeF> layoutSizes(const QList<std::optional<QSizeF>> &read);

// What one pane shows of its document: page layout, viewport, zoom, scroll offset and current
// page, and the arithmetic between viewport points and page points. A plain value: it reports
// what a step changed and leaves telling anyone to its owner. Pages are 1-based.
class ViewState {
public:
    // What a step changed, in the order its owner reports it.
    struct Change {
        bool zoom = false;
        bool page = false;
        bool scrolled = false;
        bool layout = false;  // the page geometry changed without the offset moving
        bool moved() const { return zoom || page || scrolled; }
        bool any() const { return moved() || layout; }
    };
    // The page nearest to a viewport point, the point on it clamped to the page, and whether the
    // point lay above the page's top (-1) or below its bottom (1).
    struct EdgePoint {
        DisplayedPagePoint point;
        int edge = 0;
    };
    // Guards against absurd factors only; screens clamp their own zoom steps.
    static constexpr double kMinZoom = 0.05;
    static constexpr double kMaxZoom = 20.0;

    // A new document's pages, shown from the top with page 1 current; the zoom and viewport stay.
    void showPages(const QList<QSizeF> &pointSizes);
    // No document: no pages, no offset, no current page.
    void clearPages();
    // Better sizes for the same pages: only pages out of sight move, the page at the viewport's
    // top keeps its place on screen (or the page goToPage went to stays at the top).
    Change correctPageSizes(const QList<QSizeF> &pointSizes);

    const PageLayout &layout() const { return m_layout; }
    int pageCount() const { return m_layout.pageCount(); }
    QSizeF viewportSize() const { return m_viewport; }
    QPointF scrollOffset() const { return m_scroll; }
    double zoom() const { return m_layout.zoom(); }
    int currentPage() const { return m_currentPage; }
    QRectF pageRect(int page) const { return m_layout.pageRect(page - 1); }
    QPointF maxScrollOffset() const;

    // Everything scales with the viewport width: the same document position stays at the
    // viewport's top, or the page goToPage put there.
    Change setViewportSize(QSizeF size);
    // No movement (after clamping) changes nothing, so a page chosen by goToPage stays current.
    Change scrollTo(QPointF offset);
    // Keeps the document point under `viewportPoint` where it is; clamped to the zoom range.
    Change zoomAt(double zoom, QPointF viewportPoint);
    Change setZoom(double zoom) { return zoomAt(zoom, QPointF(m_viewport.width() / 2, m_viewport.height() / 2)); }
    // Puts the page's top at the viewport's top as far as the range allows; the page is then
    // current until the view moves, even when another fills more of the viewport.
    Change goToPage(int page);
    // The rectangle centred vertically; across only as far as needed to show its start.
    Change showPageRect(int page, const DisplayedRect &rect);
    // Scrolls as little as needed, and at least so far, that the rectangle is in view: a third
    // of the way down, across only when it lies outside.
    Change reveal(int page, const QRectF &rect);
    std::optional<ViewPosition> viewPosition() const;
    Change scrollToViewPosition(const ViewPosition &position);

    // The page under a viewport point; empty when it is on no page.
    std::optional<DisplayedPagePoint> pageAt(QPointF viewportPoint) const;
    std::optional<EdgePoint> nearestPagePoint(QPointF viewportPoint) const;
    // A viewport point in `page`'s points, clamped to the page.
    QPointF toPagePoint(int page, QPointF viewportPoint) const;
    // A page rectangle (page points, displayed) in viewport points.
    QRectF toViewport(int page, const QRectF &pageRect) const;

private:
    Change apply(double zoom, QPointF offset, std::optional<int> pinnedPage, bool layoutChanged = false);
    QPointF clampOffset(QPointF offset) const;
    int mostVisiblePage() const;

    PageLayout m_layout;
    QSizeF m_viewport;
    QPointF m_scroll;
    int m_currentPage = 0;
    std::optional<int> m_pinnedPage;  // set by goToPage until the view moves
};

}  // namespace kelvora::pdf
