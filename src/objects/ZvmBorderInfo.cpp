#include "objects/ZvmBorderInfo.h"
#include "objects/BinaryStream.h"

#include <tbb/spin_rw_mutex.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>
#include <vector>

namespace Zenthor {
namespace Objects {

namespace {

const char kMagic[8] = {'^', '1', '0', 'O', 'F', 'N', 'I', 'B'};
// Counts larger than this cannot come from a real table.
const long long kMaxCount = 0x7FFFFFFF;

struct UUIDHash {
    size_t operator()(const ZVUUID& id) const { return id.hash_value(); }
};

struct ZvmNodeDependencyInfo {
    std::unordered_map<int, long long> localToGlobal;
    std::set<ZVUUID> dependencies;
};

} // namespace

class ZvmBorderInfo::Imp {
public:
    typedef tbb::spin_rw_mutex Mutex;

    Imp() : nextId(0), initialized(false)
    {
        nodes.max_load_factor(1.0f);
        globals.max_load_factor(1.0f);
    }

    ZvmNodeDependencyInfo* FindNodeDependencyInfo(const ZVUUID& node)
    {
        auto it = nodes.find(node);
        return it == nodes.end() ? nullptr : &it->second;
    }
    const ZvmNodeDependencyInfo* FindNodeDependencyInfo(const ZVUUID& node) const
    {
        auto it = nodes.find(node);
        return it == nodes.end() ? nullptr : &it->second;
    }
    void DeleteNodeDependencyInfo(const ZVUUID& node) { nodes.erase(node); }
    long long FindGlobalVertex(const ZVUUID& node, int index) const
    {
        const ZvmNodeDependencyInfo* info = FindNodeDependencyInfo(node);
        if (!info)
            return -1;
        auto it = info->localToGlobal.find(index);
        return it == info->localToGlobal.end() ? -1 : it->second;
    }

    std::unordered_map<ZVUUID, ZvmNodeDependencyInfo, UUIDHash> nodes;
    std::unordered_map<long long, std::set<ZvmNodeVertex>> globals;
    std::atomic<long long> nextId;
    mutable Mutex lock;
    std::atomic<bool> initialized;
};

ZvmBorderInfo::ZvmBorderInfo() : mImp(std::make_shared<Imp>()) {}
ZvmBorderInfo::ZvmBorderInfo(const ZvmBorderInfo& other) = default;
ZvmBorderInfo& ZvmBorderInfo::operator=(const ZvmBorderInfo& other) = default;
ZvmBorderInfo::~ZvmBorderInfo() = default;

long long ZvmBorderInfo::NewGlobalVertex(const std::set<ZvmNodeVertex>& vertices)
{
    const long long id = mImp->nextId.fetch_add(1);

    // The copy of the set, and the list of distinct nodes, are made before the lock is
    // taken, so that concurrent builders wait only for the table updates themselves.
    std::set<ZvmNodeVertex> shared(vertices);
    std::vector<const ZVUUID*> involved;
    involved.reserve(vertices.size());
    for (const ZvmNodeVertex& v : vertices) {
        // The set is ordered by node first, so equal nodes are neighbours.
        if (involved.empty() || *involved.back() != v.node)
            involved.push_back(&v.node);
    }

    Imp::Mutex::scoped_lock lock(mImp->lock, true);
    auto inserted = mImp->globals.emplace(id, std::move(shared));
    if (!inserted.second) // an id read from a stream may already be present
        inserted.first->second.insert(vertices.begin(), vertices.end());
    ZvmNodeDependencyInfo* info = nullptr;
    const ZVUUID* infoNode = nullptr;
    for (const ZvmNodeVertex& v : vertices) {
        if (!infoNode || *infoNode != v.node) {
            info = &mImp->nodes[v.node];
            infoNode = &v.node;
        }
        info->localToGlobal[v.index] = id;
    }
    if (involved.size() > 1) {
        for (const ZVUUID* n : involved) {
            std::set<ZVUUID>& deps = mImp->nodes[*n].dependencies;
            for (const ZVUUID* m : involved)
                if (m != n)
                    deps.insert(*m);
        }
    }
    return id;
}

void ZvmBorderInfo::RemoveNode(const ZVUUID& node)
{
    Imp::Mutex::scoped_lock lock(mImp->lock, true);
    ZvmNodeDependencyInfo* info = mImp->FindNodeDependencyInfo(node);
    if (!info)
        return;
    for (const auto& entry : info->localToGlobal) {
        auto g = mImp->globals.find(entry.second);
        if (g == mImp->globals.end())
            continue;
        g->second.erase(ZvmNodeVertex(node, entry.first));
        if (g->second.empty())
            mImp->globals.erase(g);
    }
    mImp->DeleteNodeDependencyInfo(node);
}

const std::set<ZvmNodeVertex>* ZvmBorderInfo::FindLocalVertices(const long long& id) const
{
    Imp::Mutex::scoped_lock lock(mImp->lock, false);
    auto it = mImp->globals.find(id);
    return it == mImp->globals.end() ? nullptr : &it->second;
}

bool ZvmBorderInfo::HasDependency(const ZvmNodeVertex& v) const { return HasDependency(v.node, v.index); }

bool ZvmBorderInfo::HasDependency(const ZVUUID& node, int index) const
{
    Imp::Mutex::scoped_lock lock(mImp->lock, false);
    return mImp->FindGlobalVertex(node, index) >= 0;
}

const std::set<ZvmNodeVertex>* ZvmBorderInfo::FindVertexDependencies(const ZvmNodeVertex& v) const
{
    return FindVertexDependencies(v.node, v.index);
}

const std::set<ZvmNodeVertex>* ZvmBorderInfo::FindVertexDependencies(const ZVUUID& node, int index) const
{
    Imp::Mutex::scoped_lock lock(mImp->lock, false);
    const long long id = mImp->FindGlobalVertex(node, index);
    if (id < 0)
        return nullptr;
    auto it = mImp->globals.find(id);
    return it == mImp->globals.end() ? nullptr : &it->second;
}

const std::set<ZVUUID>* ZvmBorderInfo::FindNodeDependencies(const ZVUUID& node) const
{
    Imp::Mutex::scoped_lock lock(mImp->lock, false);
    const ZvmNodeDependencyInfo* info = mImp->FindNodeDependencyInfo(node);
    return info ? &info->dependencies : nullptr;
}

void ZvmBorderInfo::Clear()
{
    Imp::Mutex::scoped_lock lock(mImp->lock, true);
    mImp->nodes.clear();
    mImp->globals.clear();
    mImp->nextId = 0;
    mImp->initialized = false;
}

void ZvmBorderInfo::SetInitialized(bool initialized) { mImp->initialized = initialized; }
bool ZvmBorderInfo::IsInitialized() const { return mImp->initialized; }

void ZvmBorderInfo::write(std::ostream& out) const
{
    Imp::Mutex::scoped_lock lock(mImp->lock, false);
    out.write(kMagic, 8);
    const bool initialized = mImp->initialized;
    BinaryStream::write<std::uint8_t>(out, initialized ? 1 : 0);
    if (!initialized)
        return;
    BinaryStream::write<std::int32_t>(out, std::int32_t(mImp->nodes.size()));
    for (const auto& node : mImp->nodes) {
        writeUUID(out, node.first);
        BinaryStream::write<std::int32_t>(out, std::int32_t(node.second.localToGlobal.size()));
        for (const auto& entry : node.second.localToGlobal) {
            BinaryStream::write<std::int32_t>(out, entry.first);
            BinaryStream::write<std::int64_t>(out, entry.second);
        }
        out << node.second.dependencies;
    }
    BinaryStream::write<std::int32_t>(out, std::int32_t(mImp->globals.size()));
    for (const auto& global : mImp->globals) {
        BinaryStream::write<std::int64_t>(out, global.first);
        out << global.second;
    }
    BinaryStream::write<std::int64_t>(out, mImp->nextId.load());
}

void ZvmBorderInfo::read(std::istream& in)
{
    Imp::Mutex::scoped_lock lock(mImp->lock, true);
    char magic[8];
    if (!in.read(magic, 8) || std::memcmp(magic, kMagic, 8) != 0)
        return;
    std::uint8_t flag = 0;
    BinaryStream::read(in, flag);
    mImp->initialized = flag != 0;
    if (flag == 0)
        return;

    auto damaged = [this]() { mImp->initialized = false; };

    int nodeCount = 0;
    if (!BinaryStream::readCount(in, nodeCount, 16 + 4 + 4, kMaxCount))
        return damaged();
    for (int n = 0; n < nodeCount && in; ++n) {
        ZVUUID id = ZVUUID::nil();
        if (!readUUID(in, id))
            break;
        ZvmNodeDependencyInfo info;
        int entryCount = 0;
        if (!BinaryStream::readCount(in, entryCount, 12, kMaxCount))
            return damaged();
        for (int e = 0; e < entryCount; ++e) {
            std::int32_t index = 0;
            std::int64_t global = 0;
            if (!BinaryStream::read(in, index) || !BinaryStream::read(in, global))
                break;
            info.localToGlobal[index] = global;
        }
        std::set<ZVUUID> dependencies;
        in >> dependencies;
        if (in.fail() && !in.eof())
            return damaged();
        ZvmNodeDependencyInfo& entry = mImp->nodes[id];
        for (const auto& local : info.localToGlobal)
            entry.localToGlobal[local.first] = local.second;
        entry.dependencies = std::move(dependencies);
    }

    int globalCount = 0;
    if (!BinaryStream::readCount(in, globalCount, 8 + 4, kMaxCount))
        return damaged();
    for (int g = 0; g < globalCount && in; ++g) {
        std::int64_t id = 0;
        if (!BinaryStream::read(in, id))
            break;
        std::set<ZvmNodeVertex> vertices;
        in >> vertices;
        if (in.fail() && !in.eof())
            return damaged();
        mImp->globals[id] = std::move(vertices);
    }

    std::int64_t next = 0;
    BinaryStream::read(in, next);
    mImp->nextId = next;
    mImp->initialized = true;
}

const OctreeCellAdress& findAddress(const OctreeCellAdress& cell, const std::map<OctreeCellAdress, OctreeCellAdress>& renames)
{
    auto it = renames.find(cell);
    return it == renames.end() ? cell : it->second;
}

std::ostream& operator<<(std::ostream& out, const ZvmNodeVertex& v)
{
    writeUUID(out, v.node);
    BinaryStream::write<std::int32_t>(out, v.index);
    return out;
}

std::istream& operator>>(std::istream& in, ZvmNodeVertex& v)
{
    ZVUUID id = ZVUUID::nil();
    std::int32_t index = 0;
    if (readUUID(in, id) && BinaryStream::read(in, index)) {
        v.node = id;
        v.index = index;
    }
    return in;
}

std::ostream& operator<<(std::ostream& out, const std::set<ZvmNodeVertex>& s)
{
    BinaryStream::write<std::int32_t>(out, std::int32_t(s.size()));
    for (const ZvmNodeVertex& v : s)
        out << v;
    return out;
}

std::istream& operator>>(std::istream& in, std::set<ZvmNodeVertex>& s)
{
    s.clear();
    int count = 0;
    if (!BinaryStream::readCount(in, count, 20, kMaxCount))
        return in;
    for (int i = 0; i < count; ++i) {
        ZvmNodeVertex v;
        if (!(in >> v))
            break;
        s.insert(v);
    }
    return in;
}

std::ostream& operator<<(std::ostream& out, const std::set<ZVUUID>& s)
{
    BinaryStream::write<std::int32_t>(out, std::int32_t(s.size()));
    for (const ZVUUID& id : s)
        writeUUID(out, id);
    return out;
}

std::istream& operator>>(std::istream& in, std::set<ZVUUID>& s)
{
    s.clear();
    int count = 0;
    if (!BinaryStream::readCount(in, count, 16, kMaxCount))
        return in;
    for (int i = 0; i < count; ++i) {
        ZVUUID id = ZVUUID::nil();
        if (!readUUID(in, id))
            break;
        s.insert(id);
    }
    return in;
}

} // namespace Objects
} // namespace Zenthor
