#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QThread>

#include <stdexcept>

namespace kelvora::testing {

// Runs the event loop until the future is done (continuations on the UI thread need it), then
// yields its result or rethrows its error. Fails loudly instead of hanging.
template <class T>
T await(QFuture<T> future, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished()) {
        if (deadline.hasExpired())
            throw std::runtime_error("future did not finish in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
    } else {
        return future.result();
    }
}

// Runs the event loop until the condition holds or `timeoutMs` has passed; the condition's last
// answer. For work that lands on the UI thread without a future to wait for.
template <class Condition>
bool eventually(Condition condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

}  // namespace kelvora::testing
