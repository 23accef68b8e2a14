#include "graphics/objects/ZvmSimpleMesh.h"

#include "objects/RawMesh.h"
#include "platform/kvx/Threads.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/VirtualDevice.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <vector>

namespace Zenthor {
namespace Graphics {

using KVX::Devices::AIndexBuffer;
using KVX::Devices::AVertexBuffer;
using KVX::Objects::AutoPtr;
using KVX::Objects::Box3;
namespace Threads = KVX::Objects::Threads;

namespace {

// Consolidation lock (visible-face buffer, model box) and the centroid-map lock.
Threads::SpinMutexPool& zvmSpinConsolidationIndexData()
{
    static Threads::SpinMutexPool* pool = new Threads::SpinMutexPool;
    return *pool;
}
Threads::SpinMutexPool& zvmSpinFaceAttrTexture()
{
    static Threads::SpinMutexPool* pool = new Threads::SpinMutexPool;
    return *pool;
}

constexpr unsigned kInUse = 0x100;
constexpr unsigned kNoDeviceCopy = 0x80;

bool matches(unsigned char state, unsigned int mask, bool allBits)
{
    const unsigned int s = state & mask;
    return allBits ? s == mask : s != 0;
}

uint32_t indexAt(const AIndexBuffer* ib, uint32_t i) { return ib->Index(i); }

} // namespace

// ---- ZvmSimpleMesh ------------------------------------------------------------------

ZvmSimpleMesh::ZvmSimpleMesh()
    : mFaceStates(new ZvmFaceStateList), mCentroids(new ZvmFaceCentroidIdxMap(8))
{
    ResetFaceStateList(FACE_STATE_VISIBLE);
}

ZvmSimpleMesh::ZvmSimpleMesh(int primitiveType, AVertexBuffer* vertices, AIndexBuffer* indices, const Box3* box)
    : mFaceStates(new ZvmFaceStateList), mCentroids(new ZvmFaceCentroidIdxMap(8))
{
    SetPrimitiveType(primitiveType);
    SetVertexBuffer(vertices);
    SetIndexBuffer(indices);
    if (box)
        mBox = *box;
    ResetFaceStateList(FACE_STATE_VISIBLE);
}

ZvmSimpleMesh::ZvmSimpleMesh(ZvmSimpleMesh& other)
    : KVX::Devices::SimpleMesh(), KVX::Objects::NetObjectCountImpl<ZvmSimpleMesh>(),
      mFaceStates(new ZvmFaceStateList), mCentroids(new ZvmFaceCentroidIdxMap(8))
{
    SetPrimitiveType(other.PrimitiveType());
    SetVertexBuffer(other.VertexBuffer());
    SetIndexBuffer(other.IndexBuffer());
    ResetFaceStateList(FACE_STATE_VISIBLE);
}

ZvmSimpleMesh::~ZvmSimpleMesh()
{
    mVisibleIndices.reset();
    delete mCentroids;
    delete mFaceStates;
}

void ZvmSimpleMesh::Initialize()
{
    InitFaceStateList();
    Threads::SpinLock lock(zvmSpinConsolidationIndexData().Get(this));
    mVisibleIndices.reset();
}

void ZvmSimpleMesh::InitFaceStateList()
{
    delete mFaceStates;
    mFaceStates = new ZvmFaceStateList;
    ResetFaceStateList(FACE_STATE_VISIBLE);
}

bool ZvmSimpleMesh::isTriangleMesh() const
{
    return PrimitiveType() == KVX::Devices::PT_TriangleList || PrimitiveType() == KVX::Devices::PT_TriangleStrip;
}

uint32_t ZvmSimpleMesh::FaceCount() const
{
    return uint32_t(mFaceStates->size());
}

AIndexBuffer* ZvmSimpleMesh::VisibleIndexBuffer() const
{
    Threads::SpinLock lock(zvmSpinConsolidationIndexData().Get(this));
    return mVisibleIndices.get();
}

void ZvmSimpleMesh::ResetFaceStateList(unsigned char state)
{
    if (!isTriangleMesh())
        return;
    const uint32_t n = PrimitiveCount();
    mFaceStates->clear();
    mFaceStates->grow_to_at_least(n, state);
    mVisibleCount = (state & FACE_STATE_VISIBLE) ? n : 0;
    mSelectedCount = (state & FACE_STATE_SELECTED) ? n : 0;
}

void ZvmSimpleMesh::Select(int face)
{
    if (!isTriangleMesh())
        return;
    const int n = int(FaceCount());
    if (face < 0 || face >= n || mSelectedCount.load() == unsigned(n))
        return;
    unsigned char& s = (*mFaceStates)[face];
    if ((s & 3) == FACE_STATE_VISIBLE) {
        ++mSelectedCount;
        s |= FACE_STATE_SELECTED;
    }
}

void ZvmSimpleMesh::DeSelect(int face)
{
    if (!isTriangleMesh())
        return;
    if (mSelectedCount.load() == 0 || face < 0 || face >= int(FaceCount()))
        return;
    unsigned char& s = (*mFaceStates)[face];
    if (s & FACE_STATE_SELECTED) {
        s &= ~FACE_STATE_SELECTED;
        --mSelectedCount;
    }
}

void ZvmSimpleMesh::Select(const ZvmFaceIndexList* faces)
{
    if (!isTriangleMesh() || mSelectedCount.load() == mVisibleCount.load())
        return;
    ZvmFaceStateList& states = *mFaceStates;
    const int n = int(states.size());
    auto selectOne = [&](int face) {
        if (face < 0 || face >= n)
            return;
        unsigned char& s = states[face];
        if ((s & 3) == FACE_STATE_VISIBLE) {
            ++mSelectedCount;
            s |= FACE_STATE_SELECTED;
        }
    };
    if (faces && !faces->empty())
        tbb::parallel_for(size_t(0), faces->size(), [&](size_t i) { selectOne((*faces)[i]); });
    else
        tbb::parallel_for(0, n, selectOne);
}

void ZvmSimpleMesh::DeSelect(const ZvmFaceIndexList* faces)
{
    if (!isTriangleMesh() || mSelectedCount.load() == 0)
        return;
    ZvmFaceStateList& states = *mFaceStates;
    const int n = int(states.size());
    if (faces && !faces->empty()) {
        tbb::parallel_for(size_t(0), faces->size(), [&](size_t i) {
            const int face = (*faces)[i];
            if (face < 0 || face >= n)
                return;
            unsigned char& s = states[face];
            if (s & FACE_STATE_SELECTED) {
                s &= ~FACE_STATE_SELECTED;
                --mSelectedCount;
            }
        });
    } else {
        tbb::parallel_for(0, n, [&](int face) { states[face] &= ~FACE_STATE_SELECTED; });
        mSelectedCount = 0;
    }
}

void ZvmSimpleMesh::InvertSelection()
{
    if (!isTriangleMesh())
        return;
    ZvmFaceStateList& states = *mFaceStates;
    tbb::parallel_for(size_t(0), states.size(), [&](size_t i) {
        unsigned char& s = states[i];
        if (s & FACE_STATE_VISIBLE)
            s = (s & FACE_STATE_SELECTED) ^ 3;
    });
    mSelectedCount = mVisibleCount.load() - mSelectedCount.load();
}

unsigned int ZvmSimpleMesh::FacetCountByState(unsigned int mask, bool allBits, bool recount) const
{
    if (!recount && mask == FACE_STATE_SELECTED)
        return mSelectedCount.load();
    if (!recount && mask == FACE_STATE_VISIBLE)
        return mVisibleCount.load();
    const ZvmFaceStateList& states = *mFaceStates;
    return tbb::parallel_reduce(
        tbb::blocked_range<size_t>(0, states.size()), 0u,
        [&](const tbb::blocked_range<size_t>& r, unsigned int count) {
            for (size_t i = r.begin(); i != r.end(); ++i)
                count += matches(states[i], mask, allBits) ? 1 : 0;
            return count;
        },
        [](unsigned int a, unsigned int b) { return a + b; });
}

bool ZvmSimpleMesh::TestFaceAttribute(int face, unsigned int mask, bool allBits) const
{
    // FaceCount's own read, without the call.
    if (face < 0 || face >= int(mFaceStates->size()))
        return false;
    return matches((*mFaceStates)[face], mask, allBits);
}

void ZvmSimpleMesh::SetFaceAttribute(int face, unsigned int mask, bool on)
{
    if (face < 0 || face >= int(FaceCount()))
        return;
    unsigned char& s = (*mFaceStates)[face];
    if (on)
        s |= (unsigned char)mask;
    else
        s &= (unsigned char)~mask;
    if (mask & FACE_STATE_VISIBLE)
        on ? ++mVisibleCount : --mVisibleCount;
    if (mask & FACE_STATE_SELECTED)
        on ? ++mSelectedCount : --mSelectedCount;
}

bool ZvmSimpleMesh::FacetListByState(ZvmFaceIndexList& out, unsigned int mask, bool allBits) const
{
    out.clear();
    const unsigned int n = FaceCount();
    if (mask == FACE_STATE_VISIBLE || mask == FACE_STATE_SELECTED) {
        const unsigned int cached = mask == FACE_STATE_VISIBLE ? mVisibleCount.load() : mSelectedCount.load();
        if (cached == n)
            return true;
        if (cached == 0)
            return false;
    }
    const ZvmFaceStateList& states = *mFaceStates;
    tbb::parallel_for(0, int(n), [&](int face) {
        if (matches(states[face], mask, allBits))
            out.push_back(face);
    });
    if (out.empty())
        return false;
    if (out.size() == n)
        out.clear();
    return true;
}

unsigned int ZvmSimpleMesh::IsolateSelection(ZvmFaceStateList& out) const
{
    if (&out != mFaceStates)
        out = *mFaceStates;
    std::atomic<unsigned int> visible{0};
    tbb::parallel_for(size_t(0), out.size(), [&](size_t i) {
        unsigned char& s = out[i];
        if (s & FACE_STATE_SELECTED) {
            s |= FACE_STATE_VISIBLE;
            ++visible;
        } else {
            s &= ~FACE_STATE_VISIBLE;
        }
    });
    return visible.load();
}

void ZvmSimpleMesh::RestoreIsolation(ZvmFaceStateList& out) const
{
    if (&out != mFaceStates)
        out = *mFaceStates;
    tbb::parallel_for(size_t(0), out.size(), [&](size_t i) { out[i] |= FACE_STATE_VISIBLE; });
}

void ZvmSimpleMesh::UpdateFaceAttribute(ZvmFaceStateList* states)
{
    if (states && !states->empty()) {
        if (states != mFaceStates) {
            delete mFaceStates;
            mFaceStates = states;
        }
        // A list of another length than the faces would be read past its end.
        if (mFaceStates->size() != PrimitiveCount() && isTriangleMesh())
            mFaceStates->resize(PrimitiveCount(), FACE_STATE_VISIBLE);
        mVisibleCount = FacetCountByState(FACE_STATE_VISIBLE, true, true);
        mSelectedCount = FacetCountByState(FACE_STATE_SELECTED, true, true);
    } else {
        if (states && states != mFaceStates)
            delete states;
        ResetFaceStateList(FACE_STATE_VISIBLE);
    }
    AutoPtr<AIndexBuffer> visible(IndexBufferByState(FACE_STATE_VISIBLE));
    Threads::SpinLock lock(zvmSpinConsolidationIndexData().Get(this));
    mVisibleIndices = visible;
    // The visible faces changed: a box of the former ones would stay behind otherwise.
    mBox.SetEmpty();
}

AIndexBuffer* ZvmSimpleMesh::IndexBufferByState(unsigned int state)
{
    const unsigned int n = FacetCountByState(state, true, false);
    if (n == 0)
        return nullptr;
    if (n == FaceCount())
        return IndexBuffer();
    AIndexBuffer* own = IndexBuffer();
    if (!own)
        return nullptr;
    const void* data = own->Data();
    const bool strip = PrimitiveType() == KVX::Devices::PT_TriangleStrip;
    AIndexBuffer* result =
        own->ElementType() == KVX::Devices::IT_16
            ? ZvmGeometryUtil::constructIndexBuffer<unsigned short>(*mFaceStates, data, own->IndexCount(), strip, state)
            : ZvmGeometryUtil::constructIndexBuffer<unsigned int>(*mFaceStates, data, own->IndexCount(), strip, state);
    Threads::SpinLock lock(zvmSpinConsolidationIndexData().Get(this));
    mBox.SetEmpty();
    return result;
}

void ZvmSimpleMesh::FaceCentroidIdxMap(const ZvmFaceCentroidIdxMap& map)
{
    if (&map == mCentroids)
        return;
    Threads::SpinLock lock(zvmSpinFaceAttrTexture().Get(this));
    *mCentroids = map;
}

Box3 ZvmSimpleMesh::ModelBox()
{
    Threads::SpinLock lock(zvmSpinConsolidationIndexData().Get(this));
    if (mBox.IsEmpty()) {
        if (mVisibleCount.load() == FaceCount() || !isTriangleMesh())
            mBox = ZvmGeometryUtil::calculateBounds(VertexBuffer(), nullptr);
        else
            mBox = ZvmGeometryUtil::calculateBounds(VertexBuffer(), mVisibleIndices.get());
    }
    return mBox;
}

void ZvmSimpleMesh::Draw(KVX::Devices::ADrawContext& context, int, int firstFace, int faceCount)
{
    unsigned int visible;
    AutoPtr<AIndexBuffer> visibleIndices;
    {
        Threads::SpinLock lock(zvmSpinConsolidationIndexData().Get(this));
        visible = mVisibleCount.load();
        visibleIndices = mVisibleIndices;
    }
    AutoPtr<AVertexBuffer> vertices;
    AutoPtr<AIndexBuffer> indices;
    bool hasOwnIndices;
    {
        Threads::SpinLock lock(Threads::spinMutexPool().Get(this));
        vertices = VertexBuffer();
        hasOwnIndices = IndexBuffer() != nullptr;
        indices = (visible == FaceCount() || !isTriangleMesh()) ? AutoPtr<AIndexBuffer>(IndexBuffer()) : visibleIndices;
    }
    if (!vertices || (hasOwnIndices && !indices))
        return;
    KVX::Devices::AVirtualDevice* device = context.Device();
    if (!device)
        return;

    // The range of faces to draw, clipped to the faces the chosen buffer holds.
    AutoPtr<AIndexBuffer> drawn = indices;
    if (indices && isTriangleMesh()) {
        const bool strip = PrimitiveType() == KVX::Devices::PT_TriangleStrip;
        const int64_t available =
            strip ? (indices->IndexCount() >= 3 ? int64_t(indices->IndexCount()) - 2 : 0) : indices->IndexCount() / 3;
        const int64_t first = std::max(0, firstFace);
        int64_t count = faceCount > 0 ? int64_t(faceCount) : int64_t(visible) - first;
        count = std::min(count, available - first);
        if (count <= 0)
            return;
        if (first != 0 || count != available) {
            const uint32_t begin = uint32_t(strip ? first : first * 3);
            const uint32_t n = uint32_t(strip ? count + 2 : count * 3);
            KVX::Devices::IndexBufferBuilder builder(n, indices->ElementType() == KVX::Devices::IT_32);
            for (uint32_t i = 0; i < n; ++i)
                builder.Add(indexAt(indices, begin + i));
            drawn = builder.Build();
            if (!drawn)
                return;
        }
    }

    const bool wasInUse = (vertices->Flags() & kInUse) != 0;
    if (!wasInUse)
        vertices->SetFlags(vertices->Flags() | kInUse);
    AutoPtr<KVX::Devices::SimpleMesh> piece(new KVX::Devices::SimpleMesh);
    piece->SetPrimitiveType(PrimitiveType());
    piece->SetVertexBuffer(vertices);
    piece->SetIndexBuffer(drawn);
    KVX::Devices::EffectInstance* effect =
        context.OverrideEffect() ? context.OverrideEffect() : context.Effect();
    const bool immediate = (vertices->Flags() & kNoDeviceCopy) != 0 ||
                           KVX::Objects::ObjModel::mMemoryMonitor.Pressure() >=
                               KVX::Objects::ObjModel::mThresholdForHighGPUMemoryPressure;
    if (immediate) {
        KVX::Devices::Sys::mDrawManager.ImmediateDraw(&context, piece, effect, context.WorldMatrix());
    } else {
        Threads::MutexLock lock(Threads::mutexPool().Get(this));
        device->Draw(&context, piece, effect, context.WorldMatrix());
    }
    if (!wasInUse)
        vertices->SetFlags(vertices->Flags() & ~kInUse);
}

AutoPtr<ZvmSimpleMesh> ZvmSimpleMesh::fromRawMesh(Objects::RawMesh* mesh)
{
    return ZvmGeometryUtil::createSimpleMesh<ZvmSimpleMesh>(mesh);
}

template <typename T>
AutoPtr<ZvmSimpleMesh> ZvmSimpleMesh::fromBuffers(int vertexCount, const float* positions, const float* normals,
                                                  const float* texCoords, const unsigned int* colors, int indexCount,
                                                  const T* indices)
{
    return ZvmGeometryUtil::createSimpleMesh<ZvmSimpleMesh, T>(vertexCount, positions, normals, texCoords, colors,
                                                                indexCount, indices);
}

std::shared_ptr<Objects::RawMesh> ZvmSimpleMesh::toRawMesh() const
{
    return ZvmGeometryUtil::createRawMesh(this);
}

template AutoPtr<ZvmSimpleMesh> ZvmSimpleMesh::fromBuffers<unsigned short>(int, const float*, const float*,
                                                                           const float*, const unsigned int*, int,
                                                                           const unsigned short*);
template AutoPtr<ZvmSimpleMesh> ZvmSimpleMesh::fromBuffers<unsigned int>(int, const float*, const float*,
                                                                         const float*, const unsigned int*, int,
                                                                         const unsigned int*);

// ---- ZvmGeometryUtil ----------------------------------------------------------------

template <typename Mesh, typename T>
AutoPtr<Mesh> ZvmGeometryUtil::createSimpleMesh(int vertexCount, const float* positions, const float* normals,
                                                const float* texCoords, const unsigned int* colors, int indexCount,
                                                const T* indices)
{
    using namespace KVX::Devices;
    if (vertexCount <= 0 || !positions || !normals || (indexCount > 0 && !indices))
        return nullptr;
    AutoPtr<AIndexBuffer> ib;
    if (indexCount > 0) {
        // Indices beyond the vertices would make a mesh no device can draw.
        for (int i = 0; i < indexCount; ++i)
            if (uint32_t(indices[i]) >= uint32_t(vertexCount))
                return nullptr;
        IndexBufferBuilder builder(64, sizeof(T) == 4);
        builder.SetIndices(indices, uint32_t(indexCount));
        ib = builder.Build();
        if (!ib)
            return nullptr;
    }
    unsigned format = VF_Position | VF_Normal;
    if (colors)
        format |= VF_Color;
    if (texCoords)
        format |= VF_TexCoord0;
    VertexBufferBuilder vb(format);
    vb.SetPositions(positions, uint32_t(vertexCount));
    vb.SetNormals(normals, uint32_t(vertexCount));
    if (texCoords)
        vb.SetTexCoords(texCoords, uint32_t(vertexCount));
    if (colors)
        vb.SetColors(colors, uint32_t(vertexCount));
    AutoPtr<AVertexBuffer> vertices(vb.Build());
    if (!vertices)
        return nullptr;
    AutoPtr<Mesh> mesh(new Mesh);
    mesh->SetPrimitiveType(PT_TriangleList);
    mesh->SetVertexBuffer(vertices);
    mesh->SetIndexBuffer(ib);
    if constexpr (std::is_same<Mesh, ZvmSimpleMesh>::value)
        mesh->ResetFaceStateList(FACE_STATE_VISIBLE);
    if (!mesh->IsValid())
        return nullptr;
    return mesh;
}

template <typename Mesh>
AutoPtr<Mesh> ZvmGeometryUtil::createSimpleMesh(Objects::RawMesh* raw)
{
    if (!raw)
        return nullptr;
    const int n = int(raw->positionsSize());
    const float* positions = reinterpret_cast<const float*>(raw->positionsData());
    const float* normals =
        raw->normalsSize() >= size_t(n) ? reinterpret_cast<const float*>(raw->normalsData()) : nullptr;
    const float* uv =
        raw->textureCoordsSize() >= size_t(n) && n > 0 ? reinterpret_cast<const float*>(raw->textureCoordsData()) : nullptr;
    const unsigned int* colors = raw->vertexColorsSize() >= size_t(n) && n > 0 ? raw->vertexColorsData() : nullptr;
    const int count = int(raw->indicesSize());
    if (raw->indexType() == Objects::MeshIndexType32)
        return createSimpleMesh<Mesh, unsigned int>(n, positions, normals, uv, colors, count,
                                                    static_cast<const unsigned int*>(raw->indicesData()));
    return createSimpleMesh<Mesh, unsigned short>(n, positions, normals, uv, colors, count,
                                                  static_cast<const unsigned short*>(raw->indicesData()));
}

std::shared_ptr<Objects::RawMesh> ZvmGeometryUtil::createRawMesh(const KVX::Devices::SimpleMesh* mesh)
{
    using namespace KVX::Devices;
    if (!mesh || !mesh->IndexBuffer() || !mesh->VertexBuffer())
        return std::make_shared<Objects::RawMesh>(Objects::MeshIndexType32);
    AutoPtr<AIndexBuffer> ib(mesh->IndexBuffer());
    AutoPtr<AVertexBuffer> vb(mesh->VertexBuffer());
    const bool narrow = ib->ElementType() == IT_16;
    auto raw = std::make_shared<Objects::RawMesh>(narrow ? Objects::MeshIndexType16 : Objects::MeshIndexType32);
    const uint32_t ni = ib->IndexCount();
    raw->resizeIndices(ni);
    if (ni && ib->Data())
        std::memcpy(raw->indicesData(), ib->Data(), size_t(ni) * (narrow ? 2 : 4));
    const uint32_t nv = vb->VertexCount();
    const float* words = vb->Data();
    if (!words)
        return raw;
    const unsigned format = vb->Format();
    const unsigned stride = vb->Stride();
    const int posOff = AttributeOffset(format, VF_Position);
    const int nOff = AttributeOffset(format, VF_Normal);
    const int uvOff = AttributeOffset(format, VF_TexCoord0);
    const int cOff = AttributeOffset(format, VF_Color);
    raw->resizePositions(nv);
    if (nOff >= 0)
        raw->resizeNormals(nv);
    if (uvOff >= 0)
        raw->resizeTextureCoords(nv);
    if (cOff >= 0)
        raw->resizevertexColors(nv);
    float* pos = reinterpret_cast<float*>(raw->positionsData());
    float* nor = nOff >= 0 ? reinterpret_cast<float*>(raw->normalsData()) : nullptr;
    float* uv = uvOff >= 0 ? reinterpret_cast<float*>(raw->textureCoordsData()) : nullptr;
    unsigned int* col = cOff >= 0 ? raw->vertexColorsData() : nullptr;
    tbb::parallel_for(uint32_t(0), nv, [&](uint32_t i) {
        const float* v = words + size_t(i) * stride;
        std::memcpy(pos + 3 * size_t(i), v + posOff, 3 * sizeof(float));
        if (nor)
            std::memcpy(nor + 3 * size_t(i), v + nOff, 3 * sizeof(float));
        if (uv)
            std::memcpy(uv + 2 * size_t(i), v + uvOff, 2 * sizeof(float));
        if (col)
            std::memcpy(col + i, v + cOff, sizeof(unsigned int));
    });
    return raw;
}

Box3 ZvmGeometryUtil::calculateBounds(const AVertexBuffer* vertices, const AIndexBuffer* indices)
{
    using namespace KVX::Devices;
    Box3 box;
    if (!vertices || !vertices->Data())
        return box;
    const int stride = int(vertices->Stride());
    const int offset = AttributeOffset(vertices->Format(), VF_Position);
    if (offset < 0)
        return box;
    const float* words = vertices->Data();
    const int nv = int(vertices->VertexCount());
    if (!indices) {
        for (int i = 0; i < nv; ++i) {
            const float* p = words + size_t(i) * stride + offset;
            box.Rebox(p[0], p[1], p[2]);
        }
        return box;
    }
    if (!indices->Data())
        return box;
    if (indices->ElementType() == IT_16)
        return calculateBounds(words, static_cast<const unsigned short*>(indices->Data()), int(indices->IndexCount()),
                               stride, offset, nv);
    return calculateBounds(words, static_cast<const unsigned int*>(indices->Data()), int(indices->IndexCount()), stride,
                           offset, nv);
}

template <typename T>
Box3 ZvmGeometryUtil::calculateBounds(const float* positions, const T* indices, int indexCount, int stride, int offset,
                                      int vertexCount)
{
    Box3 box;
    if (!positions || !indices || indexCount <= 0)
        return box;
    Threads::SpinMutex lock;
    tbb::parallel_for(tbb::blocked_range<int>(0, indexCount, 10000), [&](const tbb::blocked_range<int>& r) {
        Box3 part;
        for (int i = r.begin(); i != r.end(); ++i) {
            const uint32_t v = uint32_t(indices[i]);
            if (v >= uint32_t(vertexCount))
                continue;
            const float* p = positions + size_t(v) * stride + offset;
            part.Rebox(p[0], p[1], p[2]);
        }
        Threads::SpinLock guard(lock);
        box.Rebox(part);
    });
    return box;
}

template <typename T>
AIndexBuffer* ZvmGeometryUtil::constructIndexBuffer(const ZvmFaceStateList& states, const void* data,
                                                    uint32_t indexCount, bool strip, unsigned int mask)
{
    if (!data)
        return nullptr;
    const T* index = static_cast<const T*>(data);
    tbb::concurrent_vector<Objects::MeshTriangle<T>> triangles;
    tbb::parallel_for(size_t(0), states.size(), [&](size_t i) {
        if (!matches(states[i], mask, true))
            return;
        const size_t base = strip ? i : 3 * i;
        const size_t parity = strip ? (i & 1) : 0;
        if (base + 2 >= size_t(indexCount))
            return;
        triangles.push_back(
            Objects::MeshTriangle<T>(index[base], index[base + 1 + parity], index[base + 2 - parity]));
    });
    if (triangles.empty())
        return nullptr;
    KVX::Devices::IndexBufferBuilder builder(uint32_t(triangles.size() * 3), sizeof(T) == 4);
    for (const auto& t : triangles) {
        builder.Add(t.first);
        builder.Add(t.second);
        builder.Add(t.third);
    }
    return builder.Build();
}

template AutoPtr<KVX::Devices::SimpleMesh> ZvmGeometryUtil::createSimpleMesh<KVX::Devices::SimpleMesh, unsigned short>(
    int, const float*, const float*, const float*, const unsigned int*, int, const unsigned short*);
template AutoPtr<KVX::Devices::SimpleMesh> ZvmGeometryUtil::createSimpleMesh<KVX::Devices::SimpleMesh, unsigned int>(
    int, const float*, const float*, const float*, const unsigned int*, int, const unsigned int*);
template AutoPtr<ZvmSimpleMesh> ZvmGeometryUtil::createSimpleMesh<ZvmSimpleMesh, unsigned short>(
    int, const float*, const float*, const float*, const unsigned int*, int, const unsigned short*);
template AutoPtr<ZvmSimpleMesh> ZvmGeometryUtil::createSimpleMesh<ZvmSimpleMesh, unsigned int>(
    int, const float*, const float*, const float*, const unsigned int*, int, const unsigned int*);
template AutoPtr<KVX::Devices::SimpleMesh> ZvmGeometryUtil::createSimpleMesh<KVX::Devices::SimpleMesh>(Objects::RawMesh*);
template AutoPtr<ZvmSimpleMesh> ZvmGeometryUtil::createSimpleMesh<ZvmSimpleMesh>(Objects::RawMesh*);
template Box3 ZvmGeometryUtil::calculateBounds<unsigned short>(const float*, const unsigned short*, int, int, int, int);
template Box3 ZvmGeometryUtil::calculateBounds<unsigned int>(const float*, const unsigned int*, int, int, int, int);
template AIndexBuffer* ZvmGeometryUtil::constructIndexBuffer<unsigned short>(const ZvmFaceStateList&, const void*,
                                                                            uint32_t, bool, unsigned int);
template AIndexBuffer* ZvmGeometryUtil::constructIndexBuffer<unsigned int>(const ZvmFaceStateList&, const void*,
                                                                          uint32_t, bool, unsigned int);

} // namespace Graphics
} // namespace Zenthor
