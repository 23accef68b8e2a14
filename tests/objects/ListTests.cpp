#include "objects/CameraInfo.h"
#include "objects/Lists.h"
#include "objects/Model.h"
#include "objects/RawMaterial.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

using namespace Zenthor::Objects;

TEST(TypedList, AccessAndBounds)
{
    PointfList list;
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_THROW(list.at(0), std::out_of_range);
    list.push_back(Vector3f(1, 2, 3));
    list.push_back(Vector3f(4, 5, 6));
    EXPECT_EQ(list.at(1).x, 4.0f);
    EXPECT_THROW(list.at(2), std::out_of_range);
    EXPECT_EQ(list.end() - list.begin(), 2);
}

TEST(TypedList, ResizeValueInitialises)
{
    DefectIdList ids;
    ids.resize(3);
    EXPECT_EQ(ids[2], 0u);
    GroupPtrList groups;
    groups.resize(2);
    EXPECT_EQ(groups[1], nullptr);
    DefectPtrList defects;
    defects.resize(1);
    EXPECT_EQ(defects[0], nullptr);
    PointfList points;
    points.resize(2, Vector3f(1, 1, 1));
    points.resize(3);
    EXPECT_TRUE(points[2].isEqualTo(Vector3f(0, 0, 0), 0.0f));
    points.resize(1);
    EXPECT_EQ(points.size(), 1u);
}

TEST(TypedList, PointerListsNeverOwnTheirPointees)
{
    Node* node = new Node(MeshIndexType32, 15);
    {
        GroupPtrList a;
        a.push_back(node);
        GroupPtrList b(a);
        EXPECT_EQ(b[0], node);
        a.clear();
    }
    node->name = ZvmBasicString<wchar_t>(L"still alive");
    EXPECT_STREQ(node->name.c_str(), L"still alive");
    delete node;
}

TEST(TypedList, CopyAndMoveSemantics)
{
    PointfList a;
    a.push_back(Vector3f(1, 0, 0));
    a = a;
    EXPECT_EQ(a.size(), 1u);
    a = std::move(a);
    EXPECT_EQ(a.size(), 1u);

    PointfList b(std::move(a));
    EXPECT_EQ(b.size(), 1u);
    a = b; // a moved-from list takes a fresh copy
    EXPECT_EQ(a.size(), 1u);
    b[0].x = 9.0f;
    EXPECT_EQ(a[0].x, 1.0f);

    PointfList c;
    c = std::move(b);
    EXPECT_EQ(c[0].x, 9.0f);
}

TEST(TypedList, RemoveAtShiftsElementsAndKeepsMaterials)
{
    RawMaterialList materials;
    for (int i = 0; i < 3; ++i) {
        RawMaterial m;
        const std::wstring name = L"m" + std::to_wstring(i);
        m.materialName(name.c_str());
        m.normalMapPath((name + L"_n.png").c_str());
        m.displacementFactor(float(i) + 0.5f);
        materials.push_back(m);
    }
    materials.removeAt(0);
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_STREQ(materials[0].materialName(), L"m1");
    EXPECT_STREQ(materials[0].normalMapPath(), L"m1_n.png");
    EXPECT_EQ(materials[1].displacementFactor(), 2.5f);
    EXPECT_STREQ(materials[1].materialName(), L"m2");
}

TEST(TypedList, ClearKeepsCapacity)
{
    PointfList list;
    for (int i = 0; i < 10; ++i)
        list.push_back(Vector3f(float(i)));
    const Vector3f* storage = list.data();
    list.clear();
    for (int i = 0; i < 10; ++i)
        list.push_back(Vector3f(float(i)));
    EXPECT_EQ(list.data(), storage);
}

TEST(CameraInfoList, DefaultElementsCopiesAndRemoval)
{
    CameraInfoList list;
    list.resize(1);
    const CameraInfo& fresh = list[0];
    EXPECT_TRUE(fresh.projectionMatrix.IsIdentity());
    EXPECT_TRUE(fresh.cameraTransform.IsIdentity());
    const float numbers[] = {fresh.imageWidth, fresh.imageHeight, fresh.position.x, fresh.position.z,
                             fresh.direction.y, fresh.up.y, fresh.fovy, fresh.aspectRatio, fresh.nearClip,
                             fresh.farClip, fresh.orthoWidth, fresh.orthoHeight};
    for (float n : numbers)
        EXPECT_EQ(n, 0.0f);
    EXPECT_EQ(fresh.displayMode, 0);
    EXPECT_FALSE(fresh.perspective);
    EXPECT_FALSE(fresh.distortion);
    EXPECT_EQ(fresh.principalPointX + fresh.principalPointY + fresh.k1 + fresh.k2, 0.0);
    EXPECT_TRUE(fresh.name.empty());

    list.clear();
    for (int i = 0; i < 3; ++i) {
        CameraInfo c;
        c.imageWidth = float(100 + i);
        c.cameraTransform.M41 = float(i);
        c.k2 = i * 0.25;
        c.name = ZvmBasicString<wchar_t>((L"cam" + std::to_wstring(i)).c_str());
        list.push_back(c);
    }

    // A copied list owns its own names: replacing or dropping the source's leaves it intact.
    CameraInfoList* source = new CameraInfoList(list);
    CameraInfoList copy(*source);
    EXPECT_NE(copy[1].name.c_str(), (*source)[1].name.c_str());
    (*source)[1].name = ZvmBasicString<wchar_t>(L"changed");
    EXPECT_STREQ(copy[1].name.c_str(), L"cam1");
    delete source;
    EXPECT_STREQ(copy[2].name.c_str(), L"cam2");
    CameraInfoList assigned;
    assigned.push_back(CameraInfo());
    assigned = copy;
    ASSERT_EQ(assigned.size(), 3u);
    EXPECT_NE(assigned[0].name.c_str(), copy[0].name.c_str());
    EXPECT_STREQ(assigned[0].name.c_str(), L"cam0");

    list.removeAt(0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name.c_str(), L"cam1");
    EXPECT_EQ(list[0].imageWidth, 101.0f);
    EXPECT_EQ(list[0].cameraTransform.M41, 1.0f);
    EXPECT_STREQ(list[1].name.c_str(), L"cam2");
    EXPECT_EQ(list[1].k2, 0.5);
    list.removeAt(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list.back().name.c_str(), L"cam1");
}

TEST(RawMaterial, DefaultsCopiesAndStrings)
{
    RawMaterial d;
    EXPECT_FLOAT_EQ(d.diffuse.r, 0.8f);
    EXPECT_EQ(d.opacity, 1.0f);
    EXPECT_EQ(d.glossiness, 32.0f);
    EXPECT_STREQ(d.textureTag(), L"");
    EXPECT_STREQ(d.aoMapPath(), L"");

    RawMaterial full(Color3(0.1f, 0.2f, 0.3f), Color3(1, 1, 1), Color3(0, 0, 1), 0.5f, 8.0f);
    full.materialName(L"mat");
    full.textureTag(L"tex.png");
    full.normalMapPath(L"n.png");
    full.displacementMapPath(L"d.png");
    full.aoMapPath(L"ao.png");
    full.luminanceNormalizeMapPath(L"l.png");
    full.displacementFactor(2.0f);
    full.displacementOffset(-1.0f);

    RawMaterial assigned;
    assigned = full;
    const RawMaterial copied(full);
    for (const RawMaterial* m : {static_cast<const RawMaterial*>(&assigned), &copied}) {
        EXPECT_STREQ(m->materialName(), L"mat");
        EXPECT_STREQ(m->luminanceNormalizeMapPath(), L"l.png");
        EXPECT_EQ(m->displacementOffset(), -1.0f);
        EXPECT_TRUE(m->ambient == Color3(0.1f, 0.2f, 0.3f));
        EXPECT_EQ(m->glossiness, 8.0f);
    }
    assigned = RawMaterial();
    EXPECT_STREQ(assigned.displacementMapPath(), L"");

    const wchar_t embedded[] = L"ab\0cd";
    d.materialName(embedded);
    EXPECT_STREQ(d.materialName(), L"ab");
    d.materialName(L"");
    EXPECT_NE(d.materialName(), nullptr);
    EXPECT_STREQ(d.materialName(), L"");
}

TEST(ZvmBasicString, DeepCopies)
{
    ZvmBasicString<char> empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.c_str(), "");
    ZvmBasicString<wchar_t> a(L"first");
    ZvmBasicString<wchar_t> b(a);
    b = ZvmBasicString<wchar_t>(L"second");
    EXPECT_STREQ(a.c_str(), L"first");
    a = a;
    EXPECT_EQ(a.size(), 5u);
    ZvmWStringList list;
    list.push_back(a);
    EXPECT_STREQ(list[0].c_str(), L"first");
}
