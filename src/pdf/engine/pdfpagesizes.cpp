// Page sizes read after opening: a long document opens with the first pages' sizes, and the
// rest are read in chunks (or on first use), so its first page shows without waiting for them.
#include "pdf/engine/pdfdocument.h"
#include "pdf/engine/pdfdocumentimpl.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace kelvora::pdf {

void PdfDocument::Impl::ensureGeometry(int index) {
    if (known[size_t(index)].load(std::memory_order_acquire))
        return;
    fz_context *ctx = context();
    std::lock_guard lock(mutex);
    readGeometry(ctx, index);
}

void PdfDocument::Impl::ensureAllGeometry() {
    if (unknownCount.load() == 0)
        return;
    fz_context *ctx = context();
    std::lock_guard lock(mutex);
    for (int i = 0; i < int(sizes.size()); ++i)
        readGeometry(ctx, i);
}

bool PdfDocument::isPageSizeKnown(int index) const {
    return index >= 0 && index < pageCount() && d->known[size_t(index)].load(std::memory_order_acquire);
}

int PdfDocument::readPageSizes(int from, int count) {
    const int end = std::min(pageCount(), from + std::max(0, count));
    fz_context *ctx = d->context();
    // A page at a time, and renders waiting for the document lock go first: a loop that takes
    // the lock again at once would keep the page on screen waiting.
    for (int i = std::max(0, from); i < end; ++i) {
        if (d->known[size_t(i)].load(std::memory_order_acquire))
            continue;
        while (d->rendersWaiting.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(d->mutex);
        d->readGeometry(ctx, i);
    }
    return d->unknownCount.load();
}

}  // namespace kelvora::pdf
