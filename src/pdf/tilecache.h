#pragma once

#include "pdf/renderkey.h"

#include <QHash>
#include <QImage>
#include <QList>

#include <memory>

namespace kelvora::pdf {

class TileCache;

// One memory budget for the page images of several caches: the panes of the window share it,
// so the window's memory follows one figure whether it shows one document or two. When the
// caches hold more, the least recently used image of any of them goes first.
class ImageBudget {
public:
    // For the whole window: 96 MB keeps about four screens of both panes at a pixel ratio of 2,
    // enough to scroll back without re-rendering; more pushed two large documents side by side
    // past 450 MiB at that ratio.
    static constexpr qint64 kWindowBudget = qint64(96) << 20;

    explicit ImageBudget(qint64 bytes) : m_budget(bytes) {}
    ImageBudget(const ImageBudget &) = delete;
    ImageBudget &operator=(const ImageBudget &) = delete;

    // The one the application's viewers share.
    static std::shared_ptr<ImageBudget> shared();

    qint64 budget() const { return m_budget; }
    qint64 bytes() const { return m_bytes; }

private:
    friend class TileCache;
    quint64 tick() { return ++m_clock; }
    // Evicts the least recently used images of any cache until the budget holds; the image
    // used last stays even when it alone is over the budget.
    void enforce();

    QList<TileCache *> m_caches;
    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_clock = 0;
};

// Rendered page images of one viewer within a memory budget; the least recently used go first.
class TileCache {
public:
    // A cache with a budget of its own.
    explicit TileCache(qint64 budgetBytes = ImageBudget::kWindowBudget);
    // A cache that shares `budget` with others.
    explicit TileCache(std::shared_ptr<ImageBudget> budget);
    ~TileCache();
    TileCache(const TileCache &) = delete;
    TileCache &operator=(const TileCache &) = delete;

    void insert(const RenderKey &key, const QImage &image);
    // The image, marked as just used; null when absent.
    QImage lookup(const RenderKey &key);
    // True for a current image; a stale one still draws (lookup, imagesAt) until it is replaced.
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
    const ImageBudget &budget() const { return *m_budget; }

private:
    friend class ImageBudget;
    struct Entry {
        QImage image;
        quint64 lastUse = 0;
        bool stale = false;
    };
    // The entry used longest ago; end() when empty.
    QHash<RenderKey, Entry>::iterator oldest();
    void erase(QHash<RenderKey, Entry>::iterator it);

    std::shared_ptr<ImageBudget> m_budget;
    QHash<RenderKey, Entry> m_entries;
    qint64 m_bytes = 0;
};

}  // namespace kelvora::pdf
