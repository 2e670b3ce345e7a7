/*
 * Installs a Qt message handler that records warnings and critical messages, then hands each
 * message on to the earlier handler, so they still show in the test output. Recorded lines live in
 * a mutex-guarded list shared by the file.
 */
#include "qmlwarnings.h"

#include <QMutex>
#include <QtGlobal>

namespace kelvora::testing {

namespace {
QMutex g_mutex;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker lock(&g_mutex);
        g_warnings << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}
}  // namespace

WarningTrap::WarningTrap() { g_previous = qInstallMessageHandler(handler); }
WarningTrap::~WarningTrap() { qInstallMessageHandler(g_previous); }

QStringList WarningTrap::warnings() const {
    QMutexLocker lock(&g_mutex);
    return g_warnings;
}

void WarningTrap::clear() {
    QMutexLocker lock(&g_mutex);
    g_warnings.clear();
}

}  // namespace kelvora::testing
