#include "pdf/documentsession.h"

#include "pdf/documentfile.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/threadpriority.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kelvora::pdf {
namespace {

// The open sessions by file; an entry whose session is gone is dropped on the next look.
QHash<QString, std::weak_ptr<DocumentSession>> &sessions() {
    static QHash<QString, std::weak_ptr<DocumentSession>> map;
    return map;
}

// One name for one file: symlinks and relative parts resolved.
QString fileKey(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

struct ReadResult {
    std::shared_ptr<PdfDocument> document;
    QString errorText;
    PdfError::Kind errorKind = PdfError::Kind::Other;
};

template <typename T>
QFuture<T> failedFuture(const char *why) {
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::runtime_error(why)));
}

}  // namespace

std::shared_ptr<DocumentSession> DocumentSession::open(const QString &path, const QByteArray &password) {
    auto &map = sessions();
    for (auto it = map.begin(); it != map.end();)
        it = it->expired() ? map.erase(it) : std::next(it);
    const QString key = fileKey(path);
    if (auto existing = map.value(key).lock()) {
        // A file changed on disk since it was read or written is another document.
        if (!existing->m_finished || (existing->m_document && !existing->m_file->changedOnDisk()))
            return existing;
    }
    std::shared_ptr<DocumentSession> session(new DocumentSession);
    session->m_key = key;
    session->m_file = DocumentFile::open(path);
    map.insert(key, session);
    session->start(path, password);
    return session;
}

DocumentSession::~DocumentSession() = default;

void DocumentSession::start(const QString &path, const QByteArray &password) {
    // The result is left in a ticket so that the document has one owner once it is taken.
    auto ticket = std::make_shared<ReadResult>();
    QFuture<void> future = QtConcurrent::run(&fileWorkPool(), [path, password, ticket] {
        try {
            // The viewer lays out the first pages at once and reads the other sizes after.
            ticket->document = PdfDocument::open(path, password, PdfDocument::PageSizes::FirstPages);
        } catch (const PdfError &error) {
            ticket->errorText = error.shortText();
            ticket->errorKind = error.kind();
        } catch (const std::exception &) {
            ticket->errorText = PdfError::shortText(PdfError::Kind::Other);
        }
    });
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        ReadResult result = std::exchange(*ticket, {});
        m_document = std::move(result.document);
        m_errorText = result.errorText;
        m_errorKind = result.errorKind;
        m_finished = true;
        // A failed reading is not shared: the next opening tries again.
        if (!m_document && sessions().value(m_key).lock().get() == this)
            sessions().remove(m_key);
        Q_EMIT finished();
    });
    watcher->setFuture(future);
}

void DocumentSession::markSaved(quint64 changeCount) {
    m_savedChangeCount = std::max(m_savedChangeCount, std::min(changeCount, m_changeCount));
}

void DocumentSession::notePageChanged(int pageIndex, QObject *origin, bool alsoInFile) {
    const bool saved = m_savedChangeCount == m_changeCount;
    ++m_changeCount;
    if (alsoInFile && saved)
        m_savedChangeCount = m_changeCount;
    Q_EMIT pageAnnotationsChanged(pageIndex, origin);
}

QFuture<QByteArray> DocumentSession::exportDocument() {
    if (!m_document)
        return failedFuture<QByteArray>("no document is loaded");
    // A promise, not QtConcurrent::run: the engine's error reaches the reader as itself.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    fileWorkPool().start([promise, document = m_document] {
        try {
            promise->addResult(document->save());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

SaveSteps DocumentSession::save(const SaveOptions &options) {
    if (!m_document) {
        const QFuture<void> none = failedFuture<void>("no document is loaded");
        return {none, none};
    }
    const quint64 count = m_changeCount;
    return m_file->save(exportDocument(), options, [self = shared_from_this(), count] { self->markSaved(count); });
}

QFuture<PageNote> DocumentSession::writeNote(const NoteRequest &request) {
    return m_file->addNote(request);
}

}  // namespace kelvora::pdf
