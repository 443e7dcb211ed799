#include "runtime/myclasses.h"

#include <gtest/gtest.h>

using rudivi::EListError;
using rudivi::TDirection;
using rudivi::TIntegerList;

TEST(TIntegerList, TextIsAPackedIntegerList)
{
    TIntegerList list;
    EXPECT_TRUE(list.Text().isEmpty());
    EXPECT_EQ(list.Add(1), 0);
    EXPECT_EQ(list.Add(258), 1);
    EXPECT_EQ(list.Text(), QByteArray::fromHex("0100000002010000"));
    list.Add(-1);
    EXPECT_EQ(list.Text().right(4), QByteArray::fromHex("ffffffff"));
}

TEST(TIntegerList, FindRemoveAndExtract)
{
    TIntegerList list;
    for (const int v : {5, 7, 5, 9})
        list.Add(v);
    EXPECT_EQ(list.IndexOf(5), 0);
    EXPECT_EQ(list.IndexOfItem(5, TDirection::FromEnd), 2);
    EXPECT_EQ(list.IndexOf(4), -1);
    EXPECT_EQ(list.RemoveItem(5, TDirection::FromEnd), 2);
    EXPECT_EQ(list.Remove(4), -1);
    EXPECT_EQ(list.Extract(4), 0);
    EXPECT_EQ(list.Extract(7), 7);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.First(), 5);
    EXPECT_EQ(list.Last(), 9);
    list.Insert(1, 8);
    list.Insert(3, 10);
    list.SetItems(0, 1);
    EXPECT_EQ(list.Text(), QByteArray::fromHex("01000000080000000900000" "00a000000"));
}

TEST(TIntegerList, IndexesOutsideTheListRaiseTheListError)
{
    TIntegerList list;
    EXPECT_THROW(list.First(), EListError);
    EXPECT_THROW(list.Last(), EListError);
    list.Add(3);
    EXPECT_THROW(list.Items(1), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    EXPECT_THROW(list.SetItems(1, 0), EListError);
    EXPECT_THROW(list.Insert(2, 0), EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    EXPECT_EQ(list.Items(0), 3);
}
