/*
 * Lowers the priority of worker threads, measures the CPU time of the process, and provides thread
 * pools that live until exit.
 */
#include "platform/threadpriority.h"

#include <QThread>
#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>
#include <ctime>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace kelvora {

void lowerCurrentThreadPriority(int niceness) {
    // Kept per thread and starting at 0: after a call with 15, a call with 10 returns early and 15
    // stays.
    thread_local int applied = 0;
    if (niceness <= applied)
        return;
    applied = niceness;
#ifdef Q_OS_LINUX
    // Given a thread id, Linux changes that thread alone, despite the name PRIO_PROCESS.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), niceness);
#elif defined(Q_OS_WIN)
    SetThreadPriority(GetCurrentThread(), niceness >= 10 ? THREAD_PRIORITY_LOWEST : THREAD_PRIORITY_BELOW_NORMAL);
#else
    Q_UNUSED(niceness);
#endif
}

double processCpuSeconds() {
#if defined(Q_OS_WIN)
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME &t) {
        // The two halves form one 64-bit count: high 1 and low 0 is 4294967296 units, about 429.5
        // s.
        return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;  // 100 ns units
    };
    return seconds(kernel) + seconds(user);
#else
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
#endif
}

QThreadPool *newBackgroundPool(int threads, QThread::Priority priority) {
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(threads);
    pool->setThreadPriority(priority);
    pool->setExpiryTimeout(kIdleWorkerExpiryMs);
    return pool;
}

QThreadPool &backgroundReadPool() {
    static QThreadPool *pool = newBackgroundPool(2, QThread::LowestPriority);
    return *pool;
}

QThreadPool &fileWorkPool() {
    // At least four threads: two cores give 4, twelve give 12.
    static QThreadPool *pool = newBackgroundPool(std::max(4, QThread::idealThreadCount()), QThread::InheritPriority);
    return *pool;
}

}  // namespace kelvora
