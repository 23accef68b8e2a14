// Mesh defects and the indices of vertices and faces inside octree node meshes.
#pragma once

#include "objects/Lists.h"
#include "objects/OctreeAddress.h"
#include "objects/TypedList.h"

#include <istream>
#include <ostream>

namespace Zenthor {
namespace Objects {

enum EZvmDefectType : unsigned int {
    ZvmDefectUnknown = 1,
    ZvmDefectHole = 2,
    ZvmDefectSpike = 4,
    ZvmDefectSelfIntersection = 8,
    ZvmDefectTunnel = 16,
    ZvmDefectIsland = 32,
    ZvmDefectPrint = 64,
    ZvmDefectAllTypes = 127
};

enum EZvmDefectState : unsigned int {
    ZvmDefectValid = 1,
    ZvmDefectIgnored = 2,
    ZvmDefectInvalid = 4,
    ZvmDefectDeleted = 8,
    ZvmDefectAllStates = 15
};

class OctreeCellVertexIndex {
public:
    OctreeCellVertexIndex() : index(0) {}
    OctreeCellVertexIndex(const OctreeNodeAddress& address_, unsigned int index_) : address(address_), index(index_) {}
    OctreeCellVertexIndex(const OctreeCellVertexIndex& other) = default;
    OctreeCellVertexIndex& operator=(const OctreeCellVertexIndex& other) = default;

    virtual bool operator==(const OctreeCellVertexIndex& other) const;
    virtual bool operator!=(const OctreeCellVertexIndex& other) const;
    virtual bool operator<(const OctreeCellVertexIndex& other) const;

    OctreeNodeAddress address;
    unsigned int index;
};

class OctreeCellFaceIndex {
public:
    OctreeCellFaceIndex() : index(0) {}
    OctreeCellFaceIndex(const OctreeNodeAddress& address_, unsigned int index_) : address(address_), index(index_) {}
    OctreeCellFaceIndex(const OctreeCellFaceIndex& other) = default;
    OctreeCellFaceIndex& operator=(const OctreeCellFaceIndex& other) = default;

    virtual bool operator==(const OctreeCellFaceIndex& other) const;
    virtual bool operator!=(const OctreeCellFaceIndex& other) const;

    OctreeNodeAddress address;
    unsigned int index;
};

std::ostream& operator<<(std::ostream& out, const OctreeCellVertexIndex& v);
std::istream& operator>>(std::istream& in, OctreeCellVertexIndex& v);

struct DefectFaceIndex {
    unsigned int defectId = 0;
    unsigned int faceIndex = 0;
};

ZVM_DECLARE_LIST(OctreeCellVertexIndexList, OctreeCellVertexIndex);
ZVM_DECLARE_LIST(OctreeCellFaceIndexList, OctreeCellFaceIndex);
ZVM_DECLARE_LIST(DefectFaceIndexList, DefectFaceIndex);

class Defect {
public:
    Defect();
    Defect(EZvmDefectType type_, unsigned id_) : Defect()
    {
        type = type_;
        id = id_;
    }
    Defect(const Defect& other);
    Defect& operator=(const Defect& other);
    virtual ~Defect();

    virtual bool operator==(const Defect& other) const;
    virtual bool operator!=(const Defect& other) const;

    EZvmDefectState state;
    EZvmDefectType type;
    unsigned int id;
    OctreeNodeAddressList nodes;
    int size;
    double angle;
    bool planar;
    PointfList points;
    OctreeCellVertexIndexList vertices;
    OctreeCellVertexIndex vertex;
    OctreeCellFaceIndexList faces;
};

ZVM_DECLARE_LIST(DefectList, Defect);
ZVM_DECLARE_LIST(DefectPtrList, const Defect*);

} // namespace Objects
} // namespace Zenthor
