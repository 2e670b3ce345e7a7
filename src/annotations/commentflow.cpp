#include "commentflow.h"

#include "commentdialog.h"

#include "pdf/engine/pdfdocument.h"
#include "platform/futures.h"

#include <memory>
#include <stdexcept>

namespace kelvora {

NotedDocument addNoteToBytes(const QByteArray &original, const CommentWrite &request) {
    const auto doc = pdf::PdfDocument::openBytes(original);
    if (request.page < 1 || request.page > doc->pageCount())
        throw std::runtime_error(request.invalidPageError.toStdString());
    const int index = request.page - 1;
    // The displayed page mapped into the unrotated box's space covers the whole box.
    const QSizeF box = doc->userSpaceTransform(index).mapRect(QRectF(QPointF(), doc->pageSize(index))).size();
    const auto rect = request.rect ? request.rect : noteRectangle(box, request.point);
    if (!rect)
        throw std::runtime_error("page " + std::to_string(request.page) + " is too small for a note");

    const NoteRgb rgb = noteRgb(request.color);
    pdf::StickyNote placed{request.page,    *rect,        request.text, request.author,
                           request.subject, request.when, QColor(rgb.r, rgb.g, rgb.b), request.name};
    if (!request.name.isEmpty() && doc->hasAnnotationNamed(index, request.name))
        return NotedDocument{original, placed};
    pdf::TextNote note;
    note.rect = *rect;
    note.contents = request.text;
    note.author = request.author;
    note.subject = request.subject;
    note.modified = request.when;
    note.red = rgb.r, note.green = rgb.g, note.blue = rgb.b;
    note.name = request.name;
    doc->addTextNote(index, note);
    return NotedDocument{doc->save(), placed};
}

void writeComment(QObject *owner, const CommentWrite &request, const FileUpdater &updater,
                  std::function<void(const pdf::StickyNote &)> done, std::function<void(const QString &)> failed) {
    // Filled in by the queued step, read only after it has finished.
    auto placed = std::make_shared<pdf::StickyNote>();
    QFuture<void> written = updater(request.filePath, [request, placed](const QByteArray &original) {
        NotedDocument result = addNoteToBytes(original, request);
        *placed = result.note;
        return result.bytes;
    });
    whenFinished<void>(owner, written, [placed, done, failed](QFuture<void> w) {
        if (auto error = failureOf(w))
            return failed(*error);
        done(*placed);
    });
}

}  // namespace kelvora
