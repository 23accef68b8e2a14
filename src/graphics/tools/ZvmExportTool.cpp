#include "graphics/tools/ZvmExportTool.h"

#include "graphics/tools/ZvmTransferMapTool.h"

#include "graphics/system/Utils/Conversions.h"
#include "graphics/system/Utils/KernelBridges.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "io/exchange/ObjNames.h"
#include "io/package/MeshIOService.h"
#include "objects/FileUtil.h"
#include "objects/Model.h"
#include "objects/Util.h"
#include "platform/kvx/SharedMatrix.h"
#include "topology/CheckedFile.h"
#include "topology/OpenMeshUtility.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;
using Objects::Util;

namespace {

std::string lowerCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool isWbx(const std::string& path) { return lowerCase(boost::filesystem::path(path).extension().string()) == ".wbx"; }

QString qpath(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string folderOf(const std::string& path) { return boost::filesystem::path(path).parent_path().string(); }

std::string join(const std::string& folder, const std::string& name)
{
    return (boost::filesystem::path(folder.empty() ? std::string(".") : folder) / name).string();
}

// Copies source to a new file target (none of that name may exist), made as the process makes any
// file, so that it follows the umask rather than the mode of a private temporary source. `error`
// receives the errno of a failed write (0 when the source could not be read or the target exists).
bool copyAsNewFile(const QString& source, const QString& target, int* error = nullptr)
{
    if (error)
        *error = 0;
    QFile in(source);
    const QFileInfo there(target);
    if (there.exists() || there.isSymLink() || !in.open(QIODevice::ReadOnly))
        return false;
    const std::string path = QFile::encodeName(target).toStdString();
    std::string failure;
    const bool ok = Topology::WriteCheckedFile(path, std::string(), [&in](std::ostream& out) {
        QByteArray block;
        while (!(block = in.read(1 << 20)).isEmpty())
            if (!out.write(block.constData(), block.size()))
                return false;
        return in.error() == QFileDevice::NoError;
    }, failure, error);
    if (!ok)
        QFile::remove(target);
    return ok;
}

bool diskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// The texture colour at each vertex, from the picture of a face around it, for a format that
// holds colours at the vertices but no picture of its own: the vertices' colours are set.
// Pictures that cannot be read leave their vertices white; false when none can be read.
bool paintVertices(ZvmOpenMeshROI::Mesh& mesh, const ZvmOpenMeshROI::TextureTable& pictures)
{
    if (!mesh.has_vertex_texcoords2D())
        return false;
    std::map<int, QImage> read;
    for (const auto& entry : pictures) {
        QImage picture(QString::fromStdString(entry.second));
        if (!picture.isNull())
            read[entry.first] = picture.convertToFormat(QImage::Format_RGB32);
    }
    if (read.empty())
        return false;
    mesh.request_vertex_colors();
    const bool indexed = mesh.has_face_texture_index();
    for (auto v : mesh.vertices()) {
        int texture = read.begin()->first;
        if (indexed)
            for (auto f : mesh.vf_range(v)) {
                texture = mesh.texture_index(f);
                break;
            }
        ZvmOpenMeshROI::Mesh::Color colour(255, 255, 255);
        const auto found = read.find(texture);
        const auto& t = mesh.texcoord2D(v);
        if (found != read.end() && std::isfinite(t[0]) && std::isfinite(t[1])) {
            const QImage& picture = found->second;
            // Texture coordinates repeat the picture; v counts up from its bottom row.
            const double u = t[0] - std::floor(t[0]), w = t[1] - std::floor(t[1]);
            const int x = std::min(picture.width() - 1, int(u * picture.width()));
            const int y = std::min(picture.height() - 1, int((1.0 - w) * picture.height()));
            const QRgb rgb = picture.pixel(x, y);
            colour = ZvmOpenMeshROI::Mesh::Color(qRed(rgb), qGreen(rgb), qBlue(rgb));
        }
        mesh.set_color(v, colour);
    }
    return true;
}

// Copies the mesh's textures next to the export and names them relatively there, so the
// written file does not point at temporary copies that are gone after the run. The names of
// those that could not be copied go to `missing`; `full` is set when the disk was full.
void placeTexturesBeside(ZvmOpenMeshROI::Mesh& mesh, const ZvmOpenMeshROI::TextureTable& original,
                         const std::string& exportPath, std::vector<std::string>& missing, bool& full)
{
    OpenMesh::MPropHandleT<ZvmOpenMeshROI::TextureTable> table;
    if (!mesh.get_property_handle(table, "TextureMapping"))
        return;
    const std::string folder = folderOf(exportPath);
    for (auto& entry : mesh.property(table)) {
        auto source = original.find(entry.first);
        if (entry.second.empty() || source == original.end())
            continue;
        std::string name = boost::filesystem::path(source->second).filename().string();
        // Names written on another system may use backslashes.
        const std::size_t slash = name.find_last_of('\\');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        if (name.empty())
            continue;
        // A package's picture is known by its tag alone ("tex_0"): the copy keeps the type of
        // the file it was read into, so that readers of the export know what it holds.
        if (boost::filesystem::path(name).extension().empty())
            name += boost::filesystem::path(entry.second).extension().string();
        const std::string target = join(folder, name);
        if (QFileInfo(qpath(entry.second)).canonicalFilePath() != QFileInfo(qpath(target)).canonicalFilePath()) {
            QFile::remove(qpath(target));
            int error = 0;
            if (!copyAsNewFile(qpath(entry.second), qpath(target), &error)) {
                missing.push_back(name);
                full = full || diskFull(error);
                continue;
            }
        }
        entry.second = name;
    }
}

// The interchange file names its maps by path: copies of the baked maps go next to the
// export under their own names, so the file does not point into the bake's private folder
// (its writer reads each map it names, so the paths stay full ones).
void placeMapsBeside(Objects::Model& model, const std::string& exportPath)
{
    const std::string folder = folderOf(exportPath);
    auto place = [&](const wchar_t* current) -> std::wstring {
        if (!current || !*current)
            return std::wstring();
        const std::string source = Util::ConvertToChar(current);
        const std::string name = boost::filesystem::path(source).filename().string();
        const std::string target = join(folder, name);
        QFile::remove(qpath(target));
        return copyAsNewFile(qpath(source), qpath(target)) ? Util::ConvertToWchar(target) : std::wstring(current);
    };
    for (Objects::RawMaterial& m : model.materials) {
        m.textureTag(place(m.textureTag()).c_str());
        m.normalMapPath(place(m.normalMapPath()).c_str());
        m.displacementMapPath(place(m.displacementMapPath()).c_str());
        m.aoMapPath(place(m.aoMapPath()).c_str());
        m.luminanceNormalizeMapPath(place(m.luminanceNormalizeMapPath()).c_str());
    }
}

// The half-edge writer leaves textures out of an OBJ: add a material library naming each
// texture and switch materials where the faces' texture index changes. `error` receives the
// errno of a failed write.
bool attachMaterialLibrary(const std::string& objPath, const ZvmOpenMeshROI& region, int& error)
{
    error = 0;
    const ZvmOpenMeshROI::Mesh* mesh = region.mMesh;
    const ZvmOpenMeshROI::TextureTable* table = region.Textures();
    if (!mesh || !table || table->empty() || !mesh->has_face_texture_index() ||
        lowerCase(boost::filesystem::path(objPath).extension().string()) != ".obj")
        return true;
    std::map<int, std::string> names;
    for (const auto& entry : region.TextureIndices())
        names[entry.second] = entry.first;
    // Each texture's material name, made once: the library's materials first, in its order.
    IO::ObjMaterialNames safeNames;
    std::map<int, std::string> written;
    auto nameOf = [&](int index) {
        auto done = written.find(index);
        if (done != written.end())
            return done->second;
        auto found = names.find(index);
        return written[index] = safeNames.add(found == names.end() ? std::string() : found->second, index);
    };
    boost::filesystem::path library(objPath);
    library.replace_extension(".mtl");
    std::string failure;
    const bool described = Topology::ReplaceFileChecked(library.string(), [&](std::ostream& mtl) {
        for (const auto& entry : *table) {
            mtl << "newmtl " << nameOf(entry.first) << "\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n";
            if (!entry.second.empty())
                mtl << "map_Kd " << entry.second << "\n";
        }
        return bool(mtl);
    }, failure, &error);
    if (!described)
        return false;
    std::vector<int> faceTextures;
    const bool status = mesh->has_face_status();
    for (auto f : mesh->faces())
        if (!status || !mesh->status(f).deleted())
            faceTextures.push_back(mesh->texture_index(f));
    // The file is read twice, once to count its faces and once to copy it, rather than held
    // whole in memory line by line.
    std::size_t faces = 0;
    {
        std::ifstream in(objPath);
        if (!in)
            return false;
        for (std::string line; std::getline(in, line);)
            faces += line.rfind("f ", 0) == 0;
    }
    const bool perFace = faces == faceTextures.size();
    std::ifstream in(objPath);
    if (!in)
        return false;
    // Written beside the file and put in its place once whole.
    return Topology::ReplaceFileChecked(objPath, [&](std::ostream& out) {
        bool named = false;
        std::size_t face = 0;
        int current = -1;
        for (std::string line; std::getline(in, line);) {
            if (!named && line.rfind("#", 0) != 0) {
                out << "mtllib " << library.filename().string() << "\n";
                named = true;
            }
            if (line.rfind("f ", 0) == 0) {
                const int texture = perFace ? faceTextures[face] : table->begin()->first;
                ++face;
                if (texture != current) {
                    out << "usemtl " << nameOf(texture) << "\n";
                    current = texture;
                }
            }
            out << line << "\n";
            if (!out)
                return false;
        }
        return bool(out);
    }, failure, &error);
}

} // namespace

ZvmExportTool::ZvmExportTool(IViewport* viewport, SceneItemType type)
    : ZvmModelBasedTool<IExportTool>(viewport, type, false, false)
{
    this->mROIBuilder.reset(new ZvmOpenMeshROIBuilder(viewport ? viewport->getScene() : nullptr));
}

ZvmExportTool::~ZvmExportTool() = default;

void ZvmExportTool::ExportToFile(const std::string& path, const std::string& secondPath)
{
    mExportPath = path;
    mSecondPath = secondPath;
}

void ZvmExportTool::SetMapSize(int width, int height)
{
    mMapWidth = width;
    mMapHeight = height;
}

double ZvmExportTool::GetProgressMeter() const { return std::min(1.0, mProgress.load()); }

void ZvmExportTool::BuildROI() { ZvmModelBasedTool<IExportTool>::BuildROI(); }

void ZvmExportTool::PreBuildROI(IZvmROI* roi)
{
    auto* region = dynamic_cast<ZvmOpenMeshROI*>(roi);
    if (!region || !region->mMesh)
        return;
    // The file holds every face of the model, also those an edit would leave out.
    region->KeepEveryFace(true);
    if (mExportPath.empty() || mDiffuse || mNormal || mDisplacement || mOcclusion)
        return;
    const std::wstring extension = Objects::FileUtil::GetFileExtension(Util::ConvertToWchar(mExportPath));
    if (!Util::CaseInsensitiveCompare(extension, L"obj") && !Util::CaseInsensitiveCompare(extension, L"wbx") &&
        !Util::CaseInsensitiveCompare(extension, L"ply"))
        return;
    if (!mNoTextureCoords && modelTextured())
        region->RequestTextureMap();
}

bool ZvmExportTool::modelTextured() const
{
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene ? mScene->getMainModelInternal() : nullptr;
    if (!model)
        return false;
    for (const auto& cell : model->GetSubRenderNodes()) {
        AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMeshOfSupportedTypes(cell.get());
        auto* material = dynamic_cast<KVX::Devices::ZvmBasicMaterialEffectInstance*>(cell->MaterialInst());
        if (!material || !dynamic_cast<ZvmTexture*>(material->BaseTexture()) || !mesh || !mesh->VertexBuffer())
            continue;
        if (KVX::Devices::AttributeOffset(mesh->VertexBuffer()->Format(), KVX::Devices::VF_TexCoord0) >= 0)
            return true;
    }
    return false;
}

KVX::Objects::ADevMatrix ZvmExportTool::GetTransformationMatrix(AutoPtr<KVX::Graphics::ZVMRenderNode> node) const
{
    if (!node)
        return KVX::Objects::ADevMatrix::Identity();
    KVX::Objects::SharedMatrix* world = node->WorldMatrix();
    const KVX::Objects::ADevMatrix W = world ? world->Matrix() : KVX::Objects::ADevMatrix::Identity();
    if (!mForceYUp)
        return W;
    const KVX::Objects::ADevMatrix R = KVX::Objects::ADevMatrix::Rotation(0, -4.712389f);
    return KVX::Objects::ADevMatrix(KVX::Objects::ADevMatrix::Multiply(W, R));
}

void ZvmExportTool::CopyAdditionalTextureFile(const Objects::Model* model, std::string)
{
    if (!model)
        return;
    const std::string folder = folderOf(mExportPath);
    int n = 0;
    for (const Objects::RawMaterial& m : model->materials) {
        ++n;
        const std::pair<const wchar_t*, const char*> kinds[] = {{m.normalMapPath(), "NormalMap_"},
                                                                 {m.displacementMapPath(), "DisplacementMap_"},
                                                                 {m.aoMapPath(), "AmbientOcclusionMap_"},
                                                                 {m.luminanceNormalizeMapPath(), "LuminanceNormalizedMap_"}};
        for (const auto& kind : kinds) {
            if (!kind.first || !*kind.first)
                continue;
            const QString source = QString::fromStdWString(kind.first);
            const std::string target = join(folder, std::string(kind.second) + std::to_string(n) + ".jpg");
            if (copyAsNewFile(source, qpath(target)))
                QFile::remove(source);
        }
    }
}

void ZvmExportTool::WriteFailureLog(const std::string& exportPath)
{
    const std::wstring folder = Objects::FileUtil::GetDirectoryPathFromFilePath(Util::ConvertToWchar(exportPath));
    std::ofstream log(Util::ConvertToChar(folder + L"/VeskaroExportError.log"), std::ios::out | std::ios::trunc);
    if (!log)
        return;
    log << "Sorry, failed to export Model. Mesh is too big for rebaking into one texture tile." << std::endl;
    log << "Try decimating model or specify Max Textures option.";
}

bool ZvmExportTool::InternalDoOperation()
{
    mLosses.clear();
    mDiskFull = false;
    const std::string P = mExportPath;
    const bool wbx = isWbx(P);
    std::shared_ptr<Objects::Model> baked;
    // Holds the baked maps' private folder until the export has taken what it needs.
    std::unique_ptr<ZvmTransferMapTool> baking;

    if (BakingAsked()) {
        auto* working = dynamic_cast<ZvmOpenMeshROI*>(mROI.get());
        if (!working)
            return false;
        AutoPtr<KVX::Graphics::ZVMRenderNode> main = mScene ? mScene->getMainModelInternal() : nullptr;
        if (!mScene || !main)
            return false;
        ZvmOpenMeshROIBuilder builder(mScene);
        AutoPtr<IZvmROI> referenceHold(builder.mROI);
        builder.PreBuildROI([](IZvmROI* roi) {
            auto* region = dynamic_cast<ZvmOpenMeshROI*>(roi);
            if (region && region->mMesh)
                region->RequestTextureMap();
        });
        mInProgress = true;
        mProgress = 0.0;
        builder.Build(main.get(), false);
        // Only the two meshes serve from here on (this tool commits nothing, its region is
        // cleared after the run): the regions' cell bookkeeping, as large as the meshes, is
        // given back before the unwrapping and the baking.
        auto* reference = dynamic_cast<ZvmOpenMeshROI*>(builder.mROI);
        if (reference)
            reference->Clear(false);
        working->Clear(false);
        baking.reset(new ZvmTransferMapTool);
        baking->SetWorkingROI(working);
        baking->SetRefROI(reference);
        baking->EnableDiffuseColorMap(mDiffuse);
        baking->EnableNormalMap(mNormal);
        baking->EnableDisplacementMap(mDisplacement);
        baking->EnableAOMap(mOcclusion);
        baking->EnableLuminanceNormalizeMap(mLuminance);
        baking->SetMaxResolution(mMaxResolution);
        baking->SetMapSize(mMapWidth, mMapHeight);
        // A bake that failed or could not write its maps fails the export.
        const bool bakedOk = baking->GenerateTransferMaps(mProgress);
        mInProgress = false;
        if (!wbx) {
            if (!bakedOk || !baking->ResultROI()) {
                WriteFailureLog(P);
                return false;
            }
            SetROI(baking->ResultROI());
            CopyAdditionalTextureFile(baking->BakedModel().get(), P);
        } else {
            if (!bakedOk || !baking->BakedModel()) {
                WriteFailureLog(P);
                return false;
            }
            baked = baking->BakedModel();
            baked->flipUVs();
            placeMapsBeside(*baked, P);
        }
    }

    auto* region = dynamic_cast<ZvmOpenMeshROI*>(mROI.get());
    if (!region || !region->mMesh)
        return false;
    const ZvmOpenMeshROI::TextureTable original = region->Textures() ? *region->Textures() : ZvmOpenMeshROI::TextureTable();
    OpenMeshUtils::TemporaryTextures temporaries = OpenMeshUtils::CreateTemporaryTextureFiles(*region->mMesh);
    AutoPtr<KVX::Graphics::ZVMRenderNode> main = mScene ? mScene->getMainModelInternal() : nullptr;
    const Objects::Matrix4<float> M = Utils::ADevMatrixToMatrix4f(GetTransformationMatrix(main));

    bool ok = false;
    if (!wbx) {
        const std::string extension = lowerCase(boost::filesystem::path(P).extension().string());
        if (!M.IsIdentity())
            Topology::OpenMeshUtility::TransformMesh(*region->mMesh, M);
        // A PLY names its pictures, which few readers follow: its vertices carry their colours too.
        if (extension == ".ply" && region->Textures())
            paintVertices(*region->mMesh, *region->Textures());
        if (extension == ".stl" && !mNoTextureCoords && !BakingAsked() && modelTextured())
            mLosses.push_back("the texture (an STL file holds the shape alone, without texture coordinates or colours)");
        std::vector<std::string> missing;
        placeTexturesBeside(*region->mMesh, original, P, missing, mDiskFull);
        for (const std::string& name : missing)
            mLosses.push_back("the picture \"" + name + "\", which could not be copied beside it");
        Topology::OpenMeshUtility::WriteFailure failure;
        int error = 0;
        ok = Topology::OpenMeshUtility::WriteMesh(P.c_str(), region->mMesh, &failure) &&
             attachMaterialLibrary(P, *region, error);
        mDiskFull = mDiskFull || failure.diskFull || diskFull(error);
        if (mSecondPath.empty())
            return ok;
    }
    return writeModel(baked, M, main.get());
}

bool ZvmExportTool::writeModel(std::shared_ptr<Objects::Model> baked, const Objects::Matrix4<float>& m,
                               KVX::Graphics::ZVMRenderNode* main)
{
    auto* region = dynamic_cast<ZvmOpenMeshROI*>(mROI.get());
    std::shared_ptr<Objects::Model> model = baked;
    if (!model) {
        if (!region || !region->mMesh)
            return false;
        region->FlipUV();
        model.reset(Topology::OpenMeshUtility::ToModel(region->mMesh));
        if (!model)
            return false;
        if (main)
            model->cameras = main->GetCameraTkml();
        model->worldMatrix = m;
    }
    IO::MeshIOService* service = IO::GetMeshIOService();
    if (!service)
        return false;
    if (!mSecondPath.empty())
        model->worldMatrix.Invert();
    IO::MeshStatus status = IO::WriteFailed;
    const bool written = service->WriteMeshSynchronously(
        Util::ConvertToWchar(mSecondPath.empty() ? mExportPath : mSecondPath), model.get(), &status);
    mDiskFull = mDiskFull || status == IO::DiskFull;
    return written;
}

} // namespace Graphics
} // namespace Zenthor
