#include "io/exchange/StlFileLoader.h"

#include "io/exchange/ExchangeCommon.h"
#include "topology/ReadProgress.h"
#include "io/exchange/StlParser.h"


namespace Zenthor {
namespace IO {

class StlFileLoader::Impl {
public:
    GroupQueue queue;
    bool binary = false;

    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status, Topology::ReadProgress* progress) {
        queue.Clear();
        MappedFile file;
        if (!MapForLoad(file, path, status)) return nullptr;
        Topology::Expect(progress, file.size());
        const StlParser::Form form = StlParser::DecideForm(FileSuffix(path), file.chars(), file.size());
        if (form == StlParser::Form::Unknown) {
            status = UnsupportedFormat;
            ReportFailure(path, "neither binary nor text STL");
            return nullptr;
        }
        binary = form == StlParser::Form::Binary;
        MeshArrays arrays;
        std::string error, loss;
        const bool ok = binary ? StlParser::ReadBinary(file.chars(), file.size(), arrays, error, true, &loss, progress)
                               : StlParser::ReadAscii(file.chars(), file.size(), arrays, error, &loss);
        file.close();
        if (file.cut()) {
            ReportFailure(path, kFileCutWhileRead);
            return nullptr;
        }
        if (!ok) {
            ReportFailure(path, error);
            return nullptr;
        }
        if (!loss.empty()) GetMeshIOService()->ReportLoadLoss(NarrowPath(path) + ": " + loss);
        std::unique_ptr<Objects::Model> model(new Objects::Model());
        model->modelName(path.c_str());
        queue.Push(MakeNode(arrays, std::wstring()));
        model->nodeCount = 1;
        ComputeExtents(*model, queue.Nodes());
        status = InProgress;
        return model.release();
    }
};

StlFileLoader::StlFileLoader() : m_impl(new Impl) { GetMeshIOService()->RegisterFileLoader(this); }

StlFileLoader::~StlFileLoader() {
    GetMeshIOService()->DeregisterFileLoader(this);
    delete m_impl;
}

const wchar_t* StlFileLoader::FileExtension() const { return L"stl,stlb,stla"; }

bool StlFileLoader::CanLoadFile(const std::wstring& path) const {
    const std::wstring suffix = LowerFileSuffix(path);
    return suffix == L"stl" || suffix == L"stla" || suffix == L"stlb";
}

Objects::Model* StlFileLoader::LoadStream(const std::wstring& path, MeshStatus& status) {
    return m_impl->LoadStream(path, status, nullptr);
}

Objects::Model* StlFileLoader::LoadStreamCounted(const std::wstring& path, MeshStatus& status,
                                                   Topology::ReadProgress* progress) {
    return m_impl->LoadStream(path, status, progress);
}

Objects::Group* StlFileLoader::ReadGroup() { return m_impl->queue.Pop(); }

void StlFileLoader::UnloadStream() { m_impl->queue.Clear(); }

bool StlFileLoader::EndOfStream() const { return m_impl->queue.Empty(); }

static StlFileLoader stlFileLoader;

}  // namespace IO
}  // namespace Zenthor
