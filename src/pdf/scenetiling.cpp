#include "scenetiling.h"

#include <algorithm>
#include <utility>

namespace kelvora::pdf {

QList<QRectF> rectsAround(const QRectF &area, const QList<QRectF> &holes) {
    QList<QRectF> inside;
    QList<double> edges{area.top(), area.bottom()};
    for (const QRectF &hole : holes) {
        const QRectF clipped = hole.intersected(area);
        if (clipped.isEmpty())
            continue;
        inside.append(clipped);
        edges << clipped.top() << clipped.bottom();
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    // Horizontal bands between consecutive hole edges: within a band every hole either spans it
    // or misses it, so what is left of the band is a row of rectangles.
    QList<QRectF> result;
    QList<std::pair<double, double>> spans;
    for (qsizetype i = 0; i + 1 < edges.size(); ++i) {
        const double top = edges[i], bottom = edges[i + 1];
        spans.clear();
        for (const QRectF &hole : inside)
            if (hole.top() <= top && hole.bottom() >= bottom)
                spans.append({hole.left(), hole.right()});
        std::sort(spans.begin(), spans.end());
        double x = area.left();
        for (const auto &[left, right] : spans) {
            if (left > x)
                result.append(QRectF(x, top, left - x, bottom - top));
            x = std::max(x, right);
        }
        if (x < area.right())
            result.append(QRectF(x, top, area.right() - x, bottom - top));
    }
    return result;
}

}  // namespace kelvora::pdf
