#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kelvora {

// One file the user chose: its full path and its file name without the folder.
struct PickedFile {
    QString path;
    QString name;
};

// A dropped item as a PDF slot takes it: a local file with the "pdf" extension, as the open
// dialog's filter asks. Otherwise none; `shownName` then names what was dropped for a message.
std::optional<PickedFile> droppedPdf(const QUrl &url, QString *shownName = nullptr);

// The error a picker reports when its dialog cannot be shown or answers with something unusable.
class FilePickerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lets the user choose one PDF file. Yields nothing when the user cancels; a failure of the
// dialog arrives as an exception in the future. Screens depend on this interface only, so tests
// answer it without a window.
class FilePicker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QFuture<std::optional<PickedFile>> pickPdf() = 0;
};

// The picker of the running app: it asks the QML side to show the platform's open-file dialog
// (native on Windows) through openRequested(), and the dialog answers with accept() or reject().
class DialogFilePicker : public FilePicker {
    Q_OBJECT
    Q_PROPERTY(bool pending READ isPending NOTIFY pendingChanged)
public:
    using FilePicker::FilePicker;
    ~DialogFilePicker() override;

    QFuture<std::optional<PickedFile>> pickPdf() override;
    bool isPending() const { return m_pending != nullptr; }

    // Answers of the dialog.
    Q_INVOKABLE void accept(const QUrl &file);
    Q_INVOKABLE void reject();
    Q_INVOKABLE void fail(const QString &error);

Q_SIGNALS:
    // Show the dialog for one file whose only allowed extension is "pdf".
    void openRequested();
    void pendingChanged();

private:
    std::unique_ptr<QPromise<std::optional<PickedFile>>> takePending();
    std::unique_ptr<QPromise<std::optional<PickedFile>>> m_pending;
};

}  // namespace kelvora
