#pragma once

namespace kelvora {

// Lowers the calling thread's scheduling priority once, so background work (rendering,
// comparing) yields the CPU to the UI thread instead of competing with it for a core.
// Elsewhere QThread priorities do this; on Linux a normal thread's priority is its nice value,
// which Qt leaves alone.
void lowerCurrentThreadPriority(int niceness);

}  // namespace kelvora
