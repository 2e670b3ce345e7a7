#pragma once

#include "diff/changes.h"

#include <QString>

namespace kelvora::diff {

struct ReportDocument {
    QString file;
    int pages = 0;
};

// The machine-readable result: one JSON object (pages counted from 1, rectangles as
// [x0, y0, x1, y1] in points from the displayed page's top-left corner).
QByteArray jsonReport(const ReportDocument &first, const ReportDocument &second, const ChangeList &result);

// One readable line per change, then a summary line.
QString textReport(const ChangeList &result);

// "before → after" cut to a readable length.
QString shortened(const QString &text, int maxLength = 60);

}  // namespace kelvora::diff
