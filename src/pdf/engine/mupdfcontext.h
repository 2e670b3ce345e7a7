#pragma once

// Engine-internal: never include this outside src/pdf/engine.
#include <mupdf/fitz.h>

#include <QtGlobal>

#include <memory>
#include <mutex>
#include <vector>

namespace kelvora::pdf::engine {

// The MuPDF contexts of one document: a base context with its own locks, resource store and
// glyph cache, and one clone of it per thread that works on the document. Documents never share
// a store: MuPDF 1.21 compares store keys of different documents by loading their objects,
// outside those documents' locks, so two documents used at once could corrupt each other or
// deadlock inside the allocator.
class ContextFamily {
public:
    // Throws std::runtime_error when MuPDF cannot make a context.
    static std::shared_ptr<ContextFamily> create();
    // Drops every clone and the base: no thread may use them any more.
    ~ContextFamily();
    ContextFamily(const ContextFamily &) = delete;
    ContextFamily &operator=(const ContextFamily &) = delete;

    // The calling thread's clone, made on its first use.
    fz_context *threadContext();

private:
    ContextFamily() = default;
    static void lock(void *user, int lock);
    static void unlock(void *user, int lock);

    std::mutex m_locks[FZ_LOCK_MAX];
    fz_locks_context m_lockContext{};
    fz_context *m_base = nullptr;
    std::mutex m_cloneMutex;  // the base context is not used concurrently, not even for cloning
    std::vector<fz_context *> m_clones;
    quint64 m_id = 0;  // never reused, so a thread's table never mistakes a later family for it
};

}  // namespace kelvora::pdf::engine
