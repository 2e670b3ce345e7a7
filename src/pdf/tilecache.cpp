#include "pdf/tilecache.h"

#include <cstdlib>

namespace kelvora::pdf {

void TileCache::insert(const RenderKey &key, const QImage &image) {
    if (image.isNull())
        return;
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        m_bytes -= it->image.sizeInBytes();
    m_entries.insert(key, Entry{image, ++m_clock});
    m_bytes += image.sizeInBytes();
    evict();
}

QImage TileCache::take(const RenderKey &key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return {};
    it->lastUse = ++m_clock;
    return it->image;
}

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
            it->lastUse = ++m_clock;
            result.append({it.key(), it->image});
        }
    }
    return result;
}

void TileCache::markStale(int page) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it.key().page == page)
            it->stale = true;
}

void TileCache::clear() {
    m_entries.clear();
    m_bytes = 0;
}

void TileCache::evict() {
    // Linear scans are fine: a 128 MB budget holds at most a few thousand tiles.
    while (m_bytes > m_budget && m_entries.size() > 1) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        m_bytes -= oldest->image.sizeInBytes();
        m_entries.erase(oldest);
    }
}

}  // namespace kelvora::pdf
