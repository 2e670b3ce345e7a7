#pragma once

#include "pdf/viewercontroller.h"
#include "platform/filereplace.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvora::pdf {

// Where a 20 × 20 point note goes on a page whose unrotated box has the size `box`, given the
// clicked point on that page (none: the corner 50, 50). The corner is kept within 10 … W − 30
// and 10 … H − 30; a page too small for that gives nothing.
std::optional<UserSpaceRect> noteRectangle(QSizeF box, std::optional<UserSpacePoint> clicked);

// The file behind one open document: its version as the app last read or wrote it (one record,
// which the queued writes update in queue order), and every write that replaces it — a save of
// the document, a note added to it — as steps of the file's write queue (platform/filereplace.h).
// A note waits for the saves that took their export before it and have still to queue their
// write, so that its write lands after theirs and no save overwrites it.
// UI thread only. Held by shared pointer: a write under way keeps it, so a save whose screen
// closes still finishes.
class DocumentFile : public std::enable_shared_from_this<DocumentFile> {
public:
    // Notes the file's version before anyone reads it (a change that slips in between is noticed
    // once too often, never once too few) and clears away what an unfinished write of an earlier
    // run left behind.
    static std::shared_ptr<DocumentFile> open(const QString &path);

    QString path() const { return m_path; }
    // Another program changed the file since the app last read or wrote it.
    bool changedOnDisk() const;

    // Writes the bytes `exported` yields over the file once `options.mayWrite`, when given, has
    // succeeded: refused with FileChangedError when another program changed the file, unless
    // overwriting was chosen. `saved` runs on the UI thread once the file holds the bytes.
    SaveSteps save(QFuture<QByteArray> exported, const SaveOptions &options, std::function<void()> saved);

    // Reads the file, adds the note to it and replaces it, as one step of the file's queue, so
    // that no other write lands in between; only the note goes in, not what the document holds
    // unsaved. Yields the note as placed; fails with a readable text.
    QFuture<PageNote> addNote(const NoteRequest &request);

private:
    explicit DocumentFile(const QString &path);
    // A save has queued its write, or never will: notes waiting for it may go.
    void settleOwedWrite();

    QString m_path;
    std::shared_ptr<KnownVersion> m_known;
    int m_owedWrites = 0;
    QList<std::function<void()>> m_waitingForSaves;
};

}  // namespace kelvora::pdf
