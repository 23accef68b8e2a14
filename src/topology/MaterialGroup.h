#pragma once

#include "objects/RawMesh.h"

#include <memory>
#include <vector>

namespace Zenthor {
namespace Objects {

// One material group of an SDK surface as a raw mesh with 32-bit indices, with per-face flag bits
// 16 to 18 and per-face defect bits (upper 16 bits of the UV-layer flag word).
struct MaterialGroup {
    static constexpr unsigned int NoGroup = 0xFFFFFFFFu;

    MaterialGroup();
    explicit MaterialGroup(unsigned int id);

    unsigned int groupId;
    std::shared_ptr<RawMesh> mesh;
    std::vector<unsigned int> faceFlags;
    std::vector<unsigned int> faceDefects;
};

} // namespace Objects
} // namespace Zenthor
