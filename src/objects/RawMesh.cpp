#include "objects/RawMesh.h"
#include "objects/NormalKernels.h"
#include "objects/PagesFirst.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <chrono>
#include <cmath>
#include <iostream>

namespace Zenthor {
namespace Objects {

class RawMeshImp {
public:
    PointfList positions;
    PointfList normals;
    PointfList tangents;
    PointfList bitangents;
    Point2fList textureCoords;
    std::vector<unsigned int> vertexColors;
    Box<double> bounds;
    std::vector<unsigned int> indices32;
    std::vector<unsigned short> indices16;
    MeshIndexType indexType;

    explicit RawMeshImp(MeshIndexType type) : indexType(type) {}

    bool is32() const { return indexType == MeshIndexType32; }
    size_t indicesSize() const { return is32() ? indices32.size() : indices16.size(); }
    unsigned int indexAt(size_t i) const { return is32() ? indices32[i] : unsigned(indices16[i]); }
    void* indicesData()
    {
        if (is32())
            return indices32.empty() ? nullptr : static_cast<void*>(indices32.data());
        return indices16.empty() ? nullptr : static_cast<void*>(indices16.data());
    }
    void resizeIndices(size_t n)
    {
        if (n == 0) {
            // No indices left: the array's memory goes back as well.
            std::vector<unsigned int>().swap(indices32);
            std::vector<unsigned short>().swap(indices16);
            return;
        }
        if (is32()) indices32.resize(n);
        else indices16.resize(n);
    }
    void reserveIndices(size_t n)
    {
        if (is32()) indices32.reserve(n);
        else indices16.reserve(n);
    }

    void clear()
    {
        positions.clear();
        normals.clear();
        tangents.clear();
        bitangents.clear();
        textureCoords.clear();
        vertexColors.clear();
        indices32.clear();
        indices16.clear();
    }

    static void transformVectors(PointfList& list, const Matrix4<float>& m, bool translate)
    {
        const int count = int(list.size());
        if (count == 0)
            return;
        Vector3<float>* data = list.data();
        tbb::parallel_for(0, count, [&](int i) {
            data[i] = translate ? m.TransformPoint(data[i]) : m.TransformVector(data[i]);
        });
    }

    void transform(const Matrix4<float>& m)
    {
        transformVectors(positions, m, true);
        transformVectors(normals, m, false);
        transformVectors(tangents, m, false);
        transformVectors(bitangents, m, false);
    }

    void flipTextureCoordV()
    {
        const size_t count = textureCoords.size();
        if (count == 0)
            return;
        Vector2<float>* data = textureCoords.data();
        tbb::parallel_for(size_t(0), count, [&](size_t i) { data[i].y = 1.0f - data[i].y; });
    }

    bool convertToUShortIndexType()
    {
        if (!is32())
            return true;
        if (positions.size() > 65534)
            return false;
        const int count = int(indices32.size());
        indices16.resize(indices32.size());
        if (count > 0) {
            const unsigned int* from = indices32.data();
            unsigned short* to = indices16.data();
            tbb::parallel_for(0, count, [&](int i) { to[i] = static_cast<unsigned short>(from[i] & 0xFFFFu); });
        }
        indices32.clear();
        indexType = MeshIndexType16;
        return true;
    }
};

namespace {

const double kFloatMax = 3.4028234663852886e38;

struct ParallelBoundingBoxComputation {
    double minimum[3];
    double maximum[3];
    const Vector3<float>* positions;

    explicit ParallelBoundingBoxComputation(const Vector3<float>* p) : positions(p)
    {
        for (int a = 0; a < 3; ++a) {
            minimum[a] = kFloatMax;
            maximum[a] = -kFloatMax;
        }
    }
    ParallelBoundingBoxComputation(ParallelBoundingBoxComputation& other, tbb::split)
        : ParallelBoundingBoxComputation(other.positions) {}

    void operator()(const tbb::blocked_range<size_t>& r)
    {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            const Vector3<float>& p = positions[i];
            for (int a = 0; a < 3; ++a) {
                const double c = double(p[a]);
                if (c < minimum[a]) minimum[a] = c;
                if (c > maximum[a]) maximum[a] = c;
            }
        }
    }
    void join(const ParallelBoundingBoxComputation& other)
    {
        for (int a = 0; a < 3; ++a) {
            if (other.minimum[a] < minimum[a]) minimum[a] = other.minimum[a];
            if (other.maximum[a] > maximum[a]) maximum[a] = other.maximum[a];
        }
    }
};

Box<double> computeBounds(const PointfList& positions)
{
    ParallelBoundingBoxComputation body(positions.begin());
    if (positions.size() > 0)
        tbb::parallel_reduce(tbb::blocked_range<size_t>(0, positions.size(), 1), body);
    return Box<double>(Vector3<double>(body.minimum[0], body.minimum[1], body.minimum[2]),
                       Vector3<double>(body.maximum[0], body.maximum[1], body.maximum[2]));
}

KernelVec3* asKernel(Vector3<float>* p) { return reinterpret_cast<KernelVec3*>(p); }
const KernelVec2* asKernel(const Vector2<float>* p) { return reinterpret_cast<const KernelVec2*>(p); }

} // namespace

RawMesh::RawMesh(MeshIndexType type) : mImp(new RawMeshImp(type)), mCustomAttribute(nullptr) {}

RawMesh::RawMesh(RawMesh&& other) noexcept : mImp(other.mImp), mCustomAttribute(other.mCustomAttribute)
{
    other.mImp = nullptr;
    other.mCustomAttribute = nullptr;
}

RawMesh& RawMesh::operator=(RawMesh&& other) noexcept
{
    if (this == &other)
        return *this;
    delete mCustomAttribute;
    delete mImp;
    mImp = other.mImp;
    mCustomAttribute = other.mCustomAttribute;
    other.mImp = nullptr;
    other.mCustomAttribute = nullptr;
    return *this;
}

RawMesh::~RawMesh()
{
    delete mCustomAttribute;
    delete mImp;
}

#define ZVM_RAWMESH_VECTOR_ARRAY(Field, ElemType, SizeFn, DataFn, ClearFn, ResizeFn, AtFn, PushFn, ReserveFn) \
    size_t RawMesh::SizeFn() const { return mImp->Field.size(); }                                           \
    ElemType* RawMesh::DataFn() const { return mImp->Field.data(); }                                        \
    void RawMesh::ClearFn() { mImp->Field.clear(); }                                                        \
    void RawMesh::ResizeFn(size_t n) { mImp->Field.resize(n); }                                             \
    ElemType& RawMesh::AtFn(size_t i) { return mImp->Field[i]; }                                            \
    void RawMesh::PushFn(const ElemType& v) { mImp->Field.push_back(v); }                                   \
    void RawMesh::ReserveFn(size_t n) { mImp->Field.reserve(n); }

ZVM_RAWMESH_VECTOR_ARRAY(positions, Vector3<float>, positionsSize, positionsData, clearPositions, resizePositions,
                         positionAt, pushBackPosition, reservePositions)
ZVM_RAWMESH_VECTOR_ARRAY(normals, Vector3<float>, normalsSize, normalsData, clearNormals, resizeNormals, normalAt,
                         pushBackNormal, reserveNormals)
ZVM_RAWMESH_VECTOR_ARRAY(textureCoords, Vector2<float>, textureCoordsSize, textureCoordsData, clearTextureCoords,
                         resizeTextureCoords, textureCoordAt, pushBackTextureCoord, reserveTextureCoords)
ZVM_RAWMESH_VECTOR_ARRAY(tangents, Vector3<float>, tangentsSize, tangentsData, clearTangents, resizeTangents,
                         tangentAt, pushBacktangent, reserveTangents)
ZVM_RAWMESH_VECTOR_ARRAY(bitangents, Vector3<float>, bitangentsSize, bitangentsData, clearBitangents,
                         resizeBitangents, bitangentAt, pushBackBitangent, reserveBitangents)

#undef ZVM_RAWMESH_VECTOR_ARRAY

size_t RawMesh::vertexColorsSize() const { return mImp->vertexColors.size(); }
unsigned int* RawMesh::vertexColorsData() const { return mImp->vertexColors.data(); }
void RawMesh::clearvertexColors() { mImp->vertexColors.clear(); }
void RawMesh::resizevertexColors(size_t n) { mImp->vertexColors.resize(n); }
unsigned int& RawMesh::vertexColorAt(size_t i) { return mImp->vertexColors[i]; }
void RawMesh::pushBackvertexColor(unsigned int c) { mImp->vertexColors.push_back(c); }
void RawMesh::reservevertexColors(size_t n)
{
    if (n > mImp->vertexColors.capacity())
        mImp->vertexColors.reserve(n);
}

MeshIndexType RawMesh::indexType() const { return mImp->indexType; }
size_t RawMesh::indicesSize() const { return mImp->indicesSize(); }
void* RawMesh::indicesData() const { return mImp->indicesData(); }
unsigned int RawMesh::indexAt(size_t i) const { return mImp->indexAt(i); }
void RawMesh::resizeIndices(size_t n) { mImp->resizeIndices(n); }
void RawMesh::reserveIndices(size_t n) { mImp->reserveIndices(n); }

bool RawMesh::pushBackIndex(unsigned short i)
{
    if (mImp->indexType != MeshIndexType16)
        return false;
    mImp->indices16.push_back(i);
    return true;
}

bool RawMesh::pushBackIndex(unsigned int i)
{
    if (mImp->indexType != MeshIndexType32)
        return false;
    mImp->indices32.push_back(i);
    return true;
}

Vector3<float>& RawMesh::positionAtPolygonIndex(size_t i) { return positionAt(indexAt(i)); }
Vector3<float>& RawMesh::normalAtPolygonIndex(size_t i) { return normalAt(indexAt(i)); }
Vector2<float>& RawMesh::textureCoordAtPolygonIndex(size_t i) { return textureCoordAt(indexAt(i)); }
bool RawMesh::convertToUShortIndexType() { return mImp->convertToUShortIndexType(); }

void RawMesh::clear() { mImp->clear(); }

bool RawMesh::isEmpty() const
{
    return mImp->positions.empty() && mImp->indicesSize() == 0 && mImp->normals.empty() &&
           mImp->textureCoords.empty() && mImp->tangents.empty() && mImp->bitangents.empty();
}

bool RawMesh::isValid() const
{
    const size_t n = mImp->positions.size();
    if (n == 0 || mImp->indicesSize() == 0)
        return false;
    auto fits = [n](size_t count) { return count == 0 || count == n; };
    return fits(mImp->normals.size()) && fits(mImp->tangents.size()) && fits(mImp->bitangents.size()) &&
           fits(mImp->textureCoords.size());
}

void RawMesh::transform(const Matrix4<float>& m)
{
    mImp->transform(m);
    mImp->bounds = computeBounds(mImp->positions);
}

Box<double> RawMesh::getBoundindBox(bool recompute)
{
    if (!recompute && !mImp->bounds.isEmpty())
        return mImp->bounds;
    mImp->bounds = computeBounds(mImp->positions);
    return mImp->bounds;
}

void RawMesh::flipTextureCoordV() { mImp->flipTextureCoordV(); }

float RawMesh::computeSurfaceArea() const
{
    float sum = 0.0f;
    const size_t count = mImp->indicesSize();
    const Vector3<float>* p = mImp->positions.begin();
    for (size_t k = 0; 3 * k + 2 < count; ++k) {
        const Vector3<float>& p0 = p[mImp->indexAt(3 * k)];
        const Vector3<float>& p1 = p[mImp->indexAt(3 * k + 1)];
        const Vector3<float>& p2 = p[mImp->indexAt(3 * k + 2)];
        const Vector3<float> c = Vector3<float>::cross(p1 - p0, p2 - p0);
        sum += std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    }
    return 0.5f * sum;
}

void RawMesh::calculate_normals()
{
    RawMeshImp& m = *mImp;
    const size_t vertexCount = m.positions.size();
    m.normals.clear();
    SizeWithPagesFirst(vertexCount, sizeof(Vector3<float>), [&](size_t n) { m.normals.resize(n); },
                       [&](size_t n) { m.normals.reserve(n); }, [&] { return m.normals.data(); });
    const size_t triangleCount = m.indicesSize() / 3;
    if (m.is32())
        _CalcNormal<unsigned int>(vertexCount, asKernel(m.positions.begin()), asKernel(m.normals.data()), triangleCount,
                                  reinterpret_cast<const _Triangle<unsigned int>*>(m.indicesData()));
    else
        _CalcNormal<unsigned short>(vertexCount, asKernel(m.positions.begin()), asKernel(m.normals.data()), triangleCount,
                                    reinterpret_cast<const _Triangle<unsigned short>*>(m.indicesData()));
}

bool RawMesh::calculate_tangent_normals()
{
    RawMeshImp& m = *mImp;
    const size_t vertexCount = m.positions.size();
    if (m.textureCoords.size() != vertexCount)
        return false;
    if (m.normals.empty())
        calculate_normals();
    m.tangents.clear();
    m.tangents.resize(vertexCount);
    m.bitangents.clear();
    m.bitangents.resize(vertexCount);
    const size_t triangleCount = m.indicesSize() / 3;

    const auto start = std::chrono::system_clock::now();
    if (m.is32())
        _CalcTangentNormal<unsigned int>(vertexCount, asKernel(m.positions.begin()), asKernel(m.normals.begin()),
                                         asKernel(m.textureCoords.begin()), triangleCount,
                                         reinterpret_cast<const _Triangle<unsigned int>*>(m.indicesData()),
                                         asKernel(m.tangents.data()), asKernel(m.bitangents.data()));
    else
        _CalcTangentNormal<unsigned short>(vertexCount, asKernel(m.positions.begin()), asKernel(m.normals.begin()),
                                           asKernel(m.textureCoords.begin()), triangleCount,
                                           reinterpret_cast<const _Triangle<unsigned short>*>(m.indicesData()),
                                           asKernel(m.tangents.data()), asKernel(m.bitangents.data()));
    const auto stop = std::chrono::system_clock::now();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(stop - start).count();
    std::cout << "CalculateTangentNormals finished in: " << float(double(micros) / 1e6) << " secs." << std::endl;
    return true;
}

void RawMesh::SetCustomAttribute(RawMeshCustomAttribute* block) { mCustomAttribute = block; }
RawMeshCustomAttribute* RawMesh::GetCustomAttribute() const { return mCustomAttribute; }

} // namespace Objects
} // namespace Zenthor
