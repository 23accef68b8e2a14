// The region builder of each mesh kernel: each creates its region (reference count 0) and
// fills it from a selection.
#pragma once

#include "graphics/tools/ZvmROIBuilder.h"

namespace Zenthor {
namespace Graphics {

class ZvmTorvelROIBuilder : public ZvmROIBuilder {
public:
    ZvmTorvelROIBuilder(IScene* scene, bool loadTextures);
    ~ZvmTorvelROIBuilder() override = default;
    void BuildROI(ISelectionSet* set, bool flag) override;
};

class ZvmOpenMeshROIBuilder : public ZvmROIBuilder {
public:
    explicit ZvmOpenMeshROIBuilder(IScene* scene);
    ~ZvmOpenMeshROIBuilder() override = default;
    // A partly selected cell comes whole, its unselected faces locked.
    void BuildROI(ISelectionSet* set, bool flag) override;
};

class ZvmPolyhedronROIBuilder : public ZvmROIBuilder {
public:
    explicit ZvmPolyhedronROIBuilder(IScene* scene);
    ~ZvmPolyhedronROIBuilder() override = default;
    void BuildROI(ISelectionSet* set, bool flag) override;
};

} // namespace Graphics
} // namespace Zenthor
