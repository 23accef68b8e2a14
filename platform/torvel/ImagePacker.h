#pragma once

#include "platform/torvel/Image.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <set>
#include <tuple>

namespace qlx {

// The packing state of a texture that is painted into: the image, the bounds of what was
// packed so far, the bounds changed since the last save, and the free blocks left.
class ImagePacker {
public:
    // x, y, width, height
    struct Block {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator<(const Block& o) const
        {
            return std::tie(x, y, width, height) < std::tie(o.x, o.y, o.width, o.height);
        }
    };
    // minimum x, minimum y, maximum x, maximum y
    typedef std::array<int, 4> Bounds;

    void SetImage(const boost::shared_ptr<Image>& image) { m_image = image; }
    const boost::shared_ptr<Image>& GetImage() const { return m_image; }
    void SetPackedBounds(const Bounds& b) { m_packed = b; }
    const Bounds& GetPackedBounds() const { return m_packed; }
    void SetDirtyPackedBounds(const Bounds& b) { m_dirty = b; }
    const Bounds& GetDirtyPackedBounds() const { return m_dirty; }
    void SetEmptyBlocks(const std::set<Block>& blocks) { m_empty = blocks; }
    const std::set<Block>& GetEmptyBlocks() const { return m_empty; }

private:
    boost::shared_ptr<Image> m_image;
    Bounds m_packed{{0, 0, 0, 0}};
    Bounds m_dirty{{0, 0, 0, 0}};
    std::set<Block> m_empty;
};

} // namespace qlx
