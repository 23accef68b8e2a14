#include "graphics/tools/ZvmSelectionSet.h"

#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/tools/ZvmHighlighter.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <iostream>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ARenderNode;
using KVX::Objects::SBox3;

namespace {

bool isCell(ARenderNode* node)
{
    return dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(node) || dynamic_cast<KVX::Graphics::GeometryNode*>(node);
}

// Box and summed vertex normal of the listed faces; false when the vertices have neither
// positions nor normals.
template <typename T>
bool GetSelectionBounds(const ZvmFaceIndexList& faces, const KVX::Devices::AVertexBuffer& vertices,
                        const KVX::Devices::AIndexBuffer& indexBuffer, bool strip, SBox3& box,
                        Objects::Vector3<float>& normal)
{
    const std::uint32_t indexCount = indexBuffer.IndexCount();
    const int faceCount = int(strip ? (indexCount >= 3 ? indexCount - 2 : 0) : indexCount / 3);
    Utils::TriangleList<T> selected;
    Utils::CollectSelectedTriangles(&faces, indexBuffer, faceCount, strip, selected);
    std::vector<std::uint32_t> triangles;
    triangles.reserve(3 * selected.size());
    for (const auto& t : selected) {
        triangles.push_back(t.first);
        triangles.push_back(t.second);
        triangles.push_back(t.third);
    }
    const unsigned format = vertices.Format();
    const int position = KVX::Devices::AttributeOffset(format, KVX::Devices::VF_Position);
    const int normals = KVX::Devices::AttributeOffset(format, KVX::Devices::VF_Normal);
    if (position < 0 && normals < 0)
        return false;
    box = SBox3::Empty();
    normal = Objects::Vector3<float>(0.0f, 0.0f, 0.0f);
    const float* data = vertices.Data();
    const unsigned stride = vertices.Stride();
    const std::uint32_t count = vertices.VertexCount();
    for (std::uint32_t v : triangles) {
        if (!data || v >= count)
            continue; // an index past the vertices adds nothing
        const float* p = data + static_cast<std::size_t>(v) * stride;
        if (position >= 0) {
            const float* q = p + position;
            box.minX = std::min(box.minX, double(q[0]));
            box.minY = std::min(box.minY, double(q[1]));
            box.minZ = std::min(box.minZ, double(q[2]));
            box.maxX = std::max(box.maxX, double(q[0]));
            box.maxY = std::max(box.maxY, double(q[1]));
            box.maxZ = std::max(box.maxZ, double(q[2]));
        }
        if (normals >= 0) {
            const float* n = p + normals;
            normal.x += n[0];
            normal.y += n[1];
            normal.z += n[2];
        }
    }
    if (!triangles.empty() && (std::isnan(normal.x) || std::isnan(normal.y) || std::isnan(normal.z))) {
        std::cerr << "\n Invalid normal\n";
        normal = Objects::Vector3<float>(0.0f, 0.0f, 1.0f);
    }
    return true;
}

} // namespace

ZvmSelectionSet::ZvmSelectionSet(IScene* scene) : mScene(scene)
{
    resetBox();
    if (mScene)
        mScene->Register(this);
}

ZvmSelectionSet::ZvmSelectionSet(const ZvmSelectionSet& other) : ISelectionSet(), ZvmSceneReactor(), mScene(other.mScene)
{
    resetBox();
    *this = other;
    if (mScene)
        mScene->Register(this);
}

ZvmSelectionSet& ZvmSelectionSet::operator=(const ZvmSelectionSet& other)
{
    if (&other == this)
        return *this;
    // The other set's lists are copied under its own lock, never with both held.
    std::map<ARenderNode*, Entry> copies;
    {
        std::lock_guard<std::recursive_mutex> lock(other.mMutex);
        for (const auto& item : other.mFaces) {
            Entry copy;
            copy.cell = item.second.cell;
            copy.faces = new FaceList(*item.second.faces);
            copies.emplace(item.first, copy);
        }
    }
    replaceFaces(std::move(copies));
    return *this;
}

ZvmSelectionSet::~ZvmSelectionSet()
{
    if (mScene)
        mScene->Unregister(this);
    Clear();
    mHighlighter.reset();
}

void ZvmSelectionSet::resetBox() const
{
    mBox = SBox3(SBox3::mInfinity, SBox3::mInfinity, SBox3::mInfinity, -SBox3::mInfinity, -SBox3::mInfinity,
                 -SBox3::mInfinity);
    mBox.radius = -1.0;
    mBox.tag = 0;
}

bool ZvmSelectionSet::boxEmpty() const { return mBox.minX == SBox3::mInfinity && mBox.maxX == -SBox3::mInfinity; }

void ZvmSelectionSet::CopyFaceList(FaceList*& target, FaceList* source, bool adopt)
{
    resetBox();
    if (!source || source->empty()) {
        delete target;
        target = new FaceList;
        if (adopt && source)
            delete source;
        return;
    }
    if (adopt) {
        if (target != source)
            delete target;
        target = source;
        return;
    }
    if (!target)
        target = new FaceList;
    target->grow_by(source->begin(), source->end());
}

bool ZvmSelectionSet::InsertNodeFaces(ARenderNode* cell, FaceList* faces, bool adopt)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    resetBox();
    auto it = mFaces.find(cell);
    if (it == mFaces.end()) {
        Entry e;
        e.cell = CellPtr(cell);
        e.faces = faces ? faces : new FaceList;
        mFaces.emplace(cell, e);
        return true;
    }
    CopyFaceList(it->second.faces, faces, adopt);
    return true;
}

bool ZvmSelectionSet::AppendNodeFace(ARenderNode* cell, int face)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    resetBox();
    auto it = mFaces.find(cell);
    if (it == mFaces.end()) {
        Entry e;
        e.cell = CellPtr(cell);
        e.faces = new FaceList;
        e.faces->push_back(face);
        mFaces.emplace(cell, e);
        return true;
    }
    it->second.faces->push_back(face);
    return true;
}

bool ZvmSelectionSet::RemoveNode(ARenderNode* cell)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto it = mFaces.find(cell);
    if (it == mFaces.end())
        return false;
    resetBox();
    delete it->second.faces;
    mFaces.erase(it);
    return true;
}

void ZvmSelectionSet::Clear()
{
    replaceFaces({});
}

void ZvmSelectionSet::replaceFaces(std::map<ARenderNode*, Entry> faces)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        mFaces.swap(faces);
        resetBox();
    }
    for (auto& item : faces)
        delete item.second.faces;
    UnHighlight();
}

ZvmSelectionSet::ResultList ZvmSelectionSet::Result() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    ResultList out;
    out.reserve(mFaces.size());
    for (const auto& item : mFaces)
        out.emplace_back(item.second.cell, *item.second.faces);
    return out;
}

unsigned ZvmSelectionSet::TriangleCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    unsigned total = 0;
    for (const auto& item : mFaces) {
        if (!item.second.faces->empty()) {
            total += static_cast<unsigned>(item.second.faces->size());
            continue;
        }
        ZvmSimpleMesh* mesh = Utils::GetSimpleMesh(item.first, 15);
        if (mesh && mesh->IndexBuffer())
            total += mesh->IndexBuffer()->IndexCount() / 3;
    }
    return total;
}

bool ZvmSelectionSet::Contains(ARenderNode* cell) const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mFaces.count(cell) > 0;
}

// The lists are copied under the lock and drawn after it: the overlays go through the scene,
// and a commit calls this set back from inside the scene's reactors, with their lock held.
void ZvmSelectionSet::Highlight(const Objects::Color4& colour)
{
    ZvmHighlighter* highlighter = nullptr;
    ResultList cells;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (!mHighlighter)
            mHighlighter.reset(new ZvmHighlighter(mScene));
        highlighter = mHighlighter.get();
        cells = Result();
    }
    highlighter->UnHighlight();
    highlighter->SetColor(colour);
    tbb::parallel_for(std::size_t(0), cells.size(), [&](std::size_t i) {
        ARenderNode* cell = cells[i].first.get();
        highlighter->Highlight(cell, &cells[i].second);
        // A cell that left the set meanwhile may have lost its overlay before this one was made.
        if (!Contains(cell))
            highlighter->DeleteGeomNode(cell);
    });
}

void ZvmSelectionSet::UnHighlight()
{
    ZvmHighlighter* highlighter = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        highlighter = mHighlighter.get();
    }
    if (highlighter)
        highlighter->UnHighlight();
}

void ZvmSelectionSet::ParseSelection() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    resetBox();
    Objects::Vector3<float> sum(0.0f, 0.0f, 0.0f);
    for (const auto& item : mFaces) {
        ZvmSimpleMesh* mesh = Utils::GetSimpleMesh(item.first, 15);
        if (!mesh || (mesh->PrimitiveType() != KVX::Devices::PT_TriangleList &&
                      mesh->PrimitiveType() != KVX::Devices::PT_TriangleStrip))
            continue;
        const FaceList& faces = *item.second.faces;
        if (!faces.empty() && mesh->IndexBuffer()) {
            if (!mesh->VertexBuffer())
                continue;
            SBox3 box = SBox3::Empty();
            Objects::Vector3<float> normal;
            const bool strip = mesh->PrimitiveType() == KVX::Devices::PT_TriangleStrip;
            // A parallel loop under the lock, isolated: a thread waiting in it never takes on
            // another thread's task (a commit's call into the scene among them).
            bool ok = false;
            tbb::this_task_arena::isolate([&] {
                ok = mesh->IndexBuffer()->ElementType() == KVX::Devices::IT_16
                         ? GetSelectionBounds<std::uint16_t>(faces, *mesh->VertexBuffer(), *mesh->IndexBuffer(), strip,
                                                             box, normal)
                         : GetSelectionBounds<std::uint32_t>(faces, *mesh->VertexBuffer(), *mesh->IndexBuffer(), strip,
                                                             box, normal);
            });
            if (ok) {
                mBox.Rebox(box);
                sum.x += normal.x;
                sum.y += normal.y;
                sum.z += normal.z;
            }
        } else {
            KVX::Devices::Vec3 lo, hi;
            if (mesh->Bounds(lo, hi))
                mBox.Rebox(SBox3(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z));
        }
    }
    const double length = std::sqrt(double(sum.x) * sum.x + double(sum.y) * sum.y + double(sum.z) * sum.z);
    if (std::fabs(sum.x) <= 1e-5 && std::fabs(sum.y) <= 1e-5 && std::fabs(sum.z) <= 1e-5)
        mNormal = Objects::Vector3<float>(0.0f, 0.0f, 1.0f);
    else
        mNormal = Objects::Vector3<float>(float(sum.x / length), float(sum.y / length), float(sum.z / length));
}

const SBox3& ZvmSelectionSet::GetBoundingBox() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (boxEmpty())
        ParseSelection();
    return mBox;
}

const Objects::Box<double>& ZvmSelectionSet::GetBoundingBoxd() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mBoxd = Objects::Box<double>(GetBoundingBox());
    return mBoxd;
}

const Objects::Vector3<float>& ZvmSelectionSet::GetAverageNormal() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (boxEmpty())
        ParseSelection();
    return mNormal;
}

void ZvmSelectionSet::NodeStateTobeChanged(IChangePacket* packet, SceneItemType)
{
    if (!packet)
        return;
    const bool meshChange = Utils::IsMeshChangePacket(packet);
    if (!meshChange && !(packet->Flags() & KVX::Graphics::CF_Hide))
        return;
    std::vector<ARenderNode*> nodes;
    if (auto* group = dynamic_cast<KVX::Graphics::GroupChangePacket*>(packet)) {
        for (const auto& n : group->NodesToAdd())
            nodes.push_back(n.get());
        for (const auto& n : group->NodesToRemove())
            nodes.push_back(n.get());
    } else {
        nodes.push_back(packet->Node());
    }
    for (ARenderNode* node : nodes) {
        if (!isCell(node))
            continue;
        const bool held = meshChange ? RemoveNode(node) : Contains(node);
        if (held && mHighlighter)
            mHighlighter->OnSceneNodeChanged(node);
    }
}

} // namespace Graphics
} // namespace Zenthor
