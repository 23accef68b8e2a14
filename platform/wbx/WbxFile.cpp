// The `.wbx` file: a zip archive with the scene document "scene.xml" and embedded
// pictures under "media/".

#include "platform/wbx/WbxIO.h"
#include "platform/pkz/Staging.h"

#include "common/imageio/DecodeLimits.h"
#include "common/imageio/PngChunks.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <tinyxml2.h>
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace wbxsdk_2015_1 {

namespace {

constexpr const char* kSceneEntry = "scene.xml";
constexpr const char* kMediaPrefix = "media/";
constexpr unsigned long long kMaxSceneBytes = 1ull << 31;  // 2 GiB of XML at most
constexpr unsigned long long kMaxMediaBytes = 1ull << 29;  // 512 MiB per picture
constexpr unsigned long long kMaxReservedBytes = 1ull << 22;  // reserved ahead of an entry's bytes
// Limits against zip bombs, those of the package and project readers: no entry expands past
// what deflate can reach, and past a small archive's allowance the entries together unpack
// to at most this many times the file's size.
constexpr unsigned long long kMaxDeflateRatio = 1032;
constexpr unsigned long long kSmallArchiveBytes = 16ull << 20;
constexpr unsigned long long kMaxExpansionRatio = 100;

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A media entry name is used as a file name in the media folder: one plain component.
bool IsSafeMediaName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// ---- number text

void AppendNumber(std::string& out, double v) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

void AppendNumber(std::string& out, int v) {
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

template <typename T>
bool ParseNumbers(const char* text, std::vector<T>& out) {
    out.clear();
    if (!text) return true;
    const char* p = text;
    const char* end = text + std::strlen(text);
    while (true) {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
        if (p >= end) return true;
        T value{};
        auto result = std::from_chars(p, end, value);
        if (result.ec != std::errc()) return false;
        out.push_back(value);
        p = result.ptr;
    }
}

std::string Vector4Text(const WbxVector4& v) {
    std::string s;
    for (int i = 0; i < 3; ++i) {
        if (i) s += ' ';
        AppendNumber(s, v[i]);
    }
    return s;
}

bool ReadVector(const tinyxml2::XMLElement* e, const char* name, WbxVector4& out) {
    const char* text = e->Attribute(name);
    if (!text) return true;
    std::vector<double> values;
    if (!ParseNumbers(text, values) || values.size() != 3) return false;
    out = WbxVector4(values[0], values[1], values[2], 1.0);
    return true;
}

bool ReadDoubles(const tinyxml2::XMLElement* e, const char* name, double* out, size_t count) {
    const char* text = e->Attribute(name);
    if (!text) return true;
    std::vector<double> values;
    if (!ParseNumbers(text, values) || values.size() != count) return false;
    for (size_t i = 0; i < count; ++i) out[i] = values[i];
    return true;
}

// ---- writing

struct SceneWriter {
    tinyxml2::XMLPrinter printer{nullptr, true};
    std::unordered_map<const void*, int> ids;
    std::vector<const WbxFileTexture*> fileTextures;
    std::vector<const WbxLayeredTexture*> layeredTextures;
    std::vector<const WbxSurfaceMaterial*> materials;
    std::vector<const WbxNodeAttribute*> attributes;
    // Embedded media: texture -> entry name.
    std::unordered_map<const WbxFileTexture*, std::string> embedded;
    int nextId = 1;

    int IdOf(const void* object) {
        auto it = ids.find(object);
        if (it != ids.end()) return it->second;
        ids[object] = nextId;
        return nextId++;
    }

    void AddTexture(const WbxTexture* texture) {
        if (!texture || ids.count(texture)) return;
        if (texture->IsLayered()) {
            auto* layered = static_cast<const WbxLayeredTexture*>(texture);
            for (int i = 0; i < layered->GetSrcObjectCount(); ++i) AddTexture(layered->GetSrcObject(i));
            IdOf(texture);
            layeredTextures.push_back(layered);
        } else {
            IdOf(texture);
            fileTextures.push_back(static_cast<const WbxFileTexture*>(texture));
        }
    }

    void AddProperty(const WbxProperty& property) {
        for (int i = 0; i < property.GetSrcObjectCount(); ++i) AddTexture(property.GetSrcObject(i));
    }

    void Collect(const WbxNode* node) {
        for (int i = 0; i < node->GetMaterialCount(); ++i) {
            const WbxSurfaceMaterial* m = node->GetMaterial(i);
            if (ids.count(m)) continue;
            for (const WbxProperty& p : m->Properties()) AddProperty(p);
            IdOf(m);
            materials.push_back(m);
        }
        for (int i = 0; i < node->GetNodeAttributeCount(); ++i) {
            const WbxNodeAttribute* a = node->GetNodeAttributeByIndex(i);
            if (ids.count(a)) continue;
            if (a->GetAttributeType() == WbxNodeAttribute::eCamera)
                AddProperty(static_cast<const WbxCamera*>(a)->ForegroundTexture);
            IdOf(a);
            attributes.push_back(a);
        }
        for (int i = 0; i < node->GetChildCount(); ++i) Collect(node->GetChild(i));
    }

    void Connections(const WbxProperty& property) {
        for (int i = 0; i < property.GetSrcObjectCount(); ++i) {
            printer.OpenElement("connect");
            printer.PushAttribute("ref", IdOf(property.GetSrcObject(i)));
            printer.CloseElement();
        }
    }

    template <typename T>
    void Layer(const char* kind, const WbxLayerElement<T>* layer) {
        if (!layer) return;
        printer.OpenElement("layer");
        printer.PushAttribute("kind", kind);
        printer.PushAttribute("name", layer->name.c_str());
        printer.PushAttribute("mapping", static_cast<int>(layer->mapping));
        printer.PushAttribute("reference", static_cast<int>(layer->reference));
        std::string text;
        for (const T& v : layer->direct) {
            if constexpr (std::is_same_v<T, int>) {
                AppendNumber(text, v);
                text += ' ';
            } else {
                for (size_t k = 0; k < sizeof(v.data) / sizeof(double); ++k) {
                    AppendNumber(text, v.data[k]);
                    text += ' ';
                }
            }
        }
        TextElement("direct", text);
        IntListElement("index", layer->index);
        printer.CloseElement();
    }

    // An element holding only the text.
    void TextElement(const char* tag, const std::string& text) {
        printer.OpenElement(tag);
        printer.PushText(text.c_str());
        printer.CloseElement();
    }

    // An element holding the numbers, each followed by a space.
    template <typename Ints>
    void IntListElement(const char* tag, const Ints& values) {
        std::string text;
        for (int v : values) {
            AppendNumber(text, v);
            text += ' ';
        }
        TextElement(tag, text);
    }

    void Mesh(const WbxMesh* mesh) {
        printer.OpenElement("mesh");
        printer.PushAttribute("id", IdOf(mesh));
        printer.PushAttribute("name", mesh->GetName());
        std::string text;
        text.reserve(mesh->ControlPoints().size() * 40);
        for (const WbxVector4& p : mesh->ControlPoints())
            for (int k = 0; k < 4; ++k) {
                AppendNumber(text, p[k]);
                text += ' ';
            }
        TextElement("points", text);
        IntListElement("polygonStarts", mesh->PolygonStarts());
        IntListElement("polygonVertices", mesh->PolygonVertices());
        Layer("material", mesh->GetElementMaterial());
        Layer("normal", mesh->GetElementNormal());
        Layer("tangent", mesh->GetElementTangent());
        Layer("binormal", mesh->GetElementBinormal());
        for (int i = 0; i < mesh->GetElementUVCount(); ++i) Layer("uv", mesh->GetElementUV(i));
        printer.CloseElement();
    }

    void Camera(const WbxCamera* c) {
        printer.OpenElement("camera");
        printer.PushAttribute("id", IdOf(c));
        printer.PushAttribute("name", c->GetName());
        printer.PushAttribute("apertureMode", c->apertureMode);
        printer.PushAttribute("apertureWidth", c->apertureWidth);
        printer.PushAttribute("apertureHeight", c->apertureHeight);
        printer.PushAttribute("aspectMode", c->aspectMode);
        printer.PushAttribute("aspectWidth", c->aspectWidth);
        printer.PushAttribute("aspectHeight", c->aspectHeight);
        printer.PushAttribute("pixelRatio", c->pixelRatio);
        printer.PushAttribute("squeezeRatio", c->squeezeRatio);
        printer.PushAttribute("nearPlane", c->nearPlane);
        printer.PushAttribute("farPlane", c->farPlane);
        printer.PushAttribute("focalLength", c->focalLength);
        printer.PushAttribute("frontPlaneDistance", c->frontPlaneDistance);
        printer.PushAttribute("frontPlaneDistanceMode", c->frontPlaneDistanceMode);
        printer.PushAttribute("frontPlateCentered", c->frontPlateCentered);
        printer.PushAttribute("frontPlateFitImage", c->frontPlateFitImage);
        printer.PushAttribute("frontPlateKeepRatio", c->frontPlateKeepRatio);
        printer.PushAttribute("showFrontPlate", c->showFrontPlate);
        printer.PushAttribute("frontPlateVisible", c->frontPlateVisible);
        printer.PushAttribute("frontPlateWidth", c->frontPlateWidth);
        printer.PushAttribute("frontPlateHeight", c->frontPlateHeight);
        Connections(c->ForegroundTexture);
        printer.CloseElement();
    }

    void Node(const WbxNode* node) {
        printer.OpenElement("node");
        printer.PushAttribute("name", node->GetName());
        printer.PushAttribute("translation", Vector4Text(node->LclTranslation).c_str());
        printer.PushAttribute("rotation", Vector4Text(node->LclRotation).c_str());
        printer.PushAttribute("scaling", Vector4Text(node->LclScaling).c_str());
        printer.PushAttribute("postRotation", Vector4Text(node->GetPostRotation(WbxNode::eSourcePivot)).c_str());
        printer.PushAttribute("rotationActive", node->RotationActive);
        printer.PushAttribute("geometricTranslation", Vector4Text(node->GetGeometricTranslation(WbxNode::eSourcePivot)).c_str());
        printer.PushAttribute("geometricRotation", Vector4Text(node->GetGeometricRotation(WbxNode::eSourcePivot)).c_str());
        printer.PushAttribute("geometricScaling", Vector4Text(node->GetGeometricScaling(WbxNode::eSourcePivot)).c_str());
        printer.PushAttribute("shading", static_cast<int>(node->GetShadingMode()));
        printer.PushAttribute("visibility", node->visibility);
        printer.PushAttribute("inheritsVisibility", node->inheritsVisibility);
        for (int i = 0; i < node->GetMaterialCount(); ++i) {
            printer.OpenElement("materialRef");
            printer.PushAttribute("ref", IdOf(node->GetMaterial(i)));
            printer.CloseElement();
        }
        for (int i = 0; i < node->GetNodeAttributeCount(); ++i) {
            printer.OpenElement("attributeRef");
            printer.PushAttribute("ref", IdOf(node->GetNodeAttributeByIndex(i)));
            printer.CloseElement();
        }
        for (int i = 0; i < node->GetChildCount(); ++i) Node(node->GetChild(i));
        printer.CloseElement();
    }

    void Write(const WbxScene* scene) {
        printer.PushHeader(false, true);
        printer.OpenElement("wbxscene");
        int major, minor, revision;
        WbxManager::GetFileFormatVersion(major, minor, revision);
        std::string version;
        AppendNumber(version, major);
        version += '.';
        AppendNumber(version, minor);
        version += '.';
        AppendNumber(version, revision);
        printer.PushAttribute("version", version.c_str());
        printer.PushAttribute("name", scene->GetName());
        const WbxGlobalSettings& g = scene->GetGlobalSettings();
        printer.OpenElement("globals");
        printer.PushAttribute("unitScale", g.GetSystemUnit().GetScaleFactor());
        printer.PushAttribute("unitMultiplier", g.GetSystemUnit().GetMultiplier());
        printer.PushAttribute("up", g.GetAxisSystem().GetUpVector());
        printer.PushAttribute("front", g.GetAxisSystem().GetFrontVector());
        printer.PushAttribute("coord", g.GetAxisSystem().GetCoorSystem());
        printer.CloseElement();

        printer.OpenElement("textures");
        for (const WbxFileTexture* t : fileTextures) {
            printer.OpenElement("file");
            printer.PushAttribute("id", IdOf(t));
            printer.PushAttribute("name", t->GetName());
            auto e = embedded.find(t);
            printer.PushAttribute("file", e == embedded.end() ? t->GetFileName() : BaseName(t->GetFileName()).c_str());
            if (e != embedded.end()) printer.PushAttribute("embedded", e->second.c_str());
            printer.PushAttribute("use", static_cast<int>(t->GetTextureUse()));
            printer.PushAttribute("mapping", static_cast<int>(t->GetMappingType()));
            printer.PushAttribute("materialUse", static_cast<int>(t->GetMaterialUse()));
            printer.PushAttribute("swapUV", t->GetSwapUV());
            std::string s;
            AppendNumber(s, t->GetTranslation()[0]);
            s += ' ';
            AppendNumber(s, t->GetTranslation()[1]);
            printer.PushAttribute("translation", s.c_str());
            s.clear();
            AppendNumber(s, t->GetScale()[0]);
            s += ' ';
            AppendNumber(s, t->GetScale()[1]);
            printer.PushAttribute("scale", s.c_str());
            const WbxDouble3 r = t->GetRotation();
            printer.PushAttribute("rotation", Vector4Text(WbxVector4(r[0], r[1], r[2])).c_str());
            printer.PushAttribute("uvSet", t->GetUVSet());
            printer.CloseElement();
        }
        for (const WbxLayeredTexture* t : layeredTextures) {
            printer.OpenElement("layered");
            printer.PushAttribute("id", IdOf(t));
            printer.PushAttribute("name", t->GetName());
            for (int i = 0; i < t->GetSrcObjectCount(); ++i) {
                printer.OpenElement("layer");
                printer.PushAttribute("ref", IdOf(t->GetSrcObject(i)));
                printer.CloseElement();
            }
            printer.CloseElement();
        }
        printer.CloseElement();

        printer.OpenElement("materials");
        for (const WbxSurfaceMaterial* m : materials) {
            printer.OpenElement("material");
            printer.PushAttribute("id", IdOf(m));
            printer.PushAttribute("name", m->GetName());
            printer.PushAttribute("model", m->GetShadingModel());
            for (const WbxProperty& p : m->Properties()) {
                printer.OpenElement("property");
                printer.PushAttribute("name", p.GetName().c_str());
                std::string value;
                for (int k = 0; k < p.GetComponents(); ++k) {
                    if (k) value += ' ';
                    AppendNumber(value, p.Get()[k]);
                }
                printer.PushAttribute("value", value.c_str());
                Connections(p);
                printer.CloseElement();
            }
            printer.CloseElement();
        }
        printer.CloseElement();

        printer.OpenElement("attributes");
        for (const WbxNodeAttribute* a : attributes) {
            if (a->GetAttributeType() == WbxNodeAttribute::eMesh) Mesh(static_cast<const WbxMesh*>(a));
            else if (a->GetAttributeType() == WbxNodeAttribute::eCamera) Camera(static_cast<const WbxCamera*>(a));
        }
        printer.CloseElement();
        Node(scene->GetRootNode());
        printer.CloseElement();
    }
};

// ---- reading

class SceneReader {
public:
    SceneReader(WbxManager* manager, WbxScene* scene, const std::string& mediaFolder)
        : manager_(manager), scene_(scene), mediaFolder_(mediaFolder) {}

    std::string error;
    // Embedded entries to unpack: entry name -> file name in the media folder.
    std::vector<std::pair<std::string, std::string>> media;

    // False with the first fault in `error`; an integer attribute that is no number in the
    // range of int is a fault too.
    bool Read(const tinyxml2::XMLDocument& doc, int version[3]) { return ReadScene(doc, version) && error.empty(); }

private:
    bool ReadScene(const tinyxml2::XMLDocument& doc, int version[3]) {
        const tinyxml2::XMLElement* root = doc.FirstChildElement("wbxscene");
        if (!root) return Fail("no scene element");
        if (const char* v = root->Attribute("version")) {
            // Three whole numbers in the range of int, separated by dots.
            const char* p = v;
            const char* end = v + std::strlen(v);
            for (int k = 0; k < 3; ++k) {
                const auto result = std::from_chars(p, end, version[k]);
                if (result.ec != std::errc() || (k < 2 && (result.ptr == end || *result.ptr != '.')))
                    return Fail("bad version");
                p = result.ptr + (k < 2 ? 1 : 0);
            }
        }
        if (const char* name = root->Attribute("name")) scene_->SetName(name);
        if (const tinyxml2::XMLElement* g = root->FirstChildElement("globals")) {
            const double scale = g->DoubleAttribute("unitScale", 1.0), multiplier = g->DoubleAttribute("unitMultiplier", 1.0);
            if (!(scale > 0.0) || !(multiplier > 0.0)) return Fail("bad system unit");
            scene_->GetGlobalSettings().SetSystemUnit(WbxSystemUnit(scale, multiplier));
            WbxAxisSystem axes(Int(g, "up", 1), Int(g, "front", 2), Int(g, "coord", 1));
            if (!axes.IsValid()) return Fail("bad axis system");
            scene_->GetGlobalSettings().SetAxisSystem(axes);
        }
        if (const tinyxml2::XMLElement* t = root->FirstChildElement("textures"))
            if (!Textures(t)) return false;
        if (const tinyxml2::XMLElement* m = root->FirstChildElement("materials"))
            if (!Materials(m)) return false;
        if (const tinyxml2::XMLElement* a = root->FirstChildElement("attributes"))
            if (!Attributes(a)) return false;
        const tinyxml2::XMLElement* node = root->FirstChildElement("node");
        if (!node) return Fail("no root node");
        return Node(node, scene_->GetRootNode());
    }

    bool Fail(const std::string& text) {
        if (error.empty()) error = text;
        return false;
    }

    // An integer attribute, or `fallback` when it is absent; text that is no whole number in
    // the range of int fails the read with its reason.
    int Int(const tinyxml2::XMLElement* e, const char* name, int fallback) {
        const char* text = e->Attribute(name);
        if (!text) return fallback;
        const char* p = text;
        const char* end = text + std::strlen(text);
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
        while (end > p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
        if (p < end && *p == '+') ++p;
        int value = 0;
        const auto result = std::from_chars(p, end, value);
        if (p == end || result.ec != std::errc() || result.ptr != end) {
            const std::string shown(text, std::min<size_t>(std::strlen(text), 40));
            Fail(std::string("attribute '") + name + "' of <" + e->Name() + "> is not an integer in range: '" + shown +
                 "'");
            return fallback;
        }
        return value;
    }

    bool Register(const tinyxml2::XMLElement* e, void* object) {
        const int id = Int(e, "id", 0);
        if (id <= 0 || objects_.count(id)) return Fail("bad object id");
        objects_[id] = object;
        return true;
    }

    template <typename T>
    T* Ref(const tinyxml2::XMLElement* e, const std::unordered_map<int, T*>& table) {
        auto it = table.find(Int(e, "ref", 0));
        return it == table.end() ? nullptr : it->second;
    }

    bool Textures(const tinyxml2::XMLElement* list) {
        for (const tinyxml2::XMLElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement()) {
            const std::string tag = e->Name();
            if (tag == "file") {
                WbxFileTexture* t = WbxFileTexture::Create(manager_, e->Attribute("name"));
                if (!Register(e, t)) return false;
                textures_[Int(e, "id", 0)] = t;
                fileTextures_[Int(e, "id", 0)] = t;
                std::string file = e->Attribute("file") ? e->Attribute("file") : "";
                if (const char* entry = e->Attribute("embedded")) {
                    const std::string entryName = entry;
                    if (entryName.rfind(kMediaPrefix, 0) != 0) return Fail("bad media entry");
                    const std::string fileName = entryName.substr(std::strlen(kMediaPrefix));
                    if (!IsSafeMediaName(fileName)) return Fail("bad media entry");
                    media.emplace_back(entryName, fileName);
                    file = mediaFolder_ + "/" + fileName;
                }
                t->SetFileName(file.c_str());
                t->SetTextureUse(static_cast<WbxTexture::ETextureUse>(Int(e, "use", 0)));
                t->SetMappingType(static_cast<WbxTexture::EMappingType>(Int(e, "mapping", 6)));
                t->SetMaterialUse(static_cast<WbxFileTexture::EMaterialUse>(Int(e, "materialUse", 0)));
                t->SetSwapUV(e->BoolAttribute("swapUV", false));
                double tr[2] = {0, 0}, sc[2] = {1, 1}, rot[3] = {0, 0, 0};
                if (!ReadDoubles(e, "translation", tr, 2) || !ReadDoubles(e, "scale", sc, 2) ||
                    !ReadDoubles(e, "rotation", rot, 3))
                    return Fail("bad texture placement");
                t->SetTranslation(tr[0], tr[1]);
                t->SetScale(sc[0], sc[1]);
                t->SetRotation(rot[0], rot[1], rot[2]);
                t->SetUVSet(e->Attribute("uvSet"));
            } else if (tag == "layered") {
                WbxLayeredTexture* t = WbxLayeredTexture::Create(manager_, e->Attribute("name"));
                if (!Register(e, t)) return false;
                textures_[Int(e, "id", 0)] = t;
                for (const tinyxml2::XMLElement* l = e->FirstChildElement("layer"); l; l = l->NextSiblingElement("layer")) {
                    WbxFileTexture* layer = Ref(l, fileTextures_);
                    if (!layer) return Fail("bad texture reference");
                    t->ConnectSrcObject(layer);
                }
            }
        }
        return true;
    }

    bool Connect(const tinyxml2::XMLElement* e, WbxProperty& property) {
        for (const tinyxml2::XMLElement* c = e->FirstChildElement("connect"); c; c = c->NextSiblingElement("connect")) {
            WbxTexture* t = Ref(c, textures_);
            if (!t) return Fail("bad texture reference");
            property.ConnectSrcObject(t);
        }
        return true;
    }

    bool Materials(const tinyxml2::XMLElement* list) {
        for (const tinyxml2::XMLElement* e = list->FirstChildElement("material"); e; e = e->NextSiblingElement("material")) {
            const char* model = e->Attribute("model");
            WbxSurfaceMaterial* m = nullptr;
            if (model && std::strcmp(model, "lambert") == 0)
                m = WbxSurfaceLambert::Create(manager_, e->Attribute("name"));
            else
                m = WbxSurfacePhong::Create(manager_, e->Attribute("name"));
            if (!Register(e, m)) return false;
            materials_[Int(e, "id", 0)] = m;
            for (const tinyxml2::XMLElement* p = e->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
                WbxProperty& property = m->FindProperty(p->Attribute("name"));
                if (!property.IsValid()) continue;
                std::vector<double> values;
                if (!ParseNumbers(p->Attribute("value"), values) || values.size() != static_cast<size_t>(property.GetComponents()))
                    return Fail("bad material property");
                WbxDouble3 v{0, 0, 0};
                for (size_t k = 0; k < values.size(); ++k) v[k] = values[k];
                property.Set(v);
                if (!Connect(p, property)) return false;
            }
        }
        return true;
    }

    template <typename T>
    bool Layer(const tinyxml2::XMLElement* e, WbxLayerElement<T>& layer) {
        layer.name = e->Attribute("name") ? e->Attribute("name") : "";
        const int mapping = Int(e, "mapping", 1), reference = Int(e, "reference", 0);
        if (mapping < 0 || mapping > 4 || reference < 0 || reference > 1) return Fail("bad layer mode");
        layer.mapping = static_cast<typename WbxLayerElement<T>::EMappingMode>(mapping);
        layer.reference = static_cast<typename WbxLayerElement<T>::EReferenceMode>(reference);
        const tinyxml2::XMLElement* direct = e->FirstChildElement("direct");
        const tinyxml2::XMLElement* index = e->FirstChildElement("index");
        if (!ParseNumbers(index ? index->GetText() : nullptr, layer.index)) return Fail("bad layer index");
        if constexpr (std::is_same_v<T, int>) {
            if (!ParseNumbers(direct ? direct->GetText() : nullptr, layer.direct)) return Fail("bad layer values");
        } else {
            constexpr size_t width = sizeof(T::data) / sizeof(double);
            std::vector<double> values;
            if (!ParseNumbers(direct ? direct->GetText() : nullptr, values) || values.size() % width)
                return Fail("bad layer values");
            layer.direct.resize(values.size() / width);
            for (size_t i = 0; i < layer.direct.size(); ++i)
                for (size_t k = 0; k < width; ++k) layer.direct[i].data[k] = values[i * width + k];
        }
        return true;
    }

    bool Mesh(const tinyxml2::XMLElement* e) {
        WbxMesh* mesh = WbxMesh::Create(manager_, e->Attribute("name"));
        if (!Register(e, mesh)) return false;
        attributes_[Int(e, "id", 0)] = mesh;
        std::vector<double> points;
        const tinyxml2::XMLElement* p = e->FirstChildElement("points");
        if (!ParseNumbers(p ? p->GetText() : nullptr, points) || points.size() % 4) return Fail("bad control points");
        if (points.size() / 4 > static_cast<size_t>(INT32_MAX)) return Fail("too many control points");
        std::vector<WbxVector4>& cps = mesh->ControlPoints();
        cps.resize(points.size() / 4);
        for (size_t i = 0; i < cps.size(); ++i) cps[i] = WbxVector4(points[4 * i], points[4 * i + 1], points[4 * i + 2], points[4 * i + 3]);
        std::vector<int> starts, vertices;
        const tinyxml2::XMLElement* s = e->FirstChildElement("polygonStarts");
        const tinyxml2::XMLElement* v = e->FirstChildElement("polygonVertices");
        if (!ParseNumbers(s ? s->GetText() : nullptr, starts) || !ParseNumbers(v ? v->GetText() : nullptr, vertices))
            return Fail("bad polygons");
        // Polygons must tile the corner list in order and name existing control points.
        for (size_t i = 0; i < starts.size(); ++i) {
            const long next = i + 1 < starts.size() ? starts[i + 1] : static_cast<long>(vertices.size());
            if (starts[i] < 0 || starts[i] > next || (i == 0 && starts[0] != 0)) return Fail("bad polygon starts");
        }
        if (starts.empty() && !vertices.empty()) return Fail("bad polygon starts");
        for (int c : vertices)
            if (c < 0 || c >= static_cast<int>(cps.size())) return Fail("polygon vertex out of range");
        mesh->SetPolygons(std::move(starts), std::move(vertices));
        for (const tinyxml2::XMLElement* l = e->FirstChildElement("layer"); l; l = l->NextSiblingElement("layer")) {
            const std::string kind = l->Attribute("kind") ? l->Attribute("kind") : "";
            bool ok = true;
            if (kind == "material") ok = Layer(l, *mesh->CreateElementMaterial());
            else if (kind == "normal") ok = Layer(l, *mesh->CreateElementNormal());
            else if (kind == "tangent") ok = Layer(l, *mesh->CreateElementTangent());
            else if (kind == "binormal") ok = Layer(l, *mesh->CreateElementBinormal());
            else if (kind == "uv") ok = Layer(l, *mesh->CreateElementUV(l->Attribute("name")));
            if (!ok) return false;
        }
        return true;
    }

    bool Camera(const tinyxml2::XMLElement* e) {
        WbxCamera* c = WbxCamera::Create(manager_, e->Attribute("name"));
        if (!Register(e, c)) return false;
        attributes_[Int(e, "id", 0)] = c;
        c->apertureMode = Int(e, "apertureMode", c->apertureMode);
        c->apertureWidth = e->DoubleAttribute("apertureWidth", c->apertureWidth);
        c->apertureHeight = e->DoubleAttribute("apertureHeight", c->apertureHeight);
        c->aspectMode = Int(e, "aspectMode", c->aspectMode);
        c->aspectWidth = e->DoubleAttribute("aspectWidth", c->aspectWidth);
        c->aspectHeight = e->DoubleAttribute("aspectHeight", c->aspectHeight);
        c->pixelRatio = e->DoubleAttribute("pixelRatio", c->pixelRatio);
        c->squeezeRatio = e->DoubleAttribute("squeezeRatio", c->squeezeRatio);
        c->nearPlane = e->DoubleAttribute("nearPlane", c->nearPlane);
        c->farPlane = e->DoubleAttribute("farPlane", c->farPlane);
        c->focalLength = e->DoubleAttribute("focalLength", c->focalLength);
        c->frontPlaneDistance = e->DoubleAttribute("frontPlaneDistance", c->frontPlaneDistance);
        c->frontPlaneDistanceMode = Int(e, "frontPlaneDistanceMode", c->frontPlaneDistanceMode);
        c->frontPlateCentered = e->BoolAttribute("frontPlateCentered", false);
        c->frontPlateFitImage = e->BoolAttribute("frontPlateFitImage", false);
        c->frontPlateKeepRatio = e->BoolAttribute("frontPlateKeepRatio", false);
        c->showFrontPlate = e->BoolAttribute("showFrontPlate", false);
        c->frontPlateVisible = e->BoolAttribute("frontPlateVisible", false);
        c->frontPlateWidth = e->DoubleAttribute("frontPlateWidth", 0.0);
        c->frontPlateHeight = e->DoubleAttribute("frontPlateHeight", 0.0);
        return Connect(e, c->ForegroundTexture);
    }

    bool Attributes(const tinyxml2::XMLElement* list) {
        for (const tinyxml2::XMLElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement()) {
            const std::string tag = e->Name();
            if (tag == "mesh" && !Mesh(e)) return false;
            if (tag == "camera" && !Camera(e)) return false;
        }
        return true;
    }

    bool Node(const tinyxml2::XMLElement* e, WbxNode* node) {
        node->SetName(e->Attribute("name") ? e->Attribute("name") : "");
        WbxVector4 post = node->GetPostRotation(WbxNode::eSourcePivot);
        WbxVector4 gt = node->GetGeometricTranslation(WbxNode::eSourcePivot);
        WbxVector4 gr = node->GetGeometricRotation(WbxNode::eSourcePivot);
        WbxVector4 gs = node->GetGeometricScaling(WbxNode::eSourcePivot);
        if (!ReadVector(e, "translation", node->LclTranslation) || !ReadVector(e, "rotation", node->LclRotation) ||
            !ReadVector(e, "scaling", node->LclScaling) || !ReadVector(e, "postRotation", post) ||
            !ReadVector(e, "geometricTranslation", gt) || !ReadVector(e, "geometricRotation", gr) ||
            !ReadVector(e, "geometricScaling", gs))
            return Fail("bad node transform");
        node->SetPostRotation(WbxNode::eSourcePivot, post);
        node->SetGeometricTranslation(WbxNode::eSourcePivot, gt);
        node->SetGeometricRotation(WbxNode::eSourcePivot, gr);
        node->SetGeometricScaling(WbxNode::eSourcePivot, gs);
        node->RotationActive = e->BoolAttribute("rotationActive", false);
        node->SetShadingMode(static_cast<WbxNode::EShadingMode>(Int(e, "shading", 0)));
        node->visibility = e->BoolAttribute("visibility", true);
        node->inheritsVisibility = e->BoolAttribute("inheritsVisibility", true);
        for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            const std::string tag = c->Name();
            if (tag == "materialRef") {
                WbxSurfaceMaterial* m = Ref(c, materials_);
                if (!m) return Fail("bad material reference");
                node->AddMaterial(m);
            } else if (tag == "attributeRef") {
                WbxNodeAttribute* a = Ref(c, attributes_);
                if (!a) return Fail("bad attribute reference");
                node->AddNodeAttribute(a);
            } else if (tag == "node") {
                WbxNode* child = WbxNode::Create(manager_, "");
                node->AddChild(child);
                if (!Node(c, child)) return false;
            }
        }
        return true;
    }

    WbxManager* manager_;
    WbxScene* scene_;
    std::string mediaFolder_;
    std::unordered_map<int, void*> objects_;
    std::unordered_map<int, WbxTexture*> textures_;
    std::unordered_map<int, WbxFileTexture*> fileTextures_;
    std::unordered_map<int, WbxSurfaceMaterial*> materials_;
    std::unordered_map<int, WbxNodeAttribute*> attributes_;
};

// The sizes every entry of the archive records, against the limits; false with the reason
// when one of them is past them.
bool WithinArchiveLimits(unzFile zip, unsigned long long fileSize, std::string& why) {
    unsigned long long total = 0;
    int at = unzGoToFirstFile(zip);
    for (; at == UNZ_OK; at = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        const bool stored = info.compression_method == 0;
        if (info.compressed_size > fileSize ||
            (stored ? info.uncompressed_size != info.compressed_size
                    : info.uncompressed_size > info.compressed_size * kMaxDeflateRatio + 1024)) {
            why = "an entry records " + std::to_string(info.uncompressed_size) + " bytes unpacked from " +
                  std::to_string(info.compressed_size) + " packed";
            return false;
        }
        total += info.uncompressed_size;
        if (total > std::max(kSmallArchiveBytes, fileSize * kMaxExpansionRatio)) {
            why = "its entries would unpack to more than " + std::to_string(kMaxExpansionRatio) + " times its " +
                  std::to_string(fileSize) + " bytes";
            return false;
        }
    }
    if (at != UNZ_END_OF_LIST_OF_FILE) {
        why = "its directory is damaged";
        return false;
    }
    return true;
}

// Opens the archive at the path when it is within the limits; null with the reason otherwise.
unzFile OpenWithinLimits(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file: " + path;
        return nullptr;
    }
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) {
        why = "not a scene archive: " + path;
        return nullptr;
    }
    std::string cause;
    if (!WithinArchiveLimits(zip, static_cast<unsigned long long>(st.st_size), cause)) {
        unzClose(zip);
        why = "refused " + path + ": " + cause;
        return nullptr;
    }
    return zip;
}

// Reads the current zip entry whole; false when larger than the limit or damaged.
bool ReadCurrentEntry(unzFile zip, unsigned long long limit, std::string& out) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (info.uncompressed_size > limit) return false;
    limit = info.uncompressed_size;  // no more than the entry records
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    out.clear();
    // The size is what the archive claims: room for more than a few megabytes is taken only
    // as the entry's bytes arrive.
    out.reserve(static_cast<size_t>(std::min(info.uncompressed_size, kMaxReservedBytes)));
    char buffer[1 << 16];
    bool ok = true;
    while (true) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        if (out.size() + n > limit) { ok = false; break; }
        out.append(buffer, n);
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;  // CRC mismatch
    return ok;
}

// An entry's record dated now, in local time as zip dates are.
zip_fileinfo InfoDatedNow() {
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) && local.tm_year + 1900 >= 1980) {
        info.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
    } else {
        info.tmz_date.tm_mday = 1;  // the earliest date a zip can hold: 1980-01-01
        info.tmz_date.tm_year = 1980;
    }
    return info;
}

bool WriteEntry(zipFile zip, const char* name, const char* data, size_t size, bool compress) {
    zip_fileinfo info = InfoDatedNow();
    if (zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, compress ? Z_DEFLATED : 0,
                              compress ? 1 : 0, size >= 0xffffffffu) != ZIP_OK)
        return false;
    bool ok = true;
    while (size > 0 && ok) {
        const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        ok = zipWriteInFileInZip(zip, data, chunk) == ZIP_OK;
        data += chunk;
        size -= chunk;
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        out.append(buffer, n);
        if (out.size() > kMaxMediaBytes) break;
    }
    const bool ok = !std::ferror(f) && out.size() <= kMaxMediaBytes;
    std::fclose(f);
    return ok;
}

// A texture is embedded only when it is a regular file that decodes as a picture.
bool IsPictureFile(const std::string& path) {
    if (!IsRegularFile(path) || !Quarvel::Dorimund::IO::PngFileChunksAreSound(path)) return false;
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    return !reader.read().isNull();
}

// Only pictures are unpacked from a scene file.
bool IsPictureData(const std::string& bytes) {
    // A damaged PNG could make the reader reserve what a chunk claims before it finds the end.
    if (!Quarvel::Dorimund::IO::PngChunksAreSound(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
        return false;
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // It must decode, within the size any picture may declare.
    const QSize size = reader.size();
    return reader.canRead() && size.isValid() &&
           Quarvel::Dorimund::IO::withinDecodeLimits(static_cast<unsigned long long>(size.width()),
                                                     static_cast<unsigned long long>(size.height())) &&
           !reader.read().isNull();
}

bool WriteMediaFile(const std::string& path, const std::string& bytes) {
    // A new file only: never one that is there, never through a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

}  // namespace

// ---- importer

bool WbxImporter::Initialize(const char* path, int, WbxIOSettings* settings) {
    initialized_ = false;
    status_.Clear();
    path_ = path ? path : "";
    settings_ = settings;
    if (!IsRegularFile(path_)) {
        status_.SetCode(WbxStatus::eInvalidFile, "not a regular file: " + path_);
        return false;
    }
    std::string why;
    unzFile zip = OpenWithinLimits(path_, why);
    if (!zip) {
        status_.SetCode(WbxStatus::eInvalidFile, why);
        return false;
    }
    const bool found = unzLocateFile(zip, kSceneEntry, 1) == UNZ_OK;
    unzClose(zip);
    if (!found) {
        status_.SetCode(WbxStatus::eInvalidFile, "no scene document in " + path_);
        return false;
    }
    initialized_ = true;
    return true;
}

void WbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
    major = version_[0];
    minor = version_[1];
    revision = version_[2];
}

bool WbxImporter::Import(WbxScene* scene, bool) {
    if (!initialized_ || !scene) {
        status_.SetCode(WbxStatus::eInvalidParameter, "importer not initialised");
        return false;
    }
    std::string why;
    unzFile zip = OpenWithinLimits(path_, why);
    if (!zip) {
        status_.SetCode(WbxStatus::eInvalidFile, why);
        return false;
    }
    std::string xml;
    const bool read = unzLocateFile(zip, kSceneEntry, 1) == UNZ_OK && ReadCurrentEntry(zip, kMaxSceneBytes, xml);
    if (!read) {
        unzClose(zip);
        status_.SetCode(WbxStatus::eInvalidFile, "damaged scene document");
        return false;
    }
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        unzClose(zip);
        status_.SetCode(WbxStatus::eInvalidFile, std::string("scene document: ") + doc.ErrorStr());
        return false;
    }
    xml.clear();
    xml.shrink_to_fit();
    // Pictures go into a folder of this import's own (QTemporaryDir makes it 0700), named with
    // the process: the folders of imports whose process was killed go first.
    media_.reset();
    namespace staging = quarvel::platform::staging;
    const std::string temporary = QFile::encodeName(QDir::tempPath()).toStdString();
    staging::RemoveStale(temporary, staging::kSceneMediaPrefix, true, staging::Unnumbered::RemoveAfterADay);
    auto media = std::make_shared<QTemporaryDir>(
        QFile::decodeName(staging::Pattern(temporary, staging::kSceneMediaPrefix).c_str()));
    if (!media->isValid()) {
        unzClose(zip);
        status_.SetCode(WbxStatus::eFailure, "cannot make a temporary folder for the pictures: " +
                                                 media->errorString().toStdString());
        return false;
    }
    const std::string mediaFolder = QFile::encodeName(media->path()).toStdString();
    SceneReader reader(GetManager(), scene, mediaFolder);
    if (!reader.Read(doc, version_)) {
        unzClose(zip);
        status_.SetCode(WbxStatus::eInvalidFile, "scene document: " + reader.error);
        return false;
    }
    const bool unpack = !settings_ || settings_->GetBoolProp("Import|AdvOptGrp|FileFormat|Wbx|Texture", true);
    if (unpack && !reader.media.empty()) {
        media_ = media;
        // Pictures that cannot be unpacked leave their textures without a file; the scene stays.
        // The archive's directory is walked once and the first entry of each wanted name
        // unpacked: looking each name up would walk it again for every texture.
        std::unordered_map<std::string, std::string> wanted(reader.media.begin(), reader.media.end());
        std::vector<char> name;
        for (int at = unzGoToFirstFile(zip); at == UNZ_OK && !wanted.empty(); at = unzGoToNextFile(zip)) {
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
            name.assign(info.size_filename + 1, '\0');
            if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) break;
            const auto found = wanted.find(std::string(name.data()));
            if (found == wanted.end()) continue;
            std::string bytes;
            if (ReadCurrentEntry(zip, kMaxMediaBytes, bytes) && IsPictureData(bytes))
                WriteMediaFile(mediaFolder + "/" + found->second, bytes);
            wanted.erase(found);
        }
    }
    unzClose(zip);
    status_.Clear();
    return true;
}

// ---- exporter

bool WbxExporter::Initialize(const char* path, int, WbxIOSettings* settings) {
    initialized_ = false;
    status_.Clear();
    path_ = path ? path : "";
    settings_ = settings;
    if (path_.empty()) {
        status_.SetCode(WbxStatus::eInvalidParameter, "empty path");
        return false;
    }
    struct stat st {};
    const std::string folder = ParentFolder(path_);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(folder.c_str(), W_OK) != 0) {
        status_.SetCode(WbxStatus::eInvalidFile, "folder not writable: " + folder);
        return false;
    }
    if (::stat(path_.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || ::access(path_.c_str(), W_OK) != 0)) {
        status_.SetCode(WbxStatus::eInvalidFile, "file not writable: " + path_);
        return false;
    }
    initialized_ = true;
    return true;
}

bool WbxExporter::Export(WbxScene* scene, bool) {
    if (!initialized_ || !scene || !scene->GetRootNode()) {
        status_.SetCode(WbxStatus::eInvalidParameter, "exporter not initialised");
        return false;
    }
    SceneWriter writer;
    writer.Collect(scene->GetRootNode());
    const bool embed = settings_ && settings_->GetBoolProp("Export|AdvOptGrp|Wbx|EMBEDDED", false);
    std::vector<std::pair<std::string, std::string>> mediaFiles;  // entry, source path
    if (embed) {
        // Each picture file is embedded once, under its own name or, when a picture before it
        // has that name, the name with "-2", "-3"... before the extension.
        std::set<std::string> usedNames;
        std::unordered_map<std::string, std::string> bySource;  // picture file -> entry
        for (const WbxFileTexture* t : writer.fileTextures) {
            const std::string source = t->GetFileName();
            const std::string name = BaseName(source);
            if (!IsSafeMediaName(name)) continue;
            const QString canonical = QFileInfo(QString::fromStdString(source)).canonicalFilePath();
            const std::string key = canonical.isEmpty() ? source : QFile::encodeName(canonical).toStdString();
            const auto done = bySource.find(key);
            if (done != bySource.end()) {
                writer.embedded[t] = done->second;
                continue;
            }
            if (!IsPictureFile(source)) continue;
            const size_t dot = name.find_last_of('.');
            const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
            const std::string extension = stem.size() == name.size() ? std::string() : name.substr(stem.size());
            std::string unique = name;
            for (int n = 2; usedNames.count(unique); ++n) unique = stem + "-" + std::to_string(n) + extension;
            if (!IsSafeMediaName(unique)) continue;
            usedNames.insert(unique);
            const std::string entry = kMediaPrefix + unique;
            writer.embedded[t] = entry;
            bySource[key] = entry;
            mediaFiles.emplace_back(entry, source);
        }
    }
    writer.Write(scene);

    // Written beside the target and renamed over it only when complete.
    const std::string temporary = path_ + ".part";
    errno = 0;
    zipFile zip = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        status_.SetCode(WbxStatus::eFailure, "cannot create " + temporary, errno);
        return false;
    }
    // The first system error of the writes: the zip layer's own results do not say why.
    int error = 0;
    auto attempt = [&error](auto&& step) {
        errno = 0;
        const bool done = step();
        if (!done && error == 0)
            error = errno;
        return done;
    };
    bool ok = attempt([&] {
        return WriteEntry(zip, kSceneEntry, writer.printer.CStr(), static_cast<size_t>(writer.printer.CStrSize() - 1), true);
    });
    for (const auto& [entry, source] : mediaFiles) {
        std::string bytes;
        ok = ok && ReadWholeFile(source, bytes) &&
             attempt([&] { return WriteEntry(zip, entry.c_str(), bytes.data(), bytes.size(), false); });
    }
    ok = attempt([&] { return zipClose(zip, nullptr) == ZIP_OK; }) && ok;
    if (ok) ok = attempt([&] { return std::rename(temporary.c_str(), path_.c_str()) == 0; });
    if (!ok) {
        std::remove(temporary.c_str());
        const bool full = error == ENOSPC || error == EDQUOT;
        status_.SetCode(WbxStatus::eFailure, (full ? "no space left on the disk for " : "cannot write ") + path_, error);
        return false;
    }
    status_.Clear();
    return true;
}

}  // namespace wbxsdk_2015_1
