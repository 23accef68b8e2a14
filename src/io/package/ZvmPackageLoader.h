#pragma once
// The file loader of mesh packages.
#include "io/package/MeshIOService.h"
#include "io/package/pkzio.h"

namespace Zenthor { namespace IO {

class ZvmPackageLoader : public IFileLoader {
public:
    class OpenPackages;
    // The registered loader: it makes a loader for each load and holds none itself.
    ZvmPackageLoader();
    ~ZvmPackageLoader() override;
    const wchar_t* FileExtension() const override;
    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) override;
    Objects::Group* ReadGroup() override;
    void UnloadStream() override;
    bool EndOfStream() const override;
    std::unique_ptr<IFileLoader> NewLoad(LoadReport& report) const override;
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
    // The loader of one load, telling `report` what it finds.
    ZvmPackageLoader(LoadReport& report, std::shared_ptr<OpenPackages> open);

    Impl* m_impl; // null in the registered loader
    std::shared_ptr<OpenPackages> m_open; // the packages of the loads now running, shared by them
};

// While a hold lives, the package that the loader first opens at its path is kept, and every
// later open of that path by the loader (the load, its pictures, its thumbnail) is given that
// package: they all read the one file opened, even when another is put in its place meanwhile.
class PackageHold {
public:
    explicit PackageHold(const std::wstring& path);
    ~PackageHold();
    PackageHold(const PackageHold&) = delete;
    PackageHold& operator=(const PackageHold&) = delete;
    // The package opened at the path since the hold began; null while none was.
    PackagePtr package() const;

private:
    std::wstring m_path;
};

// The path as the package platform gets it: cleaned, with native separators.
std::wstring NormalisePackagePath(const std::wstring& path);

}}
