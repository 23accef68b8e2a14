// Deflate of one large entry on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quarvel { namespace platform { namespace pkzdetail {

const std::size_t kDeflateBlock = std::size_t(1) << 20;

// Fills the buffer with up to `count` bytes; returns how many (fewer only on failure).
using BlockSource = std::function<std::uint64_t(char* buffer, std::uint64_t count)>;
// Takes the next piece of the compressed stream; false on failure.
using BlockSink = std::function<bool(const char* data, std::uint64_t count)>;

// Compresses `size` bytes from `source` into one raw deflate stream given to `sink` in order.
// Blocks of `blockSize` bytes are compressed at once on `threads` threads (0: the processors
// this process may run on), each primed with the 32 KiB before it and ended on a byte boundary,
// so their concatenation is a single valid stream. `crc` receives the CRC-32 of the input.
bool DeflateInBlocks(std::uint64_t size, int level, const BlockSource& source, const BlockSink& sink,
                     std::uint32_t& crc, unsigned threads = 0, std::size_t blockSize = kDeflateBlock);

// The processors this process may run on.
unsigned UsableProcessors();

}}} // namespace quarvel::platform::pkzdetail
