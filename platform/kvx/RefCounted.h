// Reference counting and interface queries of the graphics layer's objects.
#pragma once

#include "platform/kvx/Intern.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

namespace KVX {
namespace Objects {

// Objects of the layer are allocated through these operators (the platform heap).
struct HeapOperators {
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

// A new object has count 0; AddRef raises it, ReleaseRef lowers it and deletes the object
// when it reaches 0. Interface queries answer by interned names: GetInterface gives the
// object seen as the interface that id names, or null.
class ARefCounted : public HeapOperators {
public:
    ARefCounted() = default;
    ARefCounted(const ARefCounted&) : mRefCount(0) {}
    ARefCounted& operator=(const ARefCounted&) { return *this; }

    int AddRef() const { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Returns the new count; 0 means the object is gone. A release at 0 deletes an object
    // that nobody ever held.
    int ReleaseRef() const
    {
        const int left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left <= 0)
            delete this;
        return left < 0 ? 0 : left;
    }
    int RefCount() const { return mRefCount.load(std::memory_order_relaxed); }

    static const UString* StaticInterfaceID();
    virtual const UString* InterfaceID() const { return StaticInterfaceID(); }
    virtual void* GetInterface(const UString* id);
    const void* GetInterface(const UString* id) const { return const_cast<ARefCounted*>(this)->GetInterface(id); }
    virtual const wchar_t* ClassName() const { return InterfaceID()->c_str(); }

protected:
    virtual ~ARefCounted() = default;

private:
    mutable std::atomic<int> mRefCount{0};
};

// The interface of type T of an object (T names itself with StaticInterfaceID()).
template <typename T, typename U>
T* InterfaceCast(U* object)
{
    return object ? static_cast<T*>(object->GetInterface(T::StaticInterfaceID())) : nullptr;
}

template <typename T, typename U>
const T* InterfaceCast(const U* object)
{
    return object ? static_cast<const T*>(static_cast<const ARefCounted*>(object)->GetInterface(T::StaticInterfaceID()))
                  : nullptr;
}

// A counted pointer: holds one reference while it points at an object.
template <typename T>
class AutoPtr {
public:
    AutoPtr() = default;
    AutoPtr(std::nullptr_t) {}
    AutoPtr(T* p) : mPtr(p) { if (mPtr) mPtr->AddRef(); }
    AutoPtr(const AutoPtr& o) : AutoPtr(o.mPtr) {}
    AutoPtr(AutoPtr&& o) noexcept : mPtr(o.mPtr) { o.mPtr = nullptr; }
    template <typename U>
    AutoPtr(const AutoPtr<U>& o) : AutoPtr(o.get()) {}
    ~AutoPtr() { if (mPtr) mPtr->ReleaseRef(); }

    AutoPtr& operator=(const AutoPtr& o) { reset(o.mPtr); return *this; }
    AutoPtr& operator=(AutoPtr&& o) noexcept
    {
        if (this != &o) {
            T* old = mPtr;
            mPtr = o.mPtr;
            o.mPtr = nullptr;
            if (old)
                old->ReleaseRef();
        }
        return *this;
    }
    AutoPtr& operator=(T* p) { reset(p); return *this; }

    void reset(T* p = nullptr)
    {
        if (p)
            p->AddRef();
        T* old = mPtr;
        mPtr = p;
        if (old)
            old->ReleaseRef();
    }
    // Gives up the reference without releasing it.
    T* detach() { T* p = mPtr; mPtr = nullptr; return p; }

    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    operator T*() const { return mPtr; }

private:
    T* mPtr = nullptr;
};

// A class-wide count of live objects: every constructor raises it, the destructor lowers it.
template <typename T>
class NetObjectCountImpl {
public:
    NetObjectCountImpl() { ++mNetObjectCount; }
    NetObjectCountImpl(const NetObjectCountImpl&) { ++mNetObjectCount; }
    NetObjectCountImpl& operator=(const NetObjectCountImpl&) { return *this; }
    ~NetObjectCountImpl() { --mNetObjectCount; }
    static int NetObjectCount() { return mNetObjectCount.load(); }
    static std::atomic<int> mNetObjectCount;
};

template <typename T>
std::atomic<int> NetObjectCountImpl<T>::mNetObjectCount{0};

// Objects that can copy themselves.
class IClone {
public:
    virtual ~IClone() = default;
    virtual ARefCounted* Clone() const = 0;
};

} // namespace Objects
} // namespace KVX

#define KVX_WIDEN_TEXT_(x) L##x
#define KVX_WIDEN_TEXT(x) KVX_WIDEN_TEXT_(x)

// Declares the interned class name and the three interface operations of a class with
// one counted base; the answer for any other name comes from the base.
#define KVX_DECLARE_INTERFACE(ClassName_, Base_) KVX_DECLARE_NAMED_INTERFACE(ClassName_, Base_, KVX_WIDEN_TEXT(#ClassName_))

// The same for a class template instance, whose name text is given (it must differ
// between instances, e.g. L"Cone<float>").
#define KVX_DECLARE_NAMED_INTERFACE(ClassName_, Base_, NameText_)                                                 \
public:                                                                                                            \
    static const ::KVX::Objects::UString* StaticInterfaceID()                                                      \
    {                                                                                                              \
        static const ::KVX::Objects::UString* id = ::KVX::Objects::Intern(NameText_);                              \
        return id;                                                                                                 \
    }                                                                                                              \
    const ::KVX::Objects::UString* InterfaceID() const override { return StaticInterfaceID(); }                   \
    void* GetInterface(const ::KVX::Objects::UString* id) override                                                 \
    {                                                                                                              \
        if (id == StaticInterfaceID())                                                                             \
            return static_cast<ClassName_*>(this);                                                                 \
        return Base_::GetInterface(id);                                                                            \
    }                                                                                                              \
    const wchar_t* ClassName() const override { return StaticInterfaceID()->c_str(); }
