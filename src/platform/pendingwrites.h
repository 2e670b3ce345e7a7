#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace kelvora {

// The count of file writes under way, over the whole app. Writers count themselves in and out
// from any thread (filereplace.cpp).
int pendingFileWrites();
void beginFileWrite();
void endFileWrite();

// What quitting waits for: file writes still under way (saves, comments). The window asks it
// when it is closed; QML sees it as the PendingWrites singleton.
class PendingWrites : public QObject {
    Q_OBJECT
    // A wait is under way: the window shows that it is finishing.
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
public:
    explicit PendingWrites(QObject *parent = nullptr);

    Q_INVOKABLE bool busy() const;
    bool waiting() const { return m_waiting; }
    // Emits idle() once nothing is being written, or after `maxMs` at the latest: a write that
    // hangs must not keep the app open for ever. Always after returning.
    Q_INVOKABLE void waitForIdle(int maxMs);

Q_SIGNALS:
    void idle();
    void waitingChanged();

private:
    void check();

    QTimer m_poll;
    QElapsedTimer m_since;
    int m_maxMs = 0;
    bool m_waiting = false;
};

}  // namespace kelvora
