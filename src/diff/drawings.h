#pragma once

#include "diff/comparison.h"

#include <QImage>
#include <QList>
#include <QRectF>

namespace kelvora::diff {

// Regions where two renderings of a page (same size, RGB32) differ, in page points: pixels that
// differ by more than anti-aliasing does, gathered in cells, touching cells joined.
QList<QRectF> differingRegions(const QImage &a, const QImage &b, double scale);

// Where the drawings of two pages with equal text differ, rendered and compared: the whole page
// when the sizes differ. A page that cannot be drawn is not compared. Pages whose stored drawings
// hash alike (PageSource::drawingHash, nonzero) draw alike and need no call.
QList<pdf::DisplayedRect> drawingDifferences(const PageSource &first, int firstPage, const PageSource &second,
                                             int secondPage);

}  // namespace kelvora::diff
