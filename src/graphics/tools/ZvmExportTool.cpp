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
#include "topology/OpenMeshUtility.h"

#include <QFile>
#include <QFileInfo>
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cctype>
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
// file, so that it follows the umask rather than the mode of a private temporary source.
bool copyAsNewFile(const QString& source, const QString& target)
{
    QFile in(source), out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray block;
    bool ok = true;
    while (ok && !(block = in.read(1 << 20)).isEmpty())
        ok = out.write(block) == block.size();
    ok = ok && in.error() == QFileDevice::NoError && out.flush();
    out.close();
    if (!ok)
        out.remove();
    return ok;
}

// Copies the mesh's textures next to the export and names them relatively there, so the
// written file does not point at temporary copies that are gone after the run.
void placeTexturesBeside(ZvmOpenMeshROI::Mesh& mesh, const ZvmOpenMeshROI::TextureTable& original,
                         const std::string& exportPath)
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
            if (!copyAsNewFile(qpath(entry.second), qpath(target)))
                continue;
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
// texture and switch materials where the faces' texture index changes.
bool attachMaterialLibrary(const std::string& objPath, const ZvmOpenMeshROI& region)
{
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
    {
        std::ofstream mtl(library.string(), std::ios::out | std::ios::trunc);
        if (!mtl)
            return false;
        for (const auto& entry : *table) {
            mtl << "newmtl " << nameOf(entry.first) << "\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n";
            if (!entry.second.empty())
                mtl << "map_Kd " << entry.second << "\n";
        }
        if (!mtl.flush())
            return false;
    }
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
    const std::string temporary = objPath + ".part";
    {
        std::ifstream in(objPath);
        if (!in)
            return false;
        std::ofstream out(temporary, std::ios::out | std::ios::trunc);
        if (!out)
            return false;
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
        }
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), objPath.c_str()) == 0;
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
    if (mExportPath.empty() || !region || !region->mMesh || mDiffuse || mNormal || mDisplacement || mOcclusion)
        return;
    const std::wstring extension = Objects::FileUtil::GetFileExtension(Util::ConvertToWchar(mExportPath));
    if (!Util::CaseInsensitiveCompare(extension, L"obj") && !Util::CaseInsensitiveCompare(extension, L"wbx"))
        return;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene ? mScene->getMainModelInternal() : nullptr;
    if (!model || mNoTextureCoords)
        return;
    for (const auto& cell : model->GetSubRenderNodes()) {
        AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMeshOfSupportedTypes(cell.get());
        auto* material = dynamic_cast<KVX::Devices::ZvmBasicMaterialEffectInstance*>(cell->MaterialInst());
        if (!material || !dynamic_cast<ZvmTexture*>(material->BaseTexture()) || !mesh || !mesh->VertexBuffer())
            continue;
        if (KVX::Devices::AttributeOffset(mesh->VertexBuffer()->Format(), KVX::Devices::VF_TexCoord0) < 0)
            continue;
        region->RequestTextureMap();
        return;
    }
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
        if (!M.IsIdentity())
            Topology::OpenMeshUtility::TransformMesh(*region->mMesh, M);
        placeTexturesBeside(*region->mMesh, original, P);
        ok = Topology::OpenMeshUtility::WriteMesh(P.c_str(), region->mMesh) && attachMaterialLibrary(P, *region);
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
    if (!mSecondPath.empty()) {
        model->worldMatrix.Invert();
        return service->WriteMeshSynchronously(Util::ConvertToWchar(mSecondPath), model.get());
    }
    return service->WriteMeshSynchronously(Util::ConvertToWchar(mExportPath), model.get());
}

} // namespace Graphics
} // namespace Zenthor
