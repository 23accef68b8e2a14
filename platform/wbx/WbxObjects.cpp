#include "platform/wbx/WbxObjects.h"

#include "platform/wbx/WbxIO.h"

#include <algorithm>

namespace wbxsdk_2015_1 {

void WbxObject::Destroy() {
    if (manager_) manager_->DestroyObject(this);
}

WbxTexture* WbxProperty::GetSrcObject(int index) const {
    return index >= 0 && index < GetSrcObjectCount() ? sources_[index] : nullptr;
}

void WbxProperty::ConnectSrcObject(WbxTexture* texture) {
    if (texture && std::find(sources_.begin(), sources_.end(), texture) == sources_.end()) sources_.push_back(texture);
}

bool WbxTexture::ConnectDstProperty(WbxProperty& property) {
    if (!property.IsValid()) return false;
    property.ConnectSrcObject(this);
    return true;
}

WbxFileTexture* WbxFileTexture::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxFileTexture(manager, name)) : nullptr;
}

WbxLayeredTexture* WbxLayeredTexture::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxLayeredTexture(manager, name)) : nullptr;
}

WbxTexture* WbxLayeredTexture::GetSrcObject(int index) const {
    return index >= 0 && index < GetSrcObjectCount() ? layers_[index] : nullptr;
}

void WbxLayeredTexture::ConnectSrcObject(WbxFileTexture* texture) {
    if (texture) layers_.push_back(texture);
}

const char* WbxSurfaceMaterial::sAmbient = "AmbientColor";
const char* WbxSurfaceMaterial::sAmbientFactor = "AmbientFactor";
const char* WbxSurfaceMaterial::sDiffuse = "DiffuseColor";
const char* WbxSurfaceMaterial::sDiffuseFactor = "DiffuseFactor";
const char* WbxSurfaceMaterial::sSpecular = "SpecularColor";
const char* WbxSurfaceMaterial::sSpecularFactor = "SpecularFactor";
const char* WbxSurfaceMaterial::sShininess = "Shininess";
const char* WbxSurfaceMaterial::sNormalMap = "NormalMap";
const char* WbxSurfaceMaterial::sDisplacementColor = "DisplacementColor";
const char* WbxSurfaceMaterial::sDisplacementFactor = "DisplacementFactor";

WbxSurfaceMaterial::WbxSurfaceMaterial(WbxManager* manager, const char* name, bool phong)
    : WbxObject(manager, name) {
    // The typed members refer into this vector: it is filled once and never grows again.
    properties_.reserve(10);
    properties_.emplace_back(sAmbient, 3);
    properties_.emplace_back(sAmbientFactor, 1);
    properties_.emplace_back(sDiffuse, 3);
    properties_.emplace_back(sDiffuseFactor, 1);
    properties_.emplace_back(sNormalMap, 3);
    properties_.emplace_back(sDisplacementColor, 3);
    properties_.emplace_back(sDisplacementFactor, 1);
    properties_[1].Set(1.0);
    properties_[3].Set(1.0);
    if (phong) {
        properties_.emplace_back(sSpecular, 3);
        properties_.emplace_back(sSpecularFactor, 1);
        properties_.emplace_back(sShininess, 1);
        properties_[8].Set(1.0);
        properties_[9].Set(20.0);
    }
}

WbxProperty& WbxSurfaceMaterial::FindProperty(const char* name) {
    static thread_local WbxProperty invalid;
    for (WbxProperty& p : properties_)
        if (name && p.GetName() == name) return p;
    invalid = WbxProperty();
    return invalid;
}

WbxSurfaceLambert::WbxSurfaceLambert(WbxManager* manager, const char* name, bool phong)
    : WbxSurfaceMaterial(manager, name, phong),
      Ambient(FindProperty(sAmbient)),
      AmbientFactor(FindProperty(sAmbientFactor)),
      Diffuse(FindProperty(sDiffuse)),
      DiffuseFactor(FindProperty(sDiffuseFactor)),
      NormalMap(FindProperty(sNormalMap)),
      DisplacementColor(FindProperty(sDisplacementColor)),
      DisplacementFactor(FindProperty(sDisplacementFactor)) {}

WbxSurfaceLambert* WbxSurfaceLambert::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxSurfaceLambert(manager, name)) : nullptr;
}

WbxSurfacePhong::WbxSurfacePhong(WbxManager* manager, const char* name)
    : WbxSurfaceLambert(manager, name, true),
      Specular(FindProperty(sSpecular)),
      SpecularFactor(FindProperty(sSpecularFactor)),
      Shininess(FindProperty(sShininess)) {}

WbxSurfacePhong* WbxSurfacePhong::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxSurfacePhong(manager, name)) : nullptr;
}

// ---- mesh

WbxMesh* WbxMesh::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxMesh(manager, name)) : nullptr;
}

void WbxMesh::SetControlPointAt(const WbxVector4& point, int index) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= controlPoints_.size()) controlPoints_.resize(static_cast<size_t>(index) + 1);
    controlPoints_[index] = point;
}

WbxVector4 WbxMesh::GetControlPointAt(int index) const {
    return index >= 0 && index < GetControlPointsCount() ? controlPoints_[index] : WbxVector4();
}

void WbxMesh::BeginPolygon(int material, int, int) {
    if (inPolygon_) EndPolygon();
    inPolygon_ = true;
    polygonStarts_.push_back(static_cast<int>(polygonVertices_.size()));
    if (material_ && material_->mapping == WbxLayerElementMaterial::eByPolygon) {
        if (material_->reference == WbxLayerElementMaterial::eIndexToDirect)
            material_->index.push_back(material);
        else
            material_->direct.push_back(material);
    }
}

void WbxMesh::AddPolygon(int controlPoint, int) {
    if (!inPolygon_) return;
    polygonVertices_.push_back(controlPoint);
}

void WbxMesh::EndPolygon() { inPolygon_ = false; }

void WbxMesh::SetPolygons(std::vector<int> starts, std::vector<int> vertices) {
    polygonStarts_ = std::move(starts);
    polygonVertices_ = std::move(vertices);
    inPolygon_ = false;
}

int WbxMesh::GetPolygonSize(int polygon) const {
    if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
    const int end = polygon + 1 < GetPolygonCount() ? polygonStarts_[polygon + 1] : static_cast<int>(polygonVertices_.size());
    return end - polygonStarts_[polygon];
}

int WbxMesh::GetPolygonVertexIndex(int polygon) const {
    return polygon >= 0 && polygon < GetPolygonCount() ? polygonStarts_[polygon] : -1;
}

int WbxMesh::GetPolygonVertex(int polygon, int corner) const {
    const int size = GetPolygonSize(polygon);
    if (size < 0 || corner < 0 || corner >= size) return -1;
    return polygonVertices_[polygonStarts_[polygon] + corner];
}

template <typename T>
bool WbxMesh::Lookup(const WbxLayerElement<T>& element, int polygon, int corner, T& out) const {
    const int controlPoint = GetPolygonVertex(polygon, corner);
    if (controlPoint < 0) return false;
    long slot = -1;
    switch (element.mapping) {
        case WbxLayerElement<T>::eByControlPoint: slot = controlPoint; break;
        case WbxLayerElement<T>::eByPolygonVertex: slot = polygonStarts_[polygon] + corner; break;
        case WbxLayerElement<T>::eByPolygon: slot = polygon; break;
        case WbxLayerElement<T>::eAllSame: slot = 0; break;
        default: return false;
    }
    if (element.reference == WbxLayerElement<T>::eIndexToDirect) {
        if (slot < 0 || static_cast<size_t>(slot) >= element.index.size()) return false;
        slot = element.index[slot];
    }
    if (slot < 0 || static_cast<size_t>(slot) >= element.direct.size()) return false;
    out = element.direct[slot];
    return true;
}

bool WbxMesh::GetPolygonVertexUV(int polygon, int corner, const char* uvSetName, WbxVector2& uv, bool& unmapped) const {
    unmapped = true;
    const WbxLayerElementUV* element = GetElementUV(uvSetName);
    if (!element) return false;
    if (!Lookup(*element, polygon, corner, uv)) return false;
    unmapped = false;
    return true;
}

bool WbxMesh::GetPolygonVertexNormal(int polygon, int corner, WbxVector4& normal) const {
    return normal_ && Lookup(*normal_, polygon, corner, normal);
}

std::vector<std::string> WbxMesh::GetUVSetNames() const {
    std::vector<std::string> names;
    for (const auto& uv : uvs_) names.push_back(uv->name);
    return names;
}

WbxLayerElementMaterial* WbxMesh::CreateElementMaterial() {
    if (!material_) material_ = std::make_unique<WbxLayerElementMaterial>();
    return material_.get();
}
WbxLayerElementNormal* WbxMesh::CreateElementNormal() {
    if (!normal_) normal_ = std::make_unique<WbxLayerElementNormal>();
    return normal_.get();
}
WbxLayerElementNormal* WbxMesh::CreateElementTangent() {
    if (!tangent_) tangent_ = std::make_unique<WbxLayerElementNormal>();
    return tangent_.get();
}
WbxLayerElementNormal* WbxMesh::CreateElementBinormal() {
    if (!binormal_) binormal_ = std::make_unique<WbxLayerElementNormal>();
    return binormal_.get();
}
WbxLayerElementUV* WbxMesh::CreateElementUV(const char* name) {
    uvs_.push_back(std::make_unique<WbxLayerElementUV>());
    uvs_.back()->name = name ? name : "";
    return uvs_.back().get();
}
WbxLayerElementUV* WbxMesh::GetElementUV(int index) {
    return index >= 0 && index < GetElementUVCount() ? uvs_[index].get() : nullptr;
}
const WbxLayerElementUV* WbxMesh::GetElementUV(int index) const {
    return index >= 0 && index < GetElementUVCount() ? uvs_[index].get() : nullptr;
}
const WbxLayerElementUV* WbxMesh::GetElementUV(const char* name) const {
    if (!name || !*name) return uvs_.empty() ? nullptr : uvs_.front().get();
    for (const auto& uv : uvs_)
        if (uv->name == name) return uv.get();
    return nullptr;
}

// ---- camera

WbxCamera* WbxCamera::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxCamera(manager, name)) : nullptr;
}

void WbxCamera::SetForegroundTexture(WbxTexture* texture) {
    ForegroundTexture.DisconnectAll();
    ForegroundTexture.ConnectSrcObject(texture);
}

// ---- node

WbxNode* WbxNode::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxNode(manager, name)) : nullptr;
}

WbxNode* WbxNode::GetChild(int index) const {
    return index >= 0 && index < GetChildCount() ? children_[index] : nullptr;
}

bool WbxNode::AddChild(WbxNode* child) {
    if (!child || child == this) return false;
    for (WbxNode* p = parent_; p; p = p->parent_)
        if (p == child) return false;
    if (child->parent_) {
        auto& siblings = child->parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    child->parent_ = this;
    children_.push_back(child);
    return true;
}

WbxSurfaceMaterial* WbxNode::GetMaterial(int index) const {
    return index >= 0 && index < GetMaterialCount() ? materials_[index] : nullptr;
}

int WbxNode::AddMaterial(WbxSurfaceMaterial* material) {
    if (!material) return -1;
    for (int i = 0; i < GetMaterialCount(); ++i)
        if (materials_[i] == material) return i;
    materials_.push_back(material);
    return GetMaterialCount() - 1;
}

WbxNodeAttribute* WbxNode::GetNodeAttributeByIndex(int index) const {
    return index >= 0 && index < GetNodeAttributeCount() ? attributes_[index] : nullptr;
}

void WbxNode::SetNodeAttribute(WbxNodeAttribute* attribute) {
    attributes_.clear();
    if (attribute) attributes_.push_back(attribute);
}

void WbxNode::AddNodeAttribute(WbxNodeAttribute* attribute) {
    if (attribute) attributes_.push_back(attribute);
}

WbxMesh* WbxNode::GetMesh() const {
    for (WbxNodeAttribute* a : attributes_)
        if (a->GetAttributeType() == WbxNodeAttribute::eMesh) return static_cast<WbxMesh*>(a);
    return nullptr;
}

WbxCamera* WbxNode::GetCamera() const {
    for (WbxNodeAttribute* a : attributes_)
        if (a->GetAttributeType() == WbxNodeAttribute::eCamera) return static_cast<WbxCamera*>(a);
    return nullptr;
}

WbxAMatrix WbxNode::EvaluateLocalTransform() const {
    WbxAMatrix local(WbxVector4(0, 0, 0), WbxVector4(0, 0, 0), LclScaling);
    if (RotationActive) local = local * WbxAMatrix::Rotation(postRotation_).Inverse();
    return local * WbxAMatrix(LclTranslation, LclRotation, WbxVector4(1, 1, 1));
}

WbxAMatrix WbxNode::EvaluateGlobalTransform() const {
    WbxAMatrix global = EvaluateLocalTransform();
    for (const WbxNode* p = parent_; p; p = p->parent_) global = global * p->EvaluateLocalTransform();
    return global;
}

WbxAMatrix WbxNode::GetGeometricTransform() const {
    return WbxAMatrix(geoTranslation_, geoRotation_, geoScaling_);
}

// ---- scene and manager

WbxScene* WbxScene::Create(WbxManager* manager, const char* name) {
    if (!manager) return nullptr;
    WbxScene* scene = manager->Adopt(new WbxScene(manager, name));
    scene->root_ = WbxNode::Create(manager, "RootNode");
    return scene;
}

WbxIOSettings* WbxIOSettings::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxIOSettings(manager, name)) : nullptr;
}

bool WbxIOSettings::GetBoolProp(const char* path, bool defaultValue) const {
    auto it = bools_.find(path ? path : "");
    return it == bools_.end() ? defaultValue : it->second;
}

WbxImporter* WbxImporter::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxImporter(manager, name)) : nullptr;
}

WbxExporter* WbxExporter::Create(WbxManager* manager, const char* name) {
    return manager ? manager->Adopt(new WbxExporter(manager, name)) : nullptr;
}

WbxManager* WbxManager::Create() { return new WbxManager(); }

void WbxManager::Destroy() { delete this; }

WbxManager::~WbxManager() = default;

void WbxManager::GetFileFormatVersion(int& major, int& minor, int& revision) {
    major = 1;
    minor = 0;
    revision = 0;
}

void WbxManager::DestroyObject(WbxObject* object) {
    if (object == ioSettings_) ioSettings_ = nullptr;
    auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == object; });
    if (it != objects_.end()) objects_.erase(it);
}

}  // namespace wbxsdk_2015_1
