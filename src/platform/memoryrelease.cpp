#include "platform/memoryrelease.h"

#include "platform/threadpriority.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvora {
namespace {

// Long enough for the documents of a closed screen to go, which happens on workers; once more
// later for what renders still in flight held, which on a busy machine takes seconds. Each call
// starts the waits again, so a burst of releases ends in one trim each after the last.
constexpr int kDelaysMs[] = {1000, 5000};

// Blocks from this size on are mapped on their own. glibc starts at 128 KiB but raises the
// threshold to the size of each such block freed, after which page images come from the heaps
// and leave them fragmented: a long session's resident memory then grows from one comparison
// to the next.
constexpr int kMappedFromBytes = 256 * 1024;
// Setting the threshold above also stops glibc from raising the one for trimming a heap's top;
// left at 128 KiB, each page read gave its memory back to the system and faulted it in again,
// and a comparison took about a tenth more CPU time. What stays below this goes back through
// releaseFreedMemorySoon.
constexpr int kTrimFromBytes = 4 << 20;
// glibc makes up to eight heaps per core, one for each thread that allocates at once.
constexpr int kHeaps = 4;

std::mutex hooksMutex;
std::vector<std::function<void()>> &hooks() {
    static std::vector<std::function<void()>> list;
    return list;
}

void release() {
    std::vector<std::function<void()>> run;
    {
        std::lock_guard lock(hooksMutex);
        run = hooks();
    }
    for (const auto &hook : run)
        hook();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

void addFreedMemoryReleaseHook(std::function<void()> hook) {
    std::lock_guard lock(hooksMutex);
    hooks().push_back(std::move(hook));
}

void releaseFreedMemorySoon() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [app] {
            static const QList<QTimer *> timers = [app] {
                QList<QTimer *> made;
                for (const int delay : kDelaysMs) {
                    auto *t = new QTimer(app);
                    t->setSingleShot(true);
                    t->setInterval(delay);
                    QObject::connect(t, &QTimer::timeout, app, [] { fileWorkPool().start(release); });
                    made << t;
                }
                return made;
            }();
            for (QTimer *t : timers)
                t->start();
        },
        Qt::QueuedConnection);
}

void keepFreedMemoryReturnable() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMappedFromBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimFromBytes);
    mallopt(M_ARENA_MAX, kHeaps);
#endif
}

}  // namespace kelvora
