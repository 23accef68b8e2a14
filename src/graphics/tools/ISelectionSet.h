// A detached record of selected faces per cell, handed to tools and read back by them.
#pragma once

#include "objects/Box.h"
#include "objects/Color.h"
#include "objects/Vector.h"
#include "platform/kvx/Types.h"

namespace Zenthor {
namespace Graphics {

class ISelectionSet {
public:
    virtual void Clear() = 0;
    virtual unsigned TriangleCount() const = 0;
    virtual void Highlight(const Objects::Color4& colour) = 0;
    virtual void UnHighlight() = 0;
    virtual const Objects::Box<double>& GetBoundingBoxd() const = 0;
    virtual ~ISelectionSet() = default;
    virtual const KVX::Objects::SBox3& GetBoundingBox() const = 0;
    virtual const Objects::Vector3<float>& GetAverageNormal() const = 0;
};

} // namespace Graphics
} // namespace Zenthor
