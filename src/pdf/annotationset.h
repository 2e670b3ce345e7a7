#pragma once

#include "pdf/engine/pdfdocument.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QSet>

#include <memory>

namespace kelvora::pdf {

class DocumentAnnotation;
class ViewerAnnotation;

// The annotations of one document as one viewer holds them: a DocumentAnnotation per engine
// annotation, in page order and within a page in the engine's order. The objects outlive their
// place in the list: one that was deleted, or held for a former document, is retired
// (detached, changing nothing) and stays alive until releaseRetired(), because screens keep
// plain pointers to them. The file's own annotations arrive from a background read while edits
// go on; merging keeps every object already held and lists nothing twice. UI thread only.
class AnnotationSet : public QObject {
    Q_OBJECT
public:
    explicit AnnotationSet(QObject *parent = nullptr);
    ~AnnotationSet() override;

    // Retires everything held and stops a read in flight; a null document empties the set.
    void setDocument(std::shared_ptr<PdfDocument> document);

    const QList<DocumentAnnotation *> &list() const { return m_held; }
    bool contains(const ViewerAnnotation *annotation) const;
    // The topmost held annotation under a page point (page points, displayed; 1-based page).
    DocumentAnnotation *at(int page, QPointF point) const;

    // Reads the file's annotations off the UI thread and merges them when done.
    void readInBackground();
    // The two halves of that: from begin() on, pages changed here or elsewhere are noted, and
    // merge() reads those again instead of trusting `read`, which may predate the change.
    void beginRead();
    void mergeRead(const QList<PdfAnnotation> &read);
    bool isReading() const { return m_reading; }

    // Edits made through this viewer; each returns the new annotation, null when the engine
    // failed. Pages are 0-based. Markup keeps the text it marks, also in the file.
    DocumentAnnotation *addMarkup(int pageIndex, MarkupKind kind, const QList<QPolygonF> &quads, const QColor &color,
                                  const QString &text = {});
    DocumentAnnotation *addNote(int pageIndex, const Note &note);
    // Deletes a held annotation from the document and retires it; false for anything else.
    bool remove(ViewerAnnotation *annotation);
    // Another viewer of the document changed a page's annotations: list the page anew, keeping
    // the objects that are still there and retiring the others.
    void pageChangedElsewhere(int pageIndex);

    // Frees the retired annotations (later, through the event loop).
    void releaseRetired();

Q_SIGNALS:
    // The list changed other than by an edit made here: a merge, or a change made elsewhere.
    void listChanged();
    // An annotation held here was recoloured through it (DocumentAnnotation::setColor).
    void recoloured(int pageIndex);
    // A held annotation left the list: deleted here or elsewhere.
    void retired(kelvora::pdf::DocumentAnnotation *annotation);

private:
    friend class DocumentAnnotation;
    bool recolour(DocumentAnnotation *annotation, const QColor &color);
    DocumentAnnotation *adopt(const PdfAnnotation &data);  // held, after the last of its page
    void retire(DocumentAnnotation *annotation);
    void notePageChanged(int pageIndex);
    // The page's annotations as the engine lists them now, and the ones held for it.
    bool rereadPage(int pageIndex, QList<PdfAnnotation> *fresh, QList<DocumentAnnotation *> *held) const;
    void syncPage(int pageIndex);
    // After a deletion: ids by position shift, the held ones of the page take the fresh ones.
    void resyncIds(int pageIndex);

    std::shared_ptr<PdfDocument> m_document;
    QList<DocumentAnnotation *> m_held;
    QList<DocumentAnnotation *> m_retired;
    bool m_reading = false;
    QSet<int> m_changedPages;  // page indices given or stripped of annotations during the read
    quint64 m_generation = 0;  // a read of an earlier document or an earlier read is dropped
};

}  // namespace kelvora::pdf
