#include "objects/Model.h"
#include "objects/Metadata.h"
#include "objects/TypedListImpl.h"
#include "objects/Util.h"

#include <tbb/parallel_for.h>
#include <tbb/spin_mutex.h>

#include <cwchar>
#include <map>
#include <vector>

namespace Zenthor {
namespace Objects {

// ---------------------------------------------------------------- Node

Node::Node(MeshIndexType type, unsigned short lodLevel_)
    : mesh(type), address(OctreeCellAdress(), ZVUUID()), lodLevel(lodLevel_)
{
}

Node::Node(const ZVUUID& id, MeshIndexType type, unsigned short lodLevel_)
    : mesh(type), address(OctreeCellAdress(), id), lodLevel(lodLevel_)
{
}

Node::~Node() = default;

void Node::CalculateBoundingBox() { bounds = mesh.getBoundindBox(true); }

void Node::CalculateVertexNormals()
{
    if (mesh.normalsSize() != mesh.positionsSize())
        mesh.calculate_normals();
}

ZVM_DEFINE_LIST(GroupPtrList)
ZVM_DEFINE_LIST(NodePtrList)
ZVM_DEFINE_LIST(NodeStateList)

bool ModelInfo::operator==(const ModelInfo& other) const
{
    return count1 == other.count1 && count2 == other.count2 && value == other.value &&
           vector1.isEqualTo(other.vector1, 0.0) && vector2.isEqualTo(other.vector2, 0.0) &&
           vector3.isEqualTo(other.vector3, 0.0) && vector4.isEqualTo(other.vector4, 0.0);
}

// ---------------------------------------------------------------- SurveyPoint

SurveyPoint::SurveyPoint(const std::wstring& label, const Vector3<float>& unitless)
    : mLabel(label), mUnitless(unitless), mReference(0.0f, 0.0f, 0.0f), mHasReference(false)
{
}

SurveyPoint::SurveyPoint(const std::wstring& label, const Vector3<float>& unitless, const Vector3<float>& reference)
    : mLabel(label), mUnitless(unitless), mReference(reference), mHasReference(true)
{
}

SurveyPoint::SurveyPoint(const SurveyPoint& other) = default;
SurveyPoint& SurveyPoint::operator=(const SurveyPoint& other) = default;

const std::wstring& SurveyPoint::getLabel() const { return mLabel; }
const Vector3<float>& SurveyPoint::getUnitlessCoordinate() const { return mUnitless; }
const Vector3<float>& SurveyPoint::getReferenceCoordinate() const { return mReference; }
bool SurveyPoint::hasReferenceCoordinate() const { return mHasReference; }
void SurveyPoint::hasReferenceCoordinate(bool has) { mHasReference = has; }

void SurveyPoint::setReferenceCoordinate(const Vector3<float>& reference)
{
    mReference = reference;
    mHasReference = true;
}

void SurveyPoint::setUnitlessCoordinate(const Vector3<float>& unitless) { mUnitless = unitless; }
void SurveyPoint::removeReferenceCoordinate() { mHasReference = false; }

bool SurveyPoint::operator==(const SurveyPoint& other) const
{
    return Util::CaseInsensitiveCompare(mLabel, other.mLabel);
}

// ---------------------------------------------------------------- Model

Model::Model() : unitId(19), nodeCount(0), metadata(nullptr)
{
    name[0] = L'\0';
}

Model::~Model()
{
    releaseNodes();
    materials.clear();
    delete metadata;
    metadata = nullptr;
    cameras.reset();
}

void Model::releaseNodes()
{
    for (Group* group : groups)
        delete group;
    groups.clear();
}

std::uint64_t Model::faceCount() const
{
    std::uint64_t count = 0;
    for (Group* group : groups) {
        const Node* node = dynamic_cast<const Node*>(group);
        if (node && node->lodLevel >= kFullResolutionLod)
            count += node->mesh.indicesSize() / 3;
    }
    return count;
}

std::uint64_t Model::vertexCount() const
{
    std::uint64_t count = 0;
    for (Group* group : groups) {
        const Node* node = dynamic_cast<const Node*>(group);
        if (node && node->lodLevel >= kFullResolutionLod)
            count += node->mesh.positionsSize();
    }
    return count;
}

float Model::computeApproxUnitlessArea() const
{
    // Each node counts once, at its coarsest level.
    std::map<ZVUUID, const Node*> coarsest;
    for (Group* group : groups) {
        const Node* node = dynamic_cast<const Node*>(group);
        if (!node)
            continue;
        auto it = coarsest.find(node->address.id);
        if (it == coarsest.end())
            coarsest.emplace(node->address.id, node);
        else if (node->lodLevel < it->second->lodLevel)
            it->second = node;
    }
    std::vector<const Node*> nodes;
    nodes.reserve(coarsest.size());
    for (const auto& entry : coarsest)
        nodes.push_back(entry.second);

    float total = 0.0f;
    if (!nodes.empty()) {
        tbb::spin_mutex totalLock;
        tbb::parallel_for(0, int(nodes.size()), [&](int i) {
            const float area = nodes[size_t(i)]->mesh.computeSurfaceArea();
            tbb::spin_mutex::scoped_lock lock(totalLock);
            total += area;
        });
    }
    return total;
}

const wchar_t* Model::modelName() const { return name; }

void Model::modelName(const wchar_t* text)
{
    if (!text) {
        name[0] = L'\0';
        return;
    }
    size_t length = 0;
    while (length + 1 < kNameCapacity && text[length] != L'\0')
        ++length;
    std::wmemcpy(name, text, length);
    name[length] = L'\0';
}

void Model::flipUVs()
{
    for (Group* group : groups) {
        Node* node = dynamic_cast<Node*>(group);
        if (node && !node->mesh.isEmpty())
            node->mesh.flipTextureCoordV();
    }
}

} // namespace Objects
} // namespace Zenthor
