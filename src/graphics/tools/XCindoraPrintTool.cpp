#include "graphics/tools/XCindoraPrintTool.h"

#include "graphics/system/ConfigController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/tools/Voxelization.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <iostream>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ARenderNode;
using KVX::Graphics::ZVMRenderNode;
using KVX::Objects::AutoPtr;

namespace {

// The value as an int, false when it is not finite or does not fit.
bool toInt(double v, int& out)
{
    if (!std::isfinite(v) || v < double(INT_MIN) || v > double(INT_MAX))
        return false;
    out = int(v);
    return true;
}

} // namespace

XCindoraPrintTool::XCindoraPrintTool(AutoPtr<ZVMRenderNode>& model, IViewport* viewport, SceneItemType item)
    : ZvmVolumeAnalysisTool(viewport, item), mModel(model)
{
    const std::string settings = (ApplicationFolder() + "/CindoraPrintSetting.xml").toUtf8().toStdString();
    try {
        mSupport.ReadXML(settings);
    } catch (const PrintSettingsError& e) {
        // Not thrown on: a job with unusable settings fails when it is sliced.
        std::cerr << "Print settings not usable: " << e.what() << std::endl;
        mSettingsUsable = false;
    }
    printDimension(1280, 800, 13400);
}

XCindoraPrintTool::~XCindoraPrintTool()
{
    supportColumns.clear();
    mPartVolume.reset();
    infillPattern.reset();
}

bool XCindoraPrintTool::InternalDoOperation()
{
    if (mOutputPath.empty()) {
        std::cout << "Output path not specified" << std::endl;
        return false;
    }
    return !generateImageSlice().empty();
}

void XCindoraPrintTool::setPrintEnvironment(double layerMicrons, double bedX, double bedY, double bedZ)
{
    mLayerThickness = float(layerMicrons) / 1000.0f;
    int w = 0, h = 0, d = 0;
    if (!toInt(std::floor(bedX / 0.05), w))
        w = 0;
    if (!toInt(std::floor(bedY / 0.05), h))
        h = 0;
    if (!toInt(std::floor(bedZ / double(mLayerThickness)), d))
        d = 0;
    printDimension(w, h, d);
}

void XCindoraPrintTool::setModelBounds(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax)
{
    mBounds[0] = xmin;
    mBounds[1] = ymin;
    mBounds[2] = zmin;
    mBounds[3] = xmax;
    mBounds[4] = ymax;
    mBounds[5] = zmax;
    mBoundsSet = true;
}

void XCindoraPrintTool::printDimension(int width, int height, int depth)
{
    mWidth = width;
    mHeight = height;
    mDepth = depth;
}

bool XCindoraPrintTool::OverflowAdd(unsigned long long a, unsigned long long b, unsigned long long& r)
{
    r = a + b;
    return r < (a | b);
}

bool XCindoraPrintTool::OverflowMultiply(unsigned long long a, unsigned long long b, unsigned long long& r)
{
    r = a * b;
    if (a == 0)
        return false;
    return r / a != b;
}

IResourceQuery* XCindoraPrintTool::memoryQuery() const
{
    auto* viewport = dynamic_cast<Viewport*>(mViewport);
    TGSController* controller = viewport ? viewport->gsController() : nullptr;
    return controller ? controller->resourceQuery() : nullptr;
}

int XCindoraPrintTool::MemoryFactor(IResourceQuery* query, int width, int height, int nx, int ny, int nz)
{
    if (!query)
        return 1;
    typedef unsigned long long u64;
    auto add = [](u64 a, u64 b, u64& r) { r = a + b; return r < (a | b); };
    auto mul = [](u64 a, u64 b, u64& r) { r = a * b; return a != 0 && r / a != b; };
    if (width < 0 || height < 0 || nx < 0 || ny < 0 || nz < 0)
        return -1;
    // A batch of 256 layers: the images (two bytes a pixel), the part volume and the
    // labels, 896 bytes a pixel in all.
    u64 pixels = 0, batch = 0;
    if (mul(u64(width), u64(height), pixels) || mul(pixels, 896, batch))
        return -1;
    // One bit a voxel, counted in whole blocks of 8 x 8 x 8 voxels (64 bytes); the model,
    // the morphology's result, its source and its working copy are held at once.
    u64 blocks = 0, grid = 0, grids = 0, total = 0;
    if (mul(u64(nx / 8), u64(ny / 8), blocks) || mul(blocks, u64(nz / 8), blocks) || mul(blocks, 64, grid) ||
        mul(grid, 4, grids) || add(batch, grids, total))
        return -1;
    if (query->TotalSysMemorySize() <= total)
        return -1;
    if (total == 0)
        return INT_MAX;
    const u64 factor = query->AvailableSysMemorySize() / total;
    return factor > u64(INT_MAX) ? INT_MAX : int(factor);
}

int XCindoraPrintTool::CheckMemoryRequirement(int nx, int ny, int nz)
{
    return MemoryFactor(memoryQuery(), mWidth, mHeight, nx, ny, nz);
}

int XCindoraPrintTool::voxelizeMultipartModelForSlicing(float layer, int& offX, int& offY, int& lift,
                                                        int& memoryFactor)
{
    reset();
    if (!mModel)
        return -1;
    AutoPtr<ZVMRenderNode> model = mModel;
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;
    model->GetSubRenderNodes(cells);
    if (cells.empty())
        return -1;
    const float t = mLayerThickness;
    if (!mBoundsSet || !(layer > 0.0f) || !std::isfinite(layer) || !(t > 0.0f) || !std::isfinite(t))
        return -1;

    const float xmin = float(mBounds[0]), ymin = float(mBounds[1]), zmin = float(mBounds[2]);
    const float xmax = float(mBounds[3]), ymax = float(mBounds[4]), zmax = float(mBounds[5]);
    const float ex = xmax - xmin, ey = ymax - ymin, ez = zmax - zmin;
    if (!(ex > 0.0f) || !(ey > 0.0f) || !(ez > 0.0f) || !std::isfinite(ex) || !std::isfinite(ey) ||
        !std::isfinite(ez))
        return -1;

    int cornerX = 0, cornerY = 0, liftCount = 0;
    if (!toInt(std::trunc(20.0f * xmin), cornerX) || !toInt(std::trunc(20.0f * ymin), cornerY) ||
        !toInt(std::trunc(zmin / layer), liftCount))
        return -1;
    offX = cornerX + mWidth / 2;
    offY = cornerY + mHeight / 2;
    lift = liftCount;
    liftLayers = liftCount;

    const float s = 19.8f;
    scale = s;
    const float zr = 0.05f / t;
    const float zv = 19.8f * ez * zr;
    std::cout << zv << std::endl;

    VoxelTransform toVoxels = VoxelTransform::Identity();
    toVoxels.linear() = Eigen::Vector3f(s, s, s * zr).asDiagonal();
    toVoxels.translation() = Eigen::Vector3f(-s * xmin, -s * ymin, -s * zr * zmin);

    int margin = int(0.05f * std::min({ex, ey, ez}));
    if (margin <= 5)
        margin = 5;
    int nx = 0, ny = 0, nz = 0;
    if (!toInt(std::ceil(ex * s + float(margin)), nx) || !toInt(std::ceil(ey * s + float(margin)), ny) ||
        !toInt(std::ceil(100.0f + zv), nz))
        return -1;

    memoryFactor = CheckMemoryRequirement(nx, ny, nz);
    if (memoryFactor == -1) {
        setFailure(PrintJobFailure::Memory);
        return -1;
    }
    try {
        modelVolume = std::make_shared<ZvmVolume<bool>>(nx, ny, nz);
        KVX::Objects::SharedMatrix* world = model->WorldMatrix();
        const PrintPlacement placement =
            mPlacementSet ? mPlacement : world ? PlacementOf(world->Matrix()) : IdentityPlacement();
        for (const auto& cell : cells) {
            std::shared_ptr<MeshNode> mesh = getmesh(AutoPtr<ARenderNode>(cell.get()), nullptr);
            if (!mesh)
                return -1;
            // Placed in double precision: only the placed position, near the bed, is rounded.
            for (Eigen::Vector3f& p : mesh->positions) {
                double placed[3];
                PlacePoint(placement, p.x(), p.y(), p.z(), placed);
                p = Eigen::Vector3f(float(placed[0]), float(placed[1]), float(placed[2]));
            }
            solidVoxelization2(*mesh, modelVolume.get(), toVoxels);
        }
    } catch (const std::bad_alloc&) {
        modelVolume.reset();
        setFailure(PrintJobFailure::Memory);
        return -1;
    }
    int layers = 0;
    if (!toInt(std::trunc(zv + 2.0f), layers))
        return -1;
    return layers;
}

bool XCindoraPrintTool::ReadAndOutputPrintSetting(const std::string& settingsPath, const std::string& jobPath,
                                                  const std::string& jobName, unsigned layerMicrons)
{
    CindoraPrintSetting settings;
    settings.JobName = jobName + "-By-Quarvel-Veskaro";
    try {
        settings.ReadXML(settingsPath, layerMicrons);
    } catch (const PrintSettingsError& e) {
        std::cerr << "Print settings not usable: " << e.what() << std::endl;
        setFailure(PrintJobFailure::Settings, 0, settingsPath);
        return false;
    }
    const std::string text = settings.ToJson();
    int error = 0;
    if (text.empty() || !WriteJobFile(jobPath, text.data(), text.size(), error)) {
        std::cerr << "Failed to write the job settings file " << jobPath << std::endl;
        if (text.empty())
            setFailure(PrintJobFailure::Settings, 0, settingsPath);
        else
            setFailure(error == ENOSPC || error == EDQUOT ? PrintJobFailure::DiskFull : PrintJobFailure::NotWritable,
                       error, jobPath);
        return false;
    }
    return true;
}

void XCindoraPrintTool::setFailure(PrintJobFailure failure, int error, const std::string& path)
{
    if (mFailure.failure != PrintJobFailure::None)
        return;
    mFailure.failure = failure;
    mFailure.error = error;
    mFailure.path = path;
}

} // namespace Graphics
} // namespace Zenthor
