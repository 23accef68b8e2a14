// Nodes that draw a display mesh (or a level of a level-of-detail mesh) with an effect.
#pragma once

#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/LODSchema.h"
#include "platform/kvx/graphics/RenderNode.h"
#include "platform/kvx/graphics/SurfaceClosure.h"
#include "platform/kvx/graphics/TriangleBVH.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace KVX {
namespace Devices {

class SimpleMesh;
class EffectInstance;
// What a geometry node draws.
using IRenderGeom = SimpleMesh;

// Display meshes for levels 2 to 15 (15 full resolution); a schema says which held level
// serves a requested one.
class LODMesh : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(LODMesh, Objects::ARefCounted)
public:
    // A fresh schema when null.
    explicit LODMesh(Graphics::ILODMapSchema* schema = nullptr);
    ~LODMesh() override;

    // Ignored (false) for null meshes and levels outside 2..15; replaces a held level.
    bool AddLevel(SimpleMesh* mesh, int level);
    bool RemoveLevel(int level);
    SimpleMesh* Level(int level) const;
    // The mesh that serves the request through the schema (the best held level when the
    // schema names a level the mesh lacks), or null.
    SimpleMesh* Choose(int requested) const;
    // The finest held level, or null.
    SimpleMesh* Best() const;
    int BestLevel() const;
    std::vector<int> Levels() const;
    Graphics::ILODMapSchema* Schema() const { return mSchema.get(); }
    void SetSchema(Graphics::ILODMapSchema* schema);
    Objects::SBox3 Box() const;
    // Each held level with its error in model units, coarsest first;
    // the finest held level has error 0. Measured once per level mesh (again after its
    // buffers change).
    std::vector<Graphics::PixelBasedLODStrategy::LevelError> LevelErrors() const;

private:
    struct Measure {
        Objects::AutoPtr<SimpleMesh> mesh;
        const void* vertices = nullptr; // the buffers measured, and their change counters
        const void* indices = nullptr;
        std::uint64_t vertexRevision = 0, indexRevision = 0;
        double error = 0.0;
    };
    Objects::AutoPtr<Graphics::ILODMapSchema> mSchema;
    std::map<int, Objects::AutoPtr<SimpleMesh>> mLevels;
    mutable std::map<int, Measure> mMeasures;
    mutable std::mutex mLevelsLock; // levels arrive while other threads draw or write them
};

// A level's distance from the surface it stands for, estimated from its own triangles: along
// an edge of length l whose end normals differ by d, a smooth surface through both ends bulges
// about l * |d| / 8 from the chord (exact for a circle's sagitta). The error is the 95th
// percentile over the triangles of their largest edge's bulge. Without normals every edge
// counts half its length. Infinite for a mesh that is not a list of triangles.
double MeasureLevel(const SimpleMesh& mesh);

} // namespace Devices

namespace Graphics {

class GeometryNode : public ARenderNode {
    KVX_DECLARE_INTERFACE(GeometryNode, ARenderNode)
public:
    GeometryNode();
    ~GeometryNode() override;

    // The mesh drawn (replaces a level-of-detail mesh).
    Devices::SimpleMesh* RenderGeometry() const;
    void RenderGeometry(Devices::SimpleMesh* mesh);
    // A level-of-detail mesh (replaces the plain mesh).
    Devices::LODMesh* LODGeometry() const;
    void LODGeometry(Devices::LODMesh* mesh);
    // The mesh for a requested level: the plain mesh, or the level the node's schema serves.
    Devices::SimpleMesh* Geometry(int requestedLevel = mMaxLOD) const;
    // The schema that chooses levels (the LOD mesh's by default; null without one).
    virtual ILODMapSchema* LODMapSchema() const;
    // The closed surface the node's finest mesh is part of, or null.
    Objects::AutoPtr<SurfaceClosure> Closure() const;
    void Closure(SurfaceClosure* closure);

    Devices::EffectInstance* EffectInst() const;
    void EffectInst(Devices::EffectInstance* effect);

    Objects::SBox3 ModelBox() const override;
    IChangePacket* NewChangePacket() override;
    int PickKind() const override { return 1; }
    // Triangles of the finest geometry, rebuilt when its buffers change.
    const TriangleBVH* PickTriangles() const override;
    const TriangleBVH* BuiltPickTriangles() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Change packet of a geometry node: new geometry (CF_NewGeometry) and effect (CF_NewEffect)
// besides the node-level fields.
class ItemChangePacket : public ChangePacket {
    KVX_DECLARE_INTERFACE(ItemChangePacket, ChangePacket)
public:
    explicit ItemChangePacket(ARenderNode* node);
    ~ItemChangePacket() override;

    void NewGeometry(Devices::SimpleMesh* mesh);
    void NewGeometry(Devices::LODMesh* mesh);
    Devices::SimpleMesh* Geometry() const;
    Devices::LODMesh* LODGeometry() const;
    void NewEffectInstance(Devices::EffectInstance* effect);
    Devices::EffectInstance* EffectInstance() const;

protected:
    void mergeFields(ChangePacket& newer) override;
    bool applyFields() override;

private:
    Objects::AutoPtr<Devices::SimpleMesh> mGeometry;
    Objects::AutoPtr<Devices::LODMesh> mLODGeometry;
    Objects::AutoPtr<Devices::EffectInstance> mEffect;
};

} // namespace Graphics
} // namespace KVX
