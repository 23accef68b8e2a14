// Welding, dropped triangles and face maps of the three region kernels, case by case.
#include "RegionFixtures.h"

#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmPolyhedronROI.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/UVLayerMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using KVX::Graphics::ZvmSubRenderNode;

namespace {

enum Kernel { Torvel, OpenMeshKernel, Polyhedron };
const char* const kKernelNames[] = {"torvel", "openmesh", "polyhedron"};

struct Outcome {
    std::size_t vertices = 0;
    std::size_t faces = 0;
    bool hiddenMarked = false;    // face 0 of the first cell carries the kernel's hidden mark
    int regionFaceOfFirst = -1;   // region face of the first cell's face 0 (not kept by the polyhedron)
    int regionFaceOfSecond = -1;  // region face of the first cell's face 1
    bool firstAdded = false;
};

struct CellCase {
    MeshSpec spec;
    bool referenceOnly = false;
    bool hiddenNode = false;
};

Outcome build(Kernel kernel, const std::vector<CellCase>& cells)
{
    RegionScene s;
    std::vector<AutoPtr<ZvmSubRenderNode>> nodes;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        nodes.push_back(s.addCell(cells[i].spec, int(i) + 1));
        if (cells[i].hiddenNode)
            nodes.back()->SetFlags(nodes.back()->Flags() | KVX::Graphics::NF_Hidden);
    }
    s.publish();
    Outcome out;
    auto add = [&](IZvmROI& roi) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const bool ok = roi.AddNode(IZvmROI::NodePtr(nodes[i].get()), false, cells[i].referenceOnly);
            if (i == 0)
                out.firstAdded = ok;
        }
        out.regionFaceOfFirst = roi.GetROIFaceIndex(nodes[0].get(), 0);
        out.regionFaceOfSecond = roi.GetROIFaceIndex(nodes[0].get(), 1);
    };
    switch (kernel) {
    case Torvel: {
        AutoPtr<ZvmTorvelROI> roi(new ZvmTorvelROI(s.scene(), false));
        add(*roi);
        const qlx::VFTriangleMesh& mesh = *roi->GetMesh()->GetMesh();
        out.vertices = mesh.GetVertexCount();
        out.faces = mesh.GetTriangleCount();
        out.hiddenMarked = out.regionFaceOfFirst >= 0 && mesh.GetBitT(unsigned(out.regionFaceOfFirst), ZvmTorvelROI::HiddenBit);
        break;
    }
    case OpenMeshKernel: {
        AutoPtr<ZvmOpenMeshROI> roi(new ZvmOpenMeshROI(s.scene()));
        roi->RequestTextureMap();
        add(*roi);
        out.vertices = roi->mMesh->n_vertices();
        out.faces = roi->mMesh->n_faces();
        out.hiddenMarked = roi->isFaceHidden(out.regionFaceOfFirst);
        break;
    }
    case Polyhedron: {
        AutoPtr<ZvmPolyhedronROI> roi(new ZvmPolyhedronROI(s.scene()));
        add(*roi);
        roi->RemoveUnconnectedVertices();
        out.vertices = roi->VertexCount();
        out.faces = roi->FaceCount();
        out.hiddenMarked = !roi->FindFaces(1).empty();
        break;
    }
    }
    return out;
}

MeshSpec triangle(std::vector<float> xyz, std::vector<float> uv = {})
{
    MeshSpec m;
    m.xyz = std::move(xyz);
    m.tris = {0, 1, 2};
    m.uv = std::move(uv);
    return m;
}

} // namespace

TEST(RegionKernels, WeldAndFaceMapTable)
{
    const float nextToOne = std::nextafter(1.0f, 2.0f);
    // Cell 1: (0,0,0) (1,0,0) (0,1,0); cell 2 meets it on the edge (0,0,0)-(1,0,0) from below.
    const MeshSpec upper = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const MeshSpec lowerMinusZero = triangle({-0.0f, 0, 0, 0, -1, 0, 1, 0, 0});
    const MeshSpec lowerLastBit = triangle({0, 0, 0, 0, -1, 0, nextToOne, 0, 0});
    const MeshSpec upperUv = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1});
    const MeshSpec lowerOtherUv = triangle({0, 0, 0, 0, -1, 0, 1, 0, 0}, {0.5f, 0.5f, 0.5f, 0, 0.9f, 0.5f});
    MeshSpec collapsed; // face 0 collapses onto the welded twin vertex, face 1 survives
    collapsed.xyz = {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0};
    collapsed.tris = {0, 1, 2, 0, 1, 3};
    MeshSpec fan; // three faces on edge (0,0,0)-(1,0,0): the third is dropped
    fan.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1};
    fan.tris = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    MeshSpec hidden = upper;
    hidden.hidden = {0};

    struct Row {
        const char* name;
        std::vector<CellCase> cells;
        // per kernel: vertices, faces
        std::size_t vertices[3];
        std::size_t faces[3];
        bool hidden;
        int firstFace;  // region face of cell 1 face 0 (torvel and openmesh)
        int secondFace; // region face of cell 1 face 1
    };
    const Row rows[] = {
        {"0 and -0 weld", {{upper}, {lowerMinusZero}}, {4, 4, 4}, {2, 2, 2}, false, 0, -1},
        {"last bit apart stays open", {{upper}, {lowerLastBit}}, {5, 5, 5}, {2, 2, 2}, false, 0, -1},
        // UV vertices never weld in the SDK kernel; the half-edge kernel welds on (position, uv).
        {"uv seam", {{upperUv}, {lowerOtherUv}}, {4, 6, 4}, {2, 2, 2}, false, 0, -1},
        {"textured never welds untextured", {{upperUv}, {lowerMinusZero}}, {4, 6, 4}, {2, 2, 2}, false, 0, -1},
        // The SDK kernel removes vertices no face uses at once; the half-edge one keeps them.
        {"collapsed after welding", {{collapsed}}, {3, 3, 3}, {1, 1, 1}, false, -1, 0},
        {"third face on an edge", {{fan}}, {4, 5, 4}, {2, 2, 2}, false, 0, 1},
        {"hidden cell face", {{hidden}}, {3, 3, 3}, {1, 1, 1}, true, 0, -1},
        {"reference only", {{upper, true}}, {0, 0, 0}, {0, 0, 0}, false, -1, -1},
    };
    for (const Row& row : rows)
        for (Kernel k : {Torvel, OpenMeshKernel, Polyhedron}) {
            SCOPED_TRACE(std::string(row.name) + " / " + kKernelNames[k]);
            const Outcome out = build(k, row.cells);
            EXPECT_TRUE(out.firstAdded);
            EXPECT_EQ(out.vertices, row.vertices[k]);
            EXPECT_EQ(out.faces, row.faces[k]);
            EXPECT_EQ(out.hiddenMarked, row.hidden);
            if (k != Polyhedron) {
                EXPECT_EQ(out.regionFaceOfFirst, row.firstFace);
                EXPECT_EQ(out.regionFaceOfSecond, row.secondFace);
            } else {
                EXPECT_EQ(out.regionFaceOfFirst, -1); // the polyhedron keeps no face map
            }
        }
}

TEST(RegionKernels, BadCellsAreRefusedInEveryKernel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MeshSpec good = triangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
    MeshSpec nonFinite = triangle({0, 0, 0, nan, 0, 0, 0, 1, 0});
    MeshSpec farIndex = good;
    farIndex.tris = {0, 1, 2, 0, 2, 7}; // an index past the vertex count drops its triangle
    for (Kernel k : {Torvel, OpenMeshKernel, Polyhedron}) {
        SCOPED_TRACE(kKernelNames[k]);
        RegionScene s;
        auto a = s.addCell(nonFinite, 1, L"M", true);
        auto b = s.addCell(farIndex, 2, L"M", true);
        auto c = s.addCell(good, 3);
        s.publish();
        AutoPtr<IZvmROI> roi;
        if (k == Torvel)
            roi = new ZvmTorvelROI(s.scene(), false);
        else if (k == OpenMeshKernel)
            roi = new ZvmOpenMeshROI(s.scene());
        else
            roi = new ZvmPolyhedronROI(s.scene());
        EXPECT_FALSE(roi->AddNode(a.get(), false, false));
        EXPECT_FALSE(roi->Contains(a.get()));
        EXPECT_TRUE(roi->AddNode(b.get(), false, false));
        EXPECT_TRUE(roi->AddNode(b.get(), false, false)); // a second time: nothing changes
        EXPECT_EQ(roi->RefNodes().size(), 1u);
        EXPECT_FALSE(roi->AddNode(nullptr, false, false));
        // Cell 3 again with a mapped vertex buffer: the lock fails before any geometry.
        c->LodMesh(15)->VertexBuffer()->Map();
        EXPECT_FALSE(roi->AddNode(c.get(), false, false));
        c->LodMesh(15)->VertexBuffer()->Unmap();
        EXPECT_FALSE(roi->Contains(c.get())); // a refused cell is not replaced by nothing at commit
        EXPECT_EQ(roi->GetROIFaceIndex(b.get(), 1), -1);
    }
}
