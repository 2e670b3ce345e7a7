#include "pdf/engine/mupdfcontext.h"

#include <QLoggingCategory>

#include <mutex>
#include <stdexcept>

namespace kelvora::pdf::engine {
namespace {

Q_LOGGING_CATEGORY(lcMuPdf, "kelvora.pdf.mupdf")

std::mutex g_locks[FZ_LOCK_MAX];

void lockCallback(void *, int lock) { g_locks[lock].lock(); }
void unlockCallback(void *, int lock) { g_locks[lock].unlock(); }

// MuPDF prints to stderr by default; route its chatter into a debug category instead.
void errorCallback(void *, const char *message) { qCDebug(lcMuPdf, "error: %s", message); }
void warningCallback(void *, const char *message) { qCDebug(lcMuPdf, "warning: %s", message); }

void installCallbacks(fz_context *ctx) {
    fz_set_error_callback(ctx, errorCallback, nullptr);
    fz_set_warning_callback(ctx, warningCallback, nullptr);
}

// Resource store shared by all threads (fonts, decoded images).
constexpr size_t kStoreBytes = 128u << 20;

// The base context is made once and deliberately never dropped: clones owned by thread-local
// holders may be dropped during process exit, after any static destructor would have run.
fz_context *baseContext() {
    static fz_context *base = [] {
        static fz_locks_context locks{nullptr, lockCallback, unlockCallback};
        fz_context *ctx = fz_new_context(nullptr, &locks, kStoreBytes);
        if (ctx)
            installCallbacks(ctx);
        return ctx;
    }();
    return base;
}

std::mutex g_cloneMutex;  // the base context is not used concurrently, not even for cloning

struct ThreadContext {
    fz_context *ctx = nullptr;
    ~ThreadContext() {
        if (ctx)
            fz_drop_context(ctx);
    }
};

}  // namespace

fz_context *threadContext() {
    thread_local ThreadContext holder;
    if (!holder.ctx) {
        fz_context *base = baseContext();
        if (!base)
            throw std::runtime_error("cannot create MuPDF context");
        {
            std::lock_guard lock(g_cloneMutex);
            holder.ctx = fz_clone_context(base);
        }
        if (!holder.ctx)
            throw std::runtime_error("cannot clone MuPDF context");
        installCallbacks(holder.ctx);
    }
    return holder.ctx;
}

}  // namespace kelvora::pdf::engine
