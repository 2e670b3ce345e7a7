/*
 * Installs a Qt message handler that keeps the "kelvora" category's messages in a list and passes
 * the others to the handler that was there before. The list and the earlier handler are shared by
 * the whole file, not held per object, so one capture may be installed at a time. A mutex guards
 * the list against messages logged from other threads.
 */
#include "logcapture.h"

#include <QMutex>
#include <QtGlobal>

#include <cstring>

namespace kelvora::testing {

namespace {
QMutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (context.category && std::strcmp(context.category, "kelvora") == 0) {
        QMutexLocker lock(&g_mutex);
        g_lines << message;
        // Returning here keeps a captured line out of the normal log output.
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}
}  // namespace

LogCapture::LogCapture() {
    g_lines.clear();
    g_previous = qInstallMessageHandler(handler);
}
LogCapture::~LogCapture() { qInstallMessageHandler(g_previous); }

QStringList LogCapture::lines() const {
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

void LogCapture::clear() {
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

QStringList LogCapture::settingsLines() const {
    QStringList result;
    for (const QString &line : lines()) {
        for (const char *mark : {"💾", "📖", "🌍", "🎨", "✅", "❌"}) {
            if (line.startsWith(QString::fromUtf8(mark))) {
                result << line;
                break;
            }
        }
    }
    return result;
}

}  // namespace kelvora::testing
