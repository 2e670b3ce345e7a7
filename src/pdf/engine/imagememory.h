#pragma once

#include <QImage>

namespace kelvora::pdf::engine {

// A page image (RGB32) whose pixels are not yet set, in memory a finished page image gave back.
// Fresh memory of that size is mapped on its own and every page of it faults in at first touch,
// which while scrolling quickly made up almost half of all rendering time; reused memory does
// not. Only as much as a few pages is kept: it goes back when freed memory is released
// (releaseFreedMemorySoon). Callable from any thread; a null image when out of memory.
QImage newPageImage(QSize size);

// What is kept for reuse now, for tests.
qsizetype spareImageBytes();

}  // namespace kelvora::pdf::engine
