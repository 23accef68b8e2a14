#include "app/libappcore/ZVBuffer.h"

#include "common/ZVUUID.h"
#include "common/ZVVector.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Quarvel::Dorimund::Common;

namespace {

template <typename B>
std::vector<unsigned int> Contents(const B& buffer)
{
    std::vector<unsigned int> out;
    for (unsigned int i = 0; i < buffer.GetSize(); ++i) out.push_back(buffer[i]);
    return out;
}

ZVBuffer<unsigned int> Make(std::initializer_list<unsigned int> values)
{
    ZVBuffer<unsigned int> buffer;
    for (unsigned int v : values) buffer.Append(v);
    return buffer;
}

using ValueRemoval = void (ZVBuffer<unsigned int>::*)(unsigned int const&);
ValueRemoval ByValue(ValueRemoval removal) { return removal; }

} // namespace

TEST(ZVBufferGrowth, SingleAppendsDoubleAndRangeAppendsReserveTwiceTheNeed)
{
    ZVBuffer<unsigned int> buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetTail(), nullptr);
    std::vector<unsigned int> capacities;
    for (unsigned int i = 0; i < 5; ++i) {
        buffer.Append(i);
        capacities.push_back(buffer.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<unsigned int>{1, 2, 4, 4, 8}));
    EXPECT_EQ(*buffer.GetTail(), 4u);

    ZVBuffer<unsigned int> range;
    const unsigned int three[] = {1, 2, 3};
    range.Append(three, 3);
    EXPECT_EQ(range.GetCapacity(), 6u);
    range.Append(three, 2);
    EXPECT_EQ(range.GetCapacity(), 6u);
    EXPECT_EQ(range.GetSize(), 5u);
    range.Append(three, 2);
    EXPECT_EQ(range.GetCapacity(), 14u);
    EXPECT_EQ(Contents(range), (std::vector<unsigned int>{1, 2, 3, 1, 2, 1, 2}));
    range.Append(three, 0);
    EXPECT_EQ(range.GetSize(), 7u);
}

TEST(ZVBufferGrowth, ReserveResizeAndResetKeepOrSetCapacityExactly)
{
    ZVBuffer<unsigned int> buffer = Make({7, 8, 9});
    const unsigned int* storage = buffer.GetData();
    buffer.Reserve(2);
    EXPECT_EQ(buffer.GetData(), storage);
    buffer.Resize(1);
    EXPECT_EQ(buffer.GetCapacity(), 4u);
    buffer.Resize(3);
    EXPECT_EQ(Contents(buffer), (std::vector<unsigned int>{7, 8, 9})); // earlier values show again
    buffer.Resize(10);
    EXPECT_EQ(buffer.GetCapacity(), 10u);
    buffer.Resize(12, 5u);
    EXPECT_EQ(buffer[11], 5u);
    EXPECT_EQ(buffer[10], 5u);
    buffer.Reset();
    storage = buffer.GetData();
    buffer.Append(1u);
    EXPECT_EQ(buffer.GetData(), storage);
    EXPECT_EQ(buffer.GetCapacity(), 12u);
}

TEST(ZVBufferGrowth, OverflowThrowsBadAllocAndLeavesTheBufferUnchanged)
{
    ZVBuffer<unsigned int> buffer = Make({1, 2});
    const unsigned int values[] = {3};
    EXPECT_THROW(buffer.Append(values, 0xFFFFFFFFu), std::bad_alloc); // size + count wraps 32 bits
    EXPECT_THROW(buffer.Append(values, 0x7FFFFFFFu), std::bad_alloc); // past 2^31 elements
    EXPECT_THROW(buffer.Reserve(0xFFFFFFFFu), std::bad_alloc);
    EXPECT_THROW(buffer.Resize(0x90000000u, 1u), std::bad_alloc);
    EXPECT_EQ(Contents(buffer), (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(buffer.GetCapacity(), 2u);
}

TEST(ZVBufferAccess, IndexBeyondSizeHandsOutNoElement)
{
    ZVBuffer<unsigned int> buffer(8);
    EXPECT_THROW(buffer[0], std::out_of_range);
    buffer.Append(1u);
    EXPECT_EQ(buffer[0], 1u);
    EXPECT_THROW(buffer[1], std::out_of_range);
    const ZVBuffer<unsigned int>& constant = buffer;
    EXPECT_THROW(constant[7], std::out_of_range);
}

TEST(ZVBufferRemoval, FastSwapsWithLastStableShiftsOutOfRangeIgnored)
{
    struct Case {
        const char* name;
        void (*op)(ZVBuffer<unsigned int>&);
        std::vector<unsigned int> expected;
    };
    const Case cases[] = {
        // For unsigned int the index and value forms overload alike; name them explicitly.
        {"fast 0", [](ZVBuffer<unsigned int>& b) { b._RemoveFast(0u); }, {30, 20}},
        {"stable 0", [](ZVBuffer<unsigned int>& b) { b._RemoveStable(0u); }, {20, 30}},
        {"fast last", [](ZVBuffer<unsigned int>& b) { b._RemoveFast(2u); }, {10, 20}},
        {"fast beyond", [](ZVBuffer<unsigned int>& b) { b._RemoveFast(3u); }, {10, 20, 30}},
        {"stable beyond", [](ZVBuffer<unsigned int>& b) { b._RemoveStable(9u); }, {10, 20, 30}},
        {"fast value", [](ZVBuffer<unsigned int>& b) { (b.*ByValue(&ZVBuffer<unsigned int>::RemoveFast))(20u); }, {10, 30}},
        {"stable value", [](ZVBuffer<unsigned int>& b) { (b.*ByValue(&ZVBuffer<unsigned int>::RemoveStable))(10u); }, {20, 30}},
        {"stable missing", [](ZVBuffer<unsigned int>& b) { (b.*ByValue(&ZVBuffer<unsigned int>::RemoveStable))(99u); }, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        ZVBuffer<unsigned int> buffer = Make({10, 20, 30});
        c.op(buffer);
        EXPECT_EQ(Contents(buffer), c.expected) << c.name;
        EXPECT_EQ(buffer.GetCapacity(), 4u) << c.name;
    }
}

TEST(ZVBufferCopyMove, CopiesShrinkToSizeMovesEmptyTheSourceSelfAssignmentKeeps)
{
    ZVBuffer<unsigned int> source = Make({1, 2, 3});
    source.Reserve(8);
    ZVBuffer<unsigned int> copy(source);
    EXPECT_EQ(copy.GetCapacity(), 3u);
    EXPECT_EQ(Contents(copy), Contents(source));
    ZVBuffer<unsigned int> empty;
    ZVBuffer<unsigned int> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetData(), nullptr);

    ZVBuffer<unsigned int> assigned = Make({9, 9, 9, 9, 9});
    assigned = source;
    EXPECT_EQ(Contents(assigned), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(assigned.GetCapacity(), 8u); // never shrinks

    ZVBuffer<unsigned int>& alias = source;
    source = alias;
    EXPECT_EQ(Contents(source), (std::vector<unsigned int>{1, 2, 3}));
    source = std::move(alias);
    EXPECT_EQ(Contents(source), (std::vector<unsigned int>{1, 2, 3}));

    ZVBuffer<unsigned int> moved(std::move(source));
    EXPECT_EQ(source.GetData(), nullptr);
    EXPECT_EQ(source.GetSize(), 0u);
    EXPECT_EQ(source.GetCapacity(), 0u);
    EXPECT_EQ(moved.GetCapacity(), 8u);
    ZVBuffer<unsigned int> target = Make({4});
    target = std::move(moved);
    EXPECT_EQ(Contents(target), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(moved.GetCapacity(), 0u);

    target.Swap(copy);
    EXPECT_EQ(target.GetCapacity(), 3u);
    EXPECT_EQ(copy.GetCapacity(), 8u);
}

TEST(ZVBufferAliasing, OwnElementsStayCorrectWhenTheOperationGrowsTheBuffer)
{
    ZVBuffer<unsigned int> single = Make({5, 6});
    ASSERT_EQ(single.GetSize(), single.GetCapacity());
    single.Append(single[0]);
    EXPECT_EQ(Contents(single), (std::vector<unsigned int>{5, 6, 5}));

    ZVBuffer<unsigned int> range = Make({1, 2, 3, 4});
    ASSERT_EQ(range.GetSize(), range.GetCapacity());
    range.Append(range.GetData(), 4);
    EXPECT_EQ(Contents(range), (std::vector<unsigned int>{1, 2, 3, 4, 1, 2, 3, 4}));

    ZVBuffer<unsigned int> fill = Make({8, 9});
    fill.Resize(5, fill[1]);
    EXPECT_EQ(Contents(fill), (std::vector<unsigned int>{8, 9, 9, 9, 9}));
}

TEST(ZVBufferElements, FindIndexUsesEachTypesEquality)
{
    ZVBuffer<ZVVector3T<double>> vectors;
    vectors.Append(ZVVector3T<double>(1, 2, 3));
    EXPECT_EQ(vectors.FindIndex(ZVVector3T<double>(1.000001, 2, 3)), 0u);
    EXPECT_EQ(vectors.FindIndex(ZVVector3T<double>(1.0001, 2, 3)), 1u);

    ZVBuffer<ZVVector4T<float>> exact;
    exact.Append(ZVVector4T<float>(1, 2, 3, 4));
    EXPECT_EQ(exact.FindIndex(ZVVector4T<float>(1.000001f, 2, 3, 4)), 1u);

    ZVBuffer<float> floats;
    floats.Append(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(floats.FindIndex(std::numeric_limits<float>::quiet_NaN()), 1u);

    ZVBuffer<ZVUUID> ids(3);
    ASSERT_EQ(ids.GetCapacity(), 3u);
    ZVUUID a, b;
    ids.Append(a);
    ids.Append(b);
    ids.Append(ids[0]);
    ids.Append(ids[1]); // grows: copies the identifiers into fresh slots
    EXPECT_EQ(ids.FindIndex(b), 1u);
    EXPECT_TRUE(ids[2] == a);
    EXPECT_TRUE(ids[3] == b);
    ids.RemoveStable(a);
    EXPECT_TRUE(ids[0] == b);
    EXPECT_TRUE(ids[1] == a);
    ZVBuffer<ZVUUID> copy(ids);
    EXPECT_TRUE(copy[2] == b);
}

// Every exported instantiation goes through the same operations.
template <typename T>
class ZVBufferTyped : public ::testing::Test
{
};
using BufferTypes = ::testing::Types<bool, unsigned int, float, ZVVector2T<float>, ZVVector2T<double>,
                                     ZVVector3T<float>, ZVVector3T<double>, ZVVector4T<float>, ZVVector4T<double>,
                                     ZVUUID>;
TYPED_TEST_SUITE(ZVBufferTyped, BufferTypes);

TYPED_TEST(ZVBufferTyped, AppendCopyRemoveRoundTrip)
{
    ZVBuffer<TypeParam> buffer;
    TypeParam value{};
    for (int i = 0; i < 9; ++i) buffer.Append(value);
    EXPECT_EQ(buffer.GetSize(), 9u);
    EXPECT_EQ(buffer.GetCapacity(), 16u);
    EXPECT_EQ(buffer.FindIndex(value), 0u);
    ZVBuffer<TypeParam> copy(buffer);
    copy._RemoveStable(0u);
    void (ZVBuffer<TypeParam>::*removeValue)(TypeParam const&) = &ZVBuffer<TypeParam>::RemoveFast;
    (copy.*removeValue)(value);
    EXPECT_EQ(copy.GetSize(), 7u);
    copy.Resize(20, value);
    EXPECT_EQ(copy.GetCapacity(), 20u);
    copy.Cleanup();
    EXPECT_EQ(copy.GetData(), nullptr);
}
