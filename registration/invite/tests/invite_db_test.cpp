/*
 * Tests invite_db's pieces: the default period's end, how photos are converted for storage and
 * read back, and TInviteDb working on a fresh database file. The fixture opens the database under
 * a Data folder that does not exist yet in its own temporary directory. Each TEST_F therefore
 * starts from an empty table that Open had to create. The plain test at the end checks that a file
 * which is not a database is refused with a reason.
 */
#include "registration/invite/invite_db.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rudivi::invite {
namespace {

// A 64×48 picture of one colour, encoded in the given format in memory, giving inputs of known
// size without files.
QByteArray Picture(const char* format, const QColor& colour = Qt::blue)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Judges the format by the leading bytes rather than by any name, the same check used on stored
// photos throughout.
bool StartsAsJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF");
}

TEST(DefaultPeriod, TodayAndTwelveMonthsOn)
{
    struct TCase {
        QDate today;
        QDate end;
    };
    // The end keeps the day of month where the next year has it. A start on 29 February ends on 28
    // February, the last day that month has.
    const TCase cases[] = {
        {{2026, 12, 16}, {2027, 12, 16}},
        {{2024, 2, 29}, {2025, 2, 28}},
        {{2027, 2, 28}, {2028, 2, 28}},
        {{2026, 1, 31}, {2027, 1, 31}},
        {{2026, 12, 31}, {2027, 12, 31}},
    };
    for (const TCase& c : cases) {
        const TPeriod period = DefaultPeriod(c.today);
        EXPECT_EQ(period.begin, c.today);
        // Streaming today names the failing case, since all cases share one test.
        EXPECT_EQ(period.end, c.end) << c.today.toString(Qt::ISODate).toStdString();
    }
}

TEST(PhotoForStorage, KeptAsJpegAndReadByContent)
{
    const QByteArray jpeg = Picture("JPEG");
    ASSERT_TRUE(StartsAsJpeg(jpeg));
    // A JPEG input comes back byte for byte.
    EXPECT_EQ(PhotoForStorage(jpeg), jpeg) << "a JPEG photo is stored as it is";
    // Other formats are re-encoded as JPEG and keep their 64×48 size.
    for (const char* format : {"PNG", "BMP"}) {
        const std::optional<QByteArray> stored = PhotoForStorage(Picture(format));
        ASSERT_TRUE(stored) << format;
        EXPECT_TRUE(StartsAsJpeg(*stored)) << format;
        EXPECT_EQ(QImage::fromData(*stored).size(), QSize(64, 48)) << format;
    }
    // Bytes that are no picture, and empty input, give no value.
    EXPECT_FALSE(PhotoForStorage("not a picture"));
    EXPECT_FALSE(PhotoForStorage({}));
    // Reading decodes by content, so a row holding a PNG still shows.
    EXPECT_EQ(PhotoFromStorage(Picture("PNG")).size(), QSize(64, 48)) << "an older row holding a PNG still shows";
    EXPECT_TRUE(PhotoFromStorage("garbage").isNull());
}

class InviteDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // Data does not exist inside the new temporary directory, so Open must create the folder
        // as well as the file. An ASSERT here ends the test before its body runs.
        ASSERT_TRUE(FDb.Open(FDir.filePath("Data/invite.db"), error)) << error.toStdString();
    }
    // The document holds a line break to show that multi-line text survives storage.
    static TGuestRecord Guest(const QString& organization, const QString& surname)
    {
        TGuestRecord r;
        r.organization = organization;
        r.surname = surname;
        r.name = "Имя";
        r.secondName = "Отчество";
        r.document = "паспорт\nвыдан 01.01.2020";
        r.dateBegin = {2026, 12, 16};
        r.dateEnd = {2027, 12, 16};
        return r;
    }

    // Declared before FDb, so FDb is destroyed first and the database is released before the
    // directory is removed.
    QTemporaryDir FDir;
    TInviteDb FDb;
};

TEST_F(InviteDbTest, ANewInstallationGetsItsFolderAndTable)
{
    EXPECT_TRUE(QFileInfo::exists(FDir.filePath("Data/invite.db")));
    EXPECT_EQ(FDb.Count(), 0);
    FDb.Close();
    QString error;
    // Opening the now existing file again must succeed and keep its table.
    ASSERT_TRUE(FDb.Open(FDir.filePath("Data/invite.db"), error)) << "an existing table is kept";
}

TEST_F(InviteDbTest, RowsRoundTripWithNullWithoutPhoto)
{
    TGuestRecord withPhoto = Guest("Минфин", "Орлова");
    withPhoto.photo = PhotoForStorage(Picture("PNG"));
    const std::optional<qint64> a = FDb.Append(Guest("Дума", "Петров"));
    const std::optional<qint64> b = FDb.Append(withPhoto);
    ASSERT_TRUE(a && b) << FDb.LastError().toStdString();
    EXPECT_EQ(FDb.Count(), 2);

    const std::optional<TGuestRecord> read = FDb.Read(*a);
    ASSERT_TRUE(read);
    // A guest appended without a photo reads back with no value.
    EXPECT_FALSE(read->photo.has_value()) << "NULL without a photo";
    EXPECT_EQ(read->document, "паспорт\nвыдан 01.01.2020");
    EXPECT_EQ(read->dateBegin, QDate(2026, 12, 16));
    EXPECT_EQ(read->dateEnd, QDate(2027, 12, 16));
    ASSERT_TRUE(FDb.Read(*b)->photo);
    EXPECT_TRUE(StartsAsJpeg(*FDb.Read(*b)->photo));

    TGuestRecord changed = *FDb.Read(*b);
    changed.surname = "Орлова-Петрова";
    changed.photo.reset();
    // false asks Update to leave the photo column alone, so the photo reset in changed is not
    // written.
    ASSERT_TRUE(FDb.Update(*b, changed, false));
    EXPECT_EQ(FDb.Read(*b)->surname, "Орлова-Петрова");
    EXPECT_TRUE(FDb.Read(*b)->photo) << "the photo changes only when asked";
    ASSERT_TRUE(FDb.Delete(*a));
    EXPECT_EQ(FDb.Count(), 1);
}

TEST_F(InviteDbTest, OrganisationsOnceAndSorted)
{
    // Duplicates are appended on purpose. Organizations lists each name once, sorted.
    for (const char* organization : {"Совет", "Дума", "Совет", "Администрация", "Дума"})
        ASSERT_TRUE(FDb.Append(Guest(organization, "Гость")));
    EXPECT_EQ(FDb.Organizations(), (QStringList{"Администрация", "Дума", "Совет"}));
}

TEST_F(InviteDbTest, QuotesAndStatementsInValuesAreOnlyText)
{
    // Quotes and a statement-like text as values. Reading them back unchanged, with a count of 1,
    // shows the table is untouched.
    const TGuestRecord odd = Guest("O'Neil \"и\" сыновья", "x'); drop table guest; --");
    const std::optional<qint64> row = FDb.Append(odd);
    ASSERT_TRUE(row);
    EXPECT_EQ(FDb.Read(*row)->surname, odd.surname);
    EXPECT_EQ(FDb.Read(*row)->organization, odd.organization);
    EXPECT_EQ(FDb.Count(), 1);
}

TEST(InviteDb, AFileThatIsNoDatabaseIsRefused)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("invite.db"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' make a file that exists but is not a database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    TInviteDb db;
    QString error;
    EXPECT_FALSE(db.Open(dir.filePath("invite.db"), error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace rudivi::invite
