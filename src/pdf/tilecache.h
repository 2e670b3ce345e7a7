#pragma once

#include "pdf/renderkey.h"

#include <QHash>
#include <QImage>
#include <QList>

namespace kelvora::pdf {

// Rendered page images within a memory budget; the least recently used go first.
class TileCache {
public:
    // Per viewer, and the comparison shows two: 128 MB keeps about ten full screens at a pixel
    // ratio of 2, enough to scroll back without re-rendering, and both panes well under 400 MB.
    static constexpr qint64 kDefaultBudget = qint64(128) << 20;

    explicit TileCache(qint64 budgetBytes = kDefaultBudget) : m_budget(budgetBytes) {}

    void insert(const RenderKey &key, const QImage &image);
    // The image, marked as just used; null when absent.
    QImage take(const RenderKey &key);
    // True for a current image; a stale one still draws (take, imagesAt) until it is replaced.
    bool contains(const RenderKey &key) const {
        const auto it = m_entries.constFind(key);
        return it != m_entries.cend() && !it->stale;
    }
    // The page's images no longer show what the page holds (its annotations changed).
    void markStale(int page);
    // The scale of the page's cached images closest to `scaleMilli` other than it, or 0.
    int nearestOtherScale(int page, int scaleMilli) const;
    // Every cached image of the page at the scale.
    QList<std::pair<RenderKey, QImage>> imagesAt(int page, int scaleMilli);
    void clear();

    qint64 bytes() const { return m_bytes; }
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        QImage image;
        quint64 lastUse = 0;
        bool stale = false;
    };
    void evict();

    QHash<RenderKey, Entry> m_entries;
    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_clock = 0;
};

}  // namespace kelvora::pdf
