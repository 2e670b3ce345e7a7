#include "pendingwrites.h"

#include <atomic>

namespace kelvora {

namespace {
std::atomic<int> g_pending{0};
}

int pendingFileWrites() { return g_pending.load(); }
void beginFileWrite() { ++g_pending; }
void endFileWrite() { --g_pending; }

PendingWrites::PendingWrites(QObject *parent) : QObject(parent) {
    // Writes end on worker threads; looking every few milliseconds is simpler than a signal
    // from each of them, and only happens while the app is closing.
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &PendingWrites::check);
}

bool PendingWrites::busy() const { return pendingFileWrites() > 0; }

void PendingWrites::waitForIdle(int maxMs) {
    m_maxMs = maxMs;
    m_since.start();
    if (!m_waiting) {
        m_waiting = true;
        Q_EMIT waitingChanged();
    }
    m_poll.start();
}

void PendingWrites::check() {
    if (busy() && m_since.elapsed() < m_maxMs)
        return;
    m_poll.stop();
    m_waiting = false;
    Q_EMIT waitingChanged();
    Q_EMIT idle();
}

}  // namespace kelvora
