#include "io/exchange/StlFileLoader.h"

#include "io/exchange/ExchangeCommon.h"
#include "topology/ReadProgress.h"
#include "topology/StlReader.h"


namespace Zenthor {
namespace IO {

class StlFileLoader::Impl {
public:
    explicit Impl(LoadReport& report) : report(report) {}
    LoadReport& report;
    GroupQueue queue;
    bool binary = false;

    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status, Topology::ReadProgress* progress) {
        queue.Clear();
        MappedFile file;
        if (!MapForLoad(file, path, status, report)) return nullptr;
        Topology::Expect(progress, file.size());
        // The suffix names the form; of ".stl" the content does.
        const std::wstring suffix = LowerFileSuffix(path);
        if (suffix != L"stl" && suffix != L"stla" && suffix != L"stlb") {
            status = UnsupportedFormat;
            ReportFailure(path, "neither binary nor text STL", report);
            return nullptr;
        }
        binary = suffix == L"stlb" ||
                 (suffix == L"stl" && Topology::stlFormOf(file.chars(), file.size()) == Topology::StlForm::Binary);
        Topology::StlMesh read;
        std::string error, loss;
        const bool ok = binary ? Topology::readStlBinary(file.chars(), file.size(), read, error, true, &loss, progress)
                               : Topology::readStlText(file.chars(), file.size(), read, error, &loss);
        file.close();
        if (file.cut()) {
            ReportFailure(path, kFileCutWhileRead, report);
            return nullptr;
        }
        if (!ok) {
            ReportFailure(path, error, report);
            return nullptr;
        }
        if (!loss.empty()) report.ReportLoss(NarrowPath(path) + ": " + loss);
        MeshArrays arrays;
        arrays.positions.swap(read.positions);
        arrays.normals.swap(read.normals);
        arrays.indices.swap(read.indices);
        std::unique_ptr<Objects::Model> model(new Objects::Model());
        model->modelName(path.c_str());
        queue.Push(MakeNode(arrays, std::wstring()));
        model->nodeCount = 1;
        ComputeExtents(*model, queue.Nodes());
        status = InProgress;
        return model.release();
    }
};

StlFileLoader::StlFileLoader() : m_impl(nullptr) { GetMeshIOService()->RegisterFileLoader(this); }

StlFileLoader::StlFileLoader(LoadReport& report) : m_impl(new Impl(report)) {}

StlFileLoader::~StlFileLoader() {
    if (!m_impl) GetMeshIOService()->DeregisterFileLoader(this);
    delete m_impl;
}

const wchar_t* StlFileLoader::FileExtension() const { return L"stl,stlb,stla"; }

bool StlFileLoader::CanLoadFile(const std::wstring& path) const {
    const std::wstring suffix = LowerFileSuffix(path);
    return suffix == L"stl" || suffix == L"stla" || suffix == L"stlb";
}

std::unique_ptr<IFileLoader> StlFileLoader::NewLoad(LoadReport& report) const {
    return std::unique_ptr<IFileLoader>(new StlFileLoader(report));
}

Objects::Model* StlFileLoader::LoadStream(const std::wstring& path, MeshStatus& status) {
    return LoadStreamCounted(path, status, nullptr);
}

Objects::Model* StlFileLoader::LoadStreamCounted(const std::wstring& path, MeshStatus& status,
                                                   Topology::ReadProgress* progress) {
    if (!m_impl) {  // the registered loader reads nothing itself
        status = Corrupted;
        return nullptr;
    }
    return m_impl->LoadStream(path, status, progress);
}

Objects::Group* StlFileLoader::ReadGroup() { return m_impl ? m_impl->queue.Pop() : nullptr; }

void StlFileLoader::UnloadStream() {
    if (m_impl) m_impl->queue.Clear();
}

bool StlFileLoader::EndOfStream() const { return !m_impl || m_impl->queue.Empty(); }

static StlFileLoader stlFileLoader;

}  // namespace IO
}  // namespace Zenthor
