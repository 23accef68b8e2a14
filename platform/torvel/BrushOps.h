#pragma once
// Surface brushes: the settings record, radial stamps over the stamp plane, the per-placement
// vertex buffer, the brush operations that move the buffer's vertices, a triangle index for
// nearest-point and ray queries, and the normal helpers the brushes use.

#include "platform/torvel/Frame3.h"
#include "platform/torvel/VFTriangleMesh.h"
#include "platform/torvel/Wm4Vector2.h"

#include <set>
#include <string>
#include <vector>

namespace qlx {

typedef Frame3<float> Frame3f;

struct BrushSettings {
    float strength = 0.5f;       // 0..1
    float spacing = 0.25f;       // 0..1
    int iterations = 1;          // smoothing passes
    bool invert = false;         // move inwards instead of outwards
    float depthOffset = 0.0f;    // added to the draw height, in units of the stamp size
    bool alongSegment = false;   // place the stamp along the stroke segment, not at its end only
    float inflateWeight = 0.2f;  // share of the stamp size an inflate pass moves along the normal
    bool keepBoundary = true;    // mesh-border vertices stay where they are
    bool useStampSize = true;    // heights scale with the stamp size
    bool updateNormals = true;   // the caller re-estimates normals of moved vertices
};

// A radial falloff over the stamp plane (u, v), scaled by the size s.
class ScalarStampUV {
public:
    virtual ~ScalarStampUV() = default;
    virtual const char* Name() const = 0;
    virtual float Value(float u, float v) const = 0;
    void SetSize(float size) { m_size = size; }
    float GetSize() const { return m_size; }

protected:
    float m_size = 1.0f;
};

// value where |u| <= s and |v| <= s (a square), else 0.
class ConstantStampUV : public ScalarStampUV {
public:
    ConstantStampUV(float value = 1.0f, float halfWidth = 1.0f) : m_value(value) { m_size = halfWidth; }
    const char* Name() const override { return "Constant"; }
    float Value(float u, float v) const override;

private:
    float m_value;
};

// (1 - d^2/s^2)^3 inside s.
class WyvillPointStampUV : public ScalarStampUV {
public:
    explicit WyvillPointStampUV(float size = 1.0f) { m_size = size; }
    const char* Name() const override { return "BumpW"; }
    float Value(float u, float v) const override;
};

// 1 inside f = inner * s, (1 - t^2)^3 with t = (d - f) / (s - f) out to s.
class WyvillDiscStampUV : public ScalarStampUV {
public:
    WyvillDiscStampUV(float size = 1.0f, float inner = 0.4f) : m_inner(inner) { m_size = size; }
    const char* Name() const override { return "FlatBumpW"; }
    float Value(float u, float v) const override;

private:
    float m_inner;
};

// (cos(pi d / s) + 1) / 2 inside s.
class CosineStampUV : public ScalarStampUV {
public:
    explicit CosineStampUV(float size = 1.0f) { m_size = size; }
    const char* Name() const override { return "BumpC"; }
    float Value(float u, float v) const override;
};

// d / s inside s: 0 at the centre, 1 at the rim.
class SuctionCupStampUV : public ScalarStampUV {
public:
    explicit SuctionCupStampUV(float size = 1.0f) { m_size = size; }
    const char* Name() const override { return "SuctionCup"; }
    float Value(float u, float v) const override;
};

// sqrt(1 - d^2/s^2) inside s.
class HemisphereStampUV : public ScalarStampUV {
public:
    explicit HemisphereStampUV(float size = 1.0f) { m_size = size; }
    const char* Name() const override { return "Bubble"; }
    float Value(float u, float v) const override;
};

// The vertices of one stamp placement with their stamp-plane coordinates, and those the
// brush moved.
struct BrushROIBuffer {
    Frame3f frame;
    std::vector<IMesh::VertexID> vertices;
    std::vector<Wm4::Vector2f> uvs;
    std::set<IMesh::VertexID> modified;
    // The patch's unit normal as the stroke found the surface; zero: the patch's own now.
    Wm4::Vector3f normal;
};

// Triangle index of a mesh: bounding boxes per triangle, kept up to date for changed
// triangles, answering nearest-point and ray queries.
class TriangleOctree {
public:
    struct RayHit {
        IMesh::TriangleID triangle;
        float t;
        Wm4::Vector3f point;
    };

    void Initialize(const VFTriangleMesh* mesh);
    const VFTriangleMesh* GetMesh() const { return m_mesh; }
    // Refreshes the boxes of the listed triangles (after their corners moved).
    void UpdateTriangles(const std::vector<IMesh::TriangleID>& triangles);
    // The same, also dropping triangles that no longer exist (their id then or `removed`).
    void UpdateTriangles(const std::vector<IMesh::TriangleID>& triangles, IMesh::TriangleID removed);
    // Drops boxes of triangles the mesh no longer has and boxes for ids past the mesh's range.
    void Compact(bool shrink);
    // False for an empty mesh; otherwise the nearest point and its triangle.
    bool FindNearest(const Wm4::Vector3f& query, float tolerance, Wm4::Vector3f& point,
                     IMesh::TriangleID& triangle) const;
    // Every triangle whose box meets the box lo..hi, ascending.
    void FindTrianglesInBox(const Wm4::Vector3f& lo, const Wm4::Vector3f& hi, std::vector<IMesh::TriangleID>& out) const;
    // Every triangle the ray (t >= 0) meets, nearest first.
    void FindAllRayIntersections(const Wm4::Vector3f& origin, const Wm4::Vector3f& direction,
                                 std::vector<RayHit>& hits) const;

private:
    struct Box {
        Wm4::Vector3f lo, hi;
        bool valid = false;
    };
    void refresh(IMesh::TriangleID t);

    const VFTriangleMesh* m_mesh = nullptr;
    std::vector<Box> m_boxes;
};

struct BrushOperationContext {
    VFTriangleMesh* mesh = nullptr;
    TriangleOctree* octree = nullptr;
};

// Moves the vertices of a buffer, weighted by the stamp at their coordinates.
class BrushOperationUV {
public:
    virtual ~BrushOperationUV() = default;
    virtual const char* Name() const = 0;
    void SetSegment(const Wm4::Vector3f& from, const Wm4::Vector3f& to)
    {
        m_from = from;
        m_to = to;
    }
    const Wm4::Vector3f& SegmentStart() const { return m_from; }
    const Wm4::Vector3f& SegmentEnd() const { return m_to; }
    // False without a mesh; fills buffer.modified with the vertices that moved.
    virtual bool Apply(BrushOperationContext& context, BrushROIBuffer& buffer, const BrushSettings& settings,
                       const ScalarStampUV& stamp) = 0;

protected:
    Wm4::Vector3f m_from, m_to;
};

// Umbrella smoothing that keeps the volume: settings.iterations passes, each a shrinking step
// (every vertex moving a share of strength x stamp of the way to its neighbours' centroid) and
// a swelling one as large.
class SmoothOpUV : public BrushOperationUV {
public:
    const char* Name() const override { return "Smooth"; }
    bool Apply(BrushOperationContext& context, BrushROIBuffer& buffer, const BrushSettings& settings,
               const ScalarStampUV& stamp) override;
};

// Smoothing passes that also push each vertex along its normal (inward when inverted).
class SmoothInflateOpUV : public BrushOperationUV {
public:
    const char* Name() const override { return "SmoothInflate"; }
    bool Apply(BrushOperationContext& context, BrushROIBuffer& buffer, const BrushSettings& settings,
               const ScalarStampUV& stamp) override;
};

// Raises the surface along the brushed patch's mean normal by the stamp's height profile, a
// share of the brush size for a dab in place and of the distance travelled for a moving one;
// depth gives the direction and scale (-1 raises, 1 digs), invert flips it.
class Draw2OpUV : public BrushOperationUV {
public:
    explicit Draw2OpUV(float depth = -1.0f) : m_depth(depth) {}
    const char* Name() const override { return "Draw2"; }
    bool Apply(BrushOperationContext& context, BrushROIBuffer& buffer, const BrushSettings& settings,
               const ScalarStampUV& stamp) override;
    float Depth() const { return m_depth; }

private:
    float m_depth;
};

class BrushNormals {
public:
    // Mode 1: the area-weighted mean of the face normals around the vertex; mode 0 unweighted.
    static Wm4::Vector3f EstimateNormal(const VFTriangleMesh& mesh, IMesh::VertexID v, int mode);
    static void EstimateNormals(VFTriangleMesh& mesh, const std::vector<IMesh::VertexID>& vertices, int mode);
    // Each listed normal becomes (1 - w) n + w (mean of its neighbours' normals), normalised.
    static void SetToSmoothedNormals(VFTriangleMesh& mesh, const std::vector<IMesh::VertexID>& vertices, float weight);
    // The triangles around the listed vertices, each once, ascending.
    static void VertsToTriOneRings(const VFTriangleMesh& mesh, const std::vector<IMesh::VertexID>& vertices,
                                   std::vector<IMesh::TriangleID>& triangles);
    // The moved vertices of all buffers, each once, ascending.
    static void GenerateModifiedListV(const std::vector<BrushROIBuffer>& buffers, std::vector<IMesh::VertexID>& out);
    // The mean normal of the buffer's vertices over the stamp, the centre counting most; the
    // frame's Z where they cancel out.
    static Wm4::Vector3f PatchNormal(const VFTriangleMesh& mesh, const BrushROIBuffer& buffer,
                                     const ScalarStampUV& stamp);
    // Frame at a point of the triangle: Z its unit normal, X along its first edge.
    static Frame3f GetTriangleFrame(const VFTriangleMesh& mesh, IMesh::TriangleID t, const Wm4::Vector3f& point);
    // The vertex normals interpolated at a point of the triangle (barycentric), normalised.
    static Wm4::Vector3f FaceInterpNormal(const VFTriangleMesh& mesh, IMesh::TriangleID t, const Wm4::Vector3f& point);
};

} // namespace qlx
