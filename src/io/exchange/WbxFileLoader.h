#pragma once

// Loader of `.wbx` scene files for the mesh file service: one group per distinct material
// name, holding the triangles of every mesh that uses it.

#include "io/package/MeshIOService.h"

#include <memory>
#include <string>

namespace Zenthor {
namespace IO {

class WbxFileLoader : public IFileLoader {
public:
    // The registered loader: it makes a loader for each load and holds none itself.
    WbxFileLoader();
    ~WbxFileLoader() override;
    const wchar_t* FileExtension() const override;
    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) override;
    Objects::Group* ReadGroup() override;
    void UnloadStream() override;
    bool EndOfStream() const override;
    std::unique_ptr<IFileLoader> NewLoad(LoadReport& report) const override;
    bool CanLoadFile(const std::wstring& path) const override;

    class Impl;

private:
    class KeptMedia;
    // The loader of one load, telling `report` what it finds.
    WbxFileLoader(LoadReport& report, std::shared_ptr<KeptMedia> kept);

    Impl* m_impl; // null in the registered loader
    std::shared_ptr<KeptMedia> m_kept; // the last import's picture folder, shared by the loads
};

}  // namespace IO
}  // namespace Zenthor
