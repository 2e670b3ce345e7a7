#pragma once

#include <functional>

namespace kelvora {

// Hands memory freed in bulk (a finished comparison, a closed screen's documents) back to the
// system a moment later, off the UI thread. glibc keeps freed memory in the pools of the threads
// that used it, so without this a long session holds on to the most it ever needed; elsewhere
// only the hooks below run. Callable from any thread; calls close together release once.
void releaseFreedMemorySoon();

// Runs `hook` at each such release, before memory goes back, off the UI thread: for memory kept
// for reuse that is no longer worth keeping. Callable from any thread.
void addFreedMemoryReleaseHook(std::function<void()> hook);

// Sets up the allocator for a long session whose large blocks (page images, a page's structured
// text) come and go: they stay mapped on their own and go back to the system when freed, and a
// few heaps shared by the threads hold less free memory than one per thread. Call once at the
// start, before the threads.
void keepFreedMemoryReturnable();

}  // namespace kelvora
