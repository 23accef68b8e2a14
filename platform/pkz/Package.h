#pragma once
// A package: the root folder of an Open Packaging Conventions container.
#include "platform/pkz/Asset.h"

namespace quarvel { namespace platform { namespace package {

using core::memory::SharedPtr;
using core::string::WideString;

struct CacheSettings {
    std::uint32_t memoryLimit = 256 * 1024; // bytes of an entry kept in memory before it spills to disk
};

class IResource : public data::type::asset::v1::IResource {
public:
    class IEncoder {
    public:
        virtual ~IEncoder() = default;
    };
    class ICompressor : public IEncoder {
    public:
        virtual void setLevel(int level) = 0; // 0 stores the entry, 1..9 deflates it
        virtual int level() const = 0;
    };
    virtual SharedPtr<IEncoder> encoder(const WideString& name) = 0; // "compressor"
};

class IPackage : public data::type::asset::v1::IAsset {
public:
    virtual bool isReadOnly() const = 0;
    // Path of the archive the package was opened from or last saved to; empty for a new one.
    virtual std::wstring sourcePath() const = 0;
    // Hands finished entries to the disk; keeps the package usable.
    virtual bool flush() = 0;
};

}}}
