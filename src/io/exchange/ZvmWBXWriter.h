#pragma once

// Writer of `.wbx` scene files for the mesh file service: the whole model in one mesh node,
// with its materials, textures and photo-scene cameras.

#include "io/package/MeshIOService.h"

#include <string>

namespace Zenthor {
namespace IO {

// Name of a material or node that has none.
extern const std::wstring DefaultMatName;
// The UV set of written meshes.
extern const char* const gDefaultUVElementName;

class ZvmWBXWriter : public IFileWriter {
public:
    ZvmWBXWriter();
    ~ZvmWBXWriter() override;
    const wchar_t* FileExtension() const override;
    // Builds and exports the scene; the caller's model is left unchanged.
    bool WriteStream(Objects::Model* model, const std::wstring& path, MeshStatus& status) override;
    bool WriteGroup(Objects::Group* group, MeshStatus& status) override;
    // Written when the export succeeded, write failed otherwise.
    bool CloseStream(MeshStatus& status) override;

private:
    bool m_lastExportOk = false;
    MeshStatus m_lastFailure = WriteFailed;
};

}  // namespace IO
}  // namespace Zenthor
