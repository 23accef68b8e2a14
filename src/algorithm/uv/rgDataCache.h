// Persistent key/value caches of derived data beside a source file. The store is supplied by
// the host through IKeyValueDBBuilder; a cache is discarded when its source file changes size.
#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace rg {

class BinarySerializer {
public:
    const unsigned char* begin() const { return bytes.data(); }
    const unsigned char* end() const { return bytes.data() + bytes.size(); }
    std::vector<unsigned char> bytes;
};

class IKeyValueDB {
public:
    virtual ~IKeyValueDB() = default;
    virtual bool open(bool reset) = 0;
    virtual void close() = 0;
    virtual bool remove(const void* key, unsigned int keyLength) = 0;
    virtual void flush() = 0;
    virtual bool contains(const void* key, unsigned int keyLength) = 0;
    virtual bool put(const void* key, unsigned int keyLength, const void* data, unsigned int dataLength) = 0;
    virtual bool get(const void* key, unsigned int keyLength, void* buffer, unsigned int bufferLength,
                     unsigned int offset = 0) = 0;
};

class IKeyValueDBBuilder {
public:
    virtual ~IKeyValueDBBuilder() = default;
    virtual boost::shared_ptr<IKeyValueDB> create(const std::string& storePath) = 0;
};

class InternalCacheDB {
public:
    InternalCacheDB(const std::string& storePath, const boost::shared_ptr<IKeyValueDBBuilder>& builder);
    ~InternalCacheDB();
    void ValidateDBHandle(bool reset);
    const boost::shared_ptr<IKeyValueDB>& store() const { return m_store; }
    const std::string& storePath() const { return m_storePath; }

private:
    std::string m_storePath;
    boost::shared_ptr<IKeyValueDBBuilder> m_builder;
    boost::shared_ptr<IKeyValueDB> m_store;
};

class DataCacheManager;

class DataCache : public boost::enable_shared_from_this<DataCache> {
public:
    enum Flags { SkipValidation = 2, ForceResetFlag = 4 };

    DataCache(const boost::shared_ptr<DataCacheManager>& manager, const std::string& path, unsigned flags);
    ~DataCache();

    bool ValidateOrReset(std::string& path);
    bool ForceReset();
    bool set(const std::string& key, const void* data, unsigned bytes);
    bool set(const std::string& key, const float* data, unsigned count);
    bool set(const std::string& key, const int* data, unsigned count);
    bool set(const std::string& key, const unsigned int* data, unsigned count);
    bool set(const std::string& key, const BinarySerializer& data);
    bool has(const std::string& key);
    bool get(const std::string& key, std::vector<float>& out);
    bool get(const std::string& key, std::vector<int>& out);
    bool get(const std::string& key, std::vector<unsigned int>& out);
    bool get(const std::string& key, std::vector<unsigned char>& out);
    bool get(const std::string& key, BinarySerializer& out);
    static std::string toSafeCacheName(const std::string& name);
    boost::shared_ptr<DataCache> getSubCache(const std::string& name);
    void Sync(bool recursive);
    void Shutdown(bool recursive);

    const std::string& getName() const { return m_name; }
    const std::string& getPath() const { return m_path; }
    bool wasResetAtOpening() const { return m_resetAtOpening; }
    std::time_t getResetTime() const { return m_resetTime; }
    bool isOpen() const { return m_open; }

private:
    bool forceResetLocked();
    bool putLocked(const std::string& key, const void* data, unsigned bytes);

    std::string m_name;
    std::string m_path;
    boost::shared_ptr<DataCacheManager> m_manager;
    boost::shared_ptr<InternalCacheDB> m_store;
    bool m_resetAtOpening = false;
    std::time_t m_resetTime = 0;
    boost::mutex m_mutex;
    bool m_open = false;
    std::map<std::string, boost::shared_ptr<DataCache>> m_subCaches;
};

class DataCacheManager : public boost::enable_shared_from_this<DataCacheManager> {
public:
    DataCacheManager(const boost::shared_ptr<IKeyValueDBBuilder>& builder, const std::string& cachePath);
    bool setCachePath(const std::string& path);
    void setBuilder(const boost::shared_ptr<IKeyValueDBBuilder>& builder) { m_builder = builder; }
    const boost::shared_ptr<IKeyValueDBBuilder>& getBuilder() const { return m_builder; }
    const std::string& getCacheFolder() const { return m_cacheFolder; }
    bool isFolderValid() const { return m_folderValid; }
    boost::shared_ptr<DataCache> find(const std::string& path, bool create);
    boost::shared_ptr<DataCache> findSubCache(const boost::shared_ptr<DataCache>& parent, const std::string& path,
                                              bool create);
    void Sync();
    void Shutdown();

private:
    boost::shared_ptr<IKeyValueDBBuilder> m_builder;
    std::string m_cacheFolder;
    bool m_folderValid = false;
    std::map<std::string, boost::shared_ptr<DataCache>> m_caches;
};

} // namespace rg
