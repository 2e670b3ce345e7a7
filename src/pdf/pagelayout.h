#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace kelvora::pdf {

// Geometry of the continuous page column, in logical pixels. Pages stack vertically with a gap,
// centred horizontally; at zoom 1 the widest page is exactly as wide as the viewport. Every
// length scales with the zoom, gaps included, so offsets of two layouts of the same document
// convert by the ratio of their viewport widths. Indices are 0-based.
class PageLayout {
public:
    static constexpr double kGapPoints = 8;

    void setPageSizes(const QList<QSizeF> &pointSizes);
    // Replaces the page sizes of a layout in use and returns the scroll offset at which the reader
    // sees what they saw at `offset`: the page at the viewport's top keeps its place on screen,
    // or `pinnedPage` stays at the top. Only pages out of sight move.
    QPointF setPageSizesKeeping(const QList<QSizeF> &pointSizes, QPointF offset, std::optional<int> pinnedPage);
    void setViewportWidth(double width) { m_viewportWidth = width; }
    void setZoom(double zoom) { m_zoom = zoom; }

    int pageCount() const { return int(m_sizes.size()); }
    QSizeF pagePointSize(int index) const { return m_sizes.value(index); }
    double zoom() const { return m_zoom; }
    // Logical pixels per PDF point.
    double scale() const;
    QSizeF contentSize() const;
    QRectF pageRect(int index) const;
    // The page whose band [top, next page's top) holds y; the first or last page outside.
    int pageIndexAtY(double y) const;

private:
    QList<QSizeF> m_sizes;
    std::vector<double> m_tops;  // in points, gaps included
    double m_widest = 0;
    double m_height = 0;  // in points
    double m_viewportWidth = 0;
    double m_zoom = 1;
};

}  // namespace kelvora::pdf
