/*
 * Keeps rendered page images in caches that can share one byte budget. Inserting or fetching an
 * image stamps it from the budget's clock, so ages compare across caches, and an insert that goes
 * over the budget evicts the oldest images, possibly from another cache. Bytes are counted both
 * per cache and in the budget, and the two counts must change together.
 */
#include "pdf/tilecache.h"

#include <cstdlib>

namespace kelvora::pdf {

std::shared_ptr<ImageBudget> ImageBudget::shared() {
    static const auto budget = std::make_shared<ImageBudget>(kWindowBudget);
    return budget;
}

void ImageBudget::enforce() {
    // Linear scans are fine: the budget holds at most a few thousand images.
    while (m_bytes > m_budget) {
        // While this is null, `victim` is unset and must not be read.
        TileCache *owner = nullptr;
        QHash<RenderKey, TileCache::Entry>::iterator victim;
        for (TileCache *cache : std::as_const(m_caches)) {
            const auto it = cache->oldest();
            if (it != cache->m_entries.end() && (!owner || it->lastUse < victim->lastUse)) {
                owner = cache;
                victim = it;
            }
        }
        // Stops once even the oldest image bears the current clock value, though the total may
        // still be over budget.
        if (!owner || victim->lastUse == m_clock)
            return;
        owner->erase(victim);
    }
}

TileCache::TileCache(qint64 budgetBytes) : TileCache(std::make_shared<ImageBudget>(budgetBytes)) {}

// The budget holds a plain pointer to this cache, which the destructor must take out again.
TileCache::TileCache(std::shared_ptr<ImageBudget> budget) : m_budget(std::move(budget)) { m_budget->m_caches.append(this); }

TileCache::~TileCache() {
    clear();
    m_budget->m_caches.removeOne(this);
}

void TileCache::insert(const RenderKey &key, const QImage &image) {
    if (image.isNull())
        return;
    // An old image under the same key goes through erase() first; overwriting it would leave its
    // bytes in both counts.
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        erase(it);
    m_entries.insert(key, Entry{image, m_budget->tick()});
    m_bytes += image.sizeInBytes();
    m_budget->m_bytes += image.sizeInBytes();
    m_budget->enforce();
}

// Returns stale images too, and a null image when the key is unknown.
QImage TileCache::lookup(const RenderKey &key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return {};
    it->lastUse = m_budget->tick();
    return it->image;
}

// Returns 0 if the page has no image at another scale. For 1500 with 1000 and 2000 held, both are
// 500 away and 2000 wins.
int TileCache::nearestOtherScale(int page, int scaleMilli) const {
    int best = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const int scale = it.key().scaleMilli;
        if (it.key().page != page || scale == scaleMilli)
            continue;
        // Prefer the closer scale; between equally close ones the sharper.
        const int distance = std::abs(scale - scaleMilli);
        const int bestDistance = std::abs(best - scaleMilli);
        if (best == 0 || distance < bestDistance || (distance == bestDistance && scale > best))
            best = scale;
    }
    return best;
}

QList<std::pair<RenderKey, QImage>> TileCache::imagesAt(int page, int scaleMilli) {
    QList<std::pair<RenderKey, QImage>> result;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it.key().page == page && it.key().scaleMilli == scaleMilli) {
            it->lastUse = m_budget->tick();
            result.append({it.key(), it->image});
        }
    }
    return result;
}

// Only sets a flag: the images stay available until an insert() under the same key replaces them.
void TileCache::markStale(int page) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it.key().page == page)
            it->stale = true;
}

void TileCache::clear() {
    // Gives the bytes back to the budget before the cache's own count is reset.
    m_budget->m_bytes -= m_bytes;
    m_entries.clear();
    m_bytes = 0;
}

// Gives end() for an empty cache, which enforce() checks for.
QHash<RenderKey, TileCache::Entry>::iterator TileCache::oldest() {
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (oldest == m_entries.end() || it->lastUse < oldest->lastUse)
            oldest = it;
    return oldest;
}

// The size is read first, as erasing invalidates the iterator.
void TileCache::erase(QHash<RenderKey, Entry>::iterator it) {
    m_bytes -= it->image.sizeInBytes();
    m_budget->m_bytes -= it->image.sizeInBytes();
    m_entries.erase(it);
}

}  // namespace kelvora::pdf
