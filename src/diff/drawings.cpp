#include "diff/drawings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvora::diff {
namespace {

// Pages with equal text but another drawing are compared as images this many pixels on their
// longer side (about what a pane shows), in cells of this many pixels; a cell differs when enough
// of its pixels differ by more than the tolerance in a colour channel (anti-aliasing stays below).
constexpr double kVisualPixels = 1000;
constexpr int kCell = 8;
constexpr int kPixelTolerance = 40;
constexpr int kPixelsPerCell = 3;
// More separate regions than this on one page are shown as the one region around them all.
constexpr int kMaxRegions = 24;

}  // namespace

QList<QRectF> differingRegions(const QImage &a, const QImage &b, double scale) {
    const int columns = (a.width() + kCell - 1) / kCell, rows = (a.height() + kCell - 1) / kCell;
    std::vector<char> differs(size_t(columns) * size_t(rows), 0);
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (la[x] == lb[x])
                continue;
            const int d = std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                    std::abs(qBlue(la[x]) - qBlue(lb[x]))});
            if (d > kPixelTolerance)
                ++differs[size_t(y / kCell) * size_t(columns) + size_t(x / kCell)];
        }
    }
    // Touching cells form one region: flood fill, then each region's bounds.
    QList<QRectF> regions;
    std::vector<char> seen(differs.size(), 0);
    QRectF all;
    for (int start = 0; start < int(differs.size()); ++start) {
        if (seen[size_t(start)] || differs[size_t(start)] < kPixelsPerCell)
            continue;
        int x0 = columns, y0 = rows, x1 = -1, y1 = -1;
        std::vector<int> stack{start};
        seen[size_t(start)] = 1;
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            const int cx = cell % columns, cy = cell / columns;
            x0 = std::min(x0, cx), y0 = std::min(y0, cy), x1 = std::max(x1, cx), y1 = std::max(y1, cy);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = cx + dx, ny = cy + dy;
                    const int n = ny * columns + nx;
                    if (nx >= 0 && ny >= 0 && nx < columns && ny < rows && !seen[size_t(n)] &&
                        differs[size_t(n)] >= kPixelsPerCell) {
                        seen[size_t(n)] = 1;
                        stack.push_back(n);
                    }
                }
        }
        const QRectF region(QPointF(x0 * kCell / scale, y0 * kCell / scale),
                            QPointF(std::min(a.width(), (x1 + 1) * kCell) / scale, std::min(a.height(), (y1 + 1) * kCell) / scale));
        regions.append(region);
        all = all.isNull() ? region : all.united(region);
    }
    if (regions.size() > kMaxRegions)
        return {all};
    return regions;
}

QList<pdf::DisplayedRect> drawingDifferences(const PageSource &first, int i, const PageSource &second, int j) {
    const QSizeF sa = first.pageSize(i), sb = second.pageSize(j);
    if (std::abs(sa.width() - sb.width()) > 1 || std::abs(sa.height() - sb.height()) > 1)
        return {pdf::DisplayedRect(QRectF(QPointF(0, 0), sa))};  // same text on a page of another size
    const double scale = kVisualPixels / std::max({sa.width(), sa.height(), 1.0});
    QImage a, b;
    try {
        a = first.render(i, scale);
        b = second.render(j, scale);
    } catch (const std::exception &) {
        return {};
    }
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return {};
    QList<pdf::DisplayedRect> result;
    for (const QRectF &r : differingRegions(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32), scale))
        result.append(pdf::DisplayedRect(r));
    return result;
}

}  // namespace kelvora::diff
