/*
 * Holds the latest message and a one-shot timer that hides it.
 */
#include "snackbarhost.h"

namespace kelvora {

SnackBarHost::SnackBarHost(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarHost::dismiss);
}

void SnackBarHost::show(const Message &message) {
    m_message = message;
    m_visible = true;
    // Rises even for identical text, so a repeat can be told from the message already showing.
    ++m_serial;
    // Restarts a running timer, giving the new message its full time.
    m_timer.start(message.durationMs);
    Q_EMIT changed();
}

void SnackBarHost::setCoveredHeight(double height) {
    if (height == m_coveredHeight)
        return;
    m_coveredHeight = height;
    Q_EMIT coveredHeightChanged();
}

void SnackBarHost::dismiss() {
    if (!m_visible)
        return;
    m_timer.stop();
    m_visible = false;
    Q_EMIT changed();
}

}  // namespace kelvora
