#include "io/package/ZvmConvert.h"

#include "photoscene/CxmlFormatter.h"
#include "objects/Util.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <limits>
#include <sstream>

namespace Zenthor { namespace IO {

using namespace Objects;

namespace {
const unsigned kNoIndex = std::numeric_limits<unsigned>::max();

int HighestBit(unsigned mask)
{
    int position = -1;
    for (int bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit))
            position = bit;
    return position;
}

// Two decimal numbers joined by a dot; any other text is the current version.
ZvmFileVersion ParseHeaderVersion(const std::wstring& text)
{
    const std::size_t dot = text.find(L'.');
    auto number = [](const std::wstring& part) {
        if (part.empty() || part.size() > 3)
            return false;
        for (wchar_t c : part)
            if (c < L'0' || c > L'9')
                return false;
        return std::stoi(part) <= 255;
    };
    if (dot == std::wstring::npos || !number(text.substr(0, dot)) || !number(text.substr(dot + 1)))
        return ZvmFileVersion();
    return ZvmFileVersion(static_cast<unsigned char>(std::stoi(text.substr(0, dot))),
                          static_cast<unsigned char>(std::stoi(text.substr(dot + 1))));
}

std::wstring UuidText(const ZVUUID& id)
{
    const char* text = id.getString();
    return Util::ConvertToWchar(std::string(text ? text : ""));
}

// Position of a node address in a defect's list, or -1.
long PositionOf(const OctreeNodeAddressList& nodes, const OctreeNodeAddress& address)
{
    for (unsigned long i = 0; i < nodes.size(); ++i)
        if (nodes[i] == address)
            return long(i);
    return -1;
}

template <class Entry, class Element>
void WriteIndexRuns(std::vector<Entry> entries, const OctreeNodeAddressList& nodes, CZvmMetaIssue& issue,
                    Element* (CZvmMetaIssue::*create)())
{
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.address < b.address)
            return true;
        if (b.address < a.address)
            return false;
        return a.index < b.index;
    });
    std::size_t i = 0;
    while (i < entries.size()) {
        std::size_t end = i + 1;
        while (end < entries.size() && entries[end].address == entries[i].address)
            ++end;
        const long position = PositionOf(nodes, entries[i].address);
        if (position >= 0) {
            Element* element = (issue.*create)();
            element->SetAddress(unsigned(position));
            for (std::size_t k = i; k < end; ++k)
                element->AddIndex(entries[k].index + 1u);
        }
        i = end;
    }
}
}

Model* Convert(const CZvmHeaderData& header)
{
    Model* model = new Model();
    model->modelName(header.GetName().c_str());
    model->version = ParseHeaderVersion(header.GetVersion());
    if (const CZvmHeaderModelUnits* units = header.GetModelUnits())
        model->unitId = units->GetId();
    if (const CZvmHeaderExtents* extents = header.GetExtents())
        model->extents = Box<double>(Vector3<double>(extents->GetMinX(), extents->GetMinY(), extents->GetMinZ()),
                                     Vector3<double>(extents->GetMaxX(), extents->GetMaxY(), extents->GetMaxZ()));
    if (const CZvmHeaderNumberOfNodes* nodes = header.GetNumberOfNodes())
        model->nodeCount = nodes->GetVal();
    if (model->version < ZvmFileVersion(ZVM_WORLD_MATRIX_VERSION)) {
        const CZvmHeaderModelFront* front = header.GetModelFront();
        const CZvmHeaderModelUp* up = header.GetModelUp();
        if (front && up) {
            Vector3<float> origin(0, 0, 0), upAxis(float(up->GetX()), float(up->GetY()), float(up->GetZ()));
            Vector3<float> frontAxis(float(front->GetX()), float(front->GetY()), float(front->GetZ()));
            Vector3<float> targetOrigin(0, 0, 0), targetUp(0, 0, 1), targetFront(0, -1, 0);
            model->worldMatrix.GetAlignmentMatrix(origin, upAxis, frontAxis, targetOrigin, targetUp, targetFront);
        }
        if (const CZvmHeaderScaleMatrix* scale = header.GetScaleMatrix()) {
            Matrix4<float> scaleMatrix;
            float* values = scaleMatrix.data();
            for (int i = 0; i < 16; ++i)
                values[i] = float(scale->Get(i));
            model->worldMatrix = model->worldMatrix * scaleMatrix;
        }
    } else if (const CZvmHeaderWorldMatrix* world = header.GetWorldMatrix()) {
        float* values = model->worldMatrix.data();
        for (int i = 0; i < 16; ++i)
            values[i] = float(world->Get(i));
    }
    return model;
}

CZvmHeaderData* Convert(const Model& model)
{
    CZvmHeaderData* header = new CZvmHeaderData();
    header->SetName(model.modelName() ? model.modelName() : L"");
    header->SetVersion(Util::ConvertToWchar(model.version.ToString()));
    header->CreateModelUnits()->SetId(model.unitId);
    CZvmHeaderWorldMatrix* world = header->CreateWorldMatrix();
    const float* values = model.worldMatrix.data();
    for (int i = 0; i < 16; ++i)
        world->Set(i, double(values[i]));
    CZvmHeaderExtents* extents = header->CreateExtents();
    extents->SetMinX(model.extents.minX());
    extents->SetMinY(model.extents.minY());
    extents->SetMinZ(model.extents.minZ());
    extents->SetMaxX(model.extents.maxX());
    extents->SetMaxY(model.extents.maxY());
    extents->SetMaxZ(model.extents.maxZ());
    header->CreateNumberOfNodes()->SetVal(model.nodeCount);
    return header;
}

RawMaterialList* Convert(const CZvmMaterialsData& data)
{
    RawMaterialList* list = new RawMaterialList();
    for (unsigned i = 0; i < data.GetMaterialCount(); ++i) {
        const CZvmMaterialsMaterial* element = data.GetMaterial(i);
        RawMaterial material;
        material.materialName(element->GetName().c_str());
        material.textureTag(element->GetTextureTag().c_str());
        material.opacity = float(element->GetOpacity());
        material.glossiness = float(element->GetGlossiness());
        if (const CZvmMaterialsColor* c = element->GetAmbientColor())
            material.ambient = Color3(float(c->GetR()), float(c->GetG()), float(c->GetB()));
        if (const CZvmMaterialsColor* c = element->GetDiffuseColor())
            material.diffuse = Color3(float(c->GetR()), float(c->GetG()), float(c->GetB()));
        if (const CZvmMaterialsColor* c = element->GetSpecularColor())
            material.specular = Color3(float(c->GetR()), float(c->GetG()), float(c->GetB()));
        list->push_back(material);
    }
    return list;
}

CZvmMaterialsData* Convert(const RawMaterialList& materials)
{
    CZvmMaterialsData* data = new CZvmMaterialsData();
    for (const RawMaterial& material : materials) {
        CZvmMaterialsMaterial* element = data->CreateMaterial();
        element->SetName(material.materialName() ? material.materialName() : L"");
        element->SetTextureTag(material.textureTag() ? material.textureTag() : L"");
        element->SetOpacity(material.opacity);
        element->SetGlossiness(material.glossiness);
        CZvmMaterialsColor* ambient = element->CreateAmbientColor();
        ambient->SetR(material.ambient.r); ambient->SetG(material.ambient.g); ambient->SetB(material.ambient.b);
        CZvmMaterialsColor* diffuse = element->CreateDiffuseColor();
        diffuse->SetR(material.diffuse.r); diffuse->SetG(material.diffuse.g); diffuse->SetB(material.diffuse.b);
        CZvmMaterialsColor* specular = element->CreateSpecularColor();
        specular->SetR(material.specular.r); specular->SetG(material.specular.g); specular->SetB(material.specular.b);
    }
    return data;
}

Metadata* Convert(const CZvmMetaData& data, std::uint64_t maxIndices)
{
    // Counted first, as the lists below will take them: a short range like "1-16777216" would
    // otherwise become millions of addresses.
    std::uint64_t indices = 0;
    for (unsigned i = 0; i < data.GetIssueCount(); ++i) {
        const CZvmMetaIssue* issue = data.GetIssue(i);
        const unsigned long nodeCount = std::max(1u, issue->GetCellAddressCount());
        auto count = [&](const CZvmMetaCellIndexList* element) {
            if (element->GetAddress() < nodeCount)
                indices += std::uint64_t(element->GetIndexCount());
        };
        for (unsigned f = 0; f < issue->GetCellFaceIndexCount(); ++f)
            count(issue->GetCellFaceIndex(f));
        if (issue->GetType() == CZvmMetaIssue::HOLE)
            for (unsigned v = 0; v < issue->GetCellVertexIndexCount(); ++v)
                count(issue->GetCellVertexIndex(v));
    }
    if (indices > maxIndices)
        return nullptr;
    Metadata* metadata = new Metadata();
    const int state = data.GetIssuesState();
    if (state >= 1 && state <= 32)
        metadata->issuesState = 1u << (state - 1);
    if (const CZvmMetaModelMajorPlane* plane = data.GetModelMajorPlane())
        metadata->majorPlane = Vector3<double>(plane->GetX(), plane->GetY(), plane->GetZ());
    for (unsigned i = 0; i < data.GetSurveyPointCount(); ++i) {
        const CZvmMetaSurveyPoint* element = data.GetSurveyPoint(i);
        Vector3<float> unitless(0, 0, 1);
        if (const CZvmMetaUnitlessCoordinate* c = element->GetUnitlessCoordinate())
            unitless = Vector3<float>(float(c->GetX()), float(c->GetY()), float(c->GetZ()));
        SurveyPoint point(element->GetLabel(), unitless);
        if (const CZvmMetaReferenceCoordinate* c = element->GetReferenceCoordinate())
            point.setReferenceCoordinate(Vector3<float>(float(c->GetX()), float(c->GetY()), float(c->GetZ())));
        metadata->surveyPoints.push_back(point);
    }
    for (unsigned i = 0; i < data.GetIssueCount(); ++i) {
        const CZvmMetaIssue* issue = data.GetIssue(i);
        const int type = issue->GetType() >= 1 && issue->GetType() <= 7 ? issue->GetType() : 1;
        Defect defect(EZvmDefectType(1u << (type - 1)), issue->GetId());
        defect.size = int(issue->GetSize());
        defect.angle = issue->GetAngle();
        defect.planar = issue->GetPlanar();
        for (unsigned c = 0; c < issue->GetCellAddressCount(); ++c) {
            const CZvmMetaCellAddress* element = issue->GetCellAddress(c);
            OctreeCellAdress cell;
            for (int k = 0; k < element->GetAddressCount() && k < int(OctreeCellAdress::kMaxStreamDepth); ++k)
                cell.push_back(static_cast<unsigned char>(element->GetAddress(k)));
            const ZVUUID id = element->GetUuid().empty() ? ZVUUID::nil()
                                                         : ZVUUID(Util::ConvertToChar(element->GetUuid()).c_str());
            defect.nodes.push_back(OctreeNodeAddress(cell, id));
        }
        if (issue->GetCellAddressCount() == 0)
            defect.nodes.push_back(OctreeNodeAddress());
        const unsigned long nodeCount = defect.nodes.size();
        const CZvmMetaOrigin* origin = issue->GetOrigin();
        if (origin && origin->GetAddress() < nodeCount)
            defect.vertex = OctreeCellVertexIndex(defect.nodes[origin->GetAddress()], origin->GetIndex());
        else
            defect.vertex = OctreeCellVertexIndex(OctreeNodeAddress(), kNoIndex);
        for (unsigned f = 0; f < issue->GetCellFaceIndexCount(); ++f) {
            const CZvmMetaCellIndexList* element = issue->GetCellFaceIndex(f);
            if (element->GetAddress() >= nodeCount)
                continue;
            for (int k = 0; k < element->GetIndexCount(); ++k)
                if (element->GetIndex(k) > 0) // stored one-based; 0 cannot be a stored index
                    defect.faces.push_back(OctreeCellFaceIndex(defect.nodes[element->GetAddress()], element->GetIndex(k) - 1));
        }
        if (defect.type == ZvmDefectHole) {
            for (unsigned v = 0; v < issue->GetCellVertexIndexCount(); ++v) {
                const CZvmMetaCellIndexList* element = issue->GetCellVertexIndex(v);
                if (element->GetAddress() >= nodeCount)
                    continue;
                for (int k = 0; k < element->GetIndexCount(); ++k)
                    if (element->GetIndex(k) > 0)
                        defect.vertices.push_back(
                            OctreeCellVertexIndex(defect.nodes[element->GetAddress()], element->GetIndex(k) - 1));
            }
        }
        metadata->defects.push_back(defect);
    }
    const CZvmMetaMapPacker* packer = data.GetMapPacker();
    if (packer && !packer->GetMaterialName().empty()) {
        metadata->mapPackerMaterialName = ZvmBasicString<wchar_t>(packer->GetMaterialName().c_str());
        if (const CZvmMetaBounds* b = packer->GetPackedBounds())
            metadata->packedBounds = {{b->GetMinX(), b->GetMinY(), b->GetMaxX(), b->GetMaxY()}};
        if (const CZvmMetaBounds* b = packer->GetDirtyPackedBounds())
            metadata->dirtyPackedBounds = {{b->GetMinX(), b->GetMinY(), b->GetMaxX(), b->GetMaxY()}};
        for (unsigned i = 0; i < packer->GetEmptyBoxCount(); ++i) {
            const CZvmMetaEmptyBox* element = packer->GetEmptyBox(i);
            Box2<int> box;
            box.x = element->GetX();
            box.y = element->GetY();
            box.width = element->GetWidth();
            box.height = element->GetHeight();
            metadata->emptyBoxes.push_back(box);
        }
    }
    return metadata;
}

CZvmMetaData* Convert(const Metadata& metadata)
{
    CZvmMetaData* data = new CZvmMetaData();
    if (!(metadata.majorPlane.x == 0.0 && metadata.majorPlane.y == 0.0 && metadata.majorPlane.z == 0.0)) {
        CZvmMetaModelMajorPlane* plane = data->CreateModelMajorPlane();
        plane->SetX(metadata.majorPlane.x);
        plane->SetY(metadata.majorPlane.y);
        plane->SetZ(metadata.majorPlane.z);
    }
    if (metadata.issuesState != 0)
        data->SetIssuesState(HighestBit(metadata.issuesState) + 1);
    for (const SurveyPoint& point : metadata.surveyPoints) {
        CZvmMetaSurveyPoint* element = data->CreateSurveyPoint();
        element->SetLabel(point.getLabel());
        CZvmMetaUnitlessCoordinate* unitless = element->CreateUnitlessCoordinate();
        unitless->SetX(point.getUnitlessCoordinate().x);
        unitless->SetY(point.getUnitlessCoordinate().y);
        unitless->SetZ(point.getUnitlessCoordinate().z);
        if (point.hasReferenceCoordinate()) {
            CZvmMetaReferenceCoordinate* reference = element->CreateReferenceCoordinate();
            reference->SetX(point.getReferenceCoordinate().x);
            reference->SetY(point.getReferenceCoordinate().y);
            reference->SetZ(point.getReferenceCoordinate().z);
        }
    }
    for (const Defect& defect : metadata.defects) {
        CZvmMetaIssue* issue = data->CreateIssue();
        issue->SetId(defect.id);
        const int bit = HighestBit(unsigned(defect.type));
        issue->SetType(bit < 0 ? 1 : bit + 1);
        issue->SetSize(unsigned(defect.size));
        issue->SetAngle(defect.angle);
        issue->SetPlanar(defect.planar);
        for (const OctreeNodeAddress& node : defect.nodes) {
            CZvmMetaCellAddress* cell = issue->CreateCellAddress();
            cell->SetUuid(UuidText(node.id));
            for (unsigned long k = 0; k < node.cell.size(); ++k)
                cell->AddAddress(node.cell.at(int(k)));
        }
        if (defect.vertex.index != kNoIndex) {
            const long position = PositionOf(defect.nodes, defect.vertex.address);
            if (position >= 0) {
                CZvmMetaOrigin* origin = issue->CreateOrigin();
                origin->SetAddress(unsigned(position));
                origin->SetIndex(defect.vertex.index);
            }
        }
        WriteIndexRuns(std::vector<OctreeCellVertexIndex>(defect.vertices.begin(), defect.vertices.end()), defect.nodes,
                       *issue, &CZvmMetaIssue::CreateCellVertexIndex);
        WriteIndexRuns(std::vector<OctreeCellFaceIndex>(defect.faces.begin(), defect.faces.end()), defect.nodes, *issue,
                       &CZvmMetaIssue::CreateCellFaceIndex);
    }
    if (!metadata.mapPackerMaterialName.empty()) {
        CZvmMetaMapPacker* packer = data->CreateMapPacker();
        packer->SetMaterialName(metadata.mapPackerMaterialName.c_str());
        CZvmMetaPackedBounds* packed = packer->CreatePackedBounds();
        packed->SetMinX(metadata.packedBounds[0]);
        packed->SetMinY(metadata.packedBounds[1]);
        packed->SetMaxX(metadata.packedBounds[2]);
        packed->SetMaxY(metadata.packedBounds[3]);
        CZvmMetaDirtyPackedBounds* dirty = packer->CreateDirtyPackedBounds();
        dirty->SetMinX(metadata.dirtyPackedBounds[0]);
        dirty->SetMinY(metadata.dirtyPackedBounds[1]);
        dirty->SetMaxX(metadata.dirtyPackedBounds[2]);
        dirty->SetMaxY(metadata.dirtyPackedBounds[3]);
        for (const Box2<int>& box : metadata.emptyBoxes) {
            CZvmMetaEmptyBox* element = packer->CreateEmptyBox();
            element->SetX(box.x);
            element->SetY(box.y);
            element->SetWidth(box.width);
            element->SetHeight(box.height);
        }
    }
    return data;
}

bool Save(const Metadata& metadata, const std::wstring& path)
{
    std::unique_ptr<CZvmMetaData> data(Convert(metadata));
    if (!data || path.empty())
        return false;
    std::ostringstream text;
    {
        CxmlFormatter formatter(text, true);
        formatter.WriteElement(*data);
    }
    const std::string bytes = text.str();
    QSaveFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}}
