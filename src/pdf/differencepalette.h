#pragma once

#include "pdf/viewercontroller.h"

#include <QColor>

namespace kelvora::pdf {

// The colours of the difference kinds, wherever they are shown: the marks over the pages, the
// change maps, the change list and its legend. They are told apart with any kind of colour
// blindness (no red against green); every kind has its own shape or line style as well.
inline QColor differenceColor(DifferenceMark::Kind kind, int alpha = 255) {
    QColor c;
    switch (kind) {
    case DifferenceMark::Kind::Deleted: c = QColor(0xD5, 0x5E, 0x00); break;
    case DifferenceMark::Kind::Inserted: c = QColor(0x00, 0x72, 0xB2); break;
    case DifferenceMark::Kind::Replaced: c = QColor(0xE6, 0x9F, 0x00); break;
    case DifferenceMark::Kind::Moved: c = QColor(0xAA, 0x44, 0x99); break;
    case DifferenceMark::Kind::Visual: c = QColor(0x00, 0x9E, 0x73); break;
    }
    c.setAlpha(alpha);
    return c;
}

}  // namespace kelvora::pdf
