// A contiguous growable array: storage allocated as a full array of constructed elements,
// with a separate size and capacity. Single appends double the capacity, range appends
// reserve twice the needed size, Reserve and Resize allocate exactly.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

namespace Quarvel {
namespace Dorimund {
namespace Common {

template <typename T>
class ZVBuffer
{
public:
    // Counts stay below 2^31 so that doubling never wraps the 32-bit fields.
    static constexpr std::uint64_t kMaxCount = 0x7FFFFFFFu;

    ZVBuffer() = default;
    explicit ZVBuffer(unsigned int capacity) { mData = Allocate(capacity); mCapacity = capacity; }
    ZVBuffer(ZVBuffer const& other)
    {
        if (other.mSize == 0) return;
        mData = Allocate(other.mSize);
        mCapacity = other.mSize;
        for (unsigned int i = 0; i < other.mSize; ++i) mData[i] = other.mData[i];
        mSize = other.mSize;
    }
    ZVBuffer(ZVBuffer&& other) noexcept
        : mData(other.mData), mSize(other.mSize), mCapacity(other.mCapacity)
    {
        other.mData = nullptr;
        other.mSize = other.mCapacity = 0;
    }
    ~ZVBuffer() { Cleanup(); }

    ZVBuffer& operator=(ZVBuffer const& other)
    {
        if (&other == this) return *this;
        Reserve(other.mSize);
        for (unsigned int i = 0; i < other.mSize; ++i) mData[i] = other.mData[i];
        mSize = other.mSize;
        return *this;
    }
    ZVBuffer& operator=(ZVBuffer&& other) noexcept
    {
        if (&other == this) return *this;
        Cleanup();
        mData = other.mData;
        mSize = other.mSize;
        mCapacity = other.mCapacity;
        other.mData = nullptr;
        other.mSize = other.mCapacity = 0;
        return *this;
    }

    void Cleanup()
    {
        delete[] mData;
        mData = nullptr;
        mSize = mCapacity = 0;
    }
    void Swap(ZVBuffer& other)
    {
        std::swap(mData, other.mData);
        std::swap(mSize, other.mSize);
        std::swap(mCapacity, other.mCapacity);
    }
    void Reset() { mSize = 0; }

    T* GetData() { return mData; }
    T const* GetData() const { return mData; }
    unsigned int GetSize() const { return mSize; }
    unsigned int GetCapacity() const { return mCapacity; }
    bool Empty() const { return mSize == 0; }

    // An index at or beyond the size throws std::out_of_range.
    T& operator[](unsigned int index)
    {
        if (index >= mSize) throw std::out_of_range("ZVBuffer index out of range");
        return mData[index];
    }
    T const& operator[](unsigned int index) const
    {
        if (index >= mSize) throw std::out_of_range("ZVBuffer index out of range");
        return mData[index];
    }

    T* GetTail() { return GetTailHelper(); }
    T const* GetTail() const { return GetTailHelper(); }
    T* GetTailHelper() const { return (mData && mSize) ? mData + (mSize - 1) : nullptr; }

    unsigned int FindIndex(T const& value) const
    {
        for (unsigned int i = 0; i < mSize; ++i)
            if (mData[i] == value) return i;
        return mSize;
    }

    void Append(T const& value)
    {
        if (mSize == mCapacity) {
            if (std::uint64_t(mSize) + 1 > kMaxCount) throw std::bad_alloc();
            // The value may live in the storage about to be released.
            T copy = value;
            Reserve(mSize == 0 ? 1u : 2u * mSize);
            mData[mSize++] = copy;
            return;
        }
        mData[mSize++] = value;
    }
    void Append(T const* values, unsigned int count)
    {
        if (count == 0) return;
        std::uint64_t needed = std::uint64_t(mSize) + count;
        if (needed > kMaxCount) throw std::bad_alloc();
        if (needed > mCapacity) {
            // Fill the new storage before the old one (which may hold the values) goes.
            unsigned int newCapacity = static_cast<unsigned int>(2 * needed);
            T* storage = Allocate(newCapacity);
            for (unsigned int i = 0; i < mSize; ++i) storage[i] = mData[i];
            for (unsigned int i = 0; i < count; ++i) storage[mSize + i] = values[i];
            delete[] mData;
            mData = storage;
            mCapacity = newCapacity;
        } else {
            for (unsigned int i = 0; i < count; ++i) mData[mSize + i] = values[i];
        }
        mSize = static_cast<unsigned int>(needed);
    }
    void Reserve(unsigned int capacity)
    {
        if (capacity <= mCapacity) return;
        T* storage = Allocate(capacity);
        for (unsigned int i = 0; i < mSize; ++i) storage[i] = mData[i];
        delete[] mData;
        mData = storage;
        mCapacity = capacity;
    }
    void Resize(unsigned int newSize)
    {
        if (newSize > mSize) Reserve(newSize);
        mSize = newSize;
    }
    void Resize(unsigned int newSize, T const& value)
    {
        if (newSize <= mSize) {
            mSize = newSize;
            return;
        }
        T copy = value;
        Reserve(newSize);
        for (unsigned int i = mSize; i < newSize; ++i) mData[i] = copy;
        mSize = newSize;
    }

    void RemoveFast(unsigned int index) { _RemoveFast(index); }
    void RemoveFast(T const& value) { _RemoveFast(FindIndex(value)); }
    void RemoveStable(unsigned int index) { _RemoveStable(index); }
    void RemoveStable(T const& value) { _RemoveStable(FindIndex(value)); }

    void _RemoveFast(unsigned int index)
    {
        if (index >= mSize) return;
        if (index != mSize - 1) mData[index] = mData[mSize - 1];
        --mSize;
    }
    void _RemoveStable(unsigned int index)
    {
        if (index >= mSize) return;
        for (unsigned int i = index + 1; i < mSize; ++i) mData[i - 1] = mData[i];
        --mSize;
    }

private:
    static T* Allocate(unsigned int count)
    {
        if (count == 0) return nullptr;
        if (count > kMaxCount + 1) throw std::bad_alloc();
        return new T[count];
    }

    T* mData = nullptr;
    unsigned int mSize = 0;
    unsigned int mCapacity = 0;
};

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
