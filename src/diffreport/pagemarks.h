#pragma once

#include "diffreport/reportpages.h"
#include "pdf/viewercontroller.h"

#include <QColor>
#include <QString>

#include <vector>

class QPainter;
class QRectF;

namespace kelvora::diffreport {

// How a change of a kind is marked over a page (a page inserted is marked as inserted text).
pdf::DifferenceMark::Kind markKind(diff::ChangeKind kind);
// The colour of a kind's marks, as the viewer draws them (pdf/palette.h).
QColor markColour(diff::ChangeKind kind);

// Draws the marks of one page over its image, as the viewer does, each with its change's number
// in the page's margin. `page` is where the page stands on the painter, `scale` its painter units
// per page point, `unit` the painter units of a point of the decorations (bars, numbers) as the
// reader sees them; `onlyHereLabel` is the band's text on a page present in this document only.
void drawPageMarks(QPainter &painter, const QRectF &page, double scale, double unit, const std::vector<PageMark> &marks,
                   const QString &onlyHereLabel);

}  // namespace kelvora::diffreport
