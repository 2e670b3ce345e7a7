#include "pdf/engine/rendercookie.h"

#include "pdf/engine/mupdfcontext.h"

#include <atomic>

namespace kelvora::pdf {

struct RenderCookie::Impl {
    fz_cookie cookie{};
};

RenderCookie::RenderCookie() : d(std::make_unique<Impl>()) {}
RenderCookie::~RenderCookie() = default;

// MuPDF polls the plain int field; writing it atomically is the documented way to abort.
void RenderCookie::cancel() { std::atomic_ref<int>(d->cookie.abort).store(1, std::memory_order_relaxed); }

bool RenderCookie::isCancelled() const {
    return std::atomic_ref<int>(d->cookie.abort).load(std::memory_order_relaxed) != 0;
}

void *RenderCookie::nativeHandle() { return &d->cookie; }

}  // namespace kelvora::pdf
