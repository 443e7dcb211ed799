#include "runtime/myclasses.h"

#include <QDate>
#include <QPoint>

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

namespace {

using rudivi::TDate_;
using rudivi::TTime_;

// The program's formats are set as every program sets them at start, and put
// back afterwards.
class VariantTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = rudivi::FormatSettings();
        rudivi::SetRussianFormat();
    }
    void TearDown() override { rudivi::SetFormatSettings(saved_); }

private:
    rudivi::TFormatSettings saved_;
};

double DayOf(int y, int m, int d)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

} // namespace

TEST_F(VariantTypes, ConversionsOfAStoredValue)
{
    const TDate_ date{45000.75};
    EXPECT_EQ(date.ToInteger(), 45001);
    EXPECT_EQ(date.ToDouble(), 45000.0);
    EXPECT_TRUE(date.ToBoolean());
    EXPECT_EQ(TDate_{44999.5}.ToInteger(), 45000); // a half goes to the even neighbour
    EXPECT_EQ(TDate_{45000.5}.ToInteger(), 45000);
    const TTime_ time{45000.75};
    EXPECT_EQ(time.ToDouble(), 0.75);
    EXPECT_EQ(time.ToInteger(), 0);
    EXPECT_FALSE(TTime_{}.ToBoolean());

    EXPECT_EQ(TDate_{DayOf(2026, 3, 8)}.ToString(), QStringLiteral("08.03.26"));
    EXPECT_EQ(TTime_{0.75}.ToString(), QStringLiteral("18:00:00"));

    EXPECT_EQ(date.ConvertTo(QMetaType::fromType<int>()), QVariant(45001));
    EXPECT_EQ(date.ConvertTo(QMetaType::fromType<double>()), QVariant(45000.0));
    EXPECT_EQ(date.ConvertTo(QMetaType::fromType<bool>()), QVariant(true));
    EXPECT_EQ(TDate_{DayOf(2026, 3, 8)}.ConvertTo(QMetaType::fromType<QString>()), QVariant(QStringLiteral("08.03.26")));
    EXPECT_EQ(TDate_{DayOf(2026, 3, 8)}.ConvertTo(QMetaType::fromType<QByteArray>()), QVariant(QByteArray("08.03.26")));
    EXPECT_EQ(time.ConvertTo(QMetaType::fromType<qlonglong>()), QVariant(qlonglong(0)));
    EXPECT_EQ(time.ConvertTo(QMetaType::fromType<QString>()), QVariant(QStringLiteral("18:00:00")));
}

TEST_F(VariantTypes, ConversionsFromOtherValues)
{
    const QDateTime evening(QDate(2026, 3, 8), QTime(18, 0));
    struct Case {
        const char* name;
        QVariant from;
        double date, time;
    };
    const Case cases[] = {
        {"empty", QVariant(), 0, 0},
        {"boolean", QVariant(true), 0, 0},
        {"integer", QVariant(45000), 45000, 0},
        {"unsigned 64", QVariant(qulonglong(45001)), 45001, 0},
        {"byte", QVariant::fromValue<uchar>(7), 7, 0},
        {"double", QVariant(45000.75), 45000, 0.75},
        {"negative double", QVariant(-2.25), -2, -0.25},
        {"date-time", QVariant(evening), DayOf(2026, 3, 8), 0.75},
        {"date", QVariant(QDate(2026, 3, 8)), DayOf(2026, 3, 8), 0},
        {"time", QVariant(QTime(6, 0)), 0, 0.25},
        {"own type", QVariant::fromValue(TDate_{12.5}), 12.5, 0},
        {"other type", QVariant(QPoint(1, 2)), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TDate_::From(c.from).value, c.date) << c.name;
        EXPECT_EQ(TTime_::From(c.from).value, c.time) << c.name;
    }
    EXPECT_EQ(TTime_::From(QVariant::fromValue(TTime_{0.5})).value, 0.5);
    // Texts are read by the program's short date and long time formats.
    EXPECT_EQ(TDate_::From(QVariant(QStringLiteral("08.03.26"))).value, DayOf(2026, 3, 8));
    EXPECT_EQ(TTime_::From(QVariant(QStringLiteral("10:30:00"))).value, 0.4375);
}

TEST_F(VariantTypes, NullAndBadTextRaise)
{
    const QVariant null = QVariant::fromValue(nullptr);
    EXPECT_THROW(TDate_::From(null), rudivi::EVariantError);
    EXPECT_THROW(TTime_::From(null), rudivi::EVariantError);
    EXPECT_THROW(TDate_::From(QVariant(QStringLiteral("31.02.26"))), rudivi::EConvertError);
    EXPECT_THROW(TTime_::From(QVariant(QStringLiteral("noon"))), rudivi::EConvertError);
}

TEST_F(VariantTypes, ArithmeticKeepsTheLeftTypeAndComparisonsUseTheNumbers)
{
    // The right operand is converted by the left one's rules, nothing rounded.
    EXPECT_EQ((TDate_{45000.25} + QVariant(1.75)).value, 45001.25);
    EXPECT_EQ((TDate_{45000} - QVariant(QDate(1900, 1, 1))).value, 44998);
    EXPECT_EQ((TTime_{0.25} + QVariant(2.5)).value, 0.75);
    EXPECT_EQ((TTime_{0.25} + QVariant(3)).value, 0.25);
    EXPECT_EQ((TTime_{0.5} - QVariant::fromValue(TTime_{0.75})).value, -0.25);
    EXPECT_EQ((-TDate_{3}).value, -3);
    EXPECT_EQ((-TTime_{0.5}).value, -0.5);
    EXPECT_LT(TDate_{1}, TDate_{2});
    EXPECT_GE(TTime_{0.5}, TTime_{0.5});
    EXPECT_EQ(TDate_{7}, TDate_{7});
    EXPECT_NE(TTime_{0.1}, TTime_{0.2});
}
