#pragma once

// Scene objects of the scene-interchange layer. Every object is created in a WbxManager
// and lives until it is destroyed or the manager goes.

#include "platform/wbx/WbxMath.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wbxsdk_2015_1 {

class WbxManager;
class WbxIOSettings;
class WbxTexture;

class WbxObject {
public:
    virtual ~WbxObject() = default;
    const char* GetName() const { return name_.c_str(); }
    void SetName(const std::string& name) { name_ = name; }
    WbxManager* GetManager() const { return manager_; }
    // Frees the object now; pointers to it must not be used afterwards.
    void Destroy();

protected:
    WbxObject(WbxManager* manager, const char* name) : manager_(manager), name_(name ? name : "") {}

private:
    WbxManager* manager_;
    std::string name_;
};

// A material or camera property: up to three doubles and the textures connected to it.
class WbxProperty {
public:
    WbxProperty() = default;
    WbxProperty(const std::string& name, int components) : name_(name), components_(components) {}
    const std::string& GetName() const { return name_; }
    bool IsValid() const { return components_ > 0; }
    int GetComponents() const { return components_; }
    void Set(double v) { value_ = {v, 0.0, 0.0}; }
    void Set(const WbxDouble3& v) { value_ = v; }
    double GetDouble() const { return value_[0]; }
    WbxDouble3 Get() const { return value_; }

    // Connected sources in connection order; layered and file textures alike.
    int GetSrcObjectCount() const { return static_cast<int>(sources_.size()); }
    WbxTexture* GetSrcObject(int index) const;
    void ConnectSrcObject(WbxTexture* texture);
    void DisconnectAll() { sources_.clear(); }

private:
    std::string name_;
    int components_ = 0;
    WbxDouble3 value_{0.0, 0.0, 0.0};
    std::vector<WbxTexture*> sources_;
};

class WbxTexture : public WbxObject {
public:
    enum ETextureUse { eStandard = 0, eShadowMap = 1, eLightMap = 2, eSphericalReflectionMap = 3,
                       eSphereReflectionMap = 4, eBumpNormalMap = 5 };
    enum EMappingType { eNull = 0, ePlanar = 1, eSpherical = 2, eCylindrical = 3, eBox = 4,
                        eFace = 5, eUV = 6, eEnvironment = 7 };
    virtual bool IsLayered() const { return false; }
    // Connects this texture to a property (material colour, camera foreground, ...).
    bool ConnectDstProperty(WbxProperty& property);

protected:
    using WbxObject::WbxObject;
};

class WbxFileTexture : public WbxTexture {
public:
    enum EMaterialUse { eModelMaterial = 0, eDefaultMaterial = 1 };
    static WbxFileTexture* Create(WbxManager* manager, const char* name);

    void SetFileName(const char* fileName) { fileName_ = fileName ? fileName : ""; }
    const char* GetFileName() const { return fileName_.c_str(); }
    void SetTextureUse(ETextureUse use) { use_ = use; }
    ETextureUse GetTextureUse() const { return use_; }
    void SetMappingType(EMappingType mapping) { mapping_ = mapping; }
    EMappingType GetMappingType() const { return mapping_; }
    void SetMaterialUse(EMaterialUse use) { materialUse_ = use; }
    EMaterialUse GetMaterialUse() const { return materialUse_; }
    void SetSwapUV(bool swap) { swapUV_ = swap; }
    bool GetSwapUV() const { return swapUV_; }
    void SetTranslation(double u, double v) { translation_ = {u, v}; }
    void SetScale(double u, double v) { scale_ = {u, v}; }
    void SetRotation(double x, double y, double z = 0.0) { rotation_ = {x, y, z}; }
    WbxVector2 GetTranslation() const { return translation_; }
    WbxVector2 GetScale() const { return scale_; }
    WbxDouble3 GetRotation() const { return rotation_; }
    void SetUVSet(const char* name) { uvSet_ = name ? name : ""; }
    const char* GetUVSet() const { return uvSet_.c_str(); }

private:
    friend class WbxManager;
    using WbxTexture::WbxTexture;
    std::string fileName_;
    ETextureUse use_ = eStandard;
    EMappingType mapping_ = eUV;
    EMaterialUse materialUse_ = eModelMaterial;
    bool swapUV_ = false;
    WbxVector2 translation_{0.0, 0.0};
    WbxVector2 scale_{1.0, 1.0};
    WbxDouble3 rotation_{0.0, 0.0, 0.0};
    std::string uvSet_;
};

class WbxLayeredTexture : public WbxTexture {
public:
    static WbxLayeredTexture* Create(WbxManager* manager, const char* name);
    bool IsLayered() const override { return true; }
    int GetSrcObjectCount() const { return static_cast<int>(layers_.size()); }
    WbxTexture* GetSrcObject(int index) const;
    void ConnectSrcObject(WbxFileTexture* texture);

private:
    friend class WbxManager;
    using WbxTexture::WbxTexture;
    std::vector<WbxFileTexture*> layers_;
};

class WbxSurfaceMaterial : public WbxObject {
public:
    // Property names, as the lookup by name expects them (case-sensitive).
    static const char* sAmbient;
    static const char* sAmbientFactor;
    static const char* sDiffuse;
    static const char* sDiffuseFactor;
    static const char* sSpecular;
    static const char* sSpecularFactor;
    static const char* sShininess;
    static const char* sNormalMap;
    static const char* sDisplacementColor;
    static const char* sDisplacementFactor;

    virtual const char* GetShadingModel() const = 0;
    // The property of that name, or an invalid one when the material has none.
    WbxProperty& FindProperty(const char* name);
    const std::vector<WbxProperty>& Properties() const { return properties_; }

protected:
    WbxSurfaceMaterial(WbxManager* manager, const char* name, bool phong);
    std::vector<WbxProperty> properties_;
};

class WbxSurfaceLambert : public WbxSurfaceMaterial {
public:
    static WbxSurfaceLambert* Create(WbxManager* manager, const char* name);
    const char* GetShadingModel() const override { return "lambert"; }
    WbxProperty& Ambient;
    WbxProperty& AmbientFactor;
    WbxProperty& Diffuse;
    WbxProperty& DiffuseFactor;
    WbxProperty& NormalMap;
    WbxProperty& DisplacementColor;
    WbxProperty& DisplacementFactor;

protected:
    friend class WbxManager;
    WbxSurfaceLambert(WbxManager* manager, const char* name, bool phong = false);
};

class WbxSurfacePhong : public WbxSurfaceLambert {
public:
    static WbxSurfacePhong* Create(WbxManager* manager, const char* name);
    const char* GetShadingModel() const override { return "phong"; }
    WbxProperty& Specular;
    WbxProperty& SpecularFactor;
    WbxProperty& Shininess;

private:
    friend class WbxManager;
    WbxSurfacePhong(WbxManager* manager, const char* name);
};

class WbxNodeAttribute : public WbxObject {
public:
    // Codes as the scene walk reads them: 4 is a polygon mesh.
    enum EType { eUnknown = 0, eNull = 1, eMarker = 2, eSkeleton = 3, eMesh = 4, eNurbs = 5,
                 ePatch = 6, eCamera = 7, eLight = 8 };
    virtual EType GetAttributeType() const = 0;

protected:
    using WbxObject::WbxObject;
};

// A per-element array of a mesh: normals, tangents, binormals, UVs or material indices.
template <typename T>
struct WbxLayerElement {
    enum EMappingMode { eNone = 0, eByControlPoint = 1, eByPolygonVertex = 2, eByPolygon = 3, eAllSame = 4 };
    enum EReferenceMode { eDirect = 0, eIndexToDirect = 1 };
    std::string name;
    EMappingMode mapping = eByControlPoint;
    EReferenceMode reference = eDirect;
    std::vector<T> direct;
    std::vector<int> index;
    void SetMappingMode(EMappingMode m) { mapping = m; }
    void SetReferenceMode(EReferenceMode r) { reference = r; }
    std::vector<T>& GetDirectArray() { return direct; }
    std::vector<int>& GetIndexArray() { return index; }
};

using WbxLayerElementNormal = WbxLayerElement<WbxVector4>;
using WbxLayerElementUV = WbxLayerElement<WbxVector2>;
using WbxLayerElementMaterial = WbxLayerElement<int>;

class WbxMesh : public WbxNodeAttribute {
public:
    static WbxMesh* Create(WbxManager* manager, const char* name);
    EType GetAttributeType() const override { return eMesh; }

    void InitControlPoints(int count) { controlPoints_.assign(count > 0 ? count : 0, WbxVector4()); }
    void SetControlPointAt(const WbxVector4& point, int index);
    int GetControlPointsCount() const { return static_cast<int>(controlPoints_.size()); }
    WbxVector4 GetControlPointAt(int index) const;
    std::vector<WbxVector4>& ControlPoints() { return controlPoints_; }
    const std::vector<WbxVector4>& ControlPoints() const { return controlPoints_; }

    // Polygon building: BeginPolygon, AddPolygon per corner, EndPolygon.
    void BeginPolygon(int material = -1, int texture = -1, int group = -1);
    void AddPolygon(int controlPoint, int textureUVIndex = -1);
    void EndPolygon();
    int GetPolygonCount() const { return static_cast<int>(polygonStarts_.size()); }
    int GetPolygonSize(int polygon) const;
    // The control point of a corner, or -1 when the polygon or corner does not exist.
    int GetPolygonVertex(int polygon, int corner) const;
    int GetPolygonVertexIndex(int polygon) const;  // first corner's serial number, -1 when out of range
    const std::vector<int>& PolygonVertices() const { return polygonVertices_; }
    const std::vector<int>& PolygonStarts() const { return polygonStarts_; }
    void SetPolygons(std::vector<int> starts, std::vector<int> vertices);

    // False when the corner has no value in the set (or no such set exists).
    bool GetPolygonVertexUV(int polygon, int corner, const char* uvSetName, WbxVector2& uv, bool& unmapped) const;
    bool GetPolygonVertexNormal(int polygon, int corner, WbxVector4& normal) const;
    std::vector<std::string> GetUVSetNames() const;

    WbxLayerElementMaterial* CreateElementMaterial();
    WbxLayerElementNormal* CreateElementNormal();
    WbxLayerElementNormal* CreateElementTangent();
    WbxLayerElementNormal* CreateElementBinormal();
    WbxLayerElementUV* CreateElementUV(const char* name);
    WbxLayerElementMaterial* GetElementMaterial() { return material_.get(); }
    WbxLayerElementNormal* GetElementNormal() { return normal_.get(); }
    WbxLayerElementNormal* GetElementTangent() { return tangent_.get(); }
    WbxLayerElementNormal* GetElementBinormal() { return binormal_.get(); }
    const WbxLayerElementMaterial* GetElementMaterial() const { return material_.get(); }
    const WbxLayerElementNormal* GetElementNormal() const { return normal_.get(); }
    const WbxLayerElementNormal* GetElementTangent() const { return tangent_.get(); }
    const WbxLayerElementNormal* GetElementBinormal() const { return binormal_.get(); }
    int GetElementUVCount() const { return static_cast<int>(uvs_.size()); }
    WbxLayerElementUV* GetElementUV(int index);
    const WbxLayerElementUV* GetElementUV(int index) const;
    const WbxLayerElementUV* GetElementUV(const char* name) const;

private:
    friend class WbxManager;
    using WbxNodeAttribute::WbxNodeAttribute;
    template <typename T>
    bool Lookup(const WbxLayerElement<T>& element, int polygon, int corner, T& out) const;

    std::vector<WbxVector4> controlPoints_;
    std::vector<int> polygonStarts_;
    std::vector<int> polygonVertices_;
    bool inPolygon_ = false;
    std::unique_ptr<WbxLayerElementMaterial> material_;
    std::unique_ptr<WbxLayerElementNormal> normal_;
    std::unique_ptr<WbxLayerElementNormal> tangent_;
    std::unique_ptr<WbxLayerElementNormal> binormal_;
    std::vector<std::unique_ptr<WbxLayerElementUV>> uvs_;
};

class WbxCamera : public WbxNodeAttribute {
public:
    enum EApertureMode { eHorizAndVert = 0, eHorizontal = 1, eVertical = 2, eFocalLength = 3 };
    enum EAspectRatioMode { eWindowSize = 0, eFixedRatio = 1, eFixedResolution = 2, eFixedWidth = 3, eFixedHeight = 4 };
    enum EFrontBackPlaneDistanceMode { eRelativeToInterest = 0, eRelativeToCamera = 1 };

    static WbxCamera* Create(WbxManager* manager, const char* name);
    EType GetAttributeType() const override { return eCamera; }

    int apertureMode = eHorizontal;
    double apertureWidth = 1.41732;   // inches
    double apertureHeight = 0.94488;  // inches
    int aspectMode = eWindowSize;
    double aspectWidth = 640.0;
    double aspectHeight = 480.0;
    double pixelRatio = 1.0;
    double squeezeRatio = 1.0;
    double nearPlane = 10.0;
    double farPlane = 4000.0;
    double focalLength = 34.89;  // millimetres
    double frontPlaneDistance = 100.0;
    int frontPlaneDistanceMode = eRelativeToInterest;
    bool frontPlateCentered = false;
    bool frontPlateFitImage = false;
    bool frontPlateKeepRatio = false;
    bool showFrontPlate = false;
    bool frontPlateVisible = false;
    double frontPlateWidth = 0.0;   // inches
    double frontPlateHeight = 0.0;  // inches
    WbxProperty ForegroundTexture{"ForegroundTexture", 1};

    void SetApertureMode(EApertureMode mode) { apertureMode = mode; }
    void SetApertureWidth(double inches) { apertureWidth = inches; }
    void SetApertureHeight(double inches) { apertureHeight = inches; }
    void SetAspect(EAspectRatioMode mode, double width, double height) {
        aspectMode = mode; aspectWidth = width; aspectHeight = height;
    }
    void SetPixelRatio(double ratio) { pixelRatio = ratio; }
    void SetSqueezeRatio(double ratio) { squeezeRatio = ratio; }
    void SetNearPlane(double d) { nearPlane = d; }
    void SetFarPlane(double d) { farPlane = d; }
    void SetFocalLength(double mm) { focalLength = mm; }
    void SetForegroundTexture(WbxTexture* texture);
    WbxTexture* GetForegroundTexture() const { return ForegroundTexture.GetSrcObject(0); }

private:
    friend class WbxManager;
    using WbxNodeAttribute::WbxNodeAttribute;
};

class WbxNode : public WbxObject {
public:
    enum EPivotSet { eSourcePivot = 0, eDestinationPivot = 1 };
    enum EShadingMode { eHardShading = 0, eWireFrame = 1, eFlatShading = 2, eLightShading = 3,
                        eTextureShading = 4, eFullShading = 5 };
    static WbxNode* Create(WbxManager* manager, const char* name);

    WbxNode* GetParent() const { return parent_; }
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    WbxNode* GetChild(int index) const;
    // Appends the child; a node that already has a parent is moved. Refuses cycles.
    bool AddChild(WbxNode* child);

    int GetMaterialCount() const { return static_cast<int>(materials_.size()); }
    WbxSurfaceMaterial* GetMaterial(int index) const;
    int AddMaterial(WbxSurfaceMaterial* material);  // index on the node, -1 for null

    int GetNodeAttributeCount() const { return static_cast<int>(attributes_.size()); }
    WbxNodeAttribute* GetNodeAttributeByIndex(int index) const;
    WbxNodeAttribute* GetNodeAttribute() const { return GetNodeAttributeByIndex(0); }
    void SetNodeAttribute(WbxNodeAttribute* attribute);  // replaces all attributes
    void AddNodeAttribute(WbxNodeAttribute* attribute);
    WbxMesh* GetMesh() const;
    WbxCamera* GetCamera() const;

    void SetShadingMode(EShadingMode mode) { shading_ = mode; }
    EShadingMode GetShadingMode() const { return shading_; }

    WbxVector4 LclTranslation{0, 0, 0, 1};
    WbxVector4 LclRotation{0, 0, 0, 1};  // degrees, Euler XYZ
    WbxVector4 LclScaling{1, 1, 1, 1};
    bool RotationActive = false;
    bool visibility = true;
    bool inheritsVisibility = true;

    void SetPostRotation(EPivotSet, const WbxVector4& degrees) { postRotation_ = degrees; }
    WbxVector4 GetPostRotation(EPivotSet) const { return postRotation_; }
    void SetGeometricTranslation(EPivotSet, const WbxVector4& v) { geoTranslation_ = v; }
    void SetGeometricRotation(EPivotSet, const WbxVector4& v) { geoRotation_ = v; }
    void SetGeometricScaling(EPivotSet, const WbxVector4& v) { geoScaling_ = v; }
    WbxVector4 GetGeometricTranslation(EPivotSet) const { return geoTranslation_; }
    WbxVector4 GetGeometricRotation(EPivotSet) const { return geoRotation_; }
    WbxVector4 GetGeometricScaling(EPivotSet) const { return geoScaling_; }

    // Local transform: scaling, inverse post-rotation (when rotation is on), rotation,
    // translation. Scenes here hold no animation, so every time gives the same matrix.
    WbxAMatrix EvaluateLocalTransform() const;
    // Local transforms of the node and all its parents.
    WbxAMatrix EvaluateGlobalTransform() const;
    // Geometric transform: applies to the node's attributes only, not to its children.
    WbxAMatrix GetGeometricTransform() const;

private:
    friend class WbxManager;
    using WbxObject::WbxObject;
    WbxNode* parent_ = nullptr;
    std::vector<WbxNode*> children_;
    std::vector<WbxSurfaceMaterial*> materials_;
    std::vector<WbxNodeAttribute*> attributes_;
    EShadingMode shading_ = eHardShading;
    WbxVector4 postRotation_{0, 0, 0, 1};
    WbxVector4 geoTranslation_{0, 0, 0, 1};
    WbxVector4 geoRotation_{0, 0, 0, 1};
    WbxVector4 geoScaling_{1, 1, 1, 1};
};

class WbxGlobalSettings {
public:
    void SetSystemUnit(const WbxSystemUnit& unit) { unit_ = unit; }
    WbxSystemUnit GetSystemUnit() const { return unit_; }
    void SetAxisSystem(const WbxAxisSystem& axes) { axes_ = axes; }
    WbxAxisSystem GetAxisSystem() const { return axes_; }

private:
    WbxSystemUnit unit_;
    WbxAxisSystem axes_;
};

class WbxScene : public WbxObject {
public:
    static WbxScene* Create(WbxManager* manager, const char* name);
    WbxNode* GetRootNode() const { return root_; }
    WbxGlobalSettings& GetGlobalSettings() { return settings_; }
    const WbxGlobalSettings& GetGlobalSettings() const { return settings_; }

private:
    friend class WbxManager;
    using WbxObject::WbxObject;
    WbxNode* root_ = nullptr;
    WbxGlobalSettings settings_;
};

class WbxIOPluginRegistry {
public:
    int GetNativeWriterFormat() const { return 0; }
    int GetNativeReaderFormat() const { return 0; }
};

class WbxManager {
public:
    static WbxManager* Create();
    // Frees the manager and every object created in it.
    void Destroy();

    void SetIOSettings(WbxIOSettings* settings) { ioSettings_ = settings; }
    WbxIOSettings* GetIOSettings() const { return ioSettings_; }
    WbxIOPluginRegistry* GetIOPluginRegistry() { return &registry_; }
    // Version of the file format this layer writes.
    static void GetFileFormatVersion(int& major, int& minor, int& revision);

    template <typename T>
    T* Adopt(T* object) {
        objects_.emplace_back(object);
        return object;
    }
    void DestroyObject(WbxObject* object);

private:
    WbxManager() = default;
    ~WbxManager();
    std::vector<std::unique_ptr<WbxObject>> objects_;
    WbxIOSettings* ioSettings_ = nullptr;
    WbxIOPluginRegistry registry_;
};

}  // namespace wbxsdk_2015_1
