#include "io/exchange/StlFileLoader.h"

#include "io/exchange/ExchangeCommon.h"
#include "topology/ReadProgress.h"
#include "io/exchange/StlParser.h"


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
        const StlParser::Form form = StlParser::DecideForm(FileSuffix(path), file.chars(), file.size());
        if (form == StlParser::Form::Unknown) {
            status = UnsupportedFormat;
            ReportFailure(path, "neither binary nor text STL", report);
            return nullptr;
        }
        binary = form == StlParser::Form::Binary;
        MeshArrays arrays;
        std::string error, loss;
        const bool ok = binary ? StlParser::ReadBinary(file.chars(), file.size(), arrays, error, true, &loss, progress)
                               : StlParser::ReadAscii(file.chars(), file.size(), arrays, error, &loss);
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
