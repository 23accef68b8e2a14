#pragma once
// The file writer of mesh packages.
#include "io/package/MeshIOService.h"

namespace Zenthor { namespace IO {

class ZvmPackageWriter : public IFileWriter {
public:
    ZvmPackageWriter();
    ~ZvmPackageWriter() override;
    const wchar_t* FileExtension() const override;
    bool WriteStream(Objects::Model* model, const std::wstring& path, MeshStatus& status) override;
    bool WriteGroup(Objects::Group* group, MeshStatus& status) override;
    bool CloseStream(MeshStatus& status) override;
    bool WriteThumbnailPNGFile(const std::wstring& pngPath) override;
    bool WriteThumbnailPNGFile(const std::wstring& packagePath, const std::wstring& pngPath) override;
    bool SupportsThumbnail() const override { return true; }
    bool SupportsCameras() const override { return true; }
    bool SupportBorderInfo() const override { return true; }
    bool WriteBorderInfo(const std::wstring& packagePath, const Objects::ZvmBorderInfo& borderInfo) override;

    class Impl;
private:
    Impl* m_impl;
};

}}
