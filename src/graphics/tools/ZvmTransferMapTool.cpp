#include "graphics/tools/ZvmTransferMapTool.h"

#include "algorithm/repair/ZvmBVH.h"
#include "algorithm/uv/ZvmTriangleRasterizator.h"
#include "algorithm/uv/zvmfastuvunwrapper.h"
#include "graphics/tools/ZvmTexelSampler.h"
#include "io/exchange/PictureStructure.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "objects/Util.h"
#include "topology/OpenMeshUtility.h"
#include "topology/ZvmTvSurface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace Zenthor {
namespace Graphics {

using Objects::Util;

namespace {

double transferSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int paddingFor(int width)
{
    switch (width) {
    case 512: return 2;
    case 1024: return 3;
    case 2048: return 4;
    case 4096: return 8;
    default: return 16;
    }
}

std::wstring text(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }

bool saveImage(const QImage& image, const std::wstring& path, const char* failure)
{
    if (image.save(QString::fromStdWString(path), nullptr, 100))
        return true;
    std::cerr << failure << std::endl;
    return false;
}

} // namespace

ZvmTransferMapTool::ZvmTransferMapTool() = default;

ZvmTransferMapTool::~ZvmTransferMapTool()
{
    mResultROI = nullptr;
    mBakedModel.reset();
    mRefROI = nullptr;
    mWorkingROI = nullptr;
    mFolder.reset();
}

void ZvmTransferMapTool::SetMapSize(int width, int height)
{
    mMapWidth = width;
    mMapHeight = height;
}

void ZvmTransferMapTool::SetWorkingROI(ZvmOpenMeshROI* region) { mWorkingROI = region; }

void ZvmTransferMapTool::SetRefROI(ZvmOpenMeshROI* region) { mRefROI = region; }

std::wstring ZvmTransferMapTool::WorkingFolder() const
{
    return mFolder && mFolder->isValid() ? mFolder->path().toStdWString() : std::wstring();
}

bool ZvmTransferMapTool::GenerateTransferMaps(double& progress)
{
    std::atomic<double> shared(progress);
    const bool ok = GenerateTransferMaps(shared, &progress);
    progress = shared.load();
    return ok;
}

bool ZvmTransferMapTool::GenerateTransferMaps(std::atomic<double>& progress, double* mirror)
{
    if (!mRefROI || !mWorkingROI || !mRefROI->mMesh || !mWorkingROI->mMesh)
        return false;
    // Bad sizes end the run before anything is raised or released.
    if (mMapWidth < 1 || mMapHeight < 1)
        return false;
    ZvmOpenMeshROI::Mesh* reference = mRefROI->mMesh;
    const ZvmOpenMeshROI::TextureTable* referenceTextures = mRefROI->Textures();
    int atlasCount = referenceTextures ? int(referenceTextures->size()) : 0;

    mPaddingWidth = paddingFor(mMapWidth);
    const int requestedWidth = mMapWidth, requestedHeight = mMapHeight;

    OpenMeshUtils::Surfaces extracted = ZVMModelToROI::ExtractSurfacesFromOpenMeshModel(mWorkingROI->mMesh);
    tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>> surfaces;
    for (const auto& s : extracted)
        surfaces.push_back(boost::shared_ptr<qlx::GSurface>(s));
    extracted.clear();

    std::cout << "Start to create UV Atlas..." << std::endl;
    const auto uvStart = std::chrono::steady_clock::now();
    progress = 0.0;
    double uvProgress = 0.0;
    Algorithm::ZvmFastUVMapping uv;
    uv.allowExtraPages = mMaxResolution;
    uv.atlasWidth = mMapWidth;
    uv.atlasHeight = mMapHeight;
    uv.gutter = float(mPaddingWidth);
    uv.stretchTolerance = 0.2f;
    mBakedModel.reset(uv.GenerateUVMapping(surfaces, atlasCount, uvProgress, false));
    const double uvSeconds = transferSecondsSince(uvStart);

    surfaces.clear();
    progress = 0.71;
    if (mirror)
        *mirror = 0.71;
    mMapWidth = std::max(mMapWidth, 4096);
    mMapHeight = std::max(mMapHeight, 4096);
    mPaddingWidth = std::max(mPaddingWidth, 12);
    mWorkingROI = nullptr;

    if (!mBakedModel || mBakedModel->materials.empty())
        return false;
    std::cout << "UV creation finished in " << float(uvSeconds) << " seconds." << std::endl;

    // A private folder per run: the map names are fixed.
    mFolder.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/bake-XXXXXX")));
    if (!mFolder->isValid())
        return false;
    QFile::setPermissions(mFolder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const boost::filesystem::path folder(mFolder->path().toStdString());
    auto relocate = [&](const wchar_t* current, bool on) -> std::wstring {
        if (!on)
            return std::wstring();
        const boost::filesystem::path name = boost::filesystem::path(Util::ConvertToChar(text(current))).filename();
        return Util::ConvertToWchar((folder / name).string());
    };
    for (Objects::RawMaterial& m : mBakedModel->materials) {
        m.textureTag(relocate(m.textureTag(), enabled(DiffuseMap)).c_str());
        m.normalMapPath(relocate(m.normalMapPath(), enabled(NormalMap)).c_str());
        m.displacementMapPath(relocate(m.displacementMapPath(), enabled(DisplacementMap)).c_str());
        m.aoMapPath(relocate(m.aoMapPath(), enabled(AOMap)).c_str());
        m.luminanceNormalizeMapPath(relocate(m.luminanceNormalizeMapPath(), enabled(LuminanceNormalizeMap)).c_str());
    }

    mResultROI = new ZvmOpenMeshROI(nullptr);
    Objects::Box<double> bounds;
    for (Objects::Group* group : mBakedModel->groups) {
        auto* node = dynamic_cast<Objects::Node*>(group);
        if (!node)
            continue;
        const Objects::RawMaterial* material = nullptr;
        for (const Objects::RawMaterial& m : mBakedModel->materials)
            if (text(m.materialName()) == std::wstring(node->name.c_str())) {
                material = &m;
                break;
            }
        if (!material)
            continue;
        node->mesh.calculate_tangent_normals();
        node->CalculateBoundingBox();
        bounds.includeBox(node->bounds);
        mResultROI->AddRawMesh(&node->mesh, material, text(mBakedModel->modelName()));
    }

    const int W = mMapWidth, H = mMapHeight;
    std::cout << "Start to bake maps..." << std::endl;
    std::cout << "Map size is " << W << "X" << H << std::endl;
    const auto bakeStart = std::chrono::steady_clock::now();
    std::vector<TexelBufferSet> buffers(std::size_t(std::max(0, atlasCount)));

    const bool colour = enabled(DiffuseMap) || enabled(LuminanceNormalizeMap);
    const bool wantOcclusion = enabled(AOMap) || enabled(LuminanceNormalizeMap);
    std::vector<QImage> pictures;
    bool textureLoaded = false;
    if (colour) {
        if (referenceTextures && !referenceTextures->empty()) {
            const int largest = std::min(255, referenceTextures->rbegin()->first);
            pictures.resize(std::size_t(std::max(0, largest + 1)));
            const std::wstring meshPath = Topology::OpenMeshUtility::GetMeshPath(reference);
            IO::MeshIOService* service = IO::GetMeshIOService();
            for (const auto& entry : *referenceTextures) {
                if (entry.first < 0 || entry.first > largest || entry.second.empty() || !service)
                    continue;
                unsigned long size = 0;
                std::wstring found;
                std::shared_ptr<unsigned char> bytes =
                    service->GetTextureData(Util::ConvertToWchar(entry.second), size, found, meshPath);
                QImage picture;
                // A damaged PNG could make the reader reserve what a chunk claims before the size is known.
                const QByteArray data = bytes && size > 0 && size <= 0x7fffffffUL
                                            ? QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.get()), int(size))
                                            : QByteArray();
                if (!data.isEmpty() && IO::PictureStructureIsSound(data) && picture.loadFromData(data)) {
                    pictures[std::size_t(entry.first)] = picture.convertToFormat(QImage::Format_ARGB32);
                    std::cout << "Image loaded. width: " << picture.width() << " height: " << picture.height()
                              << std::endl;
                    textureLoaded = true;
                }
            }
        }
        // Without a reference picture the colour is the placeholder: no texel buffer takes it.
        if (textureLoaded)
            for (TexelBufferSet& set : buffers)
                SizeBuffer(set.diffuse, W, H);
    }
    for (TexelBufferSet& set : buffers) {
        if (enabled(NormalMap))
            SizeBuffer(set.normal, W, H);
        if (enabled(DisplacementMap))
            SizeBuffer(set.displacement, W, H);
        if (wantOcclusion)
            SizeBuffer(set.occlusion, W, H);
    }

    ZvmOpenMeshROI::Mesh* working = mResultROI->mMesh;
    if ((enabled(DiffuseMap) && textureLoaded) || enabled(NormalMap) || enabled(DisplacementMap) || wantOcclusion) {
        const double smallest = std::min(bounds.width(), std::min(bounds.height(), bounds.depth()));
        const float cage = float(0.01 * smallest);
        std::cout << "Cage distance is: " << cage << std::endl;
        if (!reference->has_vertex_normals()) {
            reference->request_vertex_normals();
            reference->request_face_normals();
            reference->update_normals();
        }
        Algorithm::ZvmBVH referenceBVH(10, Algorithm::ZvmBVH::MedianSplit);
        referenceBVH.BuildBVH(reference);
        referenceBVH.mbNearestHit = true;
        referenceBVH.mbFrontSide = true;
        std::unique_ptr<Algorithm::ZvmBVH> workingBVH;
        if (wantOcclusion) {
            workingBVH.reset(new Algorithm::ZvmBVH(10, Algorithm::ZvmBVH::MedianSplit));
            workingBVH->BuildBVH(working);
            workingBVH->mbNearestHit = true;
            workingBVH->mbFrontSide = true;
        }
        Algorithm::ZvmTriangleRasterizator rasterizer(W, H);
        ZvmTexelSampling sampling;
        sampling.width = W;
        sampling.height = H;
        sampling.occlusionRays = mOcclusionRays;
        sampling.nearFraction = mNearFraction;
        sampling.mediumFraction = mMediumFraction;
        sampling.rangeFraction = mRangeFraction;
        sampling.size = smallest;
        sampling.diffuse = enabled(DiffuseMap);
        sampling.luminance = enabled(LuminanceNormalizeMap);
        sampling.normal = enabled(NormalMap);
        sampling.displacement = enabled(DisplacementMap);
        sampling.occlusion = enabled(AOMap);
        sampling.cage = cage;
        sampling.working = working;
        sampling.tangents = mResultROI->mTangentsProp;
        sampling.bitangents = mResultROI->mBitangentsProp;
        sampling.reference = reference;
        sampling.workingBVH = workingBVH.get();
        sampling.referenceBVH = &referenceBVH;
        sampling.rasterizer = &rasterizer;
        sampling.pictures = &pictures;
        sampling.buffers = &buffers;
        sampling.progress = &progress;
        // The normal and occlusion maps are scaled to the requested size by picking texels:
        // only those picked, and then those the padding carries into picked empty ones, are
        // sampled for them. The displacement's range takes every texel: its rays give the
        // normal everywhere.
        const bool limitedNormal = enabled(NormalMap) && !enabled(DisplacementMap);
        std::vector<std::vector<unsigned char>> wanted;
        if ((limitedNormal || wantOcclusion) && (W != requestedWidth || H != requestedHeight)) {
            std::vector<unsigned char> picked = FastScaleSources(W, H, QSize(requestedWidth, requestedHeight));
            if (!picked.empty())
                wanted.assign(buffers.size(), picked);
        }
        sampling.wanted = wanted.empty() ? nullptr : &wanted;
        sampling.BakeFaces();
        bool more = false;
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            std::vector<const TexelBuffer*> limited;
            if (limitedNormal)
                limited.push_back(&buffers[k].normal);
            if (wantOcclusion)
                limited.push_back(&buffers[k].occlusion);
            more = MarkPaddingSources(wanted[k], W, H, mPaddingWidth, limited) || more;
        }
        if (more) {
            sampling.pass = 2;
            sampling.BakeFaces();
        }
        std::cout << sampling.missedFirst.load() << " missed for first try." << std::endl;
        std::cout << sampling.missedForGood.load() << " missed eventually." << std::endl;
    }
    if (mirror)
        *mirror = progress.load();

    std::map<int, std::string> namesByIndex;
    for (const auto& entry : mResultROI->TextureIndices())
        namesByIndex[entry.second] = entry.first;
    const QSize requested(requestedWidth, requestedHeight);
    bool written = true;
    for (int k = 0; k < atlasCount; ++k) {
        auto name = namesByIndex.find(k);
        if (name == namesByIndex.end() || name->second.empty())
            continue;
        Objects::RawMaterial* M = nullptr;
        for (Objects::RawMaterial& m : mBakedModel->materials)
            if (Util::ConvertToChar(text(m.materialName())) == name->second) {
                M = &m;
                break;
            }
        if (!M)
            continue;
        TexelBufferSet& set = buffers[std::size_t(k)];
        QImage diffuseResult;
        if (colour) {
            if (textureLoaded) {
                AverageBuffer(set.diffuse, W, H, false);
                PadImage(set.diffuse, W, H, mPaddingWidth);
                diffuseResult = EncodeMap(set.diffuse, W, H, EMapEncoding::Colour);
                FreeBuffer(set.diffuse);
                diffuseResult = diffuseResult.scaled(requested, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            } else {
                diffuseResult = PlaceholderCheckerboard(W, H);
            }
            if (enabled(DiffuseMap))
                written &= saveImage(diffuseResult, text(M->textureTag()), "Failed to write out Texture Map");
        }
        if (enabled(NormalMap)) {
            AverageBuffer(set.normal, W, H, true);
            PadImage(set.normal, W, H, mPaddingWidth);
            QImage image = EncodeMap(set.normal, W, H, EMapEncoding::Normal);
            FreeBuffer(set.normal);
            image = image.scaled(requested, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            written &= saveImage(image, text(M->normalMapPath()), "Failed to write out Normal Map");
        }
        if (enabled(DisplacementMap)) {
            AverageBuffer(set.displacement, W, H, false);
            PadImage(set.displacement, W, H, mPaddingWidth);
            const float D = DisplacementRange(set.displacement);
            std::cout << "Max Displacement: " << D << std::endl;
            QImage image = EncodeMap(set.displacement, W, H, EMapEncoding::Displacement, D);
            FreeBuffer(set.displacement);
            image = image.scaled(requested, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            written &= saveImage(image, text(M->displacementMapPath()), "Failed to write out Displacement Map");
            if (std::size_t(k) < mBakedModel->materials.size()) {
                mBakedModel->materials[std::size_t(k)].displacementFactor(D);
                mBakedModel->materials[std::size_t(k)].displacementOffset(-0.5f * D);
            }
        }
        if (wantOcclusion) {
            AverageBuffer(set.occlusion, W, H, false);
            PadImage(set.occlusion, W, H, mPaddingWidth);
            QImage image = EncodeMap(set.occlusion, W, H, EMapEncoding::Colour);
            FreeBuffer(set.occlusion);
            image = image.scaled(requested, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            if (enabled(AOMap))
                written &= saveImage(image, text(M->aoMapPath()), "Failed to write out AO Map");
            if (enabled(LuminanceNormalizeMap)) {
                const boost::filesystem::path file(Util::ConvertToChar(text(M->luminanceNormalizeMapPath())));
                written &= GenerateLuminanceNormalizeMaps(diffuseResult, image, file);
            }
        }
    }
    std::cout << "Maps baking is finished in " << float(transferSecondsSince(bakeStart)) << " seconds." << std::endl;
    buffers.clear();
    pictures.clear();
    return written;
}

} // namespace Graphics
} // namespace Zenthor
