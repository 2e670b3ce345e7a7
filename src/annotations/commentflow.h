#pragma once

#include "pdf/viewercontroller.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace kelvora {

// Replaces a file's content (serialised per path); fails with the system's error text.
using FileWriter = std::function<QFuture<void>(const QString &path, const QByteArray &bytes)>;

// One comment to write, gathered on the UI thread (texts in the language active then).
struct CommentWrite {
    QString filePath;
    int page = 1;
    std::optional<QPointF> point;  // the clicked point on that page; none: the corner (50, 50)
    QString text;
    QColor color;
    QString author;
    QString subject;
    QString invalidPageError;  // the error text for a page the file does not have
    QDateTime when;
};

// The file's bytes with the note added, and the note as it was placed. Runs off the UI thread:
// reads the file, checks the page, places and adds the note. Throws with a readable text.
struct NotedDocument {
    QByteArray bytes;
    pdf::StickyNote note;
};
NotedDocument addNoteToFile(const CommentWrite &request);

// The whole comment flow after the dialog: off the UI thread the note is added to the file's
// bytes, then `writer` replaces the file. Continuations run on `owner`'s thread and are dropped
// with it. `done` gets the placed note, `failed` the error text.
void writeComment(QObject *owner, const CommentWrite &request, const FileWriter &writer,
                  std::function<void(const pdf::StickyNote &)> done, std::function<void(const QString &)> failed);

}  // namespace kelvora
