#pragma once

#include <QFuture>

#include <functional>
#include <optional>

namespace kelvora {

// One asynchronous opening shared by every caller: the first call starts it, later calls get the
// same future, and a call after a failed opening starts a new attempt. UI thread only.
template <class T>
class SharedOpen {
public:
    explicit SharedOpen(std::function<QFuture<T>()> start) : m_start(std::move(start)) {}

    QFuture<T> get() {
        if (m_future) {
            const bool failed = m_future->isFinished() && resultFailed(*m_future);
            if (!failed)
                return *m_future;
        }
        m_future = m_start();
        return *m_future;
    }

    void reset() { m_future.reset(); }

private:
    static bool resultFailed(QFuture<T> future) {
        try {
            future.waitForFinished();  // already finished: rethrows a stored exception
            return future.resultCount() == 0;
        } catch (...) {
            return true;
        }
    }

    std::function<QFuture<T>()> m_start;
    std::optional<QFuture<T>> m_future;
};

}  // namespace kelvora
