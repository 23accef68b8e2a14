#pragma once

// Loader of binary and ASCII STL files for the mesh file service.

#include "io/package/MeshIOService.h"

namespace Zenthor {
namespace IO {

class StlFileLoader : public IFileLoader {
public:
    // The registered loader: it makes a loader for each load and holds none itself.
    StlFileLoader();
    // The loader of one load, telling `report` what it finds.
    explicit StlFileLoader(LoadReport& report);
    ~StlFileLoader() override;
    const wchar_t* FileExtension() const override;
    // One group holding every facet, equal corner positions merged into shared vertices.
    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) override;
    Objects::Model* LoadStreamCounted(const std::wstring& path, MeshStatus& status,
                                      Topology::ReadProgress* progress) override;
    Objects::Group* ReadGroup() override;
    void UnloadStream() override;
    bool EndOfStream() const override;
    std::unique_ptr<IFileLoader> NewLoad(LoadReport& report) const override;
    bool CanLoadFile(const std::wstring& path) const override;

private:
    class Impl;
    Impl* m_impl; // null in the registered loader
};

}  // namespace IO
}  // namespace Zenthor
