#pragma once

// Loader of Wavefront OBJ files (with their MTL libraries) for the mesh file service.

#include "io/package/MeshIOService.h"

namespace Zenthor {
namespace IO {

class ObjFileLoader : public IFileLoader {
public:
    // The registered loader: it makes a loader for each load and holds none itself.
    ObjFileLoader();
    // The loader of one load, telling `report` what it finds.
    explicit ObjFileLoader(LoadReport& report);
    ~ObjFileLoader() override;
    const wchar_t* FileExtension() const override;
    // Groups follow materials: one per material that faces use, plus one without a name for
    // faces given before any material. Largest group first.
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
