#pragma once

// Loader of PLY files for the mesh file service, reading through the topology adapters.

#include "io/package/MeshIOService.h"

namespace Zenthor {
namespace IO {

class PlyFileLoader : public IFileLoader {
public:
    // The registered loader: it makes a loader for each load and holds none itself.
    PlyFileLoader();
    // The loader of one load, telling `report` what it finds.
    explicit PlyFileLoader(LoadReport& report);
    ~PlyFileLoader() override;
    const wchar_t* FileExtension() const override;
    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) override;
    Objects::Model* LoadStreamCounted(const std::wstring& path, MeshStatus& status,
                                      Topology::ReadProgress* progress) override;
    Objects::Group* ReadGroup() override;
    void UnloadStream() override;
    bool EndOfStream() const override;
    std::unique_ptr<IFileLoader> NewLoad(LoadReport& report) const override;

private:
    class Impl;
    Impl* m_impl; // null in the registered loader
};

}  // namespace IO
}  // namespace Zenthor
