#include "commentflow.h"

#include "commentdialog.h"

#include "pdf/engine/notedocument.h"
#include "platform/futures.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace kelvora {

NotedDocument addNoteToFile(const CommentWrite &request) {
    QFile file(request.filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    const QByteArray original = file.readAll();
    file.close();

    auto doc = pdf::NoteDocument::openDocument(original);
    if (request.page < 1 || request.page > doc->documentPageCount())
        throw std::runtime_error(request.invalidPageError.toStdString());
    const QSizeF size = doc->documentPageSize(request.page);
    const auto rect = noteRectangle(size, request.point);
    if (!rect)
        throw std::runtime_error("page " + std::to_string(request.page) + " is too small for a note");

    const NoteRgb rgb = noteRgb(request.color);
    pdf::TextNote note;
    note.rect = *rect;
    note.contents = request.text;
    note.author = request.author;
    note.subject = request.subject;
    note.modified = request.when;
    note.red = rgb.r, note.green = rgb.g, note.blue = rgb.b;
    doc->addPageAnnotation(request.page, note);
    NotedDocument result{doc->documentBytes(), {}};
    doc->closeDocument();
    result.note = pdf::StickyNote{request.page,     *rect,        request.text, request.author,
                                  request.subject, request.when, QColor(rgb.r, rgb.g, rgb.b)};
    return result;
}

void writeComment(QObject *owner, const CommentWrite &request, const FileWriter &writer,
                  std::function<void(const pdf::StickyNote &)> done, std::function<void(const QString &)> failed) {
    QFuture<NotedDocument> noted = QtConcurrent::run([request] { return addNoteToFile(request); });
    whenFinished<NotedDocument>(owner, noted, [owner, path = request.filePath, writer, done, failed](QFuture<NotedDocument> f) {
        if (auto error = failureOf(f))
            return failed(*error);
        const NotedDocument result = f.result();
        whenFinished<void>(owner, writer(path, result.bytes), [note = result.note, done, failed](QFuture<void> w) {
            if (auto error = failureOf(w))
                return failed(*error);
            done(note);
        });
    });
}

}  // namespace kelvora
