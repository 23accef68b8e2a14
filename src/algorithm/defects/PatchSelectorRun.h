// State of one patch selector run: the private mesh copy and its face flag words.
#pragma once

#include "algorithm/defects/PatchSelector.h"
#include "algorithm/defects/SelectionSdk.h"

namespace Zenthor {
namespace Algorithm {

struct PatchSelector::Run {
    explicit Run(const qlx::VFTriangleMesh& source) : mesh(source), flags(mesh) {}
    qlx::VFTriangleMesh mesh;
    SelectionSdk::AtomicFaceFlags flags;
};

} // namespace Algorithm
} // namespace Zenthor
