// Packing of the charts (face groups) of mesh surfaces into texture atlas pages with a
// guillotine free-rectangle allocator, lowering a global scale until every chart fits.
#pragma once

#include "algorithm/uv/rgMeshPackage.h"
#include "algorithm/uv/rgMeshSurface.h"

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include <list>
#include <set>
#include <vector>

namespace rg {

struct Texture {
    boost::shared_ptr<ITriangleMesh3> mesh;
    int format = 3;
    int width = 0;
    int height = 0;
    double colorVariation = 0.0;
    double scale = 0.0;
    double meanTriangleArea = 0.0;
    double totalArea = 0.0;
    double areaFraction = 0.0;
    int index = 0;
    int x = 0;
    int y = 0;
    std::vector<Wm5::Vector2<double>> uvs;
};

struct EmptyBlock {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    EmptyBlock() = default;
    EmptyBlock(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}
    long long area() const { return static_cast<long long>(width) * height; }
    bool canContain(int w, int h) const { return width >= w && height >= h; }
    // Splits this block for a w x h placement at its top-left; count receives 0 to 2 pieces.
    void getSubBlocks(int w, int h, EmptyBlock& placed, EmptyBlock pieces[2], int& count) const;
    long long getExtraArea(int w, int h) const;
    bool operator<(const EmptyBlock& o) const;
};

class MeshTextureSet {
public:
    typedef std::set<EmptyBlock> Page;

    MeshTextureSet() = default;

    void setSurface(const boost::shared_ptr<MeshSurface>& surface);
    void addSurface(const boost::shared_ptr<MeshSurface>& surface);
    void computeTextureSet(const boost::shared_ptr<MeshSurface>& surface);
    bool prepUniversalTextureSet(MeshPackage& package, const std::vector<boost::any>& meshKeys);

    bool BoxPackChart(double& globalScale, int gutterPixels);
    bool AllocateBlock(Page& page, int width, int height, EmptyBlock& out);
    Page::iterator FindBestBlock(Page& page, int width, int height);
    void RotateGrid(Texture& chart);
    int DiscretizeChart(Texture& chart, double s);
    bool DiscretizeCharts(double s);
    void RepackToScale(std::vector<std::pair<int, int>>& pageExtents, double s, int gutterPixels);
    static void CropBuffer(const std::vector<unsigned char>& source, std::vector<unsigned char>& target, int& width,
                           int& height, int bytesPerPixel, int newWidth, int newHeight, bool powerOfTwo);

    boost::shared_ptr<FaceGroupAttachment> currentGroups;
    std::vector<boost::shared_ptr<FaceGroupAttachment>> surfaceGroups;
    bool samplerFlag = false;
    bool allowExtraPages = false;
    double maxDimension = 5.0;
    double modelArea = 1.0;
    double modelTriangles = 0.0;
    int textureFormat = 3;
    std::vector<int> chartPage;
    std::vector<unsigned int> pageTextures;
    std::vector<int> chartSurface;
    int currentSurface = -1;
    int pagesUsed = 0;
    int numCharts = 0;
    int gutter = 0;
    int maxPages = 1;
    int atlasWidth = 0;
    int atlasHeight = 0;
    std::list<Page> pages;
    std::vector<Texture> charts;

private:
    Page& newPage();
};

} // namespace rg
