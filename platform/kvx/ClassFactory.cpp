#include "platform/kvx/ClassFactory.h"

#include <map>
#include <mutex>

namespace KVX {
namespace Objects {

namespace {

struct Table {
    std::mutex mutex;
    std::map<const UString*, ClassFactory::Creator> creators;
};

Table& table()
{
    static Table* t = new Table;
    return *t;
}


} // namespace

bool ClassFactory::Register(const UString* name, Creator creator)
{
    if (!name || !creator)
        return false;
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.creators.find(name);
    if (it != t.creators.end())
        return it->second == creator;
    t.creators[name] = creator;
    return true;
}

bool ClassFactory::Unregister(const UString* name)
{
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.creators.erase(name) != 0;
}

bool ClassFactory::IsRegistered(const UString* name)
{
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.creators.count(name) != 0;
}

ARefCounted* ClassFactory::Create(const UString* name)
{
    Creator c = nullptr;
    {
        Table& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.creators.find(name);
        if (it != t.creators.end())
            c = it->second;
    }
    return c ? c() : nullptr;
}

} // namespace Objects
} // namespace KVX
