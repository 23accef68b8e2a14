// The region that feeds defect detection: visible cells copied into one half-edge polyhedron
// (kept private), every element remembering its cell, with faces at hidden places and at the
// cut to cells not loaded marked as excluded from detection.
#pragma once

#include "graphics/tools/ZvmROI.h"
#include "objects/Defect.h"

#include <memory>
#include <vector>


namespace KVX {
namespace Graphics {
class ZvmSubRenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ZvmPolyhedronROI : public AZvmROI {
public:
    typedef KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode> CellPtr;

    explicit ZvmPolyhedronROI(IScene* scene);
    ~ZvmPolyhedronROI() override;

    bool Commit() override { return false; }
    void Clear(bool) override {}
    bool Save(const char* path) const override;
    bool AddNode(NodePtr node, bool selectAll, bool referenceOnly) override;
    std::shared_ptr<MeshMap> GetRenderableMesh() override { return nullptr; }
    void SelectFace(NodePtr, int) override {}
    void GenerateFaceList() override {}

    // Marks the faces around open-border vertices whose position a given cell (outside the
    // region) also holds.
    void DetectBorders(const std::vector<CellPtr>& nodes);
    // Removes vertices no face uses; returns how many.
    int RemoveUnconnectedVertices();
    // The polyhedron (a ReMesh::Polyhedron, owned by the region).
    void* GetMesh() const;
    // Each face whose mark shares a bit with mask, once per half-edge.
    Objects::OctreeCellFaceIndexList FindFaces(int mask) const;

    std::size_t VertexCount() const;
    std::size_t FaceCount() const;
    std::size_t MergedPointCount() const;

    // A cell face left out of the polyhedron because it is wound against the faces around it
    // (it would fit turned over), with its three corners.
    struct ReversedFace {
        Objects::OctreeCellFaceIndex face;
        Objects::PointfList corners;
    };
    const std::vector<ReversedFace>& ReversedFaces() const;

    class Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

} // namespace Graphics
} // namespace Zenthor
