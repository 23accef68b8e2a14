#include "io/exchange/ZvmWBXWriter.h"

#include "common/ZVUnitService.h"
#include "io/exchange/ExchangeCommon.h"
#include "io/exchange/TkmlWbxExporter.h"
#include "platform/wbx/WbxIO.h"

#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <map>

namespace Zenthor {
namespace IO {

using namespace wbxsdk_2015_1;

const std::wstring DefaultMatName = L"Default8FE9A3B0-91BB-4765-A8D2-C266A4B120B7";
const char* const gDefaultUVElementName = "DefaultUV";

namespace {

std::string Narrow(const std::wstring& text) { return QString::fromStdWString(text).toUtf8().toStdString(); }

struct PositionLess {
    bool operator()(const Objects::Vector3<float>& a, const Objects::Vector3<float>& b) const {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    }
};

WbxFileTexture* MapTexture(WbxManager* manager, const std::string& path, WbxTexture::ETextureUse use,
                           WbxFileTexture::EMaterialUse materialUse, const std::string& name) {
    WbxFileTexture* texture = WbxFileTexture::Create(manager, name.c_str());
    texture->SetFileName(path.c_str());
    texture->SetTextureUse(use);
    texture->SetMappingType(WbxTexture::eUV);
    texture->SetMaterialUse(materialUse);
    texture->SetSwapUV(false);
    texture->SetTranslation(0.0, 0.0);
    texture->SetScale(1.0, 1.0);
    texture->SetRotation(0.0, 0.0, 0.0);
    texture->SetUVSet(gDefaultUVElementName);
    return texture;
}

std::string FileNameOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName().toStdString(); }

class SceneBuilder {
public:
    SceneBuilder(WbxManager* manager, const Objects::Model& model, const std::string& path)
        : manager_(manager), model_(model), path_(path) {}

    std::vector<std::shared_ptr<std::wstring>> textureHolders;

    WbxScene* Build() {
        WbxScene* scene = WbxScene::Create(manager_, QFileInfo(QString::fromStdString(path_)).completeBaseName().toStdString().c_str());
        // One scene unit is s millimetres, s the model's scale, expressed in centimetres.
        matrix_ = model_.worldMatrix;
        const float s = matrix_.extractScale().x;
        using Units = Quarvel::Dorimund::Common::ZVUnitService;
        const double mmInCm = Units::convertUnits(1.0, static_cast<Units::UnitType>(19), static_cast<Units::UnitType>(7), 1);
        scene->GetGlobalSettings().SetSystemUnit(WbxSystemUnit(s * mmInCm, 1.0));
        matrix_.removeScale();
        if (model_.cameras) {
            TkmlWbxExporter cameras(model_.cameras, matrix_);
            if (cameras.Initialize()) cameras.AddCameras(manager_, scene);
        }
        CreateMaterials();
        WbxNode* node = WbxNode::Create(manager_, "mainMeshNode");
        WbxMesh* mesh = WbxMesh::Create(manager_, "mainMesh");
        WbxLayerElementMaterial* materialLayer = mesh->CreateElementMaterial();
        materialLayer->SetMappingMode(WbxLayerElementMaterial::eByPolygon);
        materialLayer->SetReferenceMode(WbxLayerElementMaterial::eIndexToDirect);

        // Layers exist once any node has the data, before any control point is added.
        WbxLayerElementNormal *normals = nullptr, *tangents = nullptr, *binormals = nullptr;
        WbxLayerElementUV* uvs = nullptr;
        for (Objects::Group* group : model_.groups) {
            const auto* n = dynamic_cast<const Objects::Node*>(group);
            if (!n) continue;
            const Objects::RawMesh& raw = n->mesh;
            if (!normals && raw.normalsSize() > 0) normals = LayerByControlPoint(mesh->CreateElementNormal());
            if (!tangents && raw.tangentsSize() > 0) tangents = LayerByControlPoint(mesh->CreateElementTangent());
            if (!binormals && raw.bitangentsSize() > 0) binormals = LayerByControlPoint(mesh->CreateElementBinormal());
            if (!uvs && raw.textureCoordsSize() > 0) {
                uvs = mesh->CreateElementUV(gDefaultUVElementName);
                uvs->SetMappingMode(WbxLayerElementUV::eByPolygonVertex);
                uvs->SetReferenceMode(WbxLayerElementUV::eIndexToDirect);
                node->SetShadingMode(WbxNode::eTextureShading);
            }
        }

        std::map<Objects::Vector3<float>, int, PositionLess> positions;
        std::map<std::wstring, int> materialIndex;
        for (Objects::Group* group : model_.groups) {
            const auto* n = dynamic_cast<const Objects::Node*>(group);
            if (!n) continue;
            // The node's mesh is read, transformed on the fly, never changed.
            Objects::RawMesh& raw = const_cast<Objects::RawMesh&>(n->mesh);
            const size_t vertexCount = raw.positionsSize();
            const bool hasNormals = raw.normalsSize() == vertexCount, hasTangents = raw.tangentsSize() == vertexCount;
            const bool hasBitangents = raw.bitangentsSize() == vertexCount, hasUVs = raw.textureCoordsSize() == vertexCount && vertexCount > 0;
            std::vector<int> controlPoint(vertexCount), uvEntry(vertexCount, 0);
            for (size_t k = 0; k < vertexCount; ++k) {
                const Objects::Vector3<float> p = Point(raw.positionAt(k));
                auto found = positions.find(p);
                if (found != positions.end()) {
                    controlPoint[k] = found->second;
                } else {
                    const int index = mesh->GetControlPointsCount();
                    positions.emplace(p, index);
                    mesh->ControlPoints().push_back(WbxVector4(p.x, p.y, p.z, 1.0));
                    auto append = [&](WbxLayerElementNormal* layer, bool has, int which) {
                        if (!layer) return;
                        if (!has) {
                            layer->direct.push_back(WbxVector4(0, 0, 0, 1));
                            return;
                        }
                        const Objects::Vector3<float> d = Direction(which == 0 ? raw.normalAt(k) : which == 1 ? raw.tangentAt(k) : raw.bitangentAt(k));
                        layer->direct.push_back(WbxVector4(d.x, d.y, d.z, 1));
                    };
                    append(normals, hasNormals, 0);
                    append(tangents, hasTangents, 1);
                    append(binormals, hasBitangents, 2);
                    controlPoint[k] = index;
                }
                if (uvs) {
                    uvEntry[k] = static_cast<int>(uvs->direct.size());
                    if (hasUVs) {
                        const Objects::Vector2<float>& t = raw.textureCoordAt(k);
                        uvs->direct.push_back(WbxVector2(t.x, 1.0 - t.y));
                    } else {
                        uvs->direct.push_back(WbxVector2(0.0, 1.0));
                    }
                }
            }
            const std::wstring name = n->name.empty() ? DefaultMatName : std::wstring(n->name.c_str());
            auto material = materials_.find(name);
            if (material == materials_.end()) continue;  // no material of that name: no faces
            auto known = materialIndex.find(name);
            const int index = known != materialIndex.end() ? known->second : node->AddMaterial(material->second);
            materialIndex[name] = index;
            const size_t indices = raw.indicesSize();
            for (size_t t = 0; t + 2 < indices; t += 3) {
                const unsigned a = raw.indexAt(t), b = raw.indexAt(t + 1), c = raw.indexAt(t + 2);
                if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;  // damaged triangle
                mesh->BeginPolygon(index, hasUVs ? index : -1, -1);
                for (unsigned v : {a, b, c}) mesh->AddPolygon(controlPoint[v], -1);
                if (uvs)
                    for (unsigned v : {a, b, c}) uvs->index.push_back(hasUVs ? uvEntry[v] : 0);
                mesh->EndPolygon();
            }
        }
        node->SetNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
        return scene;
    }

private:
    static WbxLayerElementNormal* LayerByControlPoint(WbxLayerElementNormal* layer) {
        layer->SetMappingMode(WbxLayerElementNormal::eByControlPoint);
        layer->SetReferenceMode(WbxLayerElementNormal::eDirect);
        return layer;
    }

    Objects::Vector3<float> Point(const Objects::Vector3<float>& p) const {
        const Objects::Matrix4<float>& m = matrix_;
        return Objects::Vector3<float>(p.x * m.M11 + p.y * m.M21 + p.z * m.M31 + m.M41,
                                       p.x * m.M12 + p.y * m.M22 + p.z * m.M32 + m.M42,
                                       p.x * m.M13 + p.y * m.M23 + p.z * m.M33 + m.M43);
    }

    Objects::Vector3<float> Direction(const Objects::Vector3<float>& d) const {
        const Objects::Matrix4<float>& m = matrix_;
        return Objects::Vector3<float>(d.x * m.M11 + d.y * m.M21 + d.z * m.M31, d.x * m.M12 + d.y * m.M22 + d.z * m.M32,
                                       d.x * m.M13 + d.y * m.M23 + d.z * m.M33);
    }

    void CreateMaterials() {
        for (const Objects::RawMaterial& raw : model_.materials) {
            const std::wstring name = raw.materialName() && *raw.materialName() ? raw.materialName() : DefaultMatName;
            WbxSurfacePhong* phong = WbxSurfacePhong::Create(manager_, Narrow(name).c_str());
            materials_[name] = phong;
            phong->Ambient.Set({raw.ambient.r, raw.ambient.g, raw.ambient.b});
            phong->AmbientFactor.Set(1.0);
            phong->Diffuse.Set({raw.diffuse.r, raw.diffuse.g, raw.diffuse.b});
            phong->DiffuseFactor.Set(1.0);
            phong->Specular.Set({raw.specular.r, raw.specular.g, raw.specular.b});
            phong->SpecularFactor.Set(1.0);
            phong->Shininess.Set(raw.glossiness);
            const std::wstring tag = raw.textureTag() ? raw.textureTag() : L"";
            if (!tag.empty()) {
                std::shared_ptr<std::wstring> file = GetMeshIOService()->GetTextureFileTemporary(tag, model_.modelName());
                // A tag that is itself a picture file (as loaded from OBJ) is used as it is.
                if ((!file || file->empty()) && IsPictureFile(tag)) file = std::make_shared<std::wstring>(tag);
                if (file && !file->empty()) {
                    textureHolders.push_back(file);
                    const std::string full = Narrow(*file);
                    MapTexture(manager_, full, WbxTexture::eStandard, WbxFileTexture::eModelMaterial, full)
                        ->ConnectDstProperty(phong->Diffuse);
                }
            }
            auto map = [&](const wchar_t* pathText, WbxProperty* property) {
                const std::wstring path = pathText ? pathText : L"";
                if (path.empty()) return;
                const std::string full = Narrow(path);
                WbxFileTexture* texture = MapTexture(manager_, full, WbxTexture::eBumpNormalMap,
                                                     WbxFileTexture::eDefaultMaterial, FileNameOf(full));
                if (property) texture->ConnectDstProperty(*property);
            };
            map(raw.normalMapPath(), &phong->NormalMap);
            map(raw.displacementMapPath(), &phong->DisplacementColor);
            if (raw.displacementMapPath() && *raw.displacementMapPath())
                phong->DisplacementFactor.Set(raw.displacementFactor());
            map(raw.aoMapPath(), nullptr);
            map(raw.luminanceNormalizeMapPath(), nullptr);
        }
    }

    WbxManager* manager_;
    const Objects::Model& model_;
    std::string path_;
    Objects::Matrix4<float> matrix_;
    std::map<std::wstring, WbxSurfacePhong*> materials_;
};

}  // namespace

ZvmWBXWriter::ZvmWBXWriter() { GetMeshIOService()->RegisterFileWriter(this); }

ZvmWBXWriter::~ZvmWBXWriter() { GetMeshIOService()->DeregisterFileWriter(this); }

const wchar_t* ZvmWBXWriter::FileExtension() const { return L"wbx"; }

bool ZvmWBXWriter::WriteStream(Objects::Model* model, const std::wstring& path, MeshStatus& status) {
    status = WriteFailed;
    m_lastExportOk = false;
    m_lastFailure = WriteFailed;
    if (!model || model->groups.empty()) return false;
    WbxManager* manager = WbxManager::Create();
    if (!manager) return false;
    const std::string narrowPath = Narrow(path);
    bool ok = false;
    {
        SceneBuilder builder(manager, *model, narrowPath);
        WbxScene* scene = builder.Build();
        WbxExporter* exporter = WbxExporter::Create(manager, "");
        const int format = manager->GetIOPluginRegistry()->GetNativeWriterFormat();
        WbxIOSettings* settings = WbxIOSettings::Create(manager, "IOSRoot");
        manager->SetIOSettings(settings);
        settings->SetBoolProp("Export|AdvOptGrp|Wbx|Material", true);
        settings->SetBoolProp("Export|AdvOptGrp|Wbx|Texture", true);
        settings->SetBoolProp("Export|AdvOptGrp|Wbx|EMBEDDED", true);
        settings->SetBoolProp("Export|AdvOptGrp|Wbx|Shape", false);
        settings->SetBoolProp("Export|AdvOptGrp|Wbx|Gobo", false);
        settings->SetBoolProp("Export|AdvOptGrp|Wbx|Animation", false);
        settings->SetBoolProp("Export|AdvOptGrp|Wbx|Global_Settings", true);
        if (exporter->Initialize(narrowPath.c_str(), format, manager->GetIOSettings())) {
            int major, minor, revision;
            WbxManager::GetFileFormatVersion(major, minor, revision);
            std::printf("WBX file format version %d.%d.%d\n\n", major, minor, revision);
            ok = exporter->Export(scene);
            const int error = exporter->GetStatus().SystemError();
            m_lastFailure = !ok && (error == ENOSPC || error == EDQUOT) ? DiskFull : WriteFailed;
        }
    }
    manager->Destroy();
    m_lastExportOk = ok;
    status = ok ? InProgress : m_lastFailure;
    return ok;
}

bool ZvmWBXWriter::WriteGroup(Objects::Group*, MeshStatus& status) {
    status = m_lastExportOk ? InProgress : m_lastFailure;
    return m_lastExportOk;
}

bool ZvmWBXWriter::CloseStream(MeshStatus& status) {
    status = m_lastExportOk ? Written : m_lastFailure;
    return m_lastExportOk;
}

static ZvmWBXWriter s_wbxWriter;

}  // namespace IO
}  // namespace Zenthor
