#pragma once

#include "pdf/viewercontroller.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace kelvora {

// Reads a file, changes its bytes and replaces it, as one step of the file's write queue, so that
// no other write lands between the read and the write; fails with the error's text.
using FileUpdater =
    std::function<QFuture<void>(const QString &path, std::function<QByteArray(const QByteArray &)> change)>;

// One note to write into a file, gathered on the UI thread (texts in the language active then).
struct NoteWrite {
    QString filePath;
    int page = 1;
    std::optional<pdf::UserSpacePoint> point;  // the clicked point on that page; none: the corner (50, 50)
    // Where the note goes when the pane placed it already (on its own copy of the page); none:
    // placed on the file's page as `point` says.
    std::optional<pdf::UserSpaceRect> rect;
    QString text;
    QColor color;
    QString author;
    QString subject;
    QString invalidPageError;  // the error text for a page the file does not have
    QDateTime when;
    // The note's unique name: a file that holds it already (a save wrote the pane's copy) is
    // left as it is.
    QString name;
};

// The file's bytes with the note added, and the note as it was placed. Runs off the UI thread:
// checks the page, places and adds the note. Throws with a readable text.
struct NotedDocument {
    QByteArray bytes;
    pdf::PageNote note;
};
NotedDocument addNoteToBytes(const QByteArray &original, const NoteWrite &request);

// The whole comment flow after the dialog: `updater` reads the file, the note is added to its
// bytes and the file replaced, as one step. Continuations run on `owner`'s thread and are dropped
// with it. `done` gets the placed note, `failed` the error text.
void writeNote(QObject *owner, const NoteWrite &request, const FileUpdater &updater,
               std::function<void(const pdf::PageNote &)> done, std::function<void(const QString &)> failed);

}  // namespace kelvora
