#include "ZipFixture.h"

#include <zlib.h>

namespace {

void Put16(QByteArray& out, std::uint32_t v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void Put32(QByteArray& out, std::uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

void Put64(QByteArray& out, std::uint64_t v)
{
    Put32(out, std::uint32_t(v & 0xffffffffu));
    Put32(out, std::uint32_t(v >> 32));
}

} // namespace

QByteArray RawDeflate(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray BuildZip(const std::vector<ZipEntrySpec>& entries, int claimedCount)
{
    QByteArray archive;
    QByteArray central;
    for (const ZipEntrySpec& e : entries) {
        const QByteArray payload = e.deflate ? RawDeflate(e.data) : e.data;
        const std::uint32_t crc =
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.constData()), uInt(e.data.size()))) ^ e.crcXor;
        const std::uint64_t usize = e.uncompressedSize >= 0 ? std::uint64_t(e.uncompressedSize) : std::uint64_t(e.data.size());
        const std::uint64_t csize = e.compressedSize >= 0 ? std::uint64_t(e.compressedSize) : std::uint64_t(payload.size());
        const std::uint32_t offset = std::uint32_t(archive.size());
        QByteArray extra;
        if (e.zip64Sizes) {
            Put16(extra, 1);
            Put16(extra, e.zip64Offset >= 0 ? 24 : 16);
            Put64(extra, e.zip64Uncompressed >= 0 ? std::uint64_t(e.zip64Uncompressed) : usize);
            Put64(extra, e.zip64Compressed >= 0 ? std::uint64_t(e.zip64Compressed) : csize);
            if (e.zip64Offset >= 0)
                Put64(extra, std::uint64_t(e.zip64Offset));
        }
        const std::uint32_t usize32 = e.zip64Sizes ? 0xffffffffu : std::uint32_t(usize);
        const std::uint32_t csize32 = e.zip64Sizes ? 0xffffffffu : std::uint32_t(csize);
        const std::uint16_t method = e.deflate ? 8 : 0;

        Put32(archive, 0x04034b50);
        Put16(archive, e.zip64Sizes ? 45 : 20);
        Put16(archive, e.flags);
        Put16(archive, method);
        Put16(archive, 0);          // time
        Put16(archive, 0x21);       // date: 1980-01-01
        Put32(archive, crc);
        Put32(archive, csize32);
        Put32(archive, usize32);
        Put16(archive, std::uint32_t(e.name.size()));
        Put16(archive, std::uint32_t(extra.size()));
        archive.append(e.name);
        archive.append(extra);
        archive.append(payload);

        Put32(central, 0x02014b50);
        Put16(central, e.versionMadeBy);
        Put16(central, e.zip64Sizes ? 45 : 20);
        Put16(central, e.flags);
        Put16(central, method);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, csize32);
        Put32(central, usize32);
        Put16(central, std::uint32_t(e.name.size()));
        Put16(central, std::uint32_t(extra.size()));
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, e.externalAttributes);
        Put32(central, e.zip64Offset >= 0 ? 0xffffffffu : offset);
        central.append(e.name);
        central.append(extra);
    }
    const std::uint32_t centralOffset = std::uint32_t(archive.size());
    archive.append(central);
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    const std::uint32_t count = claimedCount >= 0 ? std::uint32_t(claimedCount) : std::uint32_t(entries.size());
    Put16(archive, count);
    Put16(archive, count);
    Put32(archive, std::uint32_t(central.size()));
    Put32(archive, centralOffset);
    Put16(archive, 0);
    return archive;
}
