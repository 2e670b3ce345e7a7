// What the comparison asks of a pane: marks over the pages, moving to a change, following the
// other pane page by page, and turning changes into markup.
#include "pdf/documentviewercontroller.h"

#include <algorithm>

namespace kelvora::pdf {
namespace {

QPolygonF quadOf(const QRectF &r) { return QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}); }

}  // namespace

void DocumentViewerController::setDifferenceMarks(const QList<DifferenceMark> &marks) {
    m_marks = marks;
    Q_EMIT differenceMarksChanged();
}

void DocumentViewerController::showPageRect(int page, const QRectF &rect) {
    if (!m_document || page < 1 || page > m_layout.pageCount())
        return;
    const QRectF pageRect = this->pageRect(page);
    const double scale = m_layout.scale();
    const QPointF centre = pageRect.topLeft() + rect.center() * scale;
    const QPointF offset = centre - QPointF(m_viewport.width(), m_viewport.height()) / 2;
    // Horizontally only as far as needed to show the rectangle's start.
    const double left = pageRect.left() + rect.left() * scale;
    const double x = (left >= m_scroll.x() && left + 16 <= m_scroll.x() + m_viewport.width()) ? m_scroll.x()
                                                                                             : std::max(0.0, left - 16);
    applyView(zoom(), QPointF(x, offset.y()), std::nullopt);
}

std::optional<ViewPosition> DocumentViewerController::viewPosition() const {
    if (!m_document || m_layout.pageCount() == 0)
        return std::nullopt;
    const int index = m_layout.pageIndexAtY(m_scroll.y());
    const QRectF rect = m_layout.pageRect(index);
    // In the gap below a page the view stands at that page's end.
    const double fraction = rect.height() > 0 ? std::clamp((m_scroll.y() - rect.top()) / rect.height(), 0.0, 1.0) : 0;
    return ViewPosition{index + 1, fraction};
}

void DocumentViewerController::scrollToViewPosition(const ViewPosition &position) {
    if (!m_document || m_layout.pageCount() == 0)
        return;
    const int index = std::clamp(position.page, 1, m_layout.pageCount()) - 1;
    const QRectF rect = m_layout.pageRect(index);
    applyView(zoom(), QPointF(m_scroll.x(), rect.top() + std::clamp(position.fraction, 0.0, 1.0) * rect.height()),
              std::nullopt);
}

ViewerAnnotation *DocumentViewerController::addTextMarkup(int page, const QList<QRectF> &rects, MarkupKind kind,
                                                          const QColor &color) {
    if (!m_document || page < 1 || page > m_layout.pageCount() || rects.isEmpty())
        return nullptr;
    QList<QPolygonF> quads;
    for (const QRectF &r : rects)
        quads.append(quadOf(r));
    return addMarkupQuads(page, quads, kind, color);
}

}  // namespace kelvora::pdf
