/*
 * Turns a dropped URL or the answer of a file dialog into a picked PDF's native path and name. For
 * the dialog, pickPdf stores a promise, emits openRequested and returns the future; accept, reject
 * or fail then takes the promise out through takePending and finishes it. Cancelling yields an
 * empty result, while a failure arrives as a FilePickerError.
 */
#include "filepicker.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>

namespace kelvora {

std::optional<PickedFile> droppedPdf(const QUrl &url, QString *shownName) {
    const QString localPath = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(localPath);
    // The suffix is compared without case, so "scan.PDF" passes; a folder named "x.pdf" does not,
    // as it is no file.
    if (localPath.isEmpty() || !info.isFile() || info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        if (shownName) {
            const QString name = localPath.isEmpty() ? url.fileName() : info.fileName();
            *shownName = name.isEmpty() ? url.toDisplayString() : name;
        }
        return std::nullopt;
    }
    return PickedFile{QDir::toNativeSeparators(info.absoluteFilePath()), info.fileName()};
}

namespace {

void finishWith(QPromise<std::optional<PickedFile>> &promise, std::optional<PickedFile> result) {
    promise.addResult(std::move(result));
    promise.finish();
}

void finishWithError(QPromise<std::optional<PickedFile>> &promise, const QString &error) {
    // The future stores the exception and rethrows it where the result is fetched.
    promise.setException(std::make_exception_ptr(FilePickerError(error.toStdString())));
    promise.finish();
}

}  // namespace

DialogFilePicker::~DialogFilePicker() {
    // Whoever waits must not wait forever for a dialog that will never answer.
    if (auto pending = takePending())
        finishWith(*pending, std::nullopt);
}

QFuture<std::optional<PickedFile>> DialogFilePicker::pickPdf() {
    // One dialog at a time: an earlier request that is still open counts as cancelled.
    if (auto earlier = takePending())
        finishWith(*earlier, std::nullopt);

    auto promise = std::make_unique<QPromise<std::optional<PickedFile>>>();
    QFuture<std::optional<PickedFile>> future = promise->future();
    promise->start();
    // With nobody listening no dialog could answer, so the future fails at once and m_pending
    // stays empty.
    if (!isSignalConnected(QMetaMethod::fromSignal(&DialogFilePicker::openRequested))) {
        finishWithError(*promise, QStringLiteral("no file dialog is available"));
        return future;
    }
    // Stored before the signals go out, because a directly connected slot may call accept or
    // reject before the emit returns.
    m_pending = std::move(promise);
    Q_EMIT pendingChanged();
    Q_EMIT openRequested();
    return future;
}

void DialogFilePicker::accept(const QUrl &file) {
    auto pending = takePending();
    if (!pending)
        return;
    if (!file.isLocalFile()) {
        finishWithError(*pending, QStringLiteral("not a local file: ") + file.toDisplayString());
        return;
    }
    const QString path = QFileInfo(file.toLocalFile()).absoluteFilePath();
    finishWith(*pending, PickedFile{QDir::toNativeSeparators(path), QFileInfo(path).fileName()});
}

void DialogFilePicker::reject() {
    if (auto pending = takePending())
        finishWith(*pending, std::nullopt);
}

void DialogFilePicker::fail(const QString &error) {
    if (auto pending = takePending())
        finishWithError(*pending, error);
}

// Empties m_pending before signalling, so a slot that calls back in finds no request and the same
// promise is not finished twice. Without a request it returns null and emits nothing.
std::unique_ptr<QPromise<std::optional<PickedFile>>> DialogFilePicker::takePending() {
    auto pending = std::move(m_pending);
    if (pending)
        Q_EMIT pendingChanged();
    return pending;
}

}  // namespace kelvora
