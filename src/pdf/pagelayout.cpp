/*
 * Places pages in a column and finds them again from a scroll offset. Positions are stored in
 * points and turned into pixels on request, so a new zoom or viewport width needs no rebuild. Page
 * rectangles, content size and lookup share one scale and so agree.
 */
#include "pdf/pagelayout.h"

#include <algorithm>

namespace kelvora::pdf {

void PageLayout::setPageSizes(const QList<QSizeF> &pointSizes) {
    m_sizes = pointSizes;
    m_tops.clear();
    m_widest = 0;
    double y = 0;
    for (const QSizeF &size : m_sizes) {
        m_tops.push_back(y);
        y += size.height() + kGapPoints;
        m_widest = std::max(m_widest, size.width());
    }
    m_height = m_sizes.isEmpty() ? 0 : y - kGapPoints;
}

QPointF PageLayout::setPageSizesKeeping(const QList<QSizeF> &pointSizes, QPointF offset, std::optional<int> pinnedPage) {
    if (pointSizes.size() != m_sizes.size() || m_sizes.isEmpty()) {
        setPageSizes(pointSizes);
        return offset;
    }
    // Scale and on-screen distance must be taken before the sizes are replaced. A page top at 300
    // with offset 350 gives -50; if the top moves to 400, the new offset is 450.
    const double oldScale = scale();
    const int anchor = pinnedPage ? *pinnedPage : pageIndexAtY(offset.y());
    const double onScreen = pageRect(anchor).top() - offset.y();
    setPageSizes(pointSizes);
    const double top = pageRect(anchor).top();
    return QPointF(offset.x() * scale() / oldScale, pinnedPage ? top : top - onScreen);
}

double PageLayout::scale() const {
    if (m_viewportWidth <= 0 || m_widest <= 0)
        return m_zoom;  // not laid out yet: one pixel per point
    return m_zoom * m_viewportWidth / m_widest;
}

QSizeF PageLayout::contentSize() const {
    const double s = scale();
    return QSizeF(std::max(m_viewportWidth, m_widest * s), m_height * s);
}

QRectF PageLayout::pageRect(int index) const {
    if (index < 0 || index >= pageCount())
        return {};
    const double s = scale();
    const QSizeF size = m_sizes[index] * s;
    return QRectF(QPointF((contentSize().width() - size.width()) / 2, m_tops[size_t(index)] * s), size);
}

int PageLayout::pageIndexAtY(double y) const {
    if (m_tops.empty())
        return -1;
    const double points = y / scale();
    // A gap belongs to the page above it: with tops 0 and 108, 105 points gives page 0.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), points);
    return std::max(0, int(it - m_tops.begin()) - 1);
}

}  // namespace kelvora::pdf
