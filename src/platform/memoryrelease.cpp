#include "platform/memoryrelease.h"

#include "platform/threadpriority.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvora {
namespace {

// Long enough for the documents of a closed screen to go, which happens on workers. Each call
// starts the wait again, so a burst of releases ends in one trim after the last.
constexpr int kDelayMs = 1000;

}  // namespace

void releaseFreedMemorySoon() {
#if defined(__GLIBC__)
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [app] {
            static QTimer *timer = [app] {
                auto *t = new QTimer(app);
                t->setSingleShot(true);
                t->setInterval(kDelayMs);
                QObject::connect(t, &QTimer::timeout, app, [] { fileWorkPool().start([] { malloc_trim(0); }); });
                return t;
            }();
            timer->start();
        },
        Qt::QueuedConnection);
#endif
}

}  // namespace kelvora
