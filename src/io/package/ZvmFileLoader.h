#pragma once
// The loader of the older single-file binary mesh format (read only).
#include "io/package/MeshIOService.h"

namespace Zenthor { namespace IO {

class ZvmFileLoader : public IFileLoader {
public:
    ZvmFileLoader();
    ~ZvmFileLoader() override;
    const wchar_t* FileExtension() const override;
    Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) override;
    Objects::Group* ReadGroup() override;
    void UnloadStream() override;
    bool EndOfStream() const override;
    // The extension fits and a trial load succeeds.
    bool CanLoadFile(const std::wstring& path) const override;

    class Impl;
private:
    Impl* m_impl;
};

}}
