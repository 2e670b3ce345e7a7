#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QUnhandledException>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace kelvora {

// Calls `done` on the UI thread once `future` has finished, unless `owner` is gone by then: the
// watcher is the owner's child, so a closed screen silently drops what would follow.
// (Unlike QFuture::then with a context, this is safe when the owner dies first.)
template <typename T>
void whenFinished(QObject *owner, QFuture<T> future, std::function<void(QFuture<T>)> done) {
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, future, done = std::move(done)] {
        watcher->deleteLater();
        done(future);
    });
    watcher->setFuture(future);
}

// The error text a finished future carries; nothing when it succeeded.
// Exceptions other than QException reach the future's reader wrapped in QUnhandledException;
// the text of the original is what the user should see.
inline QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            return errorText(wrapped.exception());
        return QStringLiteral("unknown error");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

template <typename T>
std::optional<QString> failureOf(QFuture<T> future) {
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            future.result();
    } catch (...) {
        return errorText(std::current_exception());
    }
    return std::nullopt;
}

}  // namespace kelvora
