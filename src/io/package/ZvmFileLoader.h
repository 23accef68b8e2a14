#pragma once
// The loader of the older single-file binary mesh format (read only).
#include "io/package/MeshIOService.h"

namespace Zenthor { namespace IO {

class ZvmFileLoader : public IFileLoader {
public:
    // The registered loader: it makes a loader for each load and holds none itself.
    ZvmFileLoader();
    // The loader of one load, telling `report` what it finds.
    explicit ZvmFileLoader(LoadReport& report);
    ~ZvmFileLoader() override;
    const wchar_t* FileExtension() const override;
    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) override;
    Objects::Group* ReadGroup() override;
    void UnloadStream() override;
    bool EndOfStream() const override;
    std::unique_ptr<IFileLoader> NewLoad(LoadReport& report) const override;
    // The extension fits and a trial load succeeds.
    bool CanLoadFile(const std::wstring& path) const override;

    class Impl;
private:
    Impl* m_impl; // null in the registered loader
};

}}
