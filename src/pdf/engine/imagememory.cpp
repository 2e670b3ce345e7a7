#include "pdf/engine/imagememory.h"

#include "platform/memoryrelease.h"

#include <cstdlib>
#include <deque>
#include <mutex>

namespace kelvora::pdf::engine {
namespace {

// Two renders in flight and the pages the views drop while scrolling fit; at pixel ratio 2 a
// letter page is 12 MiB.
constexpr qsizetype kMaxSpareBytes = 48 << 20;
constexpr size_t kMaxSpareBlocks = 6;
// A larger block serves a smaller image when at most this much of it goes unused.
constexpr double kMaxWaste = 1.25;

struct Block {
    uchar *data;
    qsizetype bytes;
};

class Spares {
public:
    Spares() {
        addFreedMemoryReleaseHook([this] { clear(); });
    }

    Block take(qsizetype bytes) {
        {
            std::lock_guard lock(m_mutex);
            // The most recently returned block that fits: all pages at one zoom are mostly one size.
            for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
                if (it->bytes >= bytes && double(it->bytes) <= double(bytes) * kMaxWaste) {
                    const Block block = *it;
                    m_bytes -= block.bytes;
                    m_blocks.erase(std::next(it).base());
                    return block;
                }
        }
        return {static_cast<uchar *>(std::malloc(size_t(bytes))), bytes};
    }

    void give(Block block) {
        std::deque<Block> gone;
        {
            std::lock_guard lock(m_mutex);
            m_blocks.push_back(block);
            m_bytes += block.bytes;
            while (m_blocks.size() > kMaxSpareBlocks || m_bytes > kMaxSpareBytes) {
                gone.push_back(m_blocks.front());
                m_bytes -= m_blocks.front().bytes;
                m_blocks.pop_front();
            }
        }
        for (const Block &b : gone)
            std::free(b.data);
    }

    void clear() {
        std::deque<Block> gone;
        {
            std::lock_guard lock(m_mutex);
            gone.swap(m_blocks);
            m_bytes = 0;
        }
        for (const Block &b : gone)
            std::free(b.data);
    }

    qsizetype bytes() {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    std::mutex m_mutex;
    std::deque<Block> m_blocks;  // oldest first
    qsizetype m_bytes = 0;
};

Spares &spares() {
    static Spares *instance = new Spares;  // left for the process's end: images may outlive statics
    return *instance;
}

void giveBack(void *info) {
    auto *block = static_cast<Block *>(info);
    spares().give(*block);
    delete block;
}

}  // namespace

QImage newPageImage(QSize size) {
    if (size.isEmpty())
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const qsizetype bytes = bytesPerLine * size.height();
    if (bytes / bytesPerLine != size.height())
        return {};
    const Block block = spares().take(bytes);
    if (!block.data)
        return {};
    QImage image(block.data, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32, giveBack,
                 new Block(block));
    if (image.isNull())
        std::free(block.data);  // QImage took nothing it would free
    return image;
}

qsizetype spareImageBytes() { return spares().bytes(); }

}  // namespace kelvora::pdf::engine
