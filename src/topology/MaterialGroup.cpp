#include "topology/MaterialGroup.h"

namespace Zenthor {
namespace Objects {

MaterialGroup::MaterialGroup() : MaterialGroup(NoGroup) {}

MaterialGroup::MaterialGroup(unsigned int id)
    : groupId(id), mesh(std::make_shared<RawMesh>(MeshIndexType32))
{
}

} // namespace Objects
} // namespace Zenthor
