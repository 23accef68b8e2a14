#pragma once
// Folders (assets) and resources of a package.
#include "platform/pkz/Streams.h"
#include <map>

namespace quarvel { namespace platform {
namespace data {
namespace type { namespace asset { namespace v1 {

using core::memory::SharedPtr;
using core::string::WideString;

typedef std::map<std::wstring, std::wstring> PropertyTable;

class IResourceMetadata {
public:
    virtual ~IResourceMetadata() = default;
    virtual WideString name() const = 0;
    // Text properties: "name" (the entry's file name), "contenttype", "path".
    virtual const PropertyTable& properties() const = 0;
};

class IResource {
public:
    virtual ~IResource() = default;
    virtual SharedPtr<core::io::IDataReadStream> openReadStream() = 0;
    virtual SharedPtr<core::io::IDataWriter> openWriteStream() = 0;
    virtual SharedPtr<IResourceMetadata> metadata() const = 0;
};

class IResourceIterator {
public:
    virtual ~IResourceIterator() = default;
    virtual bool valid() const = 0;
    virtual SharedPtr<IResource> current() const = 0;
    virtual void next() = 0;
};

class IAsset {
public:
    virtual ~IAsset() = default;
    virtual WideString name() const = 0;
    // False (and the output untouched) when no child folder has that name.
    virtual bool findFolder(const WideString& name, SharedPtr<IAsset>& folder) const = 0;
    // Null when the name is not a plain folder name.
    virtual SharedPtr<IAsset> createFolder(const WideString& name) = 0;
    virtual SharedPtr<IResource> findResource(const WideString& name) const = 0;
    virtual bool removeResource(const WideString& name) = 0;
    // Null when the name is taken, the file name is unsafe or already used in this folder.
    virtual SharedPtr<IResource> createResource(const WideString& name, const WideString& fileName,
                                                const WideString& contentType,
                                                const WideString& description, std::uint32_t flags) = 0;
    virtual SharedPtr<IResourceIterator> resources() const = 0;
};

}}}
namespace tools {
struct Container {
    static std::wstring get(const type::asset::v1::PropertyTable& table, const std::wstring& key)
    {
        auto found = table.find(key);
        return found == table.end() ? std::wstring() : found->second;
    }
};
}
}
}}
