#pragma once

#include "pdf/engine/pdferror.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace kelvora::pdf {

class PdfDocument;

// One open document file, shared by every viewer that shows it: the same file in two panes is
// one document, so markup made in either shows in both and one export holds all of it. A session
// lives as long as a viewer holds it. UI thread only.
class DocumentSession : public QObject {
    Q_OBJECT
public:
    // The session for the file at `path`: the one open already for that file (reached under any
    // name, also through a symlink) while it is unchanged on disk, or a new one that starts
    // reading it off the UI thread and reports `finished`. `password` opens an encrypted file; it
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
    void markSaved(quint64 changeCount);
    // Records a change of page `pageIndex`'s annotations made through `origin`; the other viewers
    // hear of it through pageAnnotationsChanged. A change that the file holds already (a note
    // written to it at the same time) leaves a saved document saved.
    void notePageChanged(int pageIndex, QObject *origin, bool alsoInFile = false);

Q_SIGNALS:
    void finished();
    void pageAnnotationsChanged(int pageIndex, QObject *origin);

private:
    struct Key;
    DocumentSession() = default;
    void start(const QString &path, const QByteArray &password);

    bool m_finished = false;
    std::shared_ptr<PdfDocument> m_document;
    QString m_errorText;
    PdfError::Kind m_errorKind = PdfError::Kind::Other;
    QString m_key;
    qint64 m_readSize = -1;
    qint64 m_readModified = 0;
    quint64 m_changeCount = 0;
    quint64 m_savedChangeCount = 0;
};

}  // namespace kelvora::pdf
