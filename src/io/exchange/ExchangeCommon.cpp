#include "io/exchange/ExchangeCommon.h"

#include <QFile>
#include <QResource>
#include <QString>

#include <atomic>

#include <cstring>
#include <cwctype>

namespace Zenthor {
namespace IO {

static_assert(sizeof(Objects::Vector3<float>) == 3 * sizeof(float), "positions are packed floats");
static_assert(sizeof(Objects::Vector2<float>) == 2 * sizeof(float), "texture coordinates are packed floats");

Objects::Node* MakeNode(MeshArrays& arrays, const std::wstring& name) {
    auto* node = new Objects::Node(Objects::MeshIndexType32, Objects::kFullResolutionLod);
    if (!name.empty()) node->name = Objects::ZvmBasicString<wchar_t>(name.c_str());
    Objects::RawMesh& mesh = node->mesh;
    const size_t vertices = arrays.vertexCount();
    // Each array goes as soon as it is copied, so at most one is held twice.
    mesh.resizePositions(vertices);
    if (vertices) std::memcpy(static_cast<void*>(mesh.positionsData()), arrays.positions.data(), vertices * 3 * sizeof(float));
    std::vector<float>().swap(arrays.positions);
    if (arrays.normals.size() == vertices * 3 && vertices) {
        mesh.resizeNormals(vertices);
        std::memcpy(static_cast<void*>(mesh.normalsData()), arrays.normals.data(), vertices * 3 * sizeof(float));
    }
    std::vector<float>().swap(arrays.normals);
    if (arrays.texcoords.size() == vertices * 2 && vertices) {
        mesh.resizeTextureCoords(vertices);
        std::memcpy(static_cast<void*>(mesh.textureCoordsData()), arrays.texcoords.data(), vertices * 2 * sizeof(float));
    }
    std::vector<float>().swap(arrays.texcoords);
    if (arrays.colours.size() == vertices && vertices) {
        mesh.resizevertexColors(vertices);
        std::memcpy(mesh.vertexColorsData(), arrays.colours.data(), vertices * sizeof(uint32_t));
    }
    std::vector<uint32_t>().swap(arrays.colours);
    mesh.resizeIndices(arrays.indices.size());
    if (!arrays.indices.empty())
        std::memcpy(mesh.indicesData(), arrays.indices.data(), arrays.indices.size() * sizeof(uint32_t));
    arrays = MeshArrays();
    return node;
}

void ComputeExtents(Objects::Model& model, const std::deque<Objects::Node*>& nodes) {
    Objects::Box<double> extents;
    bool first = true;
    for (Objects::Node* node : nodes) {
        if (node->mesh.positionsSize() == 0) continue;
        node->CalculateBoundingBox();
        if (first) extents = node->bounds;
        else extents.includeBox(node->bounds);
        first = false;
    }
    if (!first) {
        extents.makeCube();
        model.extents = extents;
    }
}

Objects::Group* GroupQueue::Pop() {
    if (nodes_.empty()) return nullptr;
    Objects::Node* node = nodes_.front();
    nodes_.pop_front();
    if (nodes_.empty()) node->lastInStream = true;
    node->CalculateVertexNormals();
    return node;
}

void GroupQueue::Clear() {
    for (Objects::Node* node : nodes_) delete node;
    nodes_.clear();
}

std::string NarrowPath(const std::wstring& path) { return QFile::encodeName(QString::fromStdWString(path)).toStdString(); }

std::wstring FileSuffix(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return std::wstring();
    return path.substr(dot + 1);
}

std::wstring LowerFileSuffix(const std::wstring& path) {
    std::wstring suffix = FileSuffix(path);
    for (wchar_t& c : suffix) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return suffix;
}

const char* const kFileCutWhileRead = "the file was shortened while it was read (is it still being written?)";

#ifdef MW_TEST_AIDS
static std::atomic<void (*)(const std::wstring&)> mappedForLoadHook{nullptr};

void SetMappedForLoadHook(void (*hook)(const std::wstring& path)) { mappedForLoadHook.store(hook); }
#endif

// A file, or a resource compiled into the program (":/..."), which is viewed where it lies when
// it is stored uncompressed.
static bool OpenForLoad(MappedFile& file, const std::wstring& path) {
    const QString name = QString::fromStdWString(path);
    if (name.startsWith(QLatin1Char(':'))) {
        const QResource resource(name);
        if (!resource.isValid() || !resource.data() || resource.compressionAlgorithm() != QResource::NoCompression)
            return false;
        file.view(resource.data(), size_t(resource.size()));
        return true;
    }
    return file.open(NarrowPath(path));
}

bool MapForLoad(MappedFile& file, const std::wstring& path, MeshStatus& status, LoadReport& report) {
    status = Corrupted;
    if (OpenForLoad(file, path)) {
#ifdef MW_TEST_AIDS
        if (auto hook = mappedForLoadHook.load()) hook(path);
#endif
        return true;
    }
    status = FileNotFound;
    ReportFailure(path, "cannot be opened", report);
    return false;
}

void ReportFailure(const std::wstring& path, const std::string& what, LoadReport& report) {
    report.ReportFailure(NarrowPath(path) + ": " + (what.empty() ? std::string("damaged") : what));
}

}  // namespace IO
}  // namespace Zenthor
