#pragma once

#include "pdf/viewercontroller.h"

#include <QColor>
#include <QObject>

namespace kelvora::pdf {

// The colours of the difference kinds, wherever they are shown: the marks over the pages, the
// change maps, the change list and its legend, the report. They are told apart with any kind of
// colour blindness (no red against green); every kind has its own shape or line style as well.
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

// The markup a change becomes when the differences are marked as annotations: the kinds'
// colours, as light as a highlighter.
inline QColor differenceMarkupColor(DifferenceMark::Kind kind) {
    switch (kind) {
    case DifferenceMark::Kind::Deleted: return QColor(0xD5, 0x5E, 0x00);
    case DifferenceMark::Kind::Inserted: return QColor(0x56, 0xB4, 0xE9);
    case DifferenceMark::Kind::Moved: return QColor(0xCC, 0x79, 0xA7);
    case DifferenceMark::Kind::Replaced:
    case DifferenceMark::Kind::Visual: break;
    }
    return QColor(0xF0, 0xE4, 0x42);
}

// The highlighter yellow: new highlights, new notes and the first swatches offered.
inline QColor markupYellow() { return QColor::fromRgba(0xFFFFEB3B); }

// The colour new markup of a kind gets until the user picks another.
inline QColor markupDefaultColor(MarkupKind kind) {
    switch (kind) {
    case MarkupKind::Highlight: return markupYellow();
    case MarkupKind::Strikethrough: return QColor::fromRgba(0xFFF44336);
    case MarkupKind::Underline:
    case MarkupKind::Squiggly: break;
    }
    return QColor::fromRgba(0xFF4CAF50);
}

// The colours that tell the two documents of a comparison apart (pane frames, headings, the find
// bar's counts).
inline QColor firstDocumentColor() { return QColor::fromRgba(0xFF2196F3); }
inline QColor secondDocumentColor() { return QColor::fromRgba(0xFF4CAF50); }

// The same palette for QML, as the singleton PdfPalette of Kelvora.Pdf.
class Palette : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor deleted READ deleted CONSTANT)
    Q_PROPERTY(QColor inserted READ inserted CONSTANT)
    Q_PROPERTY(QColor replaced READ replaced CONSTANT)
    Q_PROPERTY(QColor moved READ moved CONSTANT)
    Q_PROPERTY(QColor visual READ visual CONSTANT)
    Q_PROPERTY(QColor highlight READ highlight CONSTANT)
    Q_PROPERTY(QColor firstDocument READ firstDocument CONSTANT)
    Q_PROPERTY(QColor secondDocument READ secondDocument CONSTANT)
public:
    using QObject::QObject;
    static QColor deleted() { return differenceColor(DifferenceMark::Kind::Deleted); }
    static QColor inserted() { return differenceColor(DifferenceMark::Kind::Inserted); }
    static QColor replaced() { return differenceColor(DifferenceMark::Kind::Replaced); }
    static QColor moved() { return differenceColor(DifferenceMark::Kind::Moved); }
    static QColor visual() { return differenceColor(DifferenceMark::Kind::Visual); }
    static QColor highlight() { return markupYellow(); }
    static QColor firstDocument() { return firstDocumentColor(); }
    static QColor secondDocument() { return secondDocumentColor(); }
};

}  // namespace kelvora::pdf
