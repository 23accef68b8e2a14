#pragma once
// The file loader of mesh packages.
#include "io/package/MeshIOService.h"

namespace Zenthor { namespace IO {

class ZvmPackageLoader : public IFileLoader {
public:
    ZvmPackageLoader();
    ~ZvmPackageLoader() override;
    const wchar_t* FileExtension() const override;
    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) override;
    Objects::Group* ReadGroup() override;
    void UnloadStream() override;
    bool EndOfStream() const override;
    bool SupportsThumbnail() const override { return true; }
    bool SupportsCameras() const override { return true; }
    bool HasThumbnail(const std::wstring& path) const override;
    std::shared_ptr<unsigned char> GetThumbnailData(const std::wstring& path, unsigned long& size) const override;
    std::shared_ptr<unsigned char> GetTextureData(const std::wstring& path, const std::wstring& textureName,
                                                  unsigned long& size, std::wstring& extension) const override;
    bool CanLoadFile(const std::wstring& path) const override;

    // A readable file that opens as a zip archive, whatever its extension.
    static bool IsZvmPackage(const std::wstring& path);

    class Impl;
private:
    Impl* m_impl;
};

// The path as the package platform gets it: cleaned, with native separators.
std::wstring NormalisePackagePath(const std::wstring& path);

}}
