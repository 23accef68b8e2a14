#pragma once

// Loader of PLY files for the mesh file service, reading through the topology adapters.

#include "io/package/MeshIOService.h"

namespace Zenthor {
namespace IO {

class PlyFileLoader : public IFileLoader {
public:
    PlyFileLoader();
    ~PlyFileLoader() override;
    const wchar_t* FileExtension() const override;
    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) override;
    Objects::Model* LoadStreamCounted(const std::wstring& path, MeshStatus& status,
                                      Topology::ReadProgress* progress) override;
    Objects::Group* ReadGroup() override;
    void UnloadStream() override;
    bool EndOfStream() const override;

private:
    class Impl;
    Impl* m_impl;
};

}  // namespace IO
}  // namespace Zenthor
