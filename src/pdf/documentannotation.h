#pragma once

#include "pdf/engine/pdfdocument.h"
#include "pdf/viewercontroller.h"

#include <QPointer>

namespace kelvora::pdf {

class AnnotationSet;

// An annotation of the document shown by a viewer. The viewer's AnnotationSet owns it and keeps
// it alive until the viewer's release(), also after it was deleted from the document: then it is
// detached and changes nothing any more.
class DocumentAnnotation : public ViewerAnnotation {
    Q_OBJECT
public:
    DocumentAnnotation(AnnotationSet *owner, const PdfAnnotation &data);

    int pageNumber() const override { return m_data.pageIndex + 1; }
    QColor color() const override { return m_data.color; }
    void setColor(const QColor &color) override;
    QString kindTypeName() const override { return kindTypeName(m_data.subtype); }
    // "Highlight" → "HighlightAnnotation", "Text" → "StickyNoteAnnotation", …
    static QString kindTypeName(const QString &subtype);

    int id() const { return m_data.id; }
    QString subtype() const { return m_data.subtype; }
    DisplayedRect rect() const { return m_data.rect; }
    QList<QPolygonF> quads() const { return m_data.quads; }
    bool isAttached() const { return m_attached; }

private:
    friend class AnnotationSet;
    void detach() { m_attached = false; }

    QPointer<AnnotationSet> m_owner;
    PdfAnnotation m_data;
    bool m_attached = true;
};

}  // namespace kelvora::pdf
