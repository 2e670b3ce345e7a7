#pragma once

#include "pdf/engine/pdferror.h"

#include <QByteArray>
#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace kelvora::pdf {

// A sticky note (a PDF text annotation) as it is written into a file.
struct TextNote {
    // In PDF points, y upwards, relative to the lower-left corner of the page's box (unrotated).
    // Written to /Rect exactly.
    QRectF rect;
    QString contents;
    QString author;
    QString subject;
    QDateTime modified;
    int red = 255, green = 235, blue = 59;  // 0…255
    QString iconName = QStringLiteral("Comment");
    QString name;  // the annotation's unique name (/NM); empty: none
};

// A PDF opened from bytes to add sticky notes to and write out again. Not for display; one
// thread at a time. Pages are 1-based here. Every failure is a PdfError.
class NoteDocument {
public:
    static std::unique_ptr<NoteDocument> openDocument(const QByteArray &bytes);
    ~NoteDocument();
    NoteDocument(const NoteDocument &) = delete;
    NoteDocument &operator=(const NoteDocument &) = delete;

    int documentPageCount() const;
    // The page's box in points, unrotated: the space TextNote::rect lives in.
    QSizeF documentPageSize(int page) const;
    void addPageAnnotation(int page, const TextNote &note);
    // Whether the page holds an annotation with that unique name (/NM).
    bool hasAnnotationNamed(int page, const QString &name) const;
    // The whole document written out.
    QByteArray documentBytes() const;
    void closeDocument();

private:
    struct Impl;
    explicit NoteDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

}  // namespace kelvora::pdf
