#pragma once

#include <QHashFunctions>
#include <QRect>

namespace kelvora::pdf {

// Names one image of a page: the page, the render scale and the rectangle of the page image
// (device pixels at that scale) it covers. The scale is kept in thousandths so that keys made
// from the same zoom compare equal despite floating-point noise.
struct RenderKey {
    int page = -1;  // 0-based
    int scaleMilli = 0;  // device pixels per PDF point × 1000
    QRect tile;

    double scale() const { return scaleMilli / 1000.0; }
    friend bool operator==(const RenderKey &a, const RenderKey &b) {
        return a.page == b.page && a.scaleMilli == b.scaleMilli && a.tile == b.tile;
    }
    friend size_t qHash(const RenderKey &key, size_t seed = 0) {
        return qHashMulti(seed, key.page, key.scaleMilli, key.tile.x(), key.tile.y(), key.tile.width(),
                          key.tile.height());
    }
};

}  // namespace kelvora::pdf
