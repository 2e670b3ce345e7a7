#include "pdf/documentannotation.h"

#include "pdf/annotationset.h"

namespace kelvora::pdf {

DocumentAnnotation::DocumentAnnotation(AnnotationSet *owner, const PdfAnnotation &data)
    : ViewerAnnotation(owner), m_owner(owner), m_data(data) {
    // Markup made here keeps the text it marks in its contents: lists show the same text before
    // and after the file is read again.
    static const QStringList markup = {QStringLiteral("Highlight"), QStringLiteral("Underline"),
                                       QStringLiteral("StrikeOut"), QStringLiteral("Squiggly")};
    if (!data.contents.isEmpty() && markup.contains(data.subtype))
        setSelectionText(data.contents);
}

void DocumentAnnotation::setColor(const QColor &color) {
    if (!m_attached || !m_owner || !color.isValid() || color.rgba() == m_data.color.rgba())
        return;
    if (!m_owner->recolour(this, color))
        return;
    m_data.color = color;
    Q_EMIT colorChanged();
}

QString DocumentAnnotation::kindTypeName(const QString &subtype) {
    if (subtype == QLatin1String("Text"))
        return QStringLiteral("StickyNoteAnnotation");
    if (subtype == QLatin1String("StrikeOut"))
        return QStringLiteral("StrikethroughAnnotation");
    return subtype + QStringLiteral("Annotation");
}

}  // namespace kelvora::pdf
