// Indexed triangle mesh with parallel vertex arrays and 16- or 32-bit indices.
#pragma once

#include "objects/Box.h"
#include "objects/Lists.h"
#include "objects/Matrix.h"
#include "objects/Vector.h"

#include <cstddef>
#include <vector>

namespace Zenthor {
namespace Objects {

enum MeshIndexType : int {
    MeshIndexType16 = 0,
    MeshIndexType32 = 1
};

template <typename T>
struct MeshTriangle {
    T first, second, third;
    MeshTriangle() : first(0), second(0), third(0) {}
    MeshTriangle(T a, T b, T c) : first(a), second(b), third(c) {}
};

class RawMeshImp;

// The caller data a mesh can carry: one float per vertex.
typedef std::vector<float> RawMeshCustomAttribute;

class RawMesh {
public:
    explicit RawMesh(MeshIndexType type);
    RawMesh(RawMesh&& other) noexcept;
    RawMesh& operator=(RawMesh&& other) noexcept;
    RawMesh(const RawMesh&) = delete;
    RawMesh& operator=(const RawMesh&) = delete;
    virtual ~RawMesh();

    size_t positionsSize() const;
    Vector3<float>* positionsData() const;
    void clearPositions();
    void resizePositions(size_t n);
    Vector3<float>& positionAt(size_t i);
    void pushBackPosition(const Vector3<float>& v);
    void reservePositions(size_t n);

    size_t normalsSize() const;
    Vector3<float>* normalsData() const;
    void clearNormals();
    void resizeNormals(size_t n);
    Vector3<float>& normalAt(size_t i);
    void pushBackNormal(const Vector3<float>& v);
    void reserveNormals(size_t n);

    size_t textureCoordsSize() const;
    Vector2<float>* textureCoordsData() const;
    void clearTextureCoords();
    void resizeTextureCoords(size_t n);
    Vector2<float>& textureCoordAt(size_t i);
    void pushBackTextureCoord(const Vector2<float>& v);
    void reserveTextureCoords(size_t n);

    size_t tangentsSize() const;
    Vector3<float>* tangentsData() const;
    void clearTangents();
    void resizeTangents(size_t n);
    Vector3<float>& tangentAt(size_t i);
    void pushBacktangent(const Vector3<float>& v);
    void reserveTangents(size_t n);

    size_t bitangentsSize() const;
    Vector3<float>* bitangentsData() const;
    void clearBitangents();
    void resizeBitangents(size_t n);
    Vector3<float>& bitangentAt(size_t i);
    void pushBackBitangent(const Vector3<float>& v);
    void reserveBitangents(size_t n);

    size_t vertexColorsSize() const;
    unsigned int* vertexColorsData() const;
    void clearvertexColors();
    void resizevertexColors(size_t n);
    unsigned int& vertexColorAt(size_t i);
    void pushBackvertexColor(unsigned int c);
    void reservevertexColors(size_t n);

    MeshIndexType indexType() const;
    size_t indicesSize() const;
    // unsigned int* for 32-bit meshes, unsigned short* otherwise; null when there are none.
    void* indicesData() const;
    unsigned int indexAt(size_t i) const;
    void resizeIndices(size_t n);
    void reserveIndices(size_t n);
    bool pushBackIndex(unsigned short i);
    bool pushBackIndex(unsigned int i);
    Vector3<float>& positionAtPolygonIndex(size_t i);
    Vector3<float>& normalAtPolygonIndex(size_t i);
    Vector2<float>& textureCoordAtPolygonIndex(size_t i);
    bool convertToUShortIndexType();

    void clear();
    bool isEmpty() const;
    bool isValid() const;
    void transform(const Matrix4<float>& m);
    Box<double> getBoundindBox(bool recompute);
    void flipTextureCoordV();
    float computeSurfaceArea() const;
    void calculate_normals();
    bool calculate_tangent_normals();

    // The mesh owns the block from then on; set one only while none is set.
    void SetCustomAttribute(RawMeshCustomAttribute* block);
    RawMeshCustomAttribute* GetCustomAttribute() const;

private:
    RawMeshImp* mImp;
    RawMeshCustomAttribute* mCustomAttribute;
};

} // namespace Objects
} // namespace Zenthor
