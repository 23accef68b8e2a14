#include "platform/pkz/Streams.h"

#include <QFile>
#include <QString>

namespace quarvel { namespace platform { namespace core { namespace io {

FileDataReadStream::FileDataReadStream(const string::WideString& path, std::size_t bufferSize)
    : m_path(path.str()), m_bufferSize(bufferSize)
{
}

FileDataReadStream::~FileDataReadStream()
{
    close();
}

bool FileDataReadStream::open()
{
    if (m_file)
        return true;
    const QByteArray native = QFile::encodeName(QString::fromStdWString(m_path));
    m_file = std::fopen(native.constData(), "rb");
    m_failed = m_file == nullptr;
    if (m_file && m_bufferSize > 0)
        std::setvbuf(m_file, nullptr, _IOFBF, m_bufferSize);
    return m_file != nullptr;
}

bool FileDataReadStream::isOpen() const
{
    return m_file != nullptr;
}

bool FileDataReadStream::isReady() const
{
    if (!m_file || m_failed || std::ferror(m_file))
        return false;
    const int next = std::fgetc(m_file);
    if (next == EOF)
        return false;
    std::ungetc(next, m_file);
    return true;
}

std::uint64_t FileDataReadStream::read(void* buffer, std::uint64_t count)
{
    if (!m_file || !buffer)
        return 0;
    return std::fread(buffer, 1, count, m_file);
}

std::int64_t FileDataReadStream::seek(std::int64_t offset, int origin)
{
    if (!m_file)
        return -1;
    const int whence = origin == End ? SEEK_END : origin == Current ? SEEK_CUR : SEEK_SET;
    if (fseeko(m_file, offset, whence) != 0)
        return -1;
    return ftello(m_file);
}

bool FileDataReadStream::close()
{
    if (!m_file)
        return false;
    const bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
}

}}}}
