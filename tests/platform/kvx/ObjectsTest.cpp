// Reference counting, interning, interface queries, attachments, the error channel,
// the memory monitor and the locks of the graphics layer.
#include "platform/kvx/Attachable.h"
#include "platform/kvx/Intern.h"
#include "platform/kvx/ObjModel.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Threads.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace KVX::Objects;

namespace {

class Probe : public ARefCounted, public NetObjectCountImpl<Probe> {
    KVX_DECLARE_INTERFACE(Probe, ARefCounted)
public:
    explicit Probe(int* deaths = nullptr) : mDeaths(deaths) {}
    ~Probe() override { if (mDeaths) ++*mDeaths; }

private:
    int* mDeaths;
};

class DerivedProbe : public Probe {
    KVX_DECLARE_INTERFACE(DerivedProbe, Probe)
public:
    using Probe::Probe;
};

struct Collector : IErrorHandler {
    std::vector<std::wstring> errors, warnings, sources;
    std::vector<int> lines;
    void LogError(KString* severity, KString* message, KString* source, KString*, const wchar_t* layer,
                  int line) override
    {
        (severity->Text() == L"Error" ? errors : warnings).push_back(message->Text());
        sources.push_back(source->Text());
        lines.push_back(line);
        EXPECT_STREQ(layer, L"KVX");
    }
};

} // namespace

TEST(KvxRefCounted, CountStartsAtZeroAndTheLastReleaseDeletes)
{
    int deaths = 0;
    const int before = Probe::NetObjectCount();
    Probe* p = new Probe(&deaths);
    EXPECT_EQ(p->RefCount(), 0);
    EXPECT_EQ(Probe::NetObjectCount(), before + 1);
    {
        AutoPtr<Probe> a(p);
        AutoPtr<Probe> b = a;
        EXPECT_EQ(p->RefCount(), 2);
        AutoPtr<Probe> c(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(p->RefCount(), 2);
        a = nullptr;
        EXPECT_EQ(p->RefCount(), 1);
        c = c; // self-assignment keeps the object
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(Probe::NetObjectCount(), before);

    // A detached reference stays until released by hand.
    AutoPtr<Probe> d(new Probe(&deaths));
    Probe* raw = d.detach();
    EXPECT_EQ(raw->RefCount(), 1);
    EXPECT_EQ(raw->ReleaseRef(), 0);
    EXPECT_EQ(deaths, 2);
}

TEST(KvxRefCounted, InterfaceQueriesAnswerByInternedName)
{
    AutoPtr<DerivedProbe> d(new DerivedProbe);
    EXPECT_EQ(d->InterfaceID(), Intern(L"DerivedProbe"));
    EXPECT_STREQ(d->ClassName(), L"DerivedProbe");
    EXPECT_EQ(InterfaceCast<Probe>(d.get()), static_cast<Probe*>(d.get()));
    EXPECT_EQ(InterfaceCast<ARefCounted>(d.get()), static_cast<ARefCounted*>(d.get()));
    AutoPtr<Probe> p(new Probe);
    EXPECT_EQ(InterfaceCast<DerivedProbe>(p.get()), nullptr);
    EXPECT_EQ(p->GetInterface(Intern(L"Unknown")), nullptr);
    EXPECT_EQ(InterfaceCast<Probe>(static_cast<Probe*>(nullptr)), nullptr);
}

TEST(KvxIntern, SameTextSamePointerAcrossThreads)
{
    EXPECT_EQ(Intern(L"BlendOver"), Intern(std::wstring(L"BlendOver")));
    EXPECT_EQ(Intern("BlendOver"), Intern(L"BlendOver"));
    EXPECT_NE(Intern(L"BlendOver"), Intern(L"blendover"));
    EXPECT_EQ(Intern(static_cast<const wchar_t*>(nullptr)), Intern(L""));
    EXPECT_EQ(Intern("gr\xC3\xBC\xC3\x9F")->Text(), std::wstring(L"gr\u00fc\u00df"));
    EXPECT_EQ(Intern(L"gr\u00fc\u00df")->Utf8(), "gr\xC3\xBC\xC3\x9F");

    std::vector<const UString*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = Intern(L"RaceKey"); });
    for (auto& t : threads)
        t.join();
    for (const UString* s : seen)
        EXPECT_EQ(s, seen[0]);
}

TEST(KvxAttachable, AddSetGetRemove)
{
    AutoPtr<AAttachable> a(new AAttachable);
    const UString* k1 = Intern(L"key1");
    const UString* k2 = Intern(L"key2");
    int x = 1, y = 2;
    EXPECT_TRUE(a->AddVoidAttachment(k1, &x));
    EXPECT_FALSE(a->AddVoidAttachment(k1, &y)); // already there
    EXPECT_EQ(a->GetAttachmentVoidData(k1), &x);
    EXPECT_TRUE(a->SetVoidAttachment(k1, &y));
    EXPECT_EQ(a->GetAttachmentVoidData(k1), &y);
    EXPECT_TRUE(a->SetVoidAttachment(k2, &x));
    EXPECT_EQ(a->AttachmentCount(), 2);
    EXPECT_EQ(a->GetAttachmentVoidData(Intern(L"absent")), nullptr);
    EXPECT_TRUE(a->RemoveAttachment(k1));
    EXPECT_FALSE(a->RemoveAttachment(k1));
    EXPECT_EQ(a->GetAttachmentVoidData(k1), nullptr);
    EXPECT_FALSE(a->AddVoidAttachment(nullptr, &x));
    EXPECT_NE(InterfaceCast<AAttachable>(a.get()), nullptr);
}

TEST(KvxObjModel, ErrorChannelReachesTheInstalledHandler)
{
    Collector c;
    IErrorHandler* previous = ObjModel::SetErrorHandler(&c);
    ObjModel::Error(L"shader failed", "Effects.cpp", 42);
    ObjModel::Warning(std::string("fallback to 4 samples"));
    EXPECT_EQ(ObjModel::SetErrorHandler(previous), &c);
    ObjModel::Error(L"not collected"); // goes to standard error
    ASSERT_EQ(c.errors.size(), 1u);
    EXPECT_EQ(c.errors[0], L"shader failed");
    ASSERT_EQ(c.warnings.size(), 1u);
    EXPECT_EQ(c.warnings[0], L"fallback to 4 samples");
    EXPECT_EQ(c.sources[0], L"Effects.cpp");
    EXPECT_EQ(c.lines[0], 42);
    EXPECT_EQ(c.lines[1], 0);
}

TEST(KvxObjModel, MemoryPressureAgainstTheBudget)
{
    MemoryMonitor m;
    EXPECT_EQ(m.Budget(), std::uint64_t(1) << 30); // budget 0 counts as 2^30
    m.Allocated(std::uint64_t(1) << 29);
    EXPECT_DOUBLE_EQ(m.Pressure(), 0.5);
    m.SetBudget(std::uint64_t(1) << 28);
    EXPECT_DOUBLE_EQ(m.Pressure(), 2.0);
    m.Freed(std::uint64_t(1) << 31); // more than in use: clamps at zero
    EXPECT_EQ(m.Used(), 0u);
    EXPECT_DOUBLE_EQ(m.Pressure(), 0.0);
    m.SetPressure(0.95); // a stored value above 1e-6 is kept
    EXPECT_DOUBLE_EQ(m.Pressure(), 0.95);
    m.Allocated(std::uint64_t(1) << 27);
    m.SetPressure(0.95);
    EXPECT_DOUBLE_EQ(m.Recompute(), 0.5);
}

TEST(KvxThreads, LocksExcludeEachOther)
{
    Threads::SpinMutex spin;
    Threads::Mutex mutex;
    long spinCount = 0, mutexCount = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                {
                    Threads::SpinLock lock(spin);
                    ++spinCount;
                }
                Threads::MutexLock lock(mutex);
                Threads::MutexLock again(mutex); // recursive
                ++mutexCount;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(spinCount, 80000);
    EXPECT_EQ(mutexCount, 80000);

    EXPECT_TRUE(spin.TryLock());
    EXPECT_FALSE(spin.TryLock());
    spin.Unlock();
    EXPECT_EQ(sizeof(Threads::SpinMutex), 1u);

    int a = 0, b = 0;
    EXPECT_EQ(&Threads::mutexPool().Get(&a), &Threads::mutexPool().Get(&a));
    EXPECT_EQ(&Threads::spinMutexPool().Get(&b), &Threads::spinMutexPool().Get(&b));
}
