#pragma once
// The zip service: opening, creating and saving packages, and the plain zip test.
#include "platform/pkz/Package.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarvel { namespace platform {
namespace package { namespace services { namespace provider { namespace zip {

using core::memory::SharedPtr;
using core::string::WideString;

struct tZIPSettings {
    std::uint32_t pieceMode = 1;
    std::uint32_t pieceSize = 0xFFFFFFFFu;
};

class PackageLocator {
public:
    explicit PackageLocator(const std::wstring& path) : m_path(path) {}
    const std::wstring& path() const { return m_path; }
private:
    std::wstring m_path;
};

SharedPtr<PackageLocator> CreatePackageLocator(const WideString& path);

// mode 0 opens read-only; any other mode allows changes and saving.
struct OpenRequest {
    OpenRequest(std::uint32_t m = 0, CacheSettings c = CacheSettings(), std::uint32_t f = 0)
        : mode(m), cache(c), flags(f) {}
    std::uint32_t mode;
    CacheSettings cache;
    std::uint32_t flags;
};

class IPackageOpener {
public:
    virtual ~IPackageOpener() = default;
    // Null when the file is missing, not a zip archive, or holds an unsafe or damaged entry.
    virtual SharedPtr<IPackage> open(const SharedPtr<PackageLocator>& locator, const OpenRequest& request) = 0;
};

class IPackageSaver {
public:
    virtual ~IPackageSaver() = default;
    // Saves to the file the package came from.
    virtual bool save(const SharedPtr<IPackage>& package) = 0;
    // The archive is written beside the target and renamed into place only when complete.
    virtual bool save(const SharedPtr<IPackage>& package, const SharedPtr<PackageLocator>& locator) = 0;
};

class IZipBroker {
public:
    virtual ~IZipBroker() = default;
    virtual SharedPtr<IPackageOpener> opener() = 0;
    virtual SharedPtr<IPackageSaver> saver() = 0;
    virtual SharedPtr<IPackage> create(const OpenRequest& request) = 0;
};

IZipBroker* Broker();

// Why the last save on this thread failed, in words naming the file or folder ("'/d/a.zvm' could
// not be written: No space left on device"); empty after a save that succeeded.
std::string LastSaveFailure();
// The system's error code of that failure (ENOSPC for a full disk), 0 when none is known.
int LastSaveError();
#ifdef MW_TEST_AIDS
// Testing aid: every write into an archive fails with this error code until it is set to 0.
void FailWritesWith(int error);
// Testing aid: an archive being saved is made durable after every `bytes` written into it, on
// a thread of its own (0: after the usual amount).
void FlushArchivesEvery(std::uint64_t bytes);
// Testing aid: how many times archives being saved were made durable so far.
std::uint64_t ArchiveFlushes();
#endif
// Why the last part written on this thread could not be held ("the temporary folder '/tmp':
// No space left on device"), forgotten once it is taken; empty when none failed since.
std::string TakeSpoolFailure();

bool SetupPiecing(IPackage& package, const tZIPSettings& settings);

// Begins now the archive that a later save of the package to the same file finishes, so that
// a large part can be written once, straight into it (WriteIntoArchive). False, with nothing
// begun, when the file cannot be made there; the save then works as without it.
bool BeginSave(IPackage& package, const SharedPtr<PackageLocator>& locator);
// An open writer putting the resource straight into the archive begun by BeginSave, in place
// of its spool; null when none was begun or another such writer is still open. What it writes
// can be read only after the save, and the resource must not be written again or removed
// before it (the save then fails).
SharedPtr<core::io::IDataWriter> WriteIntoArchive(IPackage& package,
                                                  const SharedPtr<data::type::asset::v1::IResource>& resource);
// Why a write into the archive begun by BeginSave failed, in words naming the file ("'/d/a.zvm'
// could not be written: No space left on device"); empty while none failed.
std::string ArchiveFailure(IPackage& package);

// Every resource of the package with the entry name it is stored under ("xml/header.xml").
std::vector<std::pair<std::wstring, SharedPtr<data::type::asset::v1::IResource>>> ListParts(IPackage& package);

}}}}
namespace zip64 {
class IZipArchive {
public:
    virtual ~IZipArchive() = default;
    virtual bool isValid() const = 0;
    virtual std::uint64_t entryCount() const = 0;
    // Reads the end records of the archive from the stream; never null.
    static core::memory::SharedPtr<IZipArchive> CreateZipArchive(
        const core::memory::SharedPtr<core::io::IDataReadStream>& stream, bool readOnly);
};
}
}}
