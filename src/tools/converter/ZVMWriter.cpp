#include "tools/converter/ZVMWriter.h"

#include "algorithm/repair/ZvmBorderInfoBuilder.h"
#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlParser.h"
#include "io/package/pkzio.h"
#include "objects/FileUtil.h"
#include "objects/Util.h"
#include "tools/converter/Conversion.h"
#include "tools/converter/FileNames.h"
#include "tools/converter/Util.h"
#include "tools/converter/vskOctree.h"
// After TBB: Qt's keyword macros clash with its names.
#include "io/package/ZvmPackageLoader.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/task_arena.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

using namespace Zenthor::Objects;
namespace zipsvc = quarvel::platform::package::services::provider::zip;
namespace pkzpkg = quarvel::platform::package;

bool IsCamerasDocument(const std::string& path)
{
    if (path.empty() || !QFileInfo(QFile::decodeName(path.c_str())).isFile())
        return false;
    CtkmlDocument document;
    CtkmlParser parser;
    if (!parser.Parse(ZvmConverterNames::WideName(path), document))
        return false;
    return document.GetRoot() && document.GetRoot()->GetName() == L"TKML";
}

bool _ZVMWriter_::write(const std::string& output, const std::string& cameras, Model* model,
                        const std::string& source, ZVMWriteReport* report)
{
    ConversionContext context;
    return write(context, output, cameras, model, source, report);
}

bool _ZVMWriter_::write(ConversionContext& context, const std::string& output, const std::string& cameras,
                        Model* model, const std::string& source, ZVMWriteReport* report)
{
    ZVMWriteReport local;
    ZVMWriteReport& result = report ? *report : local;
    result = ZVMWriteReport();
    if (!model)
        return false;
    // Reduced levels of a package are not full resolution: they are left out and made anew
    // from the full-resolution cells when the model is large enough.
    for (unsigned long i = model->groups.size(); i-- > 0;) {
        Node* node = dynamic_cast<Node*>(model->groups[i]);
        if (node && node->lodLevel < kFullResolutionLod) {
            ++result.reducedLevelsSkipped;
            delete node;
            model->groups.removeAt(i);
        }
    }
    // Border records of a package input name cells that are not written again.
    model->borderInfo.Clear();
    Zenthor::IO::PackagePtr package = zipsvc::Broker()->create(zipsvc::OpenRequest(1, pkzpkg::CacheSettings(), 0));
    if (!package)
        return false;
    zipsvc::SetupPiecing(*package, zipsvc::tZIPSettings{1, 0xFFFFFFFFu});
    const QString target = QDir::toNativeSeparators(QDir::cleanPath(QFile::decodeName(output.c_str())));
    const auto locator = zipsvc::CreatePackageLocator(ZvmConverterNames::WideName(target));
    // The mesh records go straight into the archive the save finishes, written once.
    zipsvc::BeginSave(*package, locator);
    ZvmConverterUtil::ResetWriteState(context);
    // A model of more faces than the pixels it covers framed in a 1024 x 768 canvas gets reduced
    // levels: drawn whole, a million faces put hundreds of triangles on a covered pixel edge-on.
    context.generateLODs = model->faceCount() > kReducedLevelsAbove;
    std::cout << "[ZVMWriter] : write binary file\n";

    std::unique_ptr<Zenthor::Algorithm::ZvmBorderInfoBuilder> builder(
        new Zenthor::Algorithm::ZvmBorderInfoBuilder(model->extents, &model->borderInfo));
    Box<double> cube = model->extents;
    cube.makeCube();

    // Cells decimated at once may hold together about as much as the model itself, or one
    // largest cell per worker thread where that is more: the peak stays near twice a large
    // model, and a model of a few cells still keeps every processor busy.
    std::size_t modelBytes = 0;
    for (Group* group : model->groups) {
        if (const Node* node = dynamic_cast<const Node*>(group)) {
            const RawMesh& mesh = node->mesh;
            modelBytes += mesh.positionsSize() * sizeof(Vector3<float>) + mesh.indicesSize() * sizeof(std::uint32_t);
            if (mesh.normalsData())
                modelBytes += mesh.normalsSize() * sizeof(Vector3<float>);
            if (mesh.textureCoordsData())
                modelBytes += mesh.textureCoordsSize() * sizeof(Vector2<float>);
        }
    }
    CellMemoryGate gate(CellMemoryGate::BudgetFor(modelBytes, std::size_t(tbb::this_task_arena::max_concurrency())));
    const std::uint64_t faceTotal = model->faceCount();
    ZvmConverterUtil::StartPlacing(context, faceTotal);

    // Every node's tree is split and its leaves copied first; the leaves of all are then
    // written and decimated together, largest first.
    CellQueue cells;
    std::vector<std::unique_ptr<vskOctreeNode>> trees;
    // With reduced levels, the cells learn which border vertices they share.
    std::unique_ptr<SharedBorders> shared(context.generateLODs ? new SharedBorders : nullptr);
    for (Group* group : model->groups) {
        Node* node = dynamic_cast<Node*>(group);
        if (!node)
            continue;
        RawMesh& mesh = node->mesh;
        if (mesh.positionsSize() == 0 || mesh.indicesSize() == 0)
            continue;
        {
            const std::size_t count = mesh.positionsSize();
            const std::size_t faces = mesh.indicesSize() / 3;
            const bool wide = mesh.indexType() == MeshIndexType32;
            const auto* wideIndices = static_cast<const std::uint32_t*>(mesh.indicesData());
            const auto* narrowIndices = static_cast<const std::uint16_t*>(mesh.indicesData());
            // Degenerate and out-of-range faces counted on every processor.
            const auto counts = tbb::parallel_reduce(
                tbb::blocked_range<std::size_t>(0, faces, 1 << 16), std::pair<std::uint64_t, std::uint64_t>(0, 0),
                [&](const tbb::blocked_range<std::size_t>& r, std::pair<std::uint64_t, std::uint64_t> sum) {
                    for (std::size_t f = r.begin(); f < r.end(); ++f) {
                        const std::size_t t = f * 3;
                        const std::uint32_t a = wide ? wideIndices[t] : narrowIndices[t];
                        const std::uint32_t b = wide ? wideIndices[t + 1] : narrowIndices[t + 1];
                        const std::uint32_t c = wide ? wideIndices[t + 2] : narrowIndices[t + 2];
                        if (a == b || b == c || a == c)
                            ++sum.first;
                        else if (a >= count || b >= count || c >= count)
                            ++sum.second;
                    }
                    return sum;
                },
                [](std::pair<std::uint64_t, std::uint64_t> x, std::pair<std::uint64_t, std::uint64_t> y) {
                    return std::make_pair(x.first + y.first, x.second + y.second);
                });
            result.degenerateFaces += counts.first;
            result.outOfRangeFaces += counts.second;
        }
        // The tree reorders the model's own index array as it splits; 16-bit indices are
        // widened into an array of their own first, and the model's are given back at once.
        std::vector<std::uint32_t> widened;
        std::uint32_t* indices = nullptr;
        const std::size_t indexCount = mesh.indicesSize();
        if (mesh.indexType() == MeshIndexType32) {
            indices = static_cast<std::uint32_t*>(mesh.indicesData());
        } else {
            widened.resize(indexCount);
            for (std::size_t i = 0; i < widened.size(); ++i)
                widened[i] = mesh.indexAt(i);
            mesh.resizeIndices(0);
            indices = widened.data();
        }
        vskOctreeNode::Source source;
        source.positions = mesh.positionsData();
        source.positionCount = mesh.positionsSize();
        source.normals = mesh.normalsData();
        source.normalCount = mesh.normalsData() ? mesh.normalsSize() : 0;
        source.textureCoords = mesh.textureCoordsData();
        source.textureCoordCount = mesh.textureCoordsData() ? mesh.textureCoordsSize() : 0;
        source.borders = shared.get();
        const std::wstring name = node->name.c_str() ? std::wstring(node->name.c_str()) : std::wstring();
        trees.emplace_back(
            new vskOctreeNode(nullptr, cube, indices, indexCount, source, name, package, 1, builder.get(), &gate, &cells,
                              &context));
        // Split, and its leaves copied: the node's arrays are not needed any more.
        mesh = RawMesh(mesh.indexType());
    }
    // The builder's point table and the border table, once the latter is in its stream form:
    // nothing reads either after. They are freed on a thread of their own (here when no thread
    // can be started), beside the cells still being decimated and the writing of the other parts;
    // their many small nodes take a while to give back.
    ZvmBorderInfo& table = model->borderInfo;
    std::future<void> builderFreed;
    const auto freeBorderTables = [&] {
        try {
            builderFreed = std::async(std::launch::async, [freed = std::move(builder), &table]() mutable {
                freed.reset();
                table.Clear();
            });
        } catch (const std::system_error&) {
            builder.reset();
            table.Clear();
        }
    };
    // The border table in its stream form, made with the table.
    std::string borderBytes;
    {
        // The border table is built as soon as every cell has given its border vertices,
        // beside the reduced levels still being decimated, and put in its stream form there:
        // nothing changes it after.
        BorderStage borders(cells.size(), [&] {
            builder->Update();
            std::ostringstream out(std::ios::binary);
            model->borderInfo.write(out);
            borderBytes = out.str();
            freeBorderTables();
        });
        ZvmConverterUtil::StartProgress(context, faceTotal);
        cells.run(package, &gate, &borders, shared.get());
        borders.finish();
    }
    trees.clear();
    shared.reset();
    ZvmConverterUtil::FinishProgress(context);
    ZvmConverterUtil::PartsSaved(0);
    // Each cell's coarsest level last: the resource a load reads first.
    bool complete = ZvmConverterUtil::WriteHeldRecords(context, package);
    complete = ZvmConverterUtil::FinishMeshStream(context, package) && complete && !context.meshWriteFailed;
    if (!complete) {
        // A record the archive did not take is a save that failed, with the system's cause.
        const std::string cause = zipsvc::ArchiveFailure(*package);
        result.failure = cause.empty() ? "the mesh records could not be written" : "the package could not be saved: " + cause;
    }

    if (complete)
        ZvmConverterUtil::PartsSaved(1);
    std::cout << "Number of Nodes: " << context.nodesWritten.load() << "\n";
    model->nodeCount = context.nodesWritten.load();
    model->releaseNodes();

    if (complete && context.nodesWritten.load() == 0) {
        complete = false; // a package without a mesh record cannot be read back
        result.failure = "no face is left to write";
        if (result.degenerateFaces || result.outOfRangeFaces)
            result.failure += ": of the faces read, " +
                              (result.degenerateFaces ? std::to_string(result.degenerateFaces) + " name one vertex twice" : "") +
                              (result.degenerateFaces && result.outOfRangeFaces ? " and " : "") +
                              (result.outOfRangeFaces ? std::to_string(result.outOfRangeFaces) +
                                                            " name a vertex the file does not hold" : "");
    }
    if (!Zenthor::IO::pkzWriteHeader(package, *model) && complete) {
        complete = false; // a package without its header cannot be read back
        result.failure = "the package header could not be written";
    }
    std::vector<std::pair<std::wstring, std::string>> unwritten;
    // The input is a package when the package loader read it (a scene file is a zip archive
    // too): what it holds beside the meshes is read from the package the load opened.
    const Zenthor::IO::PackagePtr input = context.inputPackage();
    Zenthor::IO::pkzWriteMaterials(package, model->materials, ZvmConverterNames::WideName(source), &unwritten, input);
    for (const auto& texture : unwritten)
        result.unwrittenTextures.push_back("texture '" + Util::ConvertToChar(texture.first) +
                                           "' could not be written into the package (" + texture.second +
                                           "); it is not embedded");
    // A picture embedded in a package input that could not be read again is lost; a missing
    // picture file was already named by the reader.
    if (input)
        for (const RawMaterial& material : model->materials) {
            const std::wstring tag = material.textureTag() ? material.textureTag() : L"";
            if (!tag.empty() && !Zenthor::IO::pkzGetTextureResource(package, tag))
                result.lostTextures.push_back(Util::ConvertToChar(tag));
        }
    if (cameras.empty()) {
        if (model->cameras)
            Zenthor::IO::pkzWriteCamerasData(package, model->cameras);
    } else {
        if (IsCamerasDocument(cameras))
            Zenthor::IO::pkzWriteCamerasFile(package, ZvmConverterNames::WideName(cameras));
        else if (QFileInfo(QFile::decodeName(cameras.c_str())).isFile())
            result.lostCameras = "camera file '" + cameras + "' is not a camera document; it is not embedded";
        else
            result.lostCameras = "camera file '" + cameras + "' not found; it is not embedded";
    }
    Zenthor::IO::pkzWriteBorderInfo(package, borderBytes);
    std::string().swap(borderBytes);
    if (complete)
        ZvmConverterUtil::PartsSaved(2);
    // What a package input holds beside what is written anew (survey points, a thumbnail,
    // pictures no material names) goes into the new package as it is.
    if (complete && input) {
        std::vector<std::wstring> lost, pictures;
        for (const RawMaterial& material : model->materials)
            if (material.textureTag() && material.textureTag()[0])
                pictures.push_back(material.textureTag());
        Zenthor::IO::pkzCopyOtherParts(input, package, pictures, lost);
        for (const std::wstring& part : lost)
            result.lostParts.push_back(Util::ConvertToChar(part));
    }
    if (!complete)
        return false; // the old file at the output path stays as it was
    ZvmConverterUtil::PartsSaved(3);

    // The saver writes the archive beside the target and renames it into place when complete,
    // so an existing file is never removed first.
    auto saver = zipsvc::Broker()->saver();
    if (!saver || !saver->save(package, locator)) {
        const std::string cause = saver ? zipsvc::LastSaveFailure() : std::string();
        result.failure = "the package could not be saved" + (cause.empty() ? std::string() : ": " + cause);
        return false;
    }
    ZvmConverterUtil::PartsSaved(ZvmConverterUtil::kSavedParts);
    return true;
}
