#pragma once
// Byte streams of the package platform: entry read streams, entry writers, file streams.
#include "platform/pkz/Core.h"
#include <cstdint>
#include <cstdio>

namespace quarvel { namespace platform { namespace core { namespace io {

class IDataReadStream {
public:
    enum Origin { Begin = 0, Current = 1, End = 2 };
    virtual ~IDataReadStream() = default;
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    // Open, not failed and not at its end: there is something left to read.
    virtual bool isReady() const = 0;
    // Bytes read; fewer than asked at the end or on error.
    virtual std::uint64_t read(void* buffer, std::uint64_t count) = 0;
    // New position from the start, or -1 when the seek is impossible.
    virtual std::int64_t seek(std::int64_t offset, int origin) = 0;
    virtual bool close() = 0;
};

class IDataWriter {
public:
    virtual ~IDataWriter() = default;
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    virtual bool isReady() const = 0;
    // Bytes written; fewer than given when the medium fails (disk full).
    virtual std::uint64_t write(const void* buffer, std::uint64_t count) = 0;
    // False when buffered bytes could not be written.
    virtual bool close() = 0;
};

// Buffered read stream over a disk file.
class FileDataReadStream : public IDataReadStream {
public:
    FileDataReadStream(const string::WideString& path, std::size_t bufferSize);
    ~FileDataReadStream() override;
    bool open() override;
    bool isOpen() const override;
    bool isReady() const override;
    std::uint64_t read(void* buffer, std::uint64_t count) override;
    std::int64_t seek(std::int64_t offset, int origin) override;
    bool close() override;
    const std::wstring& path() const { return m_path; }
private:
    std::wstring m_path;
    std::size_t m_bufferSize;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

}}}}
