#pragma once
// Memory backing of a half-edge mesh while it is decimated.
#include "topology/ZvmOMTopology.h"

namespace ZvmConverterUtil {

// Backs the mesh's arrays and properties, as far as whole huge pages cover them, by huge pages
// where the system allows it. Decimation reaches the whole mesh in no order, and with small
// pages most of those steps also miss the address translation cache. The content is unchanged;
// arrays that grow later are backed as the system chooses.
void BackByHugePages(Zenthor::Topology::ZvmOMTopology& mesh);

} // namespace ZvmConverterUtil
