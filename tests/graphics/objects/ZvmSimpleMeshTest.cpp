// Display mesh: face states and their cached counts, isolation, per-state index buffers,
// bounds of visible faces, ranged draws on the recording device, and the builders.
#include <gtest/gtest.h>

#include "graphics/objects/ZvmSimpleMesh.h"
#include "objects/RawMesh.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/NullDevice.h"

#include <set>
#include <tuple>
#include <vector>

using namespace Zenthor::Graphics;
using namespace KVX::Devices;
using KVX::Objects::AutoPtr;

namespace {

// A strip of n separate triangles along x: face i spans x in [2i, 2i + 1] (vertices
// 3i .. 3i+2), so a box tells which faces it covers.
AutoPtr<ZvmSimpleMesh> strip(int faces, bool wide = false)
{
    std::vector<float> p, n;
    std::vector<unsigned int> idx;
    for (int f = 0; f < faces; ++f) {
        const float x = 2.0f * f;
        const float tri[9] = {x, 0, 0, x + 1, 0, 0, x, 1, float(f)};
        p.insert(p.end(), tri, tri + 9);
        for (int k = 0; k < 3; ++k) {
            n.insert(n.end(), {0, 0, 1});
            idx.push_back(unsigned(3 * f + k));
        }
    }
    if (wide)
        return ZvmSimpleMesh::fromBuffers<unsigned int>(3 * faces, p.data(), n.data(), nullptr, nullptr,
                                                        int(idx.size()), idx.data());
    std::vector<unsigned short> narrow(idx.begin(), idx.end());
    return ZvmSimpleMesh::fromBuffers<unsigned short>(3 * faces, p.data(), n.data(), nullptr, nullptr,
                                                      int(narrow.size()), narrow.data());
}

std::set<int> facesOf(const ZvmFaceIndexList& list) { return std::set<int>(list.begin(), list.end()); }

struct DrawFixture {
    AutoPtr<AVirtualDevice> device{Sys::DefaultVirtualDevice("Null")};
    AutoPtr<ADrawContext> context{new ADrawContext(device)};
    AutoPtr<EffectInstance> effect{device->Effects().Acquire("Stock_Solid")->NewInstance()};
    DrawFixture() { context->SetEffect(effect); }
    NullDevice* null() const { return static_cast<NullDevice*>(device.get()); }
    // Primitives of every draw since the last call.
    std::vector<uint32_t> draws()
    {
        std::vector<uint32_t> out;
        for (const auto& r : null()->RecordsOf(DeviceRecord::Draw))
            out.push_back(r.primitives);
        null()->ClearRecords();
        return out;
    }
};

} // namespace

TEST(ZvmSimpleMeshStates, NewMeshHasEveryFaceVisibleAndNoneSelected)
{
    auto mesh = strip(4);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->FaceCount(), 4u);
    EXPECT_EQ(mesh->FacetCountByState(FACE_STATE_VISIBLE, true, false), 4u);
    EXPECT_EQ(mesh->FacetCountByState(FACE_STATE_SELECTED, true, false), 0u);
    ZvmFaceIndexList list;
    EXPECT_TRUE(mesh->FacetListByState(list, FACE_STATE_VISIBLE, true));
    EXPECT_TRUE(list.empty()); // every face
    EXPECT_FALSE(mesh->FacetListByState(list, FACE_STATE_SELECTED, true));
    EXPECT_EQ(mesh->IndexBufferByState(FACE_STATE_VISIBLE), mesh->IndexBuffer());
    EXPECT_EQ(mesh->IndexBufferByState(FACE_STATE_SELECTED), nullptr);
}

TEST(ZvmSimpleMeshStates, SingleFaceSelectionIgnoresHiddenAndOutOfRangeFaces)
{
    auto mesh = strip(4);
    mesh->SetFaceAttribute(3, FACE_STATE_VISIBLE, false);
    for (int face : {-1, 4, 100, 3})
        mesh->Select(face);
    EXPECT_EQ(mesh->SelectedCount(), 0u);
    mesh->Select(1);
    mesh->Select(1); // already selected: counted once
    EXPECT_EQ(mesh->SelectedCount(), 1u);
    EXPECT_TRUE(mesh->TestFaceAttribute(1, 3, true));
    EXPECT_FALSE(mesh->TestFaceAttribute(4, 1, false));
    mesh->DeSelect(2);
    mesh->DeSelect(-1);
    EXPECT_EQ(mesh->SelectedCount(), 1u);
    mesh->DeSelect(1);
    EXPECT_EQ(mesh->SelectedCount(), 0u);
    EXPECT_EQ(mesh->FacetCountByState(FACE_STATE_SELECTED, true, true), 0u);
}

TEST(ZvmSimpleMeshStates, ListSelectionAndInversionKeepCountsTrue)
{
    auto mesh = strip(6);
    mesh->SetFaceAttribute(5, FACE_STATE_VISIBLE, false); // 5 visible
    ZvmFaceIndexList some;
    for (int f : {0, 2, 5, -3, 77})
        some.push_back(f);
    mesh->Select(&some);
    EXPECT_EQ(mesh->SelectedCount(), 2u); // hidden 5 and out-of-range skipped
    EXPECT_EQ(mesh->FacetCountByState(1, true, true), 2u);

    mesh->InvertSelection();
    EXPECT_EQ(mesh->SelectedCount(), 3u);
    EXPECT_EQ(mesh->FacetCountByState(1, true, true), 3u);
    EXPECT_FALSE(mesh->TestFaceAttribute(5, FACE_STATE_VISIBLE, true)); // hidden face untouched
    EXPECT_FALSE(mesh->TestFaceAttribute(5, FACE_STATE_SELECTED, true));
    ZvmFaceIndexList selected;
    EXPECT_TRUE(mesh->FacetListByState(selected, FACE_STATE_SELECTED, true));
    EXPECT_EQ(facesOf(selected), (std::set<int>{1, 3, 4}));

    mesh->Select(nullptr); // every visible face
    EXPECT_EQ(mesh->SelectedCount(), 5u);
    mesh->Select(&some); // returns at once: all visible selected
    EXPECT_EQ(mesh->FacetCountByState(1, true, true), 5u);
    mesh->DeSelect(nullptr);
    EXPECT_EQ(mesh->SelectedCount(), 0u);
    EXPECT_EQ(mesh->FacetCountByState(1, false, true), 0u);
}

TEST(ZvmSimpleMeshStates, MaskMatchesAllBitsOrAnyBit)
{
    auto mesh = strip(3);
    mesh->Select(0);
    mesh->SetFaceAttribute(2, FACE_STATE_VISIBLE, false);
    // face states: 3, 2, 0
    const std::vector<std::tuple<unsigned, bool, unsigned>> cases = {
        {3, true, 1}, {3, false, 2}, {1, true, 1}, {2, true, 2}, {4, false, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(mesh->FacetCountByState(std::get<0>(c), std::get<1>(c), true), std::get<2>(c))
            << "mask " << std::get<0>(c) << " all " << std::get<1>(c);
}

TEST(ZvmSimpleMeshIsolation, IsolatingNothingHidesEverythingAndRestoreShowsAll)
{
    DrawFixture f;
    auto mesh = strip(5);
    auto* states = new ZvmFaceStateList;
    EXPECT_EQ(mesh->IsolateSelection(*states), 0u);
    EXPECT_EQ(mesh->VisibleCount(), 5u); // the mesh itself is unchanged
    mesh->UpdateFaceAttribute(states);
    EXPECT_EQ(mesh->VisibleCount(), 0u);
    EXPECT_EQ(mesh->IndexBufferByState(FACE_STATE_VISIBLE), nullptr);
    mesh->Draw(*f.context, 0, 0, 0);
    EXPECT_TRUE(f.draws().empty());

    auto* restored = new ZvmFaceStateList;
    mesh->RestoreIsolation(*restored);
    mesh->UpdateFaceAttribute(restored);
    EXPECT_EQ(mesh->VisibleCount(), 5u);
    EXPECT_EQ(mesh->VisibleIndexBuffer(), mesh->IndexBuffer());
    mesh->Draw(*f.context, 0, 0, 0);
    EXPECT_EQ(f.draws(), std::vector<uint32_t>{5});
}

TEST(ZvmSimpleMeshIsolation, IsolatedSelectionBoundsAndDrawsOnlyVisibleFaces)
{
    DrawFixture f;
    auto mesh = strip(4, true);
    mesh->Select(1);
    mesh->Select(2);
    auto* states = new ZvmFaceStateList;
    EXPECT_EQ(mesh->IsolateSelection(*states), 2u);
    mesh->UpdateFaceAttribute(states);
    EXPECT_EQ(mesh->SelectedCount(), 2u); // selection survives isolation
    const auto box = mesh->ModelBox();
    EXPECT_DOUBLE_EQ(box.minX, 2.0);
    EXPECT_DOUBLE_EQ(box.maxX, 5.0);
    EXPECT_DOUBLE_EQ(box.maxZ, 2.0);
    mesh->Draw(*f.context, 0, 0, 0);
    EXPECT_EQ(f.draws(), std::vector<uint32_t>{2});

    mesh->UpdateFaceAttribute(nullptr); // back to all visible, none selected
    EXPECT_EQ(mesh->VisibleCount(), 4u);
    EXPECT_EQ(mesh->SelectedCount(), 0u);
    EXPECT_DOUBLE_EQ(mesh->ModelBox().minX, 0.0);
}

TEST(ZvmSimpleMeshIsolation, ShortStateListIsPaddedInsteadOfReadPastItsEnd)
{
    auto mesh = strip(4);
    auto* states = new ZvmFaceStateList;
    states->push_back(FACE_STATE_VISIBLE | FACE_STATE_SELECTED);
    mesh->UpdateFaceAttribute(states);
    EXPECT_EQ(mesh->FaceCount(), 4u);
    EXPECT_EQ(mesh->VisibleCount(), 4u);
    EXPECT_EQ(mesh->SelectedCount(), 1u);
}

TEST(ZvmSimpleMeshDraw, RangesAreClippedToExistingFaces)
{
    DrawFixture f;
    auto mesh = strip(100);
    const std::vector<std::tuple<int, int, std::vector<uint32_t>>> cases = {
        {10, 0, {90}}, {0, 0, {100}}, {0, 30, {30}}, {95, 20, {5}}, {100, 0, {}}, {250, 3, {}}, {-5, 0, {100}}};
    for (const auto& c : cases)
    {
        mesh->Draw(*f.context, 0, std::get<0>(c), std::get<1>(c));
        EXPECT_EQ(f.draws(), std::get<2>(c)) << "first " << std::get<0>(c) << " count " << std::get<1>(c);
    }
    EXPECT_EQ(mesh->VertexBuffer()->Flags() & 0x100, 0u); // in-use mark cleared again
}

TEST(ZvmGeometryUtilTest, BuildersRefuseMissingInputs)
{
    const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float n[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const unsigned short idx[3] = {0, 1, 2};
    const unsigned short bad[3] = {0, 1, 7};
    using U = ZvmGeometryUtil;
    EXPECT_FALSE((U::createSimpleMesh<ZvmSimpleMesh, unsigned short>(0, p, n, nullptr, nullptr, 3, idx)));
    EXPECT_FALSE((U::createSimpleMesh<ZvmSimpleMesh, unsigned short>(3, p, nullptr, nullptr, nullptr, 3, idx)));
    EXPECT_FALSE((U::createSimpleMesh<ZvmSimpleMesh, unsigned short>(3, p, n, nullptr, nullptr, 3, nullptr)));
    EXPECT_FALSE((U::createSimpleMesh<ZvmSimpleMesh, unsigned short>(3, p, n, nullptr, nullptr, 3, bad)));
    auto noIndex = U::createSimpleMesh<SimpleMesh, unsigned short>(3, p, n, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(noIndex);
    EXPECT_EQ(noIndex->IndexBuffer(), nullptr);
    EXPECT_FALSE(ZvmSimpleMesh::fromRawMesh(nullptr));
    Zenthor::Objects::RawMesh noNormals(Zenthor::Objects::MeshIndexType16);
    noNormals.resizePositions(3);
    noNormals.pushBackIndex((unsigned short)0);
    EXPECT_FALSE(ZvmSimpleMesh::fromRawMesh(&noNormals));
}

TEST(ZvmGeometryUtilTest, RawMeshRoundTripKeepsIndexWidthAndVertexData)
{
    for (auto type : {Zenthor::Objects::MeshIndexType16, Zenthor::Objects::MeshIndexType32}) {
        Zenthor::Objects::RawMesh raw(type);
        for (int i = 0; i < 4; ++i) {
            raw.pushBackPosition({float(i), float(2 * i), -1.0f});
            raw.pushBackNormal({0, 0, 1});
            raw.pushBackTextureCoord({0.25f * i, 0.5f});
            raw.pushBackvertexColor(0xff000000u | unsigned(i));
        }
        for (unsigned i : {0u, 1u, 2u, 2u, 1u, 3u}) {
            if (type == Zenthor::Objects::MeshIndexType16)
                raw.pushBackIndex((unsigned short)i);
            else
                raw.pushBackIndex(i);
        }
        auto mesh = ZvmSimpleMesh::fromRawMesh(&raw);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->IndexBuffer()->ElementType(), type == Zenthor::Objects::MeshIndexType16 ? IT_16 : IT_32);
        EXPECT_EQ(mesh->FaceCount(), 2u);
        auto back = mesh->toRawMesh();
        ASSERT_EQ(back->indexType(), type);
        ASSERT_EQ(back->indicesSize(), 6u);
        ASSERT_EQ(back->positionsSize(), 4u);
        ASSERT_EQ(back->textureCoordsSize(), 4u);
        ASSERT_EQ(back->vertexColorsSize(), 4u);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(back->indexAt(i), raw.indexAt(i));
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(back->positionAt(i).y, raw.positionAt(i).y);
            EXPECT_EQ(back->textureCoordAt(i).x, raw.textureCoordAt(i).x);
            EXPECT_EQ(back->vertexColorAt(i), raw.vertexColorAt(i));
        }
    }
    EXPECT_TRUE(ZvmGeometryUtil::createRawMesh(nullptr)->isEmpty());
}

TEST(ZvmGeometryUtilTest, BoundsCountOnlyReferencedVertices)
{
    // Vertex 3 lies far out and no index references it.
    const float p[12] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 50, 50, 50};
    const float n[12] = {};
    const unsigned int idx[3] = {0, 1, 2};
    auto mesh = ZvmGeometryUtil::createSimpleMesh<SimpleMesh, unsigned int>(4, p, n, nullptr, nullptr, 3, idx);
    ASSERT_TRUE(mesh);
    const auto withIndices = ZvmGeometryUtil::calculateBounds(mesh->VertexBuffer(), mesh->IndexBuffer());
    EXPECT_DOUBLE_EQ(withIndices.maxX, 1.0);
    EXPECT_DOUBLE_EQ(withIndices.maxY, 2.0);
    const auto all = ZvmGeometryUtil::calculateBounds(mesh->VertexBuffer(), nullptr);
    EXPECT_DOUBLE_EQ(all.maxZ, 50.0);
    EXPECT_TRUE(ZvmGeometryUtil::calculateBounds(nullptr, nullptr).IsEmpty());
}

TEST(ZvmGeometryUtilTest, StripFacesBecomeTrianglesThatKeepTheirWinding)
{
    ZvmFaceStateList states(4, FACE_STATE_VISIBLE);
    const unsigned short idx[6] = {0, 1, 2, 3, 4, 5};
    AutoPtr<AIndexBuffer> ib(ZvmGeometryUtil::constructIndexBuffer<unsigned short>(states, idx, 6, true, 2));
    ASSERT_TRUE(ib);
    std::set<std::vector<uint32_t>> got;
    for (uint32_t t = 0; t < ib->IndexCount() / 3; ++t)
        got.insert({ib->Index(3 * t), ib->Index(3 * t + 1), ib->Index(3 * t + 2)});
    EXPECT_EQ(got, (std::set<std::vector<uint32_t>>{{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}}));
    EXPECT_EQ(ZvmGeometryUtil::constructIndexBuffer<unsigned short>(states, idx, 6, true, 1), nullptr);
    // A state list longer than the indices never reads past them.
    ZvmFaceStateList longer(10, FACE_STATE_VISIBLE);
    AutoPtr<AIndexBuffer> clipped(ZvmGeometryUtil::constructIndexBuffer<unsigned short>(longer, idx, 6, false, 2));
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->IndexCount(), 6u);
}

TEST(ZvmSimpleMeshLife, LiveCountFollowsMeshesAndCopiesStartFresh)
{
    const int before = ZvmSimpleMesh::NetObjectCount();
    {
        auto mesh = strip(3);
        mesh->Select(0);
        AutoPtr<ZvmSimpleMesh> copy(new ZvmSimpleMesh(*mesh));
        EXPECT_EQ(ZvmSimpleMesh::NetObjectCount(), before + 2);
        EXPECT_EQ(copy->SelectedCount(), 0u);
        EXPECT_EQ(copy->VisibleCount(), 3u);
        EXPECT_EQ(copy->IndexBuffer(), mesh->IndexBuffer());
        EXPECT_NE(mesh->GetInterface(ZvmSimpleMesh::StaticInterfaceID()), nullptr);
        EXPECT_STREQ(mesh->ClassName(), L"ZvmSimpleMesh");
    }
    EXPECT_EQ(ZvmSimpleMesh::NetObjectCount(), before);
}

TEST(ZvmSimpleMeshLife, NonTriangleMeshesIgnoreFaceOperations)
{
    auto mesh = strip(2);
    AutoPtr<ZvmSimpleMesh> lines(new ZvmSimpleMesh(PT_LineList, mesh->VertexBuffer(), nullptr));
    lines->ResetFaceStateList(3);
    lines->Select(0);
    lines->InvertSelection();
    EXPECT_EQ(lines->FaceCount(), 0u);
    EXPECT_EQ(lines->SelectedCount(), 0u);
}
