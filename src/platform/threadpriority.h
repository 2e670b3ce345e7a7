#pragma once

#include <QThread>

class QThreadPool;

namespace kelvora {

// Lowers the calling thread's scheduling priority to `niceness`, so background work (rendering,
// comparing) yields the CPU to the UI thread instead of competing with it for a core. Never
// raises it again: a later call with a lower niceness does nothing.
// Elsewhere QThread priorities do this; on Linux a normal thread's priority is its nice value,
// which Qt leaves alone.
void lowerCurrentThreadPriority(int niceness);

// The CPU time all threads of the process have used, in seconds.
double processCpuSeconds();

// Niceness of the render workers, and of work that reads a whole document in the background
// after it is shown (page sizes, the annotation list, the comparison): the latter runs below the
// former, so the page the reader waits for is drawn first even on two cores.
constexpr int kRenderNiceness = 10;
constexpr int kBackgroundReadNiceness = 15;

// How long an idle worker of the app's pools lives. Qt's 30 s kept the threads of a closed
// comparison alive, and each held freed blocks in its own cache (glibc's per-thread cache),
// scattered over heap pages that could then not go back to the system: resident memory grew from
// one comparison to the next. Starting a thread again costs far less than a page's drawing.
constexpr int kIdleWorkerExpiryMs = 2000;

// A pool for background work whose threads run at `priority` (Windows and macOS honour it; on
// Linux its tasks lower their nice value themselves). Kept for the process's life.
QThreadPool *newBackgroundPool(int threads, QThread::Priority priority);

// Two threads at kBackgroundReadNiceness for such reads (two panes read at once). Unlike the
// global pool, whose threads also open the files the reader waits for, every task here may stay
// behind rendering.
QThreadPool &backgroundReadPool();

// Opening, saving and writing files. Kept off Qt's global pool because the raster paint engine
// splits large fills across that pool and waits for them: a long task there holds up drawing
// the window. Some tasks here wait for an earlier one on the same file, hence the spare threads.
QThreadPool &fileWorkPool();

}  // namespace kelvora
