#include "platform/pkz/BlockDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace quarvel { namespace platform { namespace pkzdetail {

namespace {

const std::size_t kWindow = 32 * 1024; // deflate's history

struct Block {
    std::vector<unsigned char> input;
    std::vector<unsigned char> dictionary; // the input's last 32 KiB before this block
    std::vector<unsigned char> output;
    std::uint32_t crc = 0;
    bool last = false;
    bool done = false;
    bool ok = false;
};

// Deflates one block with a stream of the worker's own; ends it with a sync flush (a byte
// boundary) or, for the last block, with the stream's end.
bool Compress(z_stream& stream, Block& block)
{
    if (deflateReset(&stream) != Z_OK)
        return false;
    if (!block.dictionary.empty()
        && deflateSetDictionary(&stream, block.dictionary.data(), uInt(block.dictionary.size())) != Z_OK)
        return false;
    block.output.resize(deflateBound(&stream, uLong(block.input.size())) + 64);
    stream.next_in = block.input.data();
    stream.avail_in = uInt(block.input.size());
    std::size_t produced = 0;
    const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (produced == block.output.size())
            block.output.resize(block.output.size() * 2);
        stream.next_out = block.output.data() + produced;
        stream.avail_out = uInt(block.output.size() - produced);
        const int status = deflate(&stream, flush);
        produced = block.output.size() - stream.avail_out;
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
        if (!block.last && stream.avail_in == 0 && stream.avail_out != 0)
            break; // everything flushed
    }
    block.output.resize(produced);
    block.crc = std::uint32_t(crc32(0L, block.input.data(), uInt(block.input.size())));
    return true;
}

class Workers {
public:
    Workers(unsigned count, int level)
    {
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this, level] { run(level); });
    }
    ~Workers()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    void submit(std::shared_ptr<Block> block)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(block));
        }
        m_wake.notify_one();
    }
    // Waits until the block is compressed; false if it failed.
    bool wait(const Block& block)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [&] { return block.done; });
        return block.ok;
    }

private:
    void run(int level)
    {
        z_stream stream{};
        const bool ready = deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        for (;;) {
            std::shared_ptr<Block> block;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty())
                    break;
                block = std::move(m_queue.front());
                m_queue.pop_front();
            }
            const bool ok = ready && Compress(stream, *block);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                block->ok = ok;
                block->done = true;
            }
            m_finished.notify_all();
        }
        if (ready)
            deflateEnd(&stream);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<std::shared_ptr<Block>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

} // namespace

unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return unsigned(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

bool DeflateInBlocks(std::uint64_t size, int level, const BlockSource& source, const BlockSink& sink,
                     std::uint32_t& crc, unsigned threads, std::size_t blockSize)
{
    if (blockSize < kWindow)
        blockSize = kWindow;
    if (threads == 0)
        threads = std::min(UsableProcessors(), 32u);
    const std::uint64_t blocks = std::max<std::uint64_t>(1, (size + blockSize - 1) / blockSize);
    threads = unsigned(std::min<std::uint64_t>(threads, blocks));
    const std::size_t window = std::size_t(threads) * 2; // blocks in flight

    Workers workers(threads, level);
    std::deque<std::shared_ptr<Block>> pending;
    std::vector<unsigned char> tail;
    std::uint64_t read = 0, index = 0;
    std::uint32_t combined = std::uint32_t(crc32(0L, Z_NULL, 0));
    bool ok = true;
    while (ok && (index < blocks || !pending.empty())) {
        while (ok && index < blocks && pending.size() < window) {
            auto block = std::make_shared<Block>();
            const std::size_t want = std::size_t(std::min<std::uint64_t>(size - read, blockSize));
            block->input.resize(want);
            if (want && source(reinterpret_cast<char*>(block->input.data()), want) != want) {
                ok = false;
                break;
            }
            block->dictionary = tail;
            const std::size_t keep = std::min(kWindow, want);
            tail.assign(block->input.end() - std::ptrdiff_t(keep), block->input.end());
            read += want;
            block->last = ++index == blocks;
            pending.push_back(block);
            workers.submit(std::move(block));
        }
        if (!ok || pending.empty())
            break;
        const std::shared_ptr<Block> front = std::move(pending.front());
        pending.pop_front();
        ok = workers.wait(*front) && sink(reinterpret_cast<const char*>(front->output.data()), front->output.size());
        combined = std::uint32_t(crc32_combine(combined, front->crc, z_off_t(front->input.size())));
    }
    // Blocks still queued finish before the workers stop; their output is dropped.
    for (const auto& block : pending)
        workers.wait(*block);
    crc = combined;
    return ok && read == size;
}

}}} // namespace quarvel::platform::pkzdetail
