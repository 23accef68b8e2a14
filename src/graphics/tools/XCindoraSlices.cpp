// The slicing run of the resin slicer (layer images in part folders) and the outline
// operations beside it.
#include "graphics/tools/XCindoraPrintTool.h"

#include "graphics/tools/XDxfGen.h"


#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Zenthor {
namespace Graphics {

namespace fs = std::filesystem;

namespace {

// A fresh folder beside the part's final one; empty on failure.
fs::path makeWorkFolder(const fs::path& parent, const std::string& name)
{
    std::string pattern = (parent / ("." + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return fs::path();
    std::error_code ignored;
    fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec, ignored);
    return fs::path(pattern);
}

void removeQuietly(const fs::path& folder)
{
    std::error_code ignored;
    if (!folder.empty())
        fs::remove_all(folder, ignored);
}

std::mutex& folderMutex()
{
    static std::mutex m;
    return m;
}
QString& folderOverride()
{
    static QString folder;
    return folder;
}

#ifdef MW_TEST_AIDS
std::atomic<int>& failWrites()
{
    static std::atomic<int> error{0};
    return error;
}
#endif

} // namespace

#ifdef MW_TEST_AIDS
void XCindoraPrintTool::SetApplicationFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(folderMutex());
    folderOverride() = folder;
}
#endif

QString XCindoraPrintTool::ApplicationFolder()
{
    {
        std::lock_guard<std::mutex> lock(folderMutex());
        if (!folderOverride().isEmpty())
            return folderOverride();
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::decodeName("/proc/self/exe")).canonicalPath();
}

std::vector<fs::path> XCindoraPrintTool::generateImageSlice()
{
    mFailure = PrintJobFailureReport();
    std::vector<fs::path> folders;
    try {
        folders = sliceParts();
    } catch (const std::bad_alloc&) {
        std::cerr << "Slicing failed: not enough memory" << std::endl;
        setFailure(PrintJobFailure::Memory);
        folders.clear();
    }
    if (folders.empty())
        setFailure(PrintJobFailure::Other);
    return folders;
}

std::vector<fs::path> XCindoraPrintTool::sliceParts()
{
    std::vector<fs::path> folders;
    const QString application = ApplicationFolder();
    const std::string settings = (application + "/CindoraPrintSetting.xml").toUtf8().toStdString();
    if (!mSettingsUsable) {
        std::cerr << "Slicing refused: the print settings file is not usable" << std::endl;
        setFailure(PrintJobFailure::Settings, 0, settings);
        return folders;
    }
    mDepth = 13400;
    int offX = 0, offY = 0, memoryFactor = 0;
    const int c = voxelizeMultipartModelForSlicing(mLayerThickness, offX, offY, liftLayers, memoryFactor);
    if (c == -1 || !modelVolume)
        return folders;
    const int X = modelVolume->dimX, Y = modelVolume->dimY;
    FilterUnprintable(1);
    if (!mSupport.GenerateSupport)
        liftLayers = 0;
    int L0 = 0;
    const int N = optimizeGlobalPrint(L0, c);
    if (!modelVolume)
        return folders;
    if (mInfill) {
        mWallThickness = std::max(mWallThickness, minInfillThickness);
        const std::string pattern = (application + "/infill_Pattern.png").toUtf8().toStdString();
        if (!GenerateInfillPattern(pattern)) {
            std::cerr << "Slicing failed: no infill pattern from " << pattern << std::endl;
            setFailure(PrintJobFailure::InfillPattern, 0, pattern);
            return folders;
        }
    }
    makeHollow(mWallThickness);

    const int W = mWidth, H = mHeight;
    if (W <= 0 || H <= 0 || X <= 0)
        return folders;
    const long long jobLayers = (long long)N + liftLayers + 1;
    if (jobLayers <= 0 || jobLayers > INT_MAX)
        return folders;
    const int T = int(jobLayers);
    // Every layer empty: a model thinner than a pixel or a layer everywhere leaves nothing.
    if (L0 >= T) {
        std::cerr << "Slicing failed: no layer holds any of the model" << std::endl;
        setFailure(PrintJobFailure::NothingToPrint);
        return folders;
    }
    int B = memoryFactor < 2 ? 256 : (memoryFactor / 2 > INT_MAX / 256 ? INT_MAX : (memoryFactor / 2) * 256);
    B = std::min(B, T);

    partMarginX = (offX == 0 || X >= W) ? (W * (X / W + 1) - X) / 2 : offX;
    partMarginY = (offY == 0 || Y >= H) ? (H * (Y / H + 1) - Y) / 2 : offY;
    // A margin of a whole image or more would never advance the part origin.
    if (partMarginX >= W || partMarginY >= H) {
        std::cerr << "Slicing failed: the model lies beyond the build plate" << std::endl;
        setFailure(PrintJobFailure::OutsideBed);
        return folders;
    }
    const int zStep = mDepth - liftLayers;
    if (zStep <= 0) {
        std::cerr << "Slicing failed: the model lies above the printer's height" << std::endl;
        setFailure(PrintJobFailure::OutsideBed);
        return folders;
    }

    std::vector<QImage> images;
    try {
        images.assign(size_t(B), QImage());
        for (QImage& image : images) {
            image = QImage(W, H, QImage::Format_RGB16);
            if (image.isNull())
                throw std::bad_alloc();
        }
    } catch (const std::bad_alloc&) {
        std::cerr << "Slicing failed: not enough memory for " << B << " layer images" << std::endl;
        setFailure(PrintJobFailure::Memory);
        return folders;
    }

    const fs::path job(mOutputPath);
    const auto writeFailure = [](int error) {
        return error == ENOSPC || error == EDQUOT ? PrintJobFailure::DiskFull : PrintJobFailure::NotWritable;
    };
    // What this run made goes again unless it ends with every part written, the job folder too
    // when the run made it; a failure or an exception leaves the folder as it was.
    struct Made {
        explicit Made(fs::path folder) : job(std::move(folder)) {}
        fs::path job;
        bool madeJob = false;
        std::vector<fs::path> paths;
        bool keep = false;
        ~Made()
        {
            if (keep)
                return;
            for (const fs::path& p : paths)
                removeQuietly(p);
            std::error_code ignored;
            if (madeJob)
                fs::remove(job, ignored); // only when nothing else came into it meanwhile
        }
    } made{job};
    std::error_code error;
    made.madeJob = !fs::exists(job, error);
    fs::create_directories(job, error);
    if (!fs::is_directory(job)) {
        std::cerr << "Slicing failed: cannot create the folder " << job.string() << std::endl;
        const int cause = error ? error.value() : ENOTDIR;
        setFailure(writeFailure(cause), cause, job.string());
        return folders;
    }
    const std::string jobName = job.filename().string();
    const unsigned micrometres = unsigned(std::max(0.0f, mLayerThickness * 1000.0f));

    bool failed = false;
    for (int i = 0; !failed; ++i) {
        const int originX = i * (W - partMarginX);
        if (i > 0 && originX >= X)
            break;
        for (int j = 0; !failed; ++j) {
            const int originY = j * (H - partMarginY);
            if (originY >= Y)
                break;
            // z parts from the top down, so that columns found above reach into the parts below.
            std::vector<std::pair<int, int>> zParts;
            for (long long start = L0; start < T; start += zStep)
                zParts.emplace_back(zParts.empty() ? 0 : int(start), int(std::min<long long>(T, start + zStep)));
            std::vector<fs::path> finished(zParts.size());
            supportColumns.clear();
            for (int k = int(zParts.size()) - 1; k >= 0 && !failed; --k) {
                const int zStart = zParts[size_t(k)].first, zEnd = zParts[size_t(k)].second;
                const int numberBase = k == 0 ? L0 : zStart;
                mPartVolume.reset();
                partOriginX = originX;
                partOriginY = originY;
                const std::string name = std::to_string(i) + "-" + std::to_string(j) + "-" + std::to_string(k);
                const fs::path work = makeWorkFolder(job, name);
                if (work.empty()) {
                    const int cause = errno;
                    std::cerr << "Slicing failed: cannot create a folder in " << job.string() << std::endl;
                    setFailure(writeFailure(cause), cause, job.string());
                    failed = true;
                    break;
                }
                made.paths.push_back(work);
                bool partFailed = false;
                for (int end = zEnd; end > zStart && !failed; ) {
                    const int start = std::max(end - B, zStart);
                    batchStart = start;
                    batchSize = end - start;
                    end = start;
                    const int r = generateSupport(8, zEnd);
                    if (r == 1)
                        continue;
                    if (r == -1 || !mPartVolume) {
                        // The part's grid is the one thing that can fail here: memory.
                        setFailure(PrintJobFailure::Memory);
                        failed = true;
                        break;
                    }
                    const ZvmVolume<char>& part = *mPartVolume;
                    const int M = part.dimZ;
                    for (int pass = 0; pass < M; pass += B) {
                        const int count = std::min(B, M - pass);
                        std::vector<uchar*> bits(static_cast<size_t>(count), nullptr);
                        std::vector<int> pitch(static_cast<size_t>(count), 0);
                        for (int b = 0; b < count; ++b) {
                            bits[size_t(b)] = images[size_t(b)].bits();
                            pitch[size_t(b)] = images[size_t(b)].bytesPerLine();
                        }
                        // Row by row, 64 columns at a time: the layers of those columns stay
                        // in the cache while each image's piece of the row is written.
                        tbb::parallel_for(tbb::blocked_range<int>(0, H), [&](const tbb::blocked_range<int>& rows) {
                            for (int y = rows.begin(); y < rows.end(); ++y)
                                for (int x0 = 0; x0 < W; x0 += 64) {
                                    const int x1 = std::min(W, x0 + 64);
                                    const std::int64_t first = part.cellIndex(x0, y, pass);
                                    for (int b = 0; b < count; ++b) {
                                        auto* line = reinterpret_cast<quint16*>(
                                            bits[size_t(b)] + std::ptrdiff_t(pitch[size_t(b)]) * (H - 1 - y));
                                        std::int64_t cell = first + b;
                                        for (int x = x0; x < x1; ++x, cell += M)
                                            line[W - 1 - x] = part.get(cell) != 0 ? 0xFFFF : 0x0000;
                                    }
                                }
                        });
                        // A layer equal to the one before it gets the bytes of that layer's file:
                        // the same pixels give the same file, and straight walls give many.
                        const std::size_t rowBytes = std::size_t(W) * sizeof(quint16);
                        std::vector<int> leader(static_cast<size_t>(count), -1);
                        std::vector<char> samePrevious(static_cast<size_t>(count), 0);
                        tbb::parallel_for(tbb::blocked_range<int>(1, std::max(count, 1)), [&](const tbb::blocked_range<int>& r1) {
                            for (int b = r1.begin(); b < r1.end(); ++b) {
                                const QImage& a = images[size_t(b - 1)];
                                const QImage& c = images[size_t(b)];
                                bool same = true;
                                for (int y = 0; y < H && same; ++y)
                                    same = std::memcmp(a.constScanLine(y), c.constScanLine(y), rowBytes) == 0;
                                samePrevious[size_t(b)] = same;
                            }
                        });
                        std::vector<fs::path> files(static_cast<size_t>(count));
                        for (int b = 0; b < count; ++b) {
                            const long long n = (long long)batchStart + pass + b + 1 - numberBase;
                            if (n < 1)
                                continue;
                            files[size_t(b)] = work / ("slice_" + std::to_string(n) + ".png");
                            leader[size_t(b)] = b > 0 && leader[size_t(b - 1)] >= 0 && samePrevious[size_t(b)]
                                                    ? leader[size_t(b - 1)]
                                                    : b;
                        }
                        // Each leader's picture is encoded once; every layer's file is written
                        // with its leader's bytes.
                        std::vector<QByteArray> encoded(static_cast<size_t>(count));
                        std::vector<int> errors(static_cast<size_t>(count), 0);
                        auto write = [&](bool leaders) {
                            tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), [&](const tbb::blocked_range<int>& r1) {
                                for (int b = r1.begin(); b < r1.end(); ++b) {
                                    const int first = leader[size_t(b)];
                                    if (first < 0 || (first == b) != leaders)
                                        continue;
                                    int cause = 0;
                                    if (leaders) {
                                        QBuffer buffer(&encoded[size_t(b)]);
                                        buffer.open(QIODevice::WriteOnly);
                                        QImageWriter png(&buffer, "png");
                                        png.setQuality(0);
                                        if (!png.write(images[size_t(b)])) {
                                            encoded[size_t(b)].clear();
                                            cause = ENOMEM;
                                        }
                                    }
                                    const QByteArray& bytes = encoded[size_t(first)];
                                    if (!cause && bytes.isEmpty())
                                        cause = errors[size_t(first)] ? errors[size_t(first)] : ENOMEM;
                                    if (!cause)
                                        WriteJobFile(files[size_t(b)], bytes.constData(), std::size_t(bytes.size()), cause);
                                    errors[size_t(b)] = cause;
                                    if (cause) {
                                        const long long n = (long long)batchStart + pass + b + 1 - numberBase;
                                        std::cerr << "Failed to write out Slice Image : " << n << " "
                                                  << (job / name / files[size_t(b)].filename()).string() << ": "
                                                  << std::strerror(cause) << std::endl;
                                    }
                                }
                            });
                        };
                        write(true);
                        write(false);
                        for (int b = 0; b < count && !partFailed; ++b)
                            if (const int cause = errors[size_t(b)]) {
                                if (cause == ENOMEM)
                                    setFailure(PrintJobFailure::Memory);
                                else
                                    setFailure(writeFailure(cause), cause, (job / name / files[size_t(b)].filename()).string());
                                partFailed = true;
                            }
                    }
                }
                if (!failed && !ReadAndOutputPrintSetting(settings, (work / "printsettings").string(), jobName,
                                                          micrometres))
                    partFailed = true;
                if (failed || partFailed) {
                    failed = true;
                    break;
                }
                const fs::path target = job / name;
                removeQuietly(target);
                fs::rename(work, target, error);
                if (error) {
                    std::cerr << "Slicing failed: cannot move the part into " << target.string() << std::endl;
                    setFailure(writeFailure(error.value()), error.value(), target.string());
                    failed = true;
                    break;
                }
                made.paths.back() = target;
                finished[size_t(k)] = target;
            }
            for (const fs::path& folder : finished)
                if (!folder.empty())
                    folders.push_back(folder);
        }
    }
    if (failed)
        folders.clear();
    else
        made.keep = true;
    return folders;
}

bool XCindoraPrintTool::WriteJobFile(const fs::path& file, const char* data, std::size_t size, int& error)
{
#ifdef MW_TEST_AIDS
    if (const int fail = failWrites().load()) {
        error = fail;
        return false;
    }
#endif
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            ::close(fd);
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    if (::close(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

#ifdef MW_TEST_AIDS
void XCindoraPrintTool::FailWritesWith(int error) { failWrites() = error; }
#endif

std::vector<DxfPolyline> XCindoraPrintTool::TracePolylines(QImage& image)
{
    std::vector<DxfPolyline> outlines;
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.pixel(x, y) != 0)
                outlines.push_back(TracePolyline(image, x, y));
    return outlines;
}

DxfPolyline XCindoraPrintTool::TracePolyline(QImage&, int, int) { return DxfPolyline(); }

bool XCindoraPrintTool::OutputPolylineToDxf(const std::vector<DxfPolyline>& outlines, const std::string& path)
{
    XDxfGen dxf;
    dxf.begin(path);
    for (const DxfPolyline& outline : outlines) {
        std::vector<float> xs, ys;
        xs.reserve(outline.size());
        ys.reserve(outline.size());
        for (const auto& p : outline) {
            xs.push_back(p.x());
            ys.push_back(p.y());
        }
        dxf.polyline(xs, ys, 1.0f, 0);
    }
    return dxf.end();
}

} // namespace Graphics
} // namespace Zenthor
