#pragma once

#include <QList>
#include <QRectF>

namespace kelvora::pdf {

// The parts of `area` outside every hole, as rectangles that neither overlap each other nor the
// holes and share exact edges with them. The viewer draws its background and page edges from
// these instead of one large rectangle under the pages: the software scene graph renderer clips
// whatever lies under an opaque node to the uncovered remainder, and filling such a region runs
// scanline by scanline, split across Qt's global thread pool while the UI thread waits.
QList<QRectF> rectsAround(const QRectF &area, const QList<QRectF> &holes);

}  // namespace kelvora::pdf
