#include "tools/converter/ZVMConverter.h"
// Before Qt: TBB's names clash with its keyword macros.
#include "tools/converter/Util.h"

#include "common/ZVString.h"
#include "common/ZVUnitService.h"
#include "io/exchange/ObjNames.h"
#include "io/package/MeshIOService.h"
#include "objects/FileUtil.h"
#include "objects/Metadata.h"
#include "objects/Util.h"
#include "objects/ZvmBasicString.h"
#include "platform/pkz/Staging.h"
#ifdef MW_TEST_AIDS
#include "platform/pkz/Zip.h"
#endif
#include "topology/ZvmVertex.h"
#include "topology/CheckedFile.h"
#include "topology/MeshPages.h"
#include "topology/OpenMeshUtility.h"
#include "topology/ReadProgress.h"
#include "topology/ZvmDecimater.h"
#include "tools/converter/FileNames.h"
#include "tools/converter/ZVMWriter.h"
#include "tools/converter/vskOctree.h"

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Tools/Utils/Timer.hh>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>
#include <QTemporaryDir>

#include <boost/program_options.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <map>
#include <memory>
#include <set>

using namespace Zenthor::Objects;
using Zenthor::Topology::ZvmOMTopology;
using Quarvel::Dorimund::Common::ZVString;
using Quarvel::Dorimund::Common::ZVUnitService;
namespace po = boost::program_options;

namespace {

// Names a loss on standard error and keeps it for the exit status.
void ReportLoss(ConversionContext& context, const std::string& what)
{
    std::cerr << "Lost: " << what << "\n";
    context.losses.push_back(what);
}

// Full-resolution vertices of the model that hold the per-vertex array.
std::size_t VerticesWith(const Model& model, std::size_t (RawMesh::*size)() const)
{
    std::size_t count = 0;
    for (const Group* group : model.groups) {
        const Node* node = dynamic_cast<const Node*>(group);
        if (node && node->lodLevel >= kFullResolutionLod)
            count += std::min((node->mesh.*size)(), node->mesh.positionsSize());
    }
    return count;
}

// Names what a package cannot hold of the model: its records store no vertex colours.
void NamePackageLosses(ConversionContext& context, const Model& model)
{
    if (const std::size_t coloured = VerticesWith(model, &RawMesh::vertexColorsSize))
        ReportLoss(context, "vertex colours of " + std::to_string(coloured) +
                   " vertices: a package stores no vertex colours");
}

QString QPath(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

// The canonical form of a path whose file may not exist yet (its folder must).
QString CanonicalTarget(const std::string& path)
{
    const QFileInfo info(QPath(path));
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + "/" + info.fileName();
}

// False, with the reason on standard error, when the output names something a conversion
// must not replace: a device, FIFO, socket or folder.
bool OutputKindAllowed(const std::string& output)
{
    const std::string kind = quarvel::platform::staging::NotARegularFile(output);
    if (kind.empty())
        return true;
    std::cerr << "Output file '" << output << "' is " << kind << ", not a regular file; choose another output!\n";
    return false;
}

#ifdef MW_TEST_AIDS
// Testing aid: the first read line that shows part of the read done waits for a byte from the
// pipe that ZVM_CONVERTER_READ_GATE names, so that a test sees that line while the read is on.
void WaitAtReadGate(std::uint64_t done, std::uint64_t total)
{
    static bool passed = false;
    const char* gate = std::getenv("ZVM_CONVERTER_READ_GATE");
    if (passed || !gate || !*gate || done == 0 || done >= total)
        return;
    passed = true;
    const int fd = ::open(gate, O_RDONLY);
    if (fd < 0)
        return;
    char byte = 0;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

// Testing aid: an output inside the folder ZVM_CONVERTER_FULL_FOLDER names is written as onto a
// full disk: every write into its archive fails with ENOSPC, where the system's would.
void FillDiskUnder(const std::string& output)
{
    const char* full = std::getenv("ZVM_CONVERTER_FULL_FOLDER");
    if (!full || !*full)
        return;
    const QString folder = QDir::cleanPath(QFileInfo(QPath(full)).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(QPath(output)).absoluteFilePath());
    if (target.startsWith(folder + QLatin1Char('/')))
        quarvel::platform::package::services::provider::zip::FailWritesWith(ENOSPC);
}
#endif

// Progress lines as the reader goes through the file.
void ShowReadProgress(ConversionContext& context, std::uint64_t done, std::uint64_t total)
{
    if (!ZvmConverterUtil::ReadProgressed(context, done, total))
        return;
#ifdef MW_TEST_AIDS
    WaitAtReadGate(done, total);
#endif
}

} // namespace

std::string TimerText(OpenMesh::Utils::Timer& timer) { return TimerText(timer.as_string()); }

std::string TimerText(const std::string& latin1)
{
    std::string text;
    for (const char c : latin1) {
        if (static_cast<unsigned char>(c) < 0x80)
            text += c;
        else // Latin-1 to UTF-8
            text += {char(0xC0 | (static_cast<unsigned char>(c) >> 6)), char(0x80 | (c & 0x3F))};
    }
    return text;
}

bool isSameFile(const std::string& input, const std::string& output)
{
    const QFileInfo in(QPath(input));
    return in.exists() && in.canonicalFilePath() == CanonicalTarget(output);
}

Model* readMeshFile(ConversionContext& context, const std::string& path)
{
    std::cout << "[Reader] : Read mesh file" << std::endl;
    OpenMesh::Utils::Timer timer;
    timer.start();
    const std::wstring widePath = ZvmConverterNames::WideName(path);
    context.holdInput(widePath);
    Zenthor::Topology::ReadProgress progress(
        [&context](std::uint64_t done, std::uint64_t total) { ShowReadProgress(context, done, total); });
    Zenthor::IO::LoadResult loaded = Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(widePath, &progress);
    Model* model = loaded.model.release();
    if (model)
        progress.finish();
    timer.stop();
    std::cout << "Read file time: " << TimerText(timer) << std::endl;
    // A material library or texture the reader could not take is missing from the result.
    const std::vector<std::string>& missing = loaded.report.warnings;
    bool faces = false;
    if (model)
        for (const Group* group : model->groups) {
            const Node* node = dynamic_cast<const Node*>(group);
            faces = faces || (node && node->mesh.indicesSize() >= 3);
        }
    if (!faces) {
        // A file without a face is no mesh: nothing is written from it.
        const std::string& reason = loaded.report.failure;
        std::cerr << "Error loading mesh from file '" << path << "'!";
        if (!reason.empty())
            std::cerr << " " << reason;
        else if (model)
            std::cerr << " The file holds no faces.";
        std::cerr << "\n";
        for (const std::string& warning : missing)
            std::cerr << "Warning: " << warning << "\n";
        delete model;
        return nullptr;
    }
    // The model holds what the reader took; what it could not take is lost.
    const std::string& reason = loaded.report.failure;
    if (!reason.empty())
        ReportLoss(context, reason + " (" + std::to_string(model->groups.size()) + " mesh groups read before it are kept)");
    for (const std::string& loss : loaded.report.losses)
        ReportLoss(context, loss);
    for (const std::string& loss : missing)
        ReportLoss(context, loss);
    // A package's reduced levels of detail are left out and made anew; a cell that holds them
    // without its full resolution has lost that record to damage (its level field, say).
    std::set<OctreeNodeAddress> whole;
    for (const Group* group : model->groups)
        if (const Node* node = dynamic_cast<const Node*>(group))
            if (node->lodLevel >= kFullResolutionLod)
                whole.insert(node->address);
    std::map<OctreeNodeAddress, std::size_t> orphans; // the faces of each one's finest level
    for (const Group* group : model->groups)
        if (const Node* node = dynamic_cast<const Node*>(group))
            if (node->lodLevel < kFullResolutionLod && !whole.count(node->address)) {
                std::size_t& faces = orphans[node->address];
                faces = std::max(faces, node->mesh.indicesSize() / 3);
            }
    std::size_t orphanFaces = 0;
    for (const auto& orphan : orphans)
        orphanFaces += orphan.second;
    if (!orphans.empty())
        ReportLoss(context, std::to_string(orphans.size()) + " cells of the input hold reduced levels of detail but no "
                            "full-resolution record (damaged records): their faces, " + std::to_string(orphanFaces) +
                            " at the finest level held, are left out");
    return model;
}

void getOutputFileName(const std::string& input, std::string& output, const std::string& extension,
                       const std::string& suffix)
{
    if (!output.empty())
        return;
    output = input;
    if (!extension.empty())
        FileUtil::ReplaceExtension(output, extension);
    if (!suffix.empty())
        FileUtil::AppendToFileName(output, suffix);
}

bool createZVM(ConversionContext& context, const std::string& input, const std::string& cameras, std::string& output, int unit, double scale)
{
    getOutputFileName(input, output, "zvm", "");
    if (isSameFile(input, output)) {
        std::cerr << "Output file '" << output << "' is the input file; choose another output!\n";
        return false;
    }
    if (!OutputKindAllowed(output))
        return false;
    std::unique_ptr<Model> model(readMeshFile(context, input));
    if (!model || model->groups.empty())
        return false;
    NamePackageLosses(context, *model);
    // The package carries the output's base name, never a local path.
    model->modelName(QFileInfo(QPath(output)).completeBaseName().toStdWString().c_str());
    // A package input keeps its own units and world matrix unless the command line names
    // others; any other input takes them from the command line.
    if (!context.inputPackage() || context.unitsGiven || context.scaleGiven) {
        model->unitId = unit;
        const Vector3<double> centre = model->extents.center();
        const float s = float(scale);
        model->worldMatrix.Scale(Vector3<float>(s, s, s), Vector3<float>(float(centre.x), float(centre.y), float(centre.z)));
    }

    OpenMesh::Utils::Timer timer;
    timer.start();
    ZVMWriteReport report;
#ifdef MW_TEST_AIDS
    FillDiskUnder(output);
#endif
    const bool written = _ZVMWriter_().write(context, output, cameras, model.get(), input, &report);
    if (!written)
        std::cerr << "Error writing mesh to file '" << output << "'!"
                  << (report.failure.empty() ? std::string() : " " + report.failure + ".") << "\n";
    if (report.degenerateFaces) {
        const std::string dropped = "Degenerate faces dropped: " + std::to_string(report.degenerateFaces) +
                                    " (two of their corners at one point)";
        // With nothing written, they are why, not a loss of a result.
        if (written)
            ReportLoss(context, dropped);
        else
            std::cerr << dropped << "\n";
    }
    if (report.outOfRangeFaces)
        ReportLoss(context, std::to_string(report.outOfRangeFaces) + " faces name a vertex the file does not hold");
    if (const std::uint64_t refused = context.refusedFaces.exchange(0))
        ReportLoss(context, std::to_string(refused) +
                   " faces are left out of the reduced levels of detail: each would give an edge more than two faces "
                   "or turn against its neighbours");
    if (!report.lostCameras.empty())
        ReportLoss(context, report.lostCameras);
    for (const std::string& part : report.lostParts)
        ReportLoss(context, "part '" + part + "' of the input package could not be copied into the output");
    for (const std::string& texture : report.unwrittenTextures)
        ReportLoss(context, texture);
    for (const std::string& texture : report.lostTextures)
        ReportLoss(context, "texture '" + texture + "' of the input could not be read; the material keeps its name only");
    if (report.reducedLevelsSkipped)
        std::cout << "Reduced levels of detail of the input rebuilt: " << report.reducedLevelsSkipped
                  << " records left out\n";
    timer.stop();
    std::cout << "Converting To Zvm Time used: " << TimerText(timer) << std::endl;
    return written;
}

bool hasTextures(Model* model)
{
    if (!model)
        return false;
    bool textured = false;
    for (const RawMaterial& material : model->materials)
        if (material.textureTag() && material.textureTag()[0])
            textured = true;
    if (!textured)
        return false;
    for (Group* group : model->groups) {
        const Node* node = dynamic_cast<const Node*>(group);
        if (node && node->mesh.textureCoordsSize() > 0)
            return true;
    }
    return false;
}

std::string getTexturePath(Model* model, const std::string& materialName)
{
    if (!model)
        return std::string();
    for (const RawMaterial& material : model->materials) {
        const std::string name = Util::ConvertToChar(material.materialName() ? material.materialName() : L"");
        if (name != materialName)
            continue;
        const std::string tag = Util::ConvertToChar(material.textureTag() ? material.textureTag() : L"");
        if (tag.empty() || tag[0] == '/')
            return tag; // a tag that is already a full path stays as it is
        const std::string modelName = Util::ConvertToChar(model->modelName());
        std::size_t slash = modelName.find_last_of('/');
        if (slash == std::string::npos)
            slash = modelName.find_last_of('\\');
        return (slash == std::string::npos ? std::string() : modelName.substr(0, slash + 1)) + tag;
    }
    return std::string();
}

ZvmOMTopology* constructOpenMesh(Model* model, bool textures, bool normals, MeshBuildDrops* drops,
                                 std::vector<std::string>* materialNames, bool colours)
{
    MeshBuildDrops localDrops;
    MeshBuildDrops& dropped = drops ? *drops : localDrops;
    dropped = MeshBuildDrops();
    typedef ZvmOMTopology Mesh;
    std::unique_ptr<Mesh> mesh(new Mesh());
    mesh->request_vertex_status();
    mesh->request_halfedge_status();
    mesh->request_face_status();
    mesh->request_edge_status();
    OpenMesh::MPropHandleT<std::map<int, std::string>> textureMap;
    // Texture coordinates are kept wherever the output can carry them, with a picture or not.
    const bool withTextures = textures && (hasTextures(model) || VerticesWith(*model, &RawMesh::textureCoordsSize) > 0);
    const bool withColours = colours && VerticesWith(*model, &RawMesh::vertexColorsSize) > 0;
    // Faces keep their material wherever the output can name materials, with a picture or not.
    const bool withMaterials = textures && !model->materials.empty();
    if (withMaterials) {
        mesh->request_face_texture_index();
        mesh->add_property(textureMap, "TextureMapping");
    }
    if (withTextures)
        mesh->request_vertex_texcoords2D();
    if (normals)
        mesh->request_vertex_normals();
    if (withColours)
        mesh->request_vertex_colors();
    std::cout << "Create OpenMesh data structure ...\n";
    OpenMesh::Utils::Timer timer;
    timer.start();

    std::map<zvmvertex, Mesh::VertexHandle> welded;
    std::map<std::string, int> textureIndices;
    // Refused faces are counted; the mesh's own line for each would only repeat that.
    Zenthor::Topology::QuietOpenMesh quiet;
    for (Group* group : model->groups) {
        Node* node = dynamic_cast<Node*>(group);
        if (!node || node->lodLevel < kFullResolutionLod)
            continue;
        RawMesh& raw = node->mesh;
        const std::size_t count = raw.positionsSize();
        const bool useUV = mesh->has_vertex_texcoords2D() && raw.textureCoordsSize() > 0;
        const bool useNormals = mesh->has_vertex_normals() && raw.normalsSize() > 0;
        const bool useColours = mesh->has_vertex_colors() && raw.vertexColorsSize() > 0;
        int textureIndex = 0;
        if (withMaterials) {
            const std::string material = Util::ConvertToChar(node->name.c_str() ? node->name.c_str() : L"");
            auto found = textureIndices.find(material);
            if (found == textureIndices.end()) {
                textureIndex = int(textureIndices.size());
                textureIndices.emplace(material, textureIndex);
                mesh->property(textureMap)[textureIndex] = getTexturePath(model, material);
                if (materialNames)
                    materialNames->push_back(material);
            } else {
                textureIndex = found->second;
            }
        }
        std::vector<Mesh::VertexHandle> handles(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Vector3<float>& p = raw.positionAt(i);
            const bool uvHere = useUV && i < raw.textureCoordsSize();
            Vector2<float> uv;
            if (uvHere)
                uv = Vector2<float>(raw.textureCoordAt(i).x, 1.0f - raw.textureCoordAt(i).y);
            const zvmvertex key(p, uv, useUV);
            auto found = welded.find(key);
            if (found != welded.end()) {
                handles[i] = found->second;
                continue;
            }
            const Mesh::VertexHandle v = mesh->add_vertex(Mesh::Point(p.x, p.y, p.z));
            if (useNormals && i < raw.normalsSize())
                mesh->set_normal(v, Mesh::Normal(raw.normalAt(i).x, raw.normalAt(i).y, raw.normalAt(i).z));
            if (useUV)
                mesh->set_texcoord2D(v, Mesh::TexCoord2D(uv.x, uv.y));
            if (mesh->has_vertex_colors()) {
                // 0xAARRGGBB; a vertex of a node without colours is white.
                const unsigned c = useColours && i < raw.vertexColorsSize() ? raw.vertexColorAt(i) : 0xFFFFFFFFu;
                mesh->set_color(v, Mesh::Color((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            }
            welded.emplace(key, v);
            handles[i] = v;
        }
        const std::size_t indexCount = raw.indicesSize();
        for (std::size_t t = 0; t + 2 < indexCount; t += 3) {
            const unsigned a = raw.indexAt(t), b = raw.indexAt(t + 1), c = raw.indexAt(t + 2);
            if (a >= count || b >= count || c >= count) {
                ++dropped.outOfRange;
                continue;
            }
            const Mesh::VertexHandle va = handles[a], vb = handles[b], vc = handles[c];
            if (va == vb || vb == vc || va == vc) {
                ++dropped.degenerate;
                continue;
            }
            const Mesh::FaceHandle f = mesh->add_face(va, vb, vc);
            if (!f.is_valid())
                ++dropped.nonManifold;
            else if (mesh->has_face_texture_index())
                mesh->set_texture_index(f, textureIndex);
        }
    }
    mesh->delete_isolated_vertices();
    timer.stop();
    std::cout << "OpenMesh data structure creation time: " << TimerText(timer) << std::endl;
    return mesh.release();
}

std::size_t decimateMesh(ZvmOMTopology* mesh, double percent, double targetFaces)
{
    typedef ZvmOMTopology Mesh;
    if (!mesh || (!(targetFaces > 0) && !(percent > 0 && percent < 100)))
        return 0;
    OpenMesh::Utils::Timer timer;
    timer.start();
    std::size_t count = 0;
    for (Mesh::VertexIter v = mesh->vertices_begin(); v != mesh->vertices_end(); ++v) {
        if (mesh->status(*v).deleted())
            continue;
        const Mesh::HalfedgeHandle h = mesh->halfedge_handle(*v);
        if (!h.is_valid() || !mesh->face_handle(h).is_valid())
            mesh->status(*v).set_locked(true);
        ++count;
    }
    const std::size_t n = std::size_t((100.0 - percent) * double(count) / 100.0);
    if (targetFaces > 0)
        std::cout << "Begin decimation to : " << targetFaces << " faces." << std::endl;
    else
        std::cout << "Begin decimation of " << n << " vertices. (Vertex Count = " << count << ")\n";
    const bool ownFaceNormals = !mesh->has_face_normals();
    if (ownFaceNormals)
        mesh->request_face_normals();
    mesh->update_face_normals();

    std::size_t removed = 0;
    {
        Zenthor::Topology::ZvmDecimater decimater(*mesh);
        Zenthor::Topology::ZvmQuadricModule::Handle quadric;
        if (!decimater.add(quadric) || !decimater.initialize())
            return 0;
        Zenthor::Topology::BackByHugePages(*mesh);
        removed = targetFaces > 0 ? decimater.decimate_to_faces(0, std::size_t(targetFaces)) : decimater.decimate(n);
    }
    mesh->delete_isolated_vertices();
    // The writers would otherwise also store the collapsed elements.
    mesh->garbage_collection();
    if (ownFaceNormals)
        mesh->release_face_normals();
    timer.stop();
    std::cout << "Vertices removed = " << removed << ". (New vertex count = " << (count - std::min(count, removed))
              << ") [" << TimerText(timer) << "]\n";
    return removed;
}

namespace {

// A material of an OBJ output and where its picture comes from.
struct ExchangeMaterial {
    std::string name;
    bool known = false; // false: a group name that no material of the input carries
    Color3 ambient{0.2f, 0.2f, 0.2f};
    Color3 diffuse{1.0f, 1.0f, 1.0f};
    Color3 specular{0.0f, 0.0f, 0.0f};
    float opacity = 1.0f;
    float glossiness = 0.0f;
    std::wstring tag; // the picture: a file, or an entry of the input package
};

std::string NumberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string ColorText(const Color3& c) { return NumberText(c.r) + " " + NumberText(c.g) + " " + NumberText(c.b); }

// The checked writer over Qt paths.
bool WriteCheckedFile(const QString& path, const QString& keepModeOf, const std::function<bool(std::ostream&)>& body,
                      std::string& failure)
{
    return Zenthor::Topology::WriteCheckedFile(QFile::encodeName(path).toStdString(),
                                               QFile::encodeName(keepModeOf).toStdString(), body, failure);
}

// The pictures the material library already beside the target names: an earlier export of
// this output, whose pictures a new one replaces instead of adding more.
std::set<QString> PicturesOfLibrary(const QString& library)
{
    std::set<QString> names;
    QFile file(library);
    if (!QFileInfo(library).isFile() || !file.open(QIODevice::ReadOnly))
        return names;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        if (!line.startsWith("map_Kd "))
            continue;
        const QString name = line.mid(7).trimmed();
        if (!name.isEmpty() && !name.contains('/') && !name.contains('\\') && name != "." && name != "..")
            names.insert(name);
    }
    return names;
}

// A picture of a material written into the staging folder as <base>_<stem>.<suffix>. A file of
// that name in the target folder is replaced when an earlier export of this output wrote it
// (`owned`) or it holds the same bytes, and kept otherwise (the next free number is taken).
// Empty when the picture cannot be read; false when it could not be written.
bool StagePicture(const ExchangeMaterial& material, const std::string& input,
                  const Zenthor::IO::PackagePtr& inputPackage, const QString& staging,
                  const QString& targetFolder, const QString& base, const std::set<QString>& owned,
                  std::map<std::wstring, std::string>& done, std::string& name, std::string& failure)
{
    name.clear();
    if (material.tag.empty())
        return true;
    auto found = done.find(material.tag);
    if (found != done.end()) {
        name = found->second;
        return true;
    }
    QByteArray bytes;
    QString suffix;
    const QString tagPath = QString::fromStdWString(material.tag);
    // A tag of a package input names one of its pictures, never a file beside or outside it.
    if (!inputPackage && FileUtil::FileExists(material.tag) && Zenthor::IO::IsPictureFile(material.tag)) {
        QFile file(tagPath);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        suffix = QFileInfo(tagPath).suffix();
    } else {
        std::uint64_t size = 0;
        std::wstring extension;
        std::shared_ptr<unsigned char> data;
        if (inputPackage) {
            // A package input's pictures come from the package its load opened.
            Zenthor::IO::pkzReadTextureData(inputPackage, material.tag, data, size, extension);
        } else {
            unsigned long length = 0;
            data = Zenthor::IO::GetMeshIOService()->GetTextureData(material.tag, length, extension,
                                                                   ZvmConverterNames::WideName(input));
            size = length;
        }
        if (data && size > 0 && size <= std::uint64_t(std::numeric_limits<int>::max()))
            bytes = QByteArray(reinterpret_cast<const char*>(data.get()), int(size));
        suffix = QString::fromStdWString(extension);
    }
    if (bytes.isEmpty()) {
        done[material.tag] = std::string();
        return true;
    }
    QString stem = QFileInfo(tagPath).completeBaseName();
    stem.replace(QRegExp("[^A-Za-z0-9._-]"), "_");
    if (stem.isEmpty())
        stem = "texture";
    if (suffix.isEmpty())
        suffix = "png";
    // Two pictures of this output never share a name; a file of the user is never replaced.
    const auto taken = [&](const QString& file) {
        if (QFileInfo::exists(staging + "/" + file))
            return true;
        const QString beside = targetFolder + "/" + file;
        if (!QFileInfo::exists(beside))
            return false;
        if (!QFileInfo(beside).isFile())
            return true; // never read nor replaced
        if (owned.count(file))
            return false;
        QFile existing(beside);
        return !(QFileInfo(beside).size() == bytes.size() && existing.open(QIODevice::ReadOnly) &&
                 existing.readAll() == bytes);
    };
    QString file = base + "_" + stem + "." + suffix;
    for (int n = 2; taken(file); ++n)
        file = base + "_" + stem + "_" + QString::number(n) + "." + suffix;
    const bool written = WriteCheckedFile(staging + "/" + file, targetFolder + "/" + file, [&](std::ostream& out) {
        return bool(out.write(bytes.constData(), bytes.size()));
    }, failure);
    if (!written)
        return false;
    name = done[material.tag] = file.toStdString();
    return true;
}

// The mesh as OBJ text: positions (with their colours as "v x y z r g b" when the mesh has
// colours), texture coordinates, normals, then the faces, grouped by material when a library
// is named.
bool WriteObjText(const ZvmOMTopology& mesh, std::ostream& out, const std::string& library,
                  const std::vector<std::string>& names, const std::vector<ExchangeMaterial>& materials)
{
    const bool normals = mesh.has_vertex_normals();
    const bool uv = mesh.has_vertex_texcoords2D();
    const bool colours = mesh.has_vertex_colors();
    char line[200];
    if (!library.empty())
        out << "mtllib " << library << "\n";
    // Vertices are numbered as written: a vertex left deleted takes no number.
    std::vector<int> number(mesh.n_vertices(), 0);
    int written = 0;
    for (const auto v : mesh.vertices()) {
        number[std::size_t(v.idx())] = ++written;
        const auto& p = mesh.point(v);
        if (colours) {
            const auto& c = mesh.color(v);
            out.write(line, std::snprintf(line, sizeof line, "v %.9g %.9g %.9g %.9g %.9g %.9g\n", double(p[0]),
                                          double(p[1]), double(p[2]), c[0] / 255.0, c[1] / 255.0, c[2] / 255.0));
        } else {
            out.write(line, std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", double(p[0]), double(p[1]),
                                          double(p[2])));
        }
    }
    if (uv)
        for (const auto v : mesh.vertices()) {
            const auto& t = mesh.texcoord2D(v);
            out.write(line, std::snprintf(line, sizeof line, "vt %.9g %.9g\n", double(t[0]), double(t[1])));
        }
    if (normals)
        for (const auto v : mesh.vertices()) {
            const auto& n = mesh.normal(v);
            out.write(line, std::snprintf(line, sizeof line, "vn %.9g %.9g %.9g\n", double(n[0]), double(n[1]),
                                          double(n[2])));
        }
    std::map<int, std::vector<ZvmOMTopology::FaceHandle>> byMaterial;
    const bool grouped = !library.empty() && mesh.has_face_texture_index();
    for (const auto f : mesh.faces())
        byMaterial[grouped ? mesh.texture_index(f) : -1].push_back(f);
    for (const auto& group : byMaterial) {
        if (group.first >= 0 && std::size_t(group.first) < materials.size() &&
            materials[std::size_t(group.first)].known)
            out << "usemtl " << names[std::size_t(group.first)] << "\n";
        for (const auto f : group.second) {
            out.put('f');
            for (const auto v : mesh.fv_range(f)) {
                const int i = number[std::size_t(v.idx())];
                out.write(line, normals && uv ? std::snprintf(line, sizeof line, " %d/%d/%d", i, i, i)
                                : uv          ? std::snprintf(line, sizeof line, " %d/%d", i, i)
                                : normals     ? std::snprintf(line, sizeof line, " %d//%d", i, i)
                                              : std::snprintf(line, sizeof line, " %d", i));
            }
            out.put('\n');
        }
        if (!out)
            return false;
    }
    return bool(out);
}

// An OBJ with its material library and pictures: faces grouped by material.
bool WriteMaterialObj(const ZvmOMTopology& mesh, const std::vector<ExchangeMaterial>& materials,
                      const std::string& input, ConversionContext& context, const QString& staging,
                      const QString& targetFolder, const QString& fileName, std::string& failure)
{
    const QString base = QFileInfo(fileName).completeBaseName();
    const QString library = base + ".mtl";
    std::map<std::wstring, std::string> pictures;
    const std::set<QString> owned = PicturesOfLibrary(targetFolder + "/" + library);
    std::vector<std::string> names;
    Zenthor::IO::ObjMaterialNames safeNames;
    for (std::size_t m = 0; m < materials.size(); ++m)
        names.push_back(safeNames.add(materials[m].name, (long long)m));
    std::string mtl;
    for (std::size_t m = 0; m < materials.size(); ++m) {
        const ExchangeMaterial& material = materials[m];
        if (!material.known)
            continue;
        mtl += "newmtl " + names[m] + "\n";
        mtl += "Ka " + ColorText(material.ambient) + "\n";
        mtl += "Kd " + ColorText(material.diffuse) + "\n";
        mtl += "Ks " + ColorText(material.specular) + "\n";
        mtl += "Ns " + NumberText(material.glossiness) + "\n";
        mtl += "d " + NumberText(material.opacity) + "\n";
        std::string picture;
        if (!StagePicture(material, input, context.inputPackage(), staging, targetFolder, base, owned, pictures, picture, failure))
            return false;
        if (!picture.empty())
            mtl += "map_Kd " + picture + "\n";
        else if (!material.tag.empty())
            ReportLoss(context, "the texture of material '" + names[m] + "' could not be read; it is not written");
    }
    if (!WriteCheckedFile(staging + "/" + library, targetFolder + "/" + library, [&](std::ostream& out) {
            return bool(out.write(mtl.data(), std::streamsize(mtl.size())));
        }, failure))
        return false;

    return WriteCheckedFile(staging + "/" + fileName, targetFolder + "/" + fileName, [&](std::ostream& out) {
        return WriteObjText(mesh, out, library.toUtf8().constData(), names, materials);
    }, failure);
}

// Writes the mesh into a fresh folder beside the target and moves the files into place
// only when every write succeeded, so a failed write leaves the old output as it was.
bool WriteExchangeFile(const ZvmOMTopology& mesh, const std::string& output, const OpenMesh::IO::Options& options,
                       const std::vector<ExchangeMaterial>& materials, const std::string& input,
                       ConversionContext& context)
{
    const QFileInfo target(QPath(output));
    namespace staging = quarvel::platform::staging;
    // What a writer killed while writing into this folder left behind goes first.
    const std::string folder = QFile::encodeName(target.absolutePath()).toStdString();
    staging::RemoveStaleBeside(folder);
    errno = 0;
    QTemporaryDir stagingDir(QFile::decodeName(staging::Pattern(folder, staging::kConverterFolderPrefix).c_str()));
    if (!stagingDir.isValid()) {
        const int error = errno;
        std::cerr << "Cannot write to the folder of '" << output << "': "
                  << (error ? std::string(std::strerror(error)) : stagingDir.errorString().toStdString()) << "!\n";
        return false;
    }
    const QString stagedMain = stagingDir.path() + "/" + target.fileName();
    const bool withMaterials = !materials.empty() && mesh.has_face_texture_index() &&
                               target.suffix().compare("obj", Qt::CaseInsensitive) == 0;
    std::string failure;
    const bool staged =
        withMaterials
            ? WriteMaterialObj(mesh, materials, input, context, stagingDir.path(), target.absolutePath(), target.fileName(),
                               failure)
            : WriteCheckedFile(stagedMain, target.absoluteFilePath(), [&](std::ostream& out) {
                  // OBJ text is written here: the mesh library's OBJ writer leaves colours out.
                  if (target.suffix().compare("obj", Qt::CaseInsensitive) == 0)
                      return WriteObjText(mesh, out, std::string(), {}, {});
                  return OpenMesh::IO::write_mesh(mesh, out, "." + target.suffix().toLower().toStdString(), options, 9);
              }, failure);
    if (!staged || !QFileInfo(stagedMain).isFile()) {
        std::cerr << "Error writing mesh to file '" << output << "'!"
                  << (failure.empty() ? std::string() : " " + failure + ".") << "\n";
        return false;
    }
    // Side files (a material file, pictures) first, the mesh file last; none of them when
    // one would replace something other than a file.
    QStringList names = QDir(stagingDir.path()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(target.fileName());
    names.append(target.fileName());
    for (const QString& name : names) {
        const std::string to = QFile::encodeName(target.absolutePath() + "/" + name).toStdString();
        const std::string kind = staging::NotARegularFile(to);
        if (!kind.empty()) {
            std::cerr << "Error writing mesh to file '" << output << "'! '" << to << "' is " << kind
                      << ", not a regular file.\n";
            return false;
        }
    }
    for (const QString& name : names) {
        const std::string from = QFile::encodeName(stagingDir.path() + "/" + name).toStdString();
        const std::string to = QFile::encodeName(target.absolutePath() + "/" + name).toStdString();
        std::string refused;
        if (!staging::RenameOverRegularFile(from, to, refused)) {
            std::cerr << "Error writing mesh to file '" << output << "'! '" << to << "' " << refused << ".\n";
            return false;
        }
    }
    return true;
}

// A material that says something of the faces: a picture, values of its own, or a name that
// is not one a reader makes up ("Material_<n>").
bool MaterialCarriesData(const RawMaterial& material)
{
    const RawMaterial plain;
    const std::wstring name = material.materialName() ? material.materialName() : L"";
    const std::wstring made = L"Material_";
    const bool madeUpName = name.compare(0, made.size(), made) == 0 && name.size() > made.size() &&
                            std::all_of(name.begin() + long(made.size()), name.end(), [](wchar_t c) {
                                return c >= L'0' && c <= L'9';
                            });
    const auto same = [](const Color3& a, const Color3& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    return (material.textureTag() && material.textureTag()[0]) || !madeUpName || !same(material.ambient, plain.ambient) ||
           !same(material.diffuse, plain.diffuse) || !same(material.specular, plain.specular) ||
           material.opacity != plain.opacity || material.glossiness != plain.glossiness;
}

// Names what the decimated output cannot carry of the model. `colours` and `textures` are what
// the mesh is built with; `suffix` (lower case) chooses the writer. Vertex normals are not
// named: every loaded mesh has them (made from the faces where the file gives none), and an
// STL's facet normals come from the faces.
void NameExchangeLosses(ConversionContext& context, const Model& model, const std::string& suffix, bool colours, bool textures)
{
    const bool obj = suffix == "obj", ply = suffix == "ply";
    std::string format = suffix;
    std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const std::string why = format.empty() ? " the output format cannot carry them" : " " + format + " output cannot carry them";
    const auto name = [&](const char* what, std::size_t count, bool kept) {
        if (count && !kept)
            ReportLoss(context, std::string(what) + " of " + std::to_string(count) + " vertices:" + why);
    };
    name("vertex colours", VerticesWith(model, &RawMesh::vertexColorsSize), colours && (obj || ply));
    name("texture coordinates", VerticesWith(model, &RawMesh::textureCoordsSize), textures && (obj || ply));
    if (textures && obj)
        return;
    std::string materials;
    for (const RawMaterial& material : model.materials)
        if (MaterialCarriesData(material))
            materials += std::string(materials.empty() ? "" : ", ") + "'" +
                         Util::ConvertToChar(material.materialName() ? material.materialName() : L"") + "'";
    if (!materials.empty())
        ReportLoss(context, "materials " + materials + ":" + why);
}

// Names what a package input holds that an exchange file has no place for: its units and world
// matrix (the coordinates are written as stored), cameras, survey points, marked defects,
// thumbnail and other parts.
void NamePackageContentsLeftOut(ConversionContext& context, const Model& model, const std::string& suffix)
{
    const Zenthor::IO::PackagePtr package = context.inputPackage();
    if (!package)
        return;
    std::string format = suffix;
    std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const std::string why = ": " + (format.empty() ? std::string("the output format") : format + " output") + " cannot carry ";
    if (model.unitId != ZVUnitService::Millimeter || !model.worldMatrix.IsIdentity()) {
        const float* m = model.worldMatrix.data();
        std::string matrix;
        for (int i = 0; i < 16; ++i)
            matrix += (i ? " " : "") + NumberText(m[i]);
        ReportLoss(context, "the input package's units (unit code " + std::to_string(model.unitId) + ") and world matrix (" +
                            matrix + ")" + why + "them; the coordinates are written as stored");
    }
    if (model.cameras)
        ReportLoss(context, "the cameras of the input package" + why + "them");
    if (model.metadata && !model.metadata->surveyPoints.empty())
        ReportLoss(context, std::to_string(model.metadata->surveyPoints.size()) + " survey points of the input package" +
                            why + "them");
    if (model.metadata && !model.metadata->defects.empty())
        ReportLoss(context, std::to_string(model.metadata->defects.size()) + " marked defects of the input package" +
                            why + "them");
    if (Zenthor::IO::pkzGetThumbnailResource(package, false))
        ReportLoss(context, "the thumbnail of the input package" + why + "it");
    std::vector<std::wstring> pictures;
    for (const RawMaterial& material : model.materials)
        if (material.textureTag() && material.textureTag()[0])
            pictures.push_back(material.textureTag());
    for (const std::wstring& part : Zenthor::IO::pkzOtherPartNames(package, pictures))
        ReportLoss(context, "part '" + ZvmConverterNames::NameBytes(part) + "' of the input package" + why + "it");
}

} // namespace

bool createDecimatedMesh(ConversionContext& context, std::string input, std::string output, double percent, double targetFaces)
{
    if (output.find(".zvm") != std::string::npos) {
        std::cerr << "Do not use '-s' option if you want to create an ZVM!\n\n";
        return false;
    }
    percent = std::max(1.0, std::min(100.0, percent));
    const std::string suffix = "-" + std::to_string(int(percent));
    getOutputFileName(input, output, "", suffix);

    bool textures = true, normals = true, colours = true;
    OpenMesh::IO::Options options;
    if (output.find(".zvm") != std::string::npos) {
        FileUtil::ReplaceExtension(output, "obj");
    } else if (output.find(".stl") != std::string::npos) {
        textures = normals = colours = false;
        options += OpenMesh::IO::Options::Binary;
    } else if (output.find(".ply") != std::string::npos) {
        // Texture coordinates and colours are vertex properties of a PLY; materials are not.
        options += OpenMesh::IO::Options::Binary;
    }
    if (isSameFile(input, output)) {
        std::cerr << "Output file '" << output << "' is the input file; choose another output!\n";
        return false;
    }
    if (!OutputKindAllowed(output))
        return false;

    std::unique_ptr<Model> model(readMeshFile(context, input));
    if (!model || model->groups.empty())
        return false;
    NameExchangeLosses(context, *model, QFileInfo(QPath(output)).suffix().toLower().toStdString(), colours, textures);
    NamePackageContentsLeftOut(context, *model, QFileInfo(QPath(output)).suffix().toLower().toStdString());
    MeshBuildDrops drops;
    std::vector<std::string> materialNames;
    std::unique_ptr<ZvmOMTopology> mesh(
        constructOpenMesh(model.get(), textures, normals, &drops, &materialNames, colours));
    std::vector<ExchangeMaterial> materials;
    for (const std::string& name : materialNames) {
        ExchangeMaterial material;
        material.name = name;
        for (const RawMaterial& raw : model->materials)
            if (Util::ConvertToChar(raw.materialName() ? raw.materialName() : L"") == name) {
                material.known = true;
                material.ambient = raw.ambient;
                material.diffuse = raw.diffuse;
                material.specular = raw.specular;
                material.opacity = raw.opacity;
                material.glossiness = raw.glossiness;
                material.tag = raw.textureTag() ? raw.textureTag() : L"";
                break;
            }
        materials.push_back(material);
    }
    model.reset();
    if (drops.degenerate)
        ReportLoss(context, "Degenerate faces dropped: " + std::to_string(drops.degenerate) + " (two of their corners at one point)");
    if (drops.outOfRange)
        ReportLoss(context, std::to_string(drops.outOfRange) + " faces name a vertex the file does not hold");
    if (drops.nonManifold)
        ReportLoss(context, std::to_string(drops.nonManifold) +
                   " faces not kept: each would give an edge more than two faces or turn against its neighbours");
    if (mesh->n_faces() == 0) {
        std::string why;
        const auto add = [&why](std::size_t count, const std::string& what) {
            if (count)
                why += (why.empty() ? "" : "; ") + std::to_string(count) + what;
        };
        add(drops.degenerate, " have two corners at one point or at positions that single precision cannot tell apart");
        add(drops.outOfRange, " name a vertex the file does not hold");
        add(drops.nonManifold, " would give an edge more than two faces or turn against their neighbours");
        std::cerr << "Error writing mesh to file '" << output << "'! No face is left to write"
                  << (why.empty() ? std::string(".") : ": of the faces read, " + why + ".") << "\n";
        return false;
    }
    if (percent < 100 || targetFaces > 0)
        decimateMesh(mesh.get(), percent, targetFaces);
    if (mesh->has_vertex_normals())
        options += OpenMesh::IO::Options::VertexNormal;
    if (mesh->has_vertex_texcoords2D())
        options += OpenMesh::IO::Options::VertexTexCoord;
    if (mesh->has_vertex_colors())
        options += OpenMesh::IO::Options::VertexColor;

    std::cout << "Writing to " << output << " ..." << std::endl;
    OpenMesh::Utils::Timer timer;
    timer.start();
    const bool written = WriteExchangeFile(*mesh, output, options, materials, input, context);
    timer.stop();
    std::cout << "Write time: " << TimerText(timer) << "\n\n";
    return written;
}

