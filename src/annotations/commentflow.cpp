/*
 * Adds one note to a PDF file. writeNote hands the updater a change function that runs
 * addNoteToBytes on the bytes just read, and the placed note comes back beside the bytes through a
 * shared object. Once the write has finished, either done or failed is called.
 */
#include "commentflow.h"

#include "commentdialog.h"

#include "pdf/engine/pdfdocument.h"
#include "platform/futures.h"

#include <memory>
#include <stdexcept>

namespace kelvora {

NotedDocument addNoteToBytes(const QByteArray &original, const NoteWrite &request) {
    const auto doc = pdf::PdfDocument::openBytes(original);
    if (request.page < 1 || request.page > doc->pageCount())
        throw std::runtime_error(request.invalidPageError.toStdString());
    // Requests count pages from 1 and the engine from 0, so page 1 becomes index 0.
    const int index = request.page - 1;
    // A rectangle from the pane wins over the point; otherwise one is worked out from the page
    // size, which can yield none.
    const auto rect = request.rect ? request.rect : noteRectangle(doc->pageBoxSize(index), request.point);
    if (!rect)
        throw std::runtime_error("page " + std::to_string(request.page) + " is too small for a note");

    pdf::PageNote placed;
    placed.page = request.page;
    placed.rect = *rect;
    placed.contents = request.text;
    placed.author = request.author;
    placed.subject = request.subject;
    placed.modified = request.when;
    placed.color = noteColor(request.color);
    placed.name = request.name;
    // An empty name skips this check, so such a note is added each time. A name already on the
    // page returns the original bytes and still counts as success.
    if (!request.name.isEmpty() && doc->hasAnnotationNamed(index, request.name))
        return NotedDocument{original, placed};
    doc->addNote(index, placed);
    return NotedDocument{doc->save(), placed};
}

void writeNote(QObject *owner, const NoteWrite &request, const FileUpdater &updater,
               std::function<void(const pdf::PageNote &)> done, std::function<void(const QString &)> failed) {
    // Filled in by the queued step, read only after it has finished.
    auto placed = std::make_shared<pdf::PageNote>();
    // Both captures are by value because the step can run after writeNote has returned.
    QFuture<void> written = updater(request.filePath, [request, placed](const QByteArray &original) {
        NotedDocument result = addNoteToBytes(original, request);
        *placed = result.note;
        return result.bytes;
    });
    whenFinished<void>(owner, written, [placed, done, failed](QFuture<void> w) {
        // Failure is tested first because placed may still be a default note, or one that never
        // reached the file.
        if (auto error = failureOf(w))
            return failed(*error);
        done(*placed);
    });
}

}  // namespace kelvora
