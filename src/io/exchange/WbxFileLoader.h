#pragma once

// Loader of `.wbx` scene files for the mesh file service: one group per distinct material
// name, holding the triangles of every mesh that uses it.

#include "io/package/MeshIOService.h"

#include <string>

namespace Zenthor {
namespace IO {

class WbxFileLoader : public IFileLoader {
public:
    WbxFileLoader();
    ~WbxFileLoader() override;
    const wchar_t* FileExtension() const override;
    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) override;
    Objects::Group* ReadGroup() override;
    void UnloadStream() override;
    bool EndOfStream() const override;
    bool CanLoadFile(const std::wstring& path) const override;

    class Impl;

private:
    Impl* m_impl;
};

}  // namespace IO
}  // namespace Zenthor
