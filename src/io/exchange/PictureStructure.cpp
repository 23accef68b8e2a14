#include "io/exchange/PictureStructure.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>

namespace Zenthor {
namespace IO {

namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// The walk over the chunks, from the device's start.
static bool ChunksAreSound(QIODevice& file) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[13];
    if (file.read(reinterpret_cast<char*>(head), 8) != 8 || std::memcmp(head, kSignature, 8) != 0) return true;
    const qint64 size = file.size();
    const std::uint32_t kMaxLength = 0x7FFFFFFFu;
    bool first = true, imageData = false;
    // Each chunk: length, name, data, checksum; the loop advances by at least 12 bytes a chunk.
    for (qint64 at = 8;;) {
        if (size - at < 12 || !file.seek(at) || file.read(reinterpret_cast<char*>(head), 8) != 8) return false;
        const std::uint32_t length = BigEndian32(head);
        if (length > kMaxLength || qint64(length) > size - at - 12) return false;
        const unsigned char* name = head + 4;
        if (!IsLetter(name[0]) || !IsLetter(name[1]) || !IsLetter(name[2]) || !IsLetter(name[3])) return false;
        const bool header = std::memcmp(name, "IHDR", 4) == 0;
        if (first != header) return false;
        if (header) {
            if (length != 13 || file.read(reinterpret_cast<char*>(head), 13) != 13) return false;
            const std::uint32_t width = BigEndian32(head), height = BigEndian32(head + 4);
            if (width == 0 || height == 0 || width > kMaxLength || height > kMaxLength) return false;
            first = false;
        } else if (std::memcmp(name, "IDAT", 4) == 0) {
            imageData = true;
        } else if (std::memcmp(name, "IEND", 4) == 0) {
            return imageData;
        }
        at += 12 + qint64(length);
    }
}

bool PictureStructureIsSound(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    return ChunksAreSound(file);
}

bool PictureStructureIsSound(QIODevice& device) {
    if (!device.isOpen() || device.isSequential() || !device.seek(0)) return false;
    const bool sound = ChunksAreSound(device);
    return device.seek(0) && sound;
}

}  // namespace IO
}  // namespace Zenthor
