#pragma once

#include "pdf/engine/pdferror.h"
#include "pdf/viewercontroller.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace kelvora::pdf {

class DocumentFile;
class PdfDocument;

// One open document file, shared by every viewer that shows it: the same file in two panes is
// one document, so markup made in either shows in both and one export holds all of it. The
// session owns the file (DocumentFile): what the app knows of it, saving the document over it and
// writing notes into it. It lives as long as a viewer or a write under way holds it.
// UI thread only.
class DocumentSession : public QObject, public std::enable_shared_from_this<DocumentSession> {
    Q_OBJECT
public:
    // The session for the file at `path`: the one open already for that file (reached under any
    // name, also through a symlink) while it is unchanged on disk, or a new one that starts
    // reading it off the UI thread and reports `finished`. A file another program changed since
    // the app last read or wrote it is read anew. `password` opens an encrypted file; it
    // goes to the engine and is kept nowhere else.
    static std::shared_ptr<DocumentSession> open(const QString &path, const QByteArray &password = {});
    ~DocumentSession() override;

    bool isFinished() const { return m_finished; }
    // After finishing: the document, or none and why.
    std::shared_ptr<PdfDocument> document() const { return m_document; }
    QString errorText() const { return m_errorText; }
    PdfError::Kind errorKind() const { return m_errorKind; }

    // Annotation changes made to the document by any viewer, and how many of them its file holds.
    quint64 changeCount() const { return m_changeCount; }
    quint64 savedChangeCount() const { return m_savedChangeCount; }
    // Records a change of page `pageIndex`'s annotations made through `origin`; the other viewers
    // hear of it through pageAnnotationsChanged. A change that the file holds already (a note
    // written to it at the same time) leaves a saved document saved.
    void notePageChanged(int pageIndex, QObject *origin, bool alsoInFile = false);

    // The whole document with all annotations as PDF bytes, made off the UI thread.
    QFuture<QByteArray> exportDocument();
    // Exports the document and writes it over the file (DocumentFile::save); the changes the
    // export held then count as saved. Fails at once without a document.
    SaveSteps save(const SaveOptions &options);
    // The file's side of a note: written into the file alone (DocumentFile::addNote).
    QFuture<PageNote> writeNote(const NoteRequest &request);

Q_SIGNALS:
    void finished();
    void pageAnnotationsChanged(int pageIndex, QObject *origin);

private:
    struct Key;
    DocumentSession() = default;
    void start(const QString &path, const QByteArray &password);
    void markSaved(quint64 changeCount);

    bool m_finished = false;
    std::shared_ptr<PdfDocument> m_document;
    QString m_errorText;
    PdfError::Kind m_errorKind = PdfError::Kind::Other;
    QString m_key;
    std::shared_ptr<DocumentFile> m_file;
    quint64 m_changeCount = 0;
    quint64 m_savedChangeCount = 0;
};

}  // namespace kelvora::pdf
