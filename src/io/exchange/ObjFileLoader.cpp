#include "io/exchange/ObjFileLoader.h"

#include "io/exchange/ExchangeCommon.h"
#include "topology/ReadProgress.h"

#include <algorithm>

namespace Zenthor {
namespace IO {

class ObjFileLoader::Impl {
public:
    explicit Impl(LoadReport& report) : report(report) {}
    LoadReport& report;
    GroupQueue queue;

    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status, Topology::ReadProgress* progress) {
        queue.Clear();
        MappedFile file;
        if (!MapForLoad(file, path, status, report)) return nullptr;
        Topology::Expect(progress, file.size());
        std::string folder = NarrowPath(path);
        const size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash == 0 ? 1 : slash);

        ObjParseResult parsed;
        const bool parsedWell = ObjParser::Parse(file.chars(), file.size(), folder, parsed, true, progress);
        file.close();
        if (file.cut()) {
            ReportFailure(path, kFileCutWhileRead, report);
            return nullptr;
        }
        const std::string name = NarrowPath(path);
        for (const std::string& warning : parsed.warnings) report.ReportWarning(name + ": " + warning);
        if (!parsedWell) {
            ReportFailure(path, parsed.error, report);
            return nullptr;
        }

        for (const std::string& loss : parsed.losses) report.ReportLoss(name + ": " + loss);
        std::unique_ptr<Objects::Model> model(new Objects::Model());
        model->modelName(path.c_str());
        for (const ObjMaterial& m : parsed.materials) {
            Objects::RawMaterial material(Objects::Color3(m.ambient[0], m.ambient[1], m.ambient[2]),
                                          Objects::Color3(m.diffuse[0], m.diffuse[1], m.diffuse[2]),
                                          Objects::Color3(m.specular[0], m.specular[1], m.specular[2]), m.opacity,
                                          m.glossiness);
            material.materialName(m.name.c_str());
            material.textureTag(m.texturePath.c_str());
            model->materials.push_back(material);
        }
        model->nodeCount = static_cast<int>(parsed.groups.size());
        std::vector<Objects::Node*> nodes;
        for (ObjGroup& group : parsed.groups) {
            if (group.mesh.positions.empty() && group.mesh.indices.empty()) continue;
            nodes.push_back(MakeNode(group.mesh, group.name));
        }
        std::stable_sort(nodes.begin(), nodes.end(), [](const Objects::Node* a, const Objects::Node* b) {
            return a->mesh.positionsSize() > b->mesh.positionsSize();
        });
        for (Objects::Node* node : nodes) queue.Push(node);
        ComputeExtents(*model, queue.Nodes());
        status = InProgress;
        return model.release();
    }
};

ObjFileLoader::ObjFileLoader() : m_impl(nullptr) { GetMeshIOService()->RegisterFileLoader(this); }

ObjFileLoader::ObjFileLoader(LoadReport& report) : m_impl(new Impl(report)) {}

ObjFileLoader::~ObjFileLoader() {
    if (!m_impl) GetMeshIOService()->DeregisterFileLoader(this);
    delete m_impl;
}

const wchar_t* ObjFileLoader::FileExtension() const { return L"obj"; }

std::unique_ptr<IFileLoader> ObjFileLoader::NewLoad(LoadReport& report) const {
    return std::unique_ptr<IFileLoader>(new ObjFileLoader(report));
}

Objects::Model* ObjFileLoader::LoadStream(const std::wstring& path, MeshStatus& status) {
    return LoadStreamCounted(path, status, nullptr);
}

Objects::Model* ObjFileLoader::LoadStreamCounted(const std::wstring& path, MeshStatus& status,
                                                   Topology::ReadProgress* progress) {
    if (!m_impl) {  // the registered loader reads nothing itself
        status = Corrupted;
        return nullptr;
    }
    return m_impl->LoadStream(path, status, progress);
}

Objects::Group* ObjFileLoader::ReadGroup() { return m_impl ? m_impl->queue.Pop() : nullptr; }

void ObjFileLoader::UnloadStream() {
    if (m_impl) m_impl->queue.Clear();
}

bool ObjFileLoader::EndOfStream() const { return !m_impl || m_impl->queue.Empty(); }

static ObjFileLoader objFileLoader;

}  // namespace IO
}  // namespace Zenthor
