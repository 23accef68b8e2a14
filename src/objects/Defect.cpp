#include "objects/Defect.h"
#include "objects/BinaryStream.h"
#include "objects/TypedListImpl.h"

#include <cmath>
#include <cstdint>

namespace Zenthor {
namespace Objects {

bool OctreeCellVertexIndex::operator==(const OctreeCellVertexIndex& other) const
{
    return index == other.index && address == other.address;
}

bool OctreeCellVertexIndex::operator!=(const OctreeCellVertexIndex& other) const { return !(*this == other); }

bool OctreeCellVertexIndex::operator<(const OctreeCellVertexIndex& other) const
{
    if (address < other.address)
        return true;
    if (address > other.address)
        return false;
    return index < other.index;
}

bool OctreeCellFaceIndex::operator==(const OctreeCellFaceIndex& other) const
{
    return index == other.index && address == other.address;
}

bool OctreeCellFaceIndex::operator!=(const OctreeCellFaceIndex& other) const { return !(*this == other); }

std::ostream& operator<<(std::ostream& out, const OctreeCellVertexIndex& v)
{
    out << v.address;
    BinaryStream::write<std::uint32_t>(out, v.index);
    return out;
}

std::istream& operator>>(std::istream& in, OctreeCellVertexIndex& v)
{
    in >> v.address;
    std::uint32_t index = 0;
    if (BinaryStream::read(in, index))
        v.index = index;
    return in;
}

Defect::Defect()
    : state(ZvmDefectValid), type(ZvmDefectUnknown), id(0), size(0), angle(0.0), planar(false)
{
}

Defect::Defect(const Defect& other) = default;

Defect& Defect::operator=(const Defect& other)
{
    if (this == &other)
        return *this;
    state = other.state;
    type = other.type;
    id = other.id;
    nodes = other.nodes;
    size = other.size;
    angle = other.angle;
    planar = other.planar;
    points = other.points;
    vertices = other.vertices;
    vertex = other.vertex;
    faces = other.faces;
    return *this;
}

Defect::~Defect() = default;

bool Defect::operator==(const Defect& other) const
{
    if (type != other.type || size != other.size)
        return false;
    if (std::isnan(angle) || std::isnan(other.angle) || angle != other.angle)
        return false;
    if (planar != other.planar || !(vertex == other.vertex))
        return false;
    if (nodes.size() != other.nodes.size())
        return false;
    for (unsigned long i = 0; i < nodes.size(); ++i)
        if (!(nodes[i] == other.nodes[i]))
            return false;
    if (faces.size() != other.faces.size())
        return false;
    for (unsigned long i = 0; i < faces.size(); ++i)
        if (!(faces[i] == other.faces[i]))
            return false;
    if (vertices.size() != other.vertices.size())
        return false;
    for (unsigned long i = 0; i < vertices.size(); ++i)
        if (!(vertices[i] == other.vertices[i]))
            return false;
    return true;
}

bool Defect::operator!=(const Defect& other) const { return !(*this == other); }

ZVM_DEFINE_LIST(OctreeCellVertexIndexList)
ZVM_DEFINE_LIST(OctreeCellFaceIndexList)
ZVM_DEFINE_LIST(DefectFaceIndexList)
ZVM_DEFINE_LIST(DefectList)
ZVM_DEFINE_LIST(DefectPtrList)

} // namespace Objects
} // namespace Zenthor
