#pragma once

namespace kelvora {

// Hands memory freed in bulk (a finished comparison, a closed screen's documents) back to the
// system a moment later, off the UI thread. glibc keeps freed memory in the pools of the threads
// that used it, so without this a long session holds on to the most it ever needed; elsewhere
// there is nothing to do. Callable from any thread; calls close together release once.
void releaseFreedMemorySoon();

}  // namespace kelvora
