// The slicer of the resin printer: voxelises one model in the printer's frame, removes
// features too thin to print, hollows it around an optional infill pattern, grows
// supports beneath overhangs and writes every layer of every printer-sized part as a
// two-colour PNG into one folder per part, with the part's job settings file.
#pragma once

#include "graphics/tools/CindoraPrintSetting.h"
#include "graphics/tools/XCindoraFailure.h"
#include "graphics/tools/XCindoraPlacement.h"
#include "graphics/tools/ZvmVolumeAnalysisTool.h"

#include <Eigen/Core>
#include <tbb/concurrent_vector.h>

#include <filesystem>
#include <string>
#include <vector>

class QImage;
class QString;

namespace Zenthor {
namespace Graphics {

class IResourceQuery;

struct Address3D {
    int x, y, z;
};

typedef std::vector<Eigen::Matrix<float, 2, 1>> DxfPolyline;

class XCindoraPrintTool : public ZvmVolumeAnalysisTool {
public:
    XCindoraPrintTool(KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode>& model, IViewport* viewport,
                      SceneItemType item);
    ~XCindoraPrintTool() override;

    bool InternalDoOperation() override;

    // The part folders written, or none: then failure() says why, and nothing the run made is
    // left (the job folder goes too when the run made it).
    virtual std::vector<std::filesystem::path> generateImageSlice();
    const PrintJobFailureReport& failure() const { return mFailure; }
    virtual void setPrintEnvironment(double layerMicrons, double bedX, double bedY, double bedZ);
    virtual void setModelBounds(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax);
    // Where the model's vertices go, in double precision, in place of its world matrix.
    void setPlacement(const PrintPlacement& placement)
    {
        mPlacement = placement;
        mPlacementSet = true;
    }
    virtual void outputPath(const std::filesystem::path& path) { mOutputPath = path.string(); }
    virtual std::string outputPath() const { return mOutputPath; }
    virtual void supportTouchPointWidth(int width) { mSupport.SupportTouchSize = width; }
    virtual int supportTouchPointWidth() const { return mSupport.SupportTouchSize; }
    virtual void minSupportWidth(int width) { mSupport.SupportMinimumSize = width; }
    virtual int minSupportWidth() const { return mSupport.SupportMinimumSize; }
    virtual void minFloorOffset(int offset) { mMinFloorOffset = offset; }
    virtual int minFloorOffset() const { return mMinFloorOffset; }
    virtual float thickness() const { return mWallThickness; }
    virtual void thickness(float wall) { mWallThickness = wall; }
    virtual void generateInfillFlag(bool on) { mInfill = on; }
    virtual bool generateInfillFlag() const { return mInfill; }
    virtual void makeHollow(float wallThickness);
    virtual int CheckMemoryRequirement(int nx, int ny, int nz);
    virtual void printDimension(int width, int height, int depth);
    virtual void layerThickness(float t) { mLayerThickness = t; }
    virtual float layerThickness() const { return mLayerThickness; }
    virtual int voxelizeMultipartModelForSlicing(float layer, int& offX, int& offY, int& lift, int& memoryFactor);
    virtual int computeSupportThickness(int height);
    // False when the pattern cannot be built (no image, an unreadable or empty one).
    virtual bool GenerateInfillPattern(const std::string& path);
    virtual int optimizeGlobalPrint(int& emptyLayers, int layers);
    virtual int supportCheck(int x, int y, int z, int xEnd, int yEnd, ZvmVolume<int>& labels);
    virtual int detectUnsupported(int layerEnd, int skip);
    virtual int optimizeLocalPrint(int batchEnd, int xEnd, int yEnd, int& layerEnd);
    virtual int generateSupport(int, int jobLayers);
    virtual Eigen::Vector3i localToGlobalIndex(int x, int y, int z);
    virtual int findLowestVoxel(int x, int y, int z);
    virtual int findLowestVoxelGlobal(int x, int y, int z);
    virtual void clearNeighbouringSupport(int x, int y, int z, const ZvmVolume<int>& labels);
    virtual void constructSupport(int x, int y, int top, int height, int batchEnd);
    virtual bool IsConnected(int x1, int y1, int z1, int x2, int y2, int z2, const ZvmVolume<int>& labels);
    virtual bool supportAvoidanceCheck(int x, int y, int z, int& distance);
    virtual ZvmVolume<int>* ConnectedComponentLabeling(int nx, int ny, int z);
    virtual ZvmVolume<int>* ConnectedComponentLabelingChar(int nx, int ny, int z);
    // True when the job settings file was written whole.
    virtual bool ReadAndOutputPrintSetting(const std::string& settingsPath, const std::string& jobPath,
                                           const std::string& jobName, unsigned layerMicrons);
    virtual bool OverflowAdd(unsigned long long a, unsigned long long b, unsigned long long& r);
    virtual bool OverflowMultiply(unsigned long long a, unsigned long long b, unsigned long long& r);
    virtual bool RangeCheck(int lo, int hi, int v) { return lo <= v && v <= hi; }
    virtual std::vector<DxfPolyline> TracePolylines(QImage& image);
    virtual DxfPolyline TracePolyline(QImage& image, int x, int y);
    virtual bool OutputPolylineToDxf(const std::vector<DxfPolyline>& outlines, const std::string& path);

    void FilterUnprintable(int iterations);
    std::shared_ptr<ZvmVolume<bool>> MorphologyOperation(int iterations, bool erode, bool planar, int zFrom, int zTo);

    // The memory factor for a job of the image size and grid: free memory over the
    // estimate, -1 when the estimate overflows or is not below the total memory, 1 without
    // a query. The estimate counts the bit grids held at once during hollowing and a
    // batch of 256 layers of part volume and images.
    static int MemoryFactor(IResourceQuery* query, int width, int height, int nx, int ny, int nz);
    // Where the print settings file and the infill pattern are looked up: the program's
    // folder unless set (an empty text restores it).
#ifdef MW_TEST_AIDS
    static void SetApplicationFolder(const QString& folder);
#endif
    static QString ApplicationFolder();
    // Writes a new file of the job whole; false with errno's value in `error` when it cannot
    // be created, written or closed.
    static bool WriteJobFile(const std::filesystem::path& file, const char* data, std::size_t size, int& error);
#ifdef MW_TEST_AIDS
    // Testing aid: every job file written after it fails with that errno (0 turns it off), as a
    // full disk (ENOSPC) makes it fail.
    static void FailWritesWith(int error);
#endif

    // State shown to tests and to the print workspace.
    int imageWidth() const { return mWidth; }
    int imageHeight() const { return mHeight; }
    int partHeight() const { return mDepth; }
    int liftLayerCount() const { return liftLayers; }
    const CindoraSupportSetting& supportSettings() const { return mSupport; }
    CindoraSupportSetting& supportSettings() { return mSupport; }
    bool settingsUsable() const { return mSettingsUsable; }
    const std::shared_ptr<ZvmVolume<char>>& partVolume() const { return mPartVolume; }
    const std::shared_ptr<ZvmVolume<char>>& infillPatternVolume() const { return infillPattern; }
    const tbb::concurrent_vector<Eigen::Matrix<int, 4, 1>>& supportColumnList() const { return supportColumns; }
    void setModelVolume(std::shared_ptr<ZvmVolume<bool>> volume) { modelVolume = std::move(volume); }
    void setPartWindow(int originX, int originY, int marginX, int marginY, int start, int size)
    {
        partOriginX = originX;
        partOriginY = originY;
        partMarginX = marginX;
        partMarginY = marginY;
        batchStart = start;
        batchSize = size;
    }
    void setLiftLayers(int lift) { liftLayers = lift; }
    void setPartVolume(std::shared_ptr<ZvmVolume<char>> volume) { mPartVolume = std::move(volume); }
    int skipLayers() const { return batchSkipLayers; }
    int batchWindowStart() const { return batchStart; }
    int batchWindowSize() const { return batchSize; }

protected:
    // The machine's memory query (through the viewport's graphics system); may be null.
    virtual IResourceQuery* memoryQuery() const;
    // Records why the job is not written (the first cause given stands).
    void setFailure(PrintJobFailure failure, int error = 0, const std::string& path = std::string());

private:
    // Whether the model grid holds the cell; false outside it. Inline: the support search
    // asks for every cell of its windows.
    bool modelSet(int x, int y, int z) const
    {
        const ZvmVolume<bool>* m = modelVolume.get();
        return m && x >= 0 && y >= 0 && z >= 0 && x < m->dimX && y < m->dimY && z < m->dimZ && m->test(x, y, z);
    }
    void settleNeighbours(int x, int y, int z, const ZvmVolume<int>& labels, const ZvmVolume<int>* above);
    bool layerHasVoxel(int d, int x0, int x1, int y0, int y1) const;

    std::vector<std::filesystem::path> sliceParts();

    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> mModel;
    PrintJobFailureReport mFailure;
    PrintPlacement mPlacement = IdentityPlacement();
    bool mPlacementSet = false;
    CindoraSupportSetting mSupport;
    bool mSettingsUsable = true;
    std::string mOutputPath;
    float mLayerThickness = 0.01f;
    float mWallThickness = 0.0f;
    float minInfillThickness = 1.0f;
    double mBounds[6] = {0, 0, 0, 0, 0, 0};
    bool mBoundsSet = false;
    int mWidth = 1280, mHeight = 800, mDepth = 13400;
    int liftLayers = 0;
    int mMinFloorOffset = 300;
    bool mInfill = false;
    int partOriginX = 0, partOriginY = 0, partMarginX = 0, partMarginY = 0;
    int batchStart = 0, batchSize = 0, batchSkipLayers = 0;
    std::shared_ptr<ZvmVolume<char>> mPartVolume;
    std::shared_ptr<ZvmVolume<char>> infillPattern;
    tbb::concurrent_vector<Eigen::Matrix<int, 4, 1>> supportColumns;
};

} // namespace Graphics
} // namespace Zenthor
