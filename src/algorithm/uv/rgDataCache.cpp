#include "algorithm/uv/rgDataCache.h"

#include "algorithm/uv/rgconfig.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include <cctype>
#include <cstdint>
#include <cstring>

int rgDebugPrint(const char* /*format*/, ...) { return 0; }
int rgDebugPrint(const std::string& /*text*/) { return 0; }

namespace rg {

namespace fs = boost::filesystem;

InternalCacheDB::InternalCacheDB(const std::string& storePath, const boost::shared_ptr<IKeyValueDBBuilder>& builder)
    : m_storePath(storePath), m_builder(builder)
{
    ValidateDBHandle(false);
}

InternalCacheDB::~InternalCacheDB()
{
    if (m_store) m_store->close();
}

void InternalCacheDB::ValidateDBHandle(bool reset)
{
    m_store = m_builder ? m_builder->create(m_storePath) : boost::shared_ptr<IKeyValueDB>();
    if (m_store && !m_store->open(reset)) m_store.reset();
}

DataCache::DataCache(const boost::shared_ptr<DataCacheManager>& manager, const std::string& path, unsigned flags)
    : m_manager(manager)
{
    m_path = fs::absolute(fs::path(path)).string();
    m_name = fs::path(m_path).filename().string();
    boost::mutex::scoped_lock lock(m_mutex);
    m_store = boost::make_shared<InternalCacheDB>(m_path + ".cache",
                                                  manager ? manager->getBuilder() : boost::shared_ptr<IKeyValueDBBuilder>());
    m_resetAtOpening = false;
    m_resetTime = 0;
    if (flags & ForceResetFlag) {
        forceResetLocked();
        m_resetAtOpening = true;
    } else if (!(flags & SkipValidation)) {
        m_resetAtOpening = ValidateOrReset(m_path);
    }
    m_open = true;
}

DataCache::~DataCache() = default;

bool DataCache::ValidateOrReset(std::string& path)
{
    const std::string key = fs::path(path).filename().string();
    unsigned char record[16] = {0};
    const std::uint64_t size = static_cast<std::uint64_t>(fs::file_size(fs::path(path)));
    std::memcpy(record, &size, sizeof(size));

    bool reset = true;
    const boost::shared_ptr<IKeyValueDB>& store = m_store ? m_store->store() : boost::shared_ptr<IKeyValueDB>();
    if (store) {
        unsigned char stored[16] = {0};
        if (store->contains(key.data(), static_cast<unsigned int>(key.size())) &&
            store->get(key.data(), static_cast<unsigned int>(key.size()), stored, sizeof(stored), 0) &&
            std::memcmp(stored, record, sizeof(record)) == 0) {
            reset = false;
        }
    }
    if (reset) {
        if (m_store) {
            if (m_store->store()) m_store->store()->close();
            m_store->ValidateDBHandle(true);
        }
        m_resetTime = std::time(nullptr);
    }
    if (m_store && m_store->store())
        m_store->store()->put(key.data(), static_cast<unsigned int>(key.size()), record, sizeof(record));
    return reset;
}

bool DataCache::forceResetLocked()
{
    if (m_store) {
        if (m_store->store()) m_store->store()->close();
        m_store->ValidateDBHandle(true);
    }
    m_resetTime = std::time(nullptr);
    return true;
}

bool DataCache::ForceReset()
{
    boost::mutex::scoped_lock lock(m_mutex);
    return forceResetLocked();
}

bool DataCache::putLocked(const std::string& key, const void* data, unsigned bytes)
{
    if (!m_open || !m_store || !m_store->store()) return false;
    return m_store->store()->put(key.data(), static_cast<unsigned int>(key.size()), data, bytes);
}

bool DataCache::set(const std::string& key, const void* data, unsigned bytes)
{
    boost::mutex::scoped_lock lock(m_mutex);
    return putLocked(key, data, bytes);
}

bool DataCache::set(const std::string& key, const float* data, unsigned count) { return set(key, static_cast<const void*>(data), count * 4u); }
bool DataCache::set(const std::string& key, const int* data, unsigned count) { return set(key, static_cast<const void*>(data), count * 4u); }
bool DataCache::set(const std::string& key, const unsigned int* data, unsigned count) { return set(key, static_cast<const void*>(data), count * 4u); }

bool DataCache::set(const std::string& key, const BinarySerializer& data)
{
    return set(key, static_cast<const void*>(data.begin()), static_cast<unsigned>(data.bytes.size()));
}

bool DataCache::has(const std::string& key)
{
    boost::mutex::scoped_lock lock(m_mutex);
    if (!m_open || !m_store || !m_store->store()) return false;
    return m_store->store()->contains(key.data(), static_cast<unsigned int>(key.size()));
}

// Reading back is not settled by the design: the getters take the lock and answer false.
bool DataCache::get(const std::string&, std::vector<float>&) { boost::mutex::scoped_lock lock(m_mutex); return false; }
bool DataCache::get(const std::string&, std::vector<int>&) { boost::mutex::scoped_lock lock(m_mutex); return false; }
bool DataCache::get(const std::string&, std::vector<unsigned int>&) { boost::mutex::scoped_lock lock(m_mutex); return false; }
bool DataCache::get(const std::string&, std::vector<unsigned char>&) { boost::mutex::scoped_lock lock(m_mutex); return false; }
bool DataCache::get(const std::string&, BinarySerializer&) { boost::mutex::scoped_lock lock(m_mutex); return false; }

std::string DataCache::toSafeCacheName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        if (c == '/' || c == '\\') {
            c = '|';
        } else {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

boost::shared_ptr<DataCache> DataCache::getSubCache(const std::string& name)
{
    auto it = m_subCaches.find(name);
    if (it != m_subCaches.end()) return it->second;
    const std::string subPath = m_path + "." + toSafeCacheName(name);
    boost::shared_ptr<DataCache> sub = m_manager->findSubCache(shared_from_this(), subPath, true);
    m_subCaches[name] = sub;
    return sub;
}

void DataCache::Sync(bool recursive)
{
    boost::mutex::scoped_lock lock(m_mutex);
    if (!m_open) return;
    if (recursive) {
        for (auto& sub : m_subCaches) sub.second->Sync(false);
    }
    if (m_store && m_store->store()) m_store->store()->flush();
}

void DataCache::Shutdown(bool recursive)
{
    boost::mutex::scoped_lock lock(m_mutex);
    if (!m_open) return;
    if (recursive) {
        for (auto& sub : m_subCaches) sub.second->Shutdown(false);
    }
    m_open = false;
    if (m_store && m_store->store()) {
        m_store->store()->flush();
        m_store->store()->close();
    }
    m_store.reset();
}

DataCacheManager::DataCacheManager(const boost::shared_ptr<IKeyValueDBBuilder>& builder, const std::string& cachePath)
    : m_builder(builder)
{
    setCachePath(cachePath);
}

bool DataCacheManager::setCachePath(const std::string& path)
{
    boost::system::error_code ec;
    if (path.empty() || !fs::is_directory(fs::path(path), ec)) return false;
    const fs::path folder = fs::absolute(fs::path(path) / "bd_cache");
    if (!fs::is_directory(folder, ec) && !fs::create_directory(folder, ec)) return false;
    m_cacheFolder = folder.string();
    m_folderValid = true;
    return true;
}

boost::shared_ptr<DataCache> DataCacheManager::find(const std::string& path, bool create)
{
    auto it = m_caches.find(path);
    if (it != m_caches.end()) return it->second;
    if (!create) return boost::shared_ptr<DataCache>();
    boost::shared_ptr<DataCache> cache = boost::make_shared<DataCache>(shared_from_this(), path, 0u);
    m_caches[path] = cache;
    return cache;
}

boost::shared_ptr<DataCache> DataCacheManager::findSubCache(const boost::shared_ptr<DataCache>& parent,
                                                            const std::string& path, bool create)
{
    boost::shared_ptr<DataCacheManager> self = shared_from_this();
    auto it = m_caches.find(path);
    if (it != m_caches.end()) {
        if (parent && it->second->getResetTime() < parent->getResetTime()) it->second->ForceReset();
        return it->second;
    }
    if (!create) return boost::shared_ptr<DataCache>();
    const unsigned flags = (parent && parent->getResetTime() != 0) ? DataCache::ForceResetFlag : DataCache::SkipValidation;
    boost::shared_ptr<DataCache> cache = boost::make_shared<DataCache>(self, path, flags);
    m_caches[path] = cache;
    return cache;
}

void DataCacheManager::Sync()
{
    for (auto& entry : m_caches) entry.second->Sync(false);
}

void DataCacheManager::Shutdown()
{
    for (auto& entry : m_caches) entry.second->Shutdown(false);
}

} // namespace rg
