#pragma once

#include "platform/torvel/VFTriangleMesh.h"

namespace qlx {

// A UV layer: a triangle mesh in (u, v, w) space keyed by its surface's triangle ids, with
// the largest triangle group id in use.
class UVLayerMesh : public VFTriangleMesh {
public:
    unsigned int GetMaxGroupID() const { return m_maxGroup; }
    void SetMaxGroupID(unsigned int group) { m_maxGroup = group; }

private:
    unsigned int m_maxGroup = 0;
};

} // namespace qlx
