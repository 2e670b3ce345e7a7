#include "pdf/documentfile.h"

#include "pdf/engine/pdfdocument.h"
#include "platform/futures.h"

#include <QCoreApplication>
#include <QPromise>

#include <algorithm>
#include <stdexcept>

namespace kelvora::pdf {

namespace {

// Calls `done` on the UI thread once `future` has finished; tied to the application, not to a
// screen or a viewer, so that a write under way always completes its bookkeeping.
template <typename T>
void whenDone(QFuture<T> future, std::function<void(QFuture<T>)> done) {
    whenFinished<T>(QCoreApplication::instance(), std::move(future), std::move(done));
}

// The exception a finished future failed with; none when it succeeded.
template <typename T>
std::exception_ptr failure(QFuture<T> future) {
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            future.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The file's bytes with the note added, and the note as placed. Runs in the file's queue: checks
// the page, places the note on the file's own page and adds it, unless the file holds a note of
// that name already (a save wrote the document's copy of it first).
QByteArray noteAdded(const QByteArray &original, const NoteRequest &request, PageNote *placed) {
    const auto doc = PdfDocument::openBytes(original);
    if (request.page < 1 || request.page > doc->pageCount())
        throw std::runtime_error(request.invalidPageError.toStdString());
    const int index = request.page - 1;
    const auto rect = request.rect ? request.rect : noteRectangle(doc->pageBoxSize(index), request.point);
    if (!rect)
        throw std::runtime_error("page " + std::to_string(request.page) + " is too small for a note");
    static_cast<Note &>(*placed) = request.note;
    placed->page = request.page;
    placed->rect = *rect;
    if (!request.note.name.isEmpty() && doc->hasAnnotationNamed(index, request.note.name))
        return original;
    doc->addNote(index, *placed);
    return doc->save();
}

}  // namespace

std::optional<UserSpaceRect> noteRectangle(QSizeF box, std::optional<UserSpacePoint> clicked) {
    const double w = box.width(), h = box.height();
    if (w - 30 < 10 || h - 30 < 10)
        return std::nullopt;
    const UserSpacePoint corner = clicked.value_or(UserSpacePoint(50, 50));
    const double x = std::clamp(corner.x(), 10.0, w - 30);
    const double y = std::clamp(corner.y(), 10.0, h - 30);
    return UserSpaceRect(x, y, 20, 20);
}

DocumentFile::DocumentFile(const QString &path) : m_path(path), m_known(std::make_shared<KnownVersion>()) {}

std::shared_ptr<DocumentFile> DocumentFile::open(const QString &path) {
    std::shared_ptr<DocumentFile> file(new DocumentFile(path));
    file->m_known->set(FileVersion::of(path));
    removeStaleTemporary(path);
    return file;
}

bool DocumentFile::changedOnDisk() const {
    const auto known = m_known->get();
    return !known || FileVersion::of(m_path) != *known;
}

SaveSteps DocumentFile::save(QFuture<QByteArray> exported, const SaveOptions &options, std::function<void()> saved) {
    auto self = shared_from_this();
    auto written = std::make_shared<QPromise<void>>();
    written->start();
    SaveSteps steps{QFuture<void>(exported), written->future()};
    // Owed from the export until the write is queued: a note asked for meanwhile goes after it.
    ++m_owedWrites;
    auto owing = std::make_shared<bool>(true);
    auto settle = [self, owing] {
        if (std::exchange(*owing, false))
            self->settleOwedWrite();
    };
    auto fail = [written, settle](std::exception_ptr error) {
        settle();
        written->setException(error);
        written->finish();
    };
    auto write = [self, written, settle, saved, overwrite = options.overwriteChanges](const QByteArray &bytes) {
        const QFuture<void> done = writeFileReplacing(self->m_path, bytes, {self->m_known, overwrite});
        settle();
        whenDone<void>(done, [written, saved](QFuture<void> f) {
            if (const auto error = failure(f))
                written->setException(error);
            else if (saved)
                saved();
            written->finish();
        });
    };
    whenDone<QByteArray>(exported, [fail, write, mayWrite = options.mayWrite](QFuture<QByteArray> f) {
        if (const auto error = failure(f))
            return fail(error);
        const QByteArray bytes = f.result();
        if (!mayWrite)
            return write(bytes);
        whenDone<void>(*mayWrite, [fail, write, bytes](QFuture<void> gate) {
            if (const auto error = failure(gate))
                return fail(error);
            write(bytes);
        });
    });
    return steps;
}

void DocumentFile::settleOwedWrite() {
    if (--m_owedWrites > 0)
        return;
    const auto waiting = std::exchange(m_waitingForSaves, {});
    for (const auto &then : waiting)
        then();
}

QFuture<PageNote> DocumentFile::addNote(const NoteRequest &request) {
    auto result = std::make_shared<QPromise<PageNote>>();
    result->start();
    auto step = [self = shared_from_this(), request, result] {
        // Filled in by the queued step, read only after it has finished.
        auto placed = std::make_shared<PageNote>();
        const QFuture<void> written = updateFileReplacing(
            self->m_path,
            [request, placed](const QByteArray &original) { return noteAdded(original, request, placed.get()); },
            self->m_known);
        whenDone<void>(written, [result, placed](QFuture<void> f) {
            if (const auto error = failure(f))
                result->setException(error);
            else
                result->addResult(*placed);
            result->finish();
        });
    };
    if (m_owedWrites > 0)
        m_waitingForSaves.append(std::move(step));
    else
        step();
    return result->future();
}

}  // namespace kelvora::pdf
