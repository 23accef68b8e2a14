#include "io/exchange/WbxFileLoader.h"

#include "io/exchange/ExchangeCommon.h"
#include "objects/Util.h"
#include "platform/wbx/WbxIO.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

namespace Zenthor {
namespace IO {

using namespace wbxsdk_2015_1;

namespace {

std::wstring Widen(const char* text) { return QString::fromUtf8(text ? text : "").toStdWString(); }

// The texture connected to a material property: through the first layered texture that has a
// texture, else the first texture connected directly.
const WbxTexture* ConnectedTexture(WbxSurfaceMaterial* material, const char* propertyName) {
    WbxProperty& property = material->FindProperty(propertyName);
    if (!property.IsValid()) return nullptr;
    const WbxTexture* texture = nullptr;
    bool layered = false;
    for (int i = 0; i < property.GetSrcObjectCount(); ++i) {
        const WbxTexture* t = property.GetSrcObject(i);
        if (!t || !t->IsLayered()) continue;
        layered = true;
        const auto* l = static_cast<const WbxLayeredTexture*>(t);
        if (l->GetSrcObjectCount() > 0) {
            texture = l->GetSrcObject(0);
            break;
        }
    }
    if (!layered) {
        for (int i = 0; i < property.GetSrcObjectCount() && !texture; ++i)
            if (property.GetSrcObject(i) && !property.GetSrcObject(i)->IsLayered()) texture = property.GetSrcObject(i);
    }
    return texture;
}

struct CornerKey {
    uint32_t vertex;
    float uv[2];
    float normal[3];
    bool operator==(const CornerKey& o) const { return std::memcmp(this, &o, sizeof(CornerKey)) == 0; }
};
struct CornerKeyHash {
    size_t operator()(const CornerKey& k) const {
        size_t h = k.vertex;
        const uint32_t* words = reinterpret_cast<const uint32_t*>(k.uv);
        for (int i = 0; i < 5; ++i) h = h * 0x9E3779B97F4A7C15ull + words[i];
        return h;
    }
};

// A mesh is read once for each node that names it, its polygons, corners and texture
// coordinate layers each time. Beyond this many of them in all, and beyond kMaxInstancing times
// what the meshes themselves hold, the scene is refused: a file of a few kilobytes naming one
// mesh from thousands of nodes would otherwise build gigabytes or take hours.
constexpr uint64_t kInstancedElementAllowance = uint64_t(1) << 24;
constexpr uint64_t kMaxInstancing = 64;
// And in proportion to the file, as zip-bomb guards do: past a small scene's allowance, at most
// this many elements for each byte stored.
constexpr uint64_t kSmallSceneElements = uint64_t(1) << 20;
constexpr uint64_t kElementsPerStoredByte = 256;

void CountElements(WbxNode* node, std::unordered_set<const WbxMesh*>& seen, uint64_t& held, uint64_t& read) {
    for (int i = 0; i < node->GetNodeAttributeCount(); ++i) {
        const WbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(i);
        if (!attribute || attribute->GetAttributeType() != WbxNodeAttribute::eMesh) continue;
        const auto* mesh = static_cast<const WbxMesh*>(attribute);
        const uint64_t elements = mesh->PolygonStarts().size() + mesh->PolygonVertices().size() +
                                  static_cast<uint64_t>(mesh->GetElementUVCount());
        read += elements;
        if (seen.insert(mesh).second) held += elements;
    }
    for (int i = 0; i < node->GetChildCount(); ++i) CountElements(node->GetChild(i), seen, held, read);
}

// Per-node build state: which vertices already carry a texture coordinate or a normal.
struct NodeBuild {
    Objects::Node* node = nullptr;
    std::vector<uint8_t> uvSet;
    std::vector<uint8_t> normalSet;
};

}  // namespace

// The picture folder of the last import, kept until the next file begins: the textures' paths
// of a loaded model point into it after its load has ended.
class WbxFileLoader::KeptMedia {
public:
    // The folder let go of is removed once `folder` goes, outside the lock.
    void Keep(std::shared_ptr<QTemporaryDir> folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        folder_.swap(folder);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<QTemporaryDir> folder_;
};

class WbxFileLoader::Impl {
public:
    Impl(LoadReport& report, std::shared_ptr<KeptMedia> kept) : report(report), kept(std::move(kept)) {}
    LoadReport& report;
    std::shared_ptr<KeptMedia> kept;
    std::map<std::string, Objects::Node*> materialNodes;
    std::string path;
    Objects::Model* model = nullptr;
    GroupQueue queue;
    std::unordered_map<Objects::Node*, NodeBuild> builds;
    Objects::Node* defaultNode = nullptr;
    std::wstring mediaFolder;
    std::string mediaBytes; // the media folder as the file system names it
    // What the meshes hold that is not read, counted over the scene.
    uint64_t shortPolygons = 0, otherUVSets = 0, tangentMeshes = 0;
    // The import's picture folder, kept until the next file: the textures' paths point into it.
    std::shared_ptr<QTemporaryDir> media;
    std::vector<int64_t> vertexOf;  // vertex of each control point in the group being built, -1 before

    Objects::Node* NewNode(const std::wstring& name) {
        auto* node = new Objects::Node(Objects::MeshIndexType32, Objects::kFullResolutionLod);
        if (!name.empty()) node->name = Objects::ZvmBasicString<wchar_t>(name.c_str());
        queue.Push(node);
        builds[node].node = node;
        return node;
    }

    Objects::Node* ReadMaterial(WbxSurfaceMaterial* material) {
        const std::string name = material->GetName();
        auto found = materialNodes.find(name);
        if (found != materialNodes.end()) return found->second;
        const std::wstring wide = Widen(name.c_str());
        Objects::Node* node = NewNode(wide);
        materialNodes[name] = node;
        Objects::RawMaterial raw;
        raw.materialName(wide.c_str());
        auto color = [&](const char* property, Objects::Color3& out) {
            WbxProperty& p = material->FindProperty(property);
            if (!p.IsValid()) return;
            const WbxDouble3 v = p.Get();
            out = Objects::Color3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        };
        color(WbxSurfaceMaterial::sAmbient, raw.ambient);
        color(WbxSurfaceMaterial::sDiffuse, raw.diffuse);
        color(WbxSurfaceMaterial::sSpecular, raw.specular);
        raw.opacity = 1.0f;
        WbxProperty& shininess = material->FindProperty(WbxSurfaceMaterial::sShininess);
        if (shininess.IsValid()) raw.glossiness = static_cast<float>(shininess.GetDouble());
        WbxProperty& displacement = material->FindProperty(WbxSurfaceMaterial::sDisplacementFactor);
        if (displacement.IsValid()) raw.displacementFactor(static_cast<float>(displacement.GetDouble()));
        // A texture map is the picture its own entry unpacked into the media folder (textures
        // of one name have entries of their own); one the import could not unpack, or that the
        // scene does not embed, is named and gives no path.
        auto mapPath = [&](const char* property, const char* what) {
            const WbxTexture* texture = ConnectedTexture(material, property);
            if (!texture) return std::wstring();
            const auto* file = dynamic_cast<const WbxFileTexture*>(texture);
            const std::string picture = file ? file->GetFileName() : std::string();
            const bool embedded = !mediaBytes.empty() && picture.rfind(mediaBytes + "/", 0) == 0;
            struct stat info {};
            if (embedded && ::stat(picture.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                return Objects::Util::PathToWide(picture);
            report.ReportLoss(path + ": the " + what + " '" + texture->GetName() + "' of material '" + name + "' " +
                              (embedded ? "is an embedded picture that is damaged or missing"
                                        : "is not a picture embedded in the scene file") +
                              "; it is not read");
            return std::wstring();
        };
        raw.textureTag(mapPath(WbxSurfaceMaterial::sDiffuse, "texture").c_str());
        raw.normalMapPath(mapPath(WbxSurfaceMaterial::sNormalMap, "normal map").c_str());
        raw.displacementMapPath(mapPath(WbxSurfaceMaterial::sDisplacementColor, "displacement map").c_str());
        model->materials.push_back(raw);
        return node;
    }

    // Polygons go to the group of their material (the mesh's per-polygon material layer,
    // an index into the node's materials); without one, to the node's material group.
    void ReadMesh(WbxNode* wbxNode, WbxMesh* mesh, const std::vector<Objects::Node*>& byIndex, Objects::Node* fallback) {
        const int count = mesh->GetControlPointsCount();
        // Parent transforms apply too, then the node's own geometric transform.
        const WbxAMatrix transform = wbxNode->GetGeometricTransform() * wbxNode->EvaluateGlobalTransform();
        WbxAMatrix normalTransform;
        {
            // The cofactors of the linear part carry normals: the inverse transpose but for its
            // scale, and defined for a node flattened to a plane too. The determinant's sign keeps
            // a mirrored node's normals where the inverse transpose puts them.
            double cofactor[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                    cofactor[r][c] =
                        transform.Get(r1, c1) * transform.Get(r2, c2) - transform.Get(r1, c2) * transform.Get(r2, c1);
                }
            const double det = transform.Get(0, 0) * cofactor[0][0] + transform.Get(0, 1) * cofactor[0][1] +
                               transform.Get(0, 2) * cofactor[0][2];
            const double sign = det < 0 ? -1.0 : 1.0;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) normalTransform.Set(r, c, sign * cofactor[r][c]);
        }
        const std::vector<std::string> uvSets = mesh->GetUVSetNames();
        const char* uvSet = uvSets.empty() ? nullptr : uvSets.front().c_str();
        if (uvSets.size() > 1) otherUVSets += uvSets.size() - 1;
        const auto holds = [](const WbxLayerElementNormal* element) { return element && !element->direct.empty(); };
        if (holds(mesh->GetElementTangent()) || holds(mesh->GetElementBinormal())) ++tangentMeshes;
        const WbxLayerElementMaterial* materials = mesh->GetElementMaterial();

        // The polygons go group by group: one table of the vertex each control point became
        // serves every group in turn, and only its entries a group used are cleared after it.
        // A table per group would take the mesh's whole size for each of its materials.
        if (vertexOf.size() < static_cast<size_t>(count)) vertexOf.resize(static_cast<size_t>(count), -1);
        std::vector<int> touched;
        std::unordered_map<CornerKey, uint32_t, CornerKeyHash> splits;

        auto corner = [&](Objects::Node* node, int polygon, int c) -> uint32_t {
            NodeBuild& build = builds[node];
            Objects::RawMesh& raw = node->mesh;
            const int controlPoint = mesh->GetPolygonVertex(polygon, c);
            if (vertexOf[controlPoint] < 0) {
                const WbxVector4 p = transform.MultT(mesh->GetControlPointAt(controlPoint));
                raw.pushBackPosition(Objects::Vector3<float>(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])));
                raw.pushBackTextureCoord(Objects::Vector2<float>(0.0f, 0.0f));
                raw.pushBackNormal(Objects::Vector3<float>(0.0f, 0.0f, 0.0f));
                build.uvSet.push_back(0);
                build.normalSet.push_back(0);
                vertexOf[controlPoint] = static_cast<int64_t>(raw.positionsSize() - 1);
                touched.push_back(controlPoint);
            }
            const uint32_t index = static_cast<uint32_t>(vertexOf[controlPoint]);
            WbxVector2 uv;
            bool unmapped = true;
            const bool hasUV = uvSet && mesh->GetPolygonVertexUV(polygon, c, uvSet, uv, unmapped);
            WbxVector4 n;
            const bool hasNormal = mesh->GetPolygonVertexNormal(polygon, c, n);
            const Objects::Vector2<float> texcoord(static_cast<float>(uv[0]), static_cast<float>(1.0 - uv[1]));
            Objects::Vector3<float> normal;
            if (hasNormal) {
                // Made unit before it is narrowed; one the node flattens away, or not a number, is none.
                const WbxVector4 m = normalTransform.MultR(n);
                const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                if (length > 0.0 && std::isfinite(length))
                    normal = Objects::Vector3<float>(static_cast<float>(m[0] / length), static_cast<float>(m[1] / length),
                                                     static_cast<float>(m[2] / length));
            }
            const bool uvDiffers = hasUV && build.uvSet[index] &&
                                   (raw.textureCoordAt(index).x != texcoord.x || raw.textureCoordAt(index).y != texcoord.y);
            const bool normalDiffers = hasNormal && build.normalSet[index] && raw.normalAt(index) != normal;
            if (uvDiffers || normalDiffers) {
                // The vertex is split: one copy per distinct texture coordinate and normal.
                CornerKey key{index, {texcoord.x, texcoord.y}, {normal.x, normal.y, normal.z}};
                auto found = splits.find(key);
                if (found != splits.end()) return found->second;
                const Objects::Vector3<float> position = raw.positionAt(index);
                const Objects::Vector2<float> oldUV = raw.textureCoordAt(index);
                const Objects::Vector3<float> oldNormal = raw.normalAt(index);
                raw.pushBackPosition(position);
                raw.pushBackTextureCoord(hasUV ? texcoord : oldUV);
                raw.pushBackNormal(hasNormal ? normal : oldNormal);
                const uint8_t uvWasSet = build.uvSet[index], normalWasSet = build.normalSet[index];
                build.uvSet.push_back(hasUV || uvWasSet);
                build.normalSet.push_back(hasNormal || normalWasSet);
                const uint32_t split = static_cast<uint32_t>(raw.positionsSize() - 1);
                splits.emplace(key, split);
                return split;
            }
            if (hasUV && !build.uvSet[index]) {
                raw.textureCoordAt(index) = texcoord;
                build.uvSet[index] = 1;
            }
            if (hasNormal && !build.normalSet[index]) {
                raw.normalAt(index) = normal;
                build.normalSet[index] = 1;
            }
            return index;
        };
        // The group of each polygon that is read, the groups in the order they first appear.
        const int polygons = mesh->GetPolygonCount();
        std::vector<int> groupOf(static_cast<size_t>(polygons), -1);
        std::vector<Objects::Node*> groups;
        std::unordered_map<Objects::Node*, int> groupIndex;
        for (int polygon = 0; polygon < polygons; ++polygon) {
            const int size = mesh->GetPolygonSize(polygon);
            if (size < 3) {
                ++shortPolygons;
                continue;
            }
            bool valid = true;
            for (int c = 0; c < size; ++c) {
                const int v = mesh->GetPolygonVertex(polygon, c);
                valid = valid && v >= 0 && v < count;
            }
            if (!valid) continue;
            Objects::Node* node = fallback;
            if (materials && materials->mapping == WbxLayerElementMaterial::eByPolygon) {
                const std::vector<int>& list = materials->reference == WbxLayerElementMaterial::eIndexToDirect ? materials->index : materials->direct;
                if (static_cast<size_t>(polygon) < list.size() && list[polygon] >= 0 &&
                    static_cast<size_t>(list[polygon]) < byIndex.size() && byIndex[list[polygon]])
                    node = byIndex[list[polygon]];
            }
            if (!node) {
                if (!defaultNode) defaultNode = NewNode(std::wstring());
                node = defaultNode;
            }
            const auto placed = groupIndex.emplace(node, static_cast<int>(groups.size()));
            if (placed.second) groups.push_back(node);
            groupOf[static_cast<size_t>(polygon)] = placed.first->second;
        }
        // Each group's polygons in their order in the mesh.
        std::vector<size_t> first(groups.size() + 1, 0);
        for (int g : groupOf)
            if (g >= 0) ++first[static_cast<size_t>(g) + 1];
        for (size_t g = 0; g < groups.size(); ++g) first[g + 1] += first[g];
        std::vector<int> ordered(first.back());
        {
            std::vector<size_t> next(first.begin(), first.end() - 1);
            for (int polygon = 0; polygon < polygons; ++polygon)
                if (groupOf[static_cast<size_t>(polygon)] >= 0) ordered[next[static_cast<size_t>(groupOf[static_cast<size_t>(polygon)])]++] = polygon;
        }
        for (size_t g = 0; g < groups.size(); ++g) {
            Objects::Node* node = groups[g];
            Objects::RawMesh& raw = node->mesh;
            for (size_t k = first[g]; k < first[g + 1]; ++k) {
                const int polygon = ordered[k];
                const int size = mesh->GetPolygonSize(polygon);
                // Polygons are cut into the fan (0, i - 1, i).
                const uint32_t firstCorner = corner(node, polygon, 0);
                uint32_t previous = corner(node, polygon, 1);
                for (int c = 2; c < size; ++c) {
                    const uint32_t current = corner(node, polygon, c);
                    raw.pushBackIndex(firstCorner);
                    raw.pushBackIndex(previous);
                    raw.pushBackIndex(current);
                    previous = current;
                }
            }
            for (int controlPoint : touched) vertexOf[static_cast<size_t>(controlPoint)] = -1;
            touched.clear();
            splits.clear();
        }
    }

    void ReadNode(WbxNode* node, Objects::Node* inherited) {
        Objects::Node* materialNode = inherited;
        std::vector<Objects::Node*> byIndex;
        for (int i = 0; i < node->GetMaterialCount(); ++i) {
            WbxSurfaceMaterial* m = node->GetMaterial(i);
            byIndex.push_back(m ? ReadMaterial(m) : nullptr);
            if (byIndex.back()) materialNode = byIndex.back();
        }
        for (int i = 0; i < node->GetNodeAttributeCount(); ++i) {
            WbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(i);
            if (!attribute || attribute->GetAttributeType() != WbxNodeAttribute::eMesh) continue;
            ReadMesh(node, static_cast<WbxMesh*>(attribute), byIndex, materialNode);
        }
        for (int i = 0; i < node->GetChildCount(); ++i) ReadNode(node->GetChild(i), materialNode);
    }

    void Reset() {
        shortPolygons = otherUVSets = tangentMeshes = 0;
        materialNodes.clear();
        builds.clear();
        defaultNode = nullptr;
        queue.Clear();
        std::vector<int64_t>().swap(vertexOf);
    }

    Objects::Model* LoadStream(const std::wstring& widePath, MeshStatus& status) {
        Reset();
        media.reset();
        mediaFolder.clear();
        mediaBytes.clear();
        kept->Keep(nullptr);
        // The scene is read through the zip reader; the size at the start tells a file cut
        // meanwhile (a copy still running) from a damaged one.
        uint64_t opened = 0;
        {
            MappedFile file;
            if (!MapForLoad(file, widePath, status, report)) return nullptr;
            opened = file.size();
        }
        const auto shortened = [&] {
            return static_cast<uint64_t>(std::max<qint64>(0, QFileInfo(QString::fromStdWString(widePath)).size())) <
                   opened;
        };
        const uint64_t stored = static_cast<uint64_t>(std::max<qint64>(0, QFileInfo(QString::fromStdWString(widePath)).size()));
        std::unique_ptr<Objects::Model> created(new Objects::Model());
        model = created.get();
        model->modelName(widePath.c_str());
        path = NarrowPath(widePath);

        WbxManager* manager = WbxManager::Create();
        WbxIOSettings* settings = WbxIOSettings::Create(manager, "IOSRoot");
        manager->SetIOSettings(settings);
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Wbx|Material", true);
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Wbx|Texture", true);
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Wbx|Shape", false);
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Wbx|Gobo", false);
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Wbx|Animation", false);
        settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Wbx|Global_Settings", true);
        WbxImporter* importer = WbxImporter::Create(manager, "");
        // A file cut while it was read says so, whatever the reader then found wrong in it.
        auto fail = [&](MeshStatus code, const std::string& reason = std::string()) -> Objects::Model* {
            if (shortened()) {
                ReportFailure(widePath, kFileCutWhileRead, report);
                code = Corrupted;
            } else if (!reason.empty()) {
                ReportFailure(widePath, reason, report);
            }
            status = code;
            Reset();
            media.reset();
            mediaFolder.clear();
            kept->Keep(nullptr);
            model = nullptr;
            manager->Destroy();
            return nullptr;
        };
        if (!importer->Initialize(path.c_str(), -1, manager->GetIOSettings())) {
            int major, minor, revision;
            WbxManager::GetFileFormatVersion(major, minor, revision);
            std::cout << "WbxImporter::Initialize() failed : " << importer->GetStatus().GetErrorString() << std::endl;
            std::cout << "SDK Version: " << major << "." << minor << "." << revision << std::endl;
            return fail(FileNotReadable, importer->GetStatus().GetErrorString());
        }
        WbxScene* scene = WbxScene::Create(manager, "scene");
        if (!importer->Import(scene)) {
            std::cout << "failed to import : " << importer->GetStatus().GetErrorString() << std::endl;
            return fail(Corrupted, importer->GetStatus().GetErrorString());
        }
        WbxAxisSystem(1, 2, 1).ConvertScene(scene);
        int version[3];
        importer->GetFileVersion(version[0], version[1], version[2]);
        media = importer->GetMediaFolder();
        if (media) {
            mediaFolder = media->path().toStdWString();
            mediaBytes = QFile::encodeName(media->path()).toStdString();
        }
        kept->Keep(media);
        importer->Destroy();
        WbxNode* root = scene->GetRootNode();
        if (!root) {
            std::cout << "There is no root node : " << std::endl;
            return fail(FileNotReadable);
        }
        {
            std::unordered_set<const WbxMesh*> seen;
            uint64_t held = 0, read = 0;
            // As the nodes are read below: the root's children, or the root alone.
            if (root->GetChildCount() > 0)
                for (int i = 0; i < root->GetChildCount(); ++i) CountElements(root->GetChild(i), seen, held, read);
            else
                CountElements(root, seen, held, read);
            if (read > std::max(kInstancedElementAllowance, held * kMaxInstancing)) {
                std::cout << "failed to import : meshes named by too many nodes" << std::endl;
                ReportFailure(widePath, "its nodes would read " + std::to_string(read) +
                                            " polygons and corners from meshes of " + std::to_string(held),
                              report);
                return fail(Corrupted);
            }
            const uint64_t cap = std::max(kSmallSceneElements, stored * kElementsPerStoredByte);
            if (read > cap) {
                std::cout << "failed to import : the scene expands too far for its size" << std::endl;
                ReportFailure(widePath, "its nodes would read " + std::to_string(read) +
                                            " polygons and corners, more than " + std::to_string(cap) +
                                            " for a file of " + std::to_string(stored) + " bytes",
                              report);
                return fail(Corrupted);
            }
        }
        if (root->GetChildCount() > 0) {
            for (int i = 0; i < root->GetChildCount(); ++i) ReadNode(root->GetChild(i), nullptr);
        } else {
            ReadNode(root, nullptr);
        }
        if (shortened()) return fail(Corrupted);  // what was read is not the file
        manager->Destroy();
        for (Objects::Node* node : queue.Nodes()) {
            for (size_t i = 0; i < node->mesh.positionsSize(); ++i) {
                const Objects::Vector3<float>& p = node->mesh.positionAt(i);
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    std::cout << "failed to import : non-finite coordinate" << std::endl;
                    status = Corrupted;
                    Reset();
                    model = nullptr;
                    return nullptr;
                }
            }
        }
        builds.clear();
        std::vector<int64_t>().swap(vertexOf);
        const auto note = [&](uint64_t count, const char* what) {
            if (count) report.ReportLoss(path + ": " + std::to_string(count) + what);
        };
        note(shortPolygons, " polygons with fewer than three corners are left out");
        note(otherUVSets, " texture coordinate sets beyond the first of their mesh are not read");
        note(tangentMeshes, " meshes give tangents or binormals, which are not read");
        model->nodeCount = static_cast<int>(queue.Nodes().size());
        ComputeExtents(*model, queue.Nodes());
        status = InProgress;
        return created.release();
    }
};

WbxFileLoader::WbxFileLoader() : m_impl(nullptr), m_kept(std::make_shared<KeptMedia>()) {
    GetMeshIOService()->RegisterFileLoader(this);
}

WbxFileLoader::WbxFileLoader(LoadReport& report, std::shared_ptr<KeptMedia> kept)
    : m_impl(new Impl(report, kept)), m_kept(std::move(kept)) {}

WbxFileLoader::~WbxFileLoader() {
    if (!m_impl) GetMeshIOService()->DeregisterFileLoader(this);
    delete m_impl;
}

const wchar_t* WbxFileLoader::FileExtension() const { return L"wbx"; }

bool WbxFileLoader::CanLoadFile(const std::wstring& path) const {
    return LowerFileSuffix(path) == L"wbx";
}

std::unique_ptr<IFileLoader> WbxFileLoader::NewLoad(LoadReport& report) const {
    return std::unique_ptr<IFileLoader>(new WbxFileLoader(report, m_kept));
}

Objects::Model* WbxFileLoader::LoadStream(const std::wstring& path, MeshStatus& status) {
    if (!m_impl) {  // the registered loader reads nothing itself
        status = Corrupted;
        return nullptr;
    }
    return m_impl->LoadStream(path, status);
}

Objects::Group* WbxFileLoader::ReadGroup() {
    Objects::Group* group = m_impl ? m_impl->queue.Pop() : nullptr;
    if (auto* node = dynamic_cast<Objects::Node*>(group)) node->CalculateBoundingBox();
    return group;
}

void WbxFileLoader::UnloadStream() {
    if (!m_impl) return;
    m_impl->queue.Clear();
    m_impl->materialNodes.clear();
}

bool WbxFileLoader::EndOfStream() const { return !m_impl || m_impl->queue.Empty(); }

static WbxFileLoader wbxFileLoader;

}  // namespace IO
}  // namespace Zenthor
