// The in-memory mesh: a model with its octree-node meshes (groups), materials, border
// information, metadata and camera document.
#pragma once

#include "objects/Box.h"
#include "objects/Defect.h"
#include "objects/Matrix.h"
#include "objects/OctreeAddress.h"
#include "objects/RawMaterial.h"
#include "objects/RawMesh.h"
#include "objects/SurveyPoint.h"
#include "objects/TypedList.h"
#include "objects/ZvmBasicString.h"
#include "objects/ZvmBorderInfo.h"
#include "objects/ZvmFileVersion.h"

#include <cstdint>
#include <memory>

// The photo-scene camera document; the data model only holds it.
class CtkmlDocument;

namespace Zenthor {
namespace Objects {

class Metadata;

class Group {
public:
    Group() : lastInStream(false) {}
    virtual ~Group() {}

    bool lastInStream;
    // What the handler of a streamed load made from the group on a reader thread, ahead of
    // taking it on its own thread; empty when nothing was made.
    std::shared_ptr<void> prepared;
};

class Node : public Group {
public:
    Node(MeshIndexType type, unsigned short lodLevel);
    Node(const ZVUUID& id, MeshIndexType type, unsigned short lodLevel);
    ~Node() override;

    void CalculateBoundingBox();
    void CalculateVertexNormals();

    RawMesh mesh;
    OctreeNodeAddress address;
    Box<double> bounds;
    unsigned short lodLevel;
    ZvmBasicString<wchar_t> name;
};

// Full-resolution level of detail of a node.
const unsigned short kFullResolutionLod = 15;

ZVM_DECLARE_LIST(GroupPtrList, Group*);
ZVM_DECLARE_LIST(NodePtrList, Node*);

struct NodeState {
    OctreeNodeAddress address;
    DefectFaceIndexList defectFaces;
};

ZVM_DECLARE_LIST(NodeStateList, NodeState);

struct ModelInfo {
    std::uint64_t count1 = 0;
    std::uint64_t count2 = 0;
    Vector3<double> vector1;
    Vector3<double> vector2;
    Vector3<double> vector3;
    Vector3<double> vector4;
    std::uint32_t value = 0;

    bool operator==(const ModelInfo& other) const;
};

class Model {
public:
    static constexpr size_t kNameCapacity = 512;

    Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    virtual ~Model();

    void releaseNodes();
    std::uint64_t faceCount() const;
    std::uint64_t vertexCount() const;
    float computeApproxUnitlessArea() const;
    const wchar_t* modelName() const;
    // Keeps at most 511 characters and the terminator.
    void modelName(const wchar_t* text);
    void flipUVs();

    ZvmFileVersion version;
    Matrix4<float> worldMatrix;
    Box<double> extents;
    int unitId;
    int nodeCount;
    GroupPtrList groups;
    ZvmBorderInfo borderInfo;
    RawMaterialList materials;
    Metadata* metadata;
    std::shared_ptr<::CtkmlDocument> cameras;
    wchar_t name[kNameCapacity];
};

} // namespace Objects
} // namespace Zenthor
