#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmHighlighter.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

// A cell of `quads` quads along x (two triangles each) at level 15.
AutoPtr<ZvmSubRenderNode> cellOf(int quads)
{
    std::vector<float> p, n;
    for (int i = 0; i <= quads; ++i)
        for (int j = 0; j < 2; ++j) {
            p.insert(p.end(), {float(i), float(j), 0.0f});
            n.insert(n.end(), {0.0f, 0.0f, 1.0f});
        }
    std::vector<unsigned> idx;
    for (unsigned i = 0; i < unsigned(quads); ++i)
        idx.insert(idx.end(), {2 * i, 2 * i + 2, 2 * i + 1, 2 * i + 1, 2 * i + 2, 2 * i + 3});
    AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode);
    auto mesh = ZvmSimpleMesh::fromBuffers<unsigned>(int(p.size() / 3), p.data(), n.data(), nullptr, nullptr,
                                                     int(idx.size()), idx.data());
    cell->AddLodMesh(mesh.get(), 15);
    return cell;
}

// The triangles of a mesh, in no particular order.
std::multiset<std::vector<unsigned>> trianglesOf(const KVX::Devices::SimpleMesh* mesh)
{
    std::multiset<std::vector<unsigned>> out;
    const KVX::Devices::AIndexBuffer* ib = mesh ? mesh->IndexBuffer() : nullptr;
    for (unsigned i = 0; ib && i + 2 < ib->IndexCount(); i += 3)
        out.insert({ib->Index(i), ib->Index(i + 1), ib->Index(i + 2)});
    return out;
}

} // namespace

TEST(Highlighter, OverlaysFollowTheSelectedFaceState)
{
    AutoPtr<ZvmScene> scene(new ZvmScene);
    ZvmHighlighter h(scene.get());
    auto cell = cellOf(2);
    ZvmSimpleMesh* mesh = cell->LodMesh(15);
    ASSERT_NE(mesh, nullptr);

    h.Highlight(cell.get()); // nothing selected: no overlay
    EXPECT_EQ(h.Overlay(cell.get()), nullptr);

    mesh->Select(1);
    mesh->Select(3);
    h.Highlight(cell.get());
    auto* overlay = h.Overlay(cell.get());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->RenderGeometry()->VertexBuffer(), mesh->VertexBuffer()); // shared vertices
    EXPECT_EQ(trianglesOf(overlay->RenderGeometry()), (std::multiset<std::vector<unsigned>>{{1, 2, 3}, {3, 4, 5}}));
    EXPECT_EQ(overlay->EffectInst(), h.Effect());

    // Every face selected: the cell's own mesh, and highlighting it again queues nothing.
    mesh->Select(0);
    mesh->Select(2);
    h.Highlight(cell.get());
    const int queued = scene->getChangePacketCount(ToolFeedback);
    scene->syncChanges();
    EXPECT_EQ(h.Overlay(cell.get()), overlay); // replaced in place
    EXPECT_EQ(overlay->RenderGeometry(), mesh);
    EXPECT_GT(queued, 0);
    h.Highlight(cell.get());
    EXPECT_EQ(scene->getChangePacketCount(ToolFeedback), 0);

    // Colour changes reach new overlays only.
    KVX::Devices::EffectInstance* before = overlay->EffectInst();
    h.SetColor(Zenthor::Objects::Color4(0, 1, 0, 1));
    EXPECT_EQ(overlay->EffectInst(), before);
    auto other = cellOf(1);
    h.HighlightEntireNode(other.get());
    ASSERT_NE(h.Overlay(other.get()), nullptr);
    EXPECT_EQ(h.Overlay(other.get())->EffectInst(), h.Effect());
    EXPECT_NE(h.Effect(), before);

    mesh->DeSelect(0);
    mesh->DeSelect(1);
    mesh->DeSelect(2);
    mesh->DeSelect(3);
    h.Highlight(cell.get()); // nothing selected any more: the overlay goes
    EXPECT_EQ(h.Overlay(cell.get()), nullptr);
    h.OnSceneNodeChanged(cell.get()); // no overlay: nothing
    h.UnHighlight();
    EXPECT_EQ(h.Overlay(other.get()), nullptr);
}

TEST(Highlighter, ListedFacesAndSelectionSetOverlays)
{
    AutoPtr<ZvmScene> scene(new ZvmScene);
    auto a = cellOf(2), b = cellOf(1);
    ZvmSelectionSet set(scene.get());
    set.AppendNodeFace(a.get(), 2);
    set.AppendNodeFace(a.get(), 9); // not in the cell: skipped
    set.InsertNodeFaces(b.get(), nullptr, false);
    set.Highlight(Zenthor::Objects::Color4(1, 0, 0, 0.5f));
    ZvmHighlighter* h = set.Highlighter();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->Overlay(a.get()), nullptr);
    EXPECT_EQ(trianglesOf(h->Overlay(a.get())->RenderGeometry()), (std::multiset<std::vector<unsigned>>{{2, 4, 3}}));
    ASSERT_NE(h->Overlay(b.get()), nullptr);
    EXPECT_EQ(h->Overlay(b.get())->RenderGeometry(), b->LodMesh(15));

    // A cell whose mesh is replaced leaves the set and loses its overlay.
    AutoPtr<KVX::Graphics::IChangePacket> packet(a->NewChangePacket());
    packet->SetFlags(KVX::Graphics::CF_NewGeometry);
    set.NodeStateTobeChanged(packet.get(), Models);
    EXPECT_EQ(h->Overlay(a.get()), nullptr);
    EXPECT_NE(h->Overlay(b.get()), nullptr);
    set.UnHighlight();
    EXPECT_EQ(h->Overlay(b.get()), nullptr);

    ZvmFaceIndexList none;
    none.push_back(40);
    ZvmHighlighter direct(scene.get());
    direct.Highlight(a.get(), &none); // no listed face in the cell: nothing
    EXPECT_EQ(direct.Overlay(a.get()), nullptr);
}
