#include "pdf/engine/mupdfcontext.h"

#include "platform/memoryrelease.h"

#include <QLoggingCategory>

#include <atomic>
#include <stdexcept>
#include <unordered_map>

namespace kelvora::pdf::engine {
namespace {

Q_LOGGING_CATEGORY(lcMuPdf, "kelvora.pdf.mupdf")

// MuPDF prints to stderr by default; route its chatter into a debug category instead.
void errorCallback(void *, const char *message) { qCDebug(lcMuPdf, "error: %s", message); }
void warningCallback(void *, const char *message) { qCDebug(lcMuPdf, "warning: %s", message); }

void installCallbacks(fz_context *ctx) {
    fz_set_error_callback(ctx, errorCallback, nullptr);
    fz_set_warning_callback(ctx, warningCallback, nullptr);
}

// Resource store per document (fonts, decoded images); two documents side by side use what one
// shared store had before.
constexpr size_t kStoreBytes = 64u << 20;

std::atomic<quint64> g_nextId{1};

}  // namespace

void ContextFamily::lock(void *user, int lock) { static_cast<ContextFamily *>(user)->m_locks[lock].lock(); }
void ContextFamily::unlock(void *user, int lock) { static_cast<ContextFamily *>(user)->m_locks[lock].unlock(); }

std::shared_ptr<ContextFamily> ContextFamily::create() {
    std::shared_ptr<ContextFamily> family(new ContextFamily);
    family->m_lockContext = fz_locks_context{family.get(), lock, unlock};
    family->m_base = fz_new_context(nullptr, &family->m_lockContext, kStoreBytes);
    if (!family->m_base)
        throw std::runtime_error("cannot create MuPDF context");
    installCallbacks(family->m_base);
    family->m_id = g_nextId.fetch_add(1);
    return family;
}

ContextFamily::~ContextFamily() {
    for (fz_context *clone : m_clones)
        fz_drop_context(clone);
    if (m_base)
        fz_drop_context(m_base);
    // A document goes with its family, often on a worker and later than the screen that showed
    // it: the trim that follows a closed screen may come before this.
    releaseFreedMemorySoon();
}

fz_context *ContextFamily::threadContext() {
    // Entries of families that are gone stay behind, a few bytes each; their ids never return.
    thread_local std::unordered_map<quint64, fz_context *> clones;
    if (const auto it = clones.find(m_id); it != clones.end())
        return it->second;
    fz_context *clone = nullptr;
    {
        std::lock_guard lock(m_cloneMutex);
        clone = fz_clone_context(m_base);
        if (clone)
            m_clones.push_back(clone);
    }
    if (!clone)
        throw std::runtime_error("cannot clone MuPDF context");
    installCallbacks(clone);
    clones.emplace(m_id, clone);
    return clone;
}

}  // namespace kelvora::pdf::engine
