#include "runtime/myfuncs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace rudivi;

TEST(MyFuncs, TicksSinceIsHarmlessAcrossTheWrap)
{
    EXPECT_EQ(TicksSince(1000u, 1500u), 500u);
    EXPECT_EQ(TicksSince(0xFFFFFF00u, 0x00000100u), 0x200u);
    EXPECT_EQ(TicksSince(5u, 5u), 0u);
    const std::uint32_t start = TickCount();
    EXPECT_LT(TicksSince(start), 60000u);
}

TEST(MyFuncs, PluralForm)
{
    // Every number whose last two digits are 11 to 14 takes the "many" form.
    const std::pair<long long, int> cases[] = {{0, 5},   {1, 1},   {2, 2},   {3, 2},   {4, 2},    {5, 5},   {10, 5},
                                               {11, 5},  {12, 5},  {14, 5},  {15, 5},  {20, 5},   {21, 1},  {22, 2},
                                               {25, 5},  {101, 1}, {104, 2}, {111, 5}, {112, 5},  {114, 5}, {121, 1},
                                               {1011, 5}, {1001, 1}, {-1, 1}, {-12, 5}, {-23, 2}};
    for (const auto& [n, form] : cases)
        EXPECT_EQ(PluralForm(n), form) << n;
}

TEST(MyFuncs, PluralText)
{
    const std::array<QString, 3> deputies = {QStringLiteral(" депутат"), QStringLiteral(" депутата"),
                                             QStringLiteral(" депутатов")};
    const std::pair<int, const char*> cases[] = {{1, "1 депутат"},     {3, "3 депутата"},     {5, "5 депутатов"},
                                                 {21, "21 депутат"},   {111, "111 депутатов"}, {112, "112 депутатов"},
                                                 {122, "122 депутата"}, {0, "0 депутатов"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(QString::number(n) + PluralText(n, deputies), QString::fromUtf8(text)) << n;
}

TEST(MyFuncs, BlendColors)
{
    const TColor a = 0x00C0FFEE, b = 0x00102030;
    EXPECT_EQ(BlendColors(a, b, 1.0f), a);
    EXPECT_EQ(BlendColors(a, b, 0.0f), b);
    EXPECT_EQ(BlendColors(a, b, 7.5f), a);  // clamped
    EXPECT_EQ(BlendColors(a, b, -2.0f), b); // clamped
    // factor 0.6: w = 153; each part rounded down on its own.
    const TColor caption = 0x00FF8000, background = 0x00F0F0F0;
    const auto channel = [](unsigned c1, unsigned c2) { return (153 * c1) / 256 + (103 * c2) / 256; };
    const TColor expected = channel(0x00, 0xF0) | channel(0x80, 0xF0) << 8 | channel(0xFF, 0xF0) << 16;
    EXPECT_EQ(BlendColors(caption, background, 0.6f), expected);
    // factor 0.5 of white and black
    EXPECT_EQ(BlendColors(0x00FFFFFF, 0, 0.5f), 0x007F7F7Fu);
}

TEST(MyFuncs, SystemColoursAreReplacedBeforeBlending)
{
    const TColor activeCaption = 0xFF000002;
    EXPECT_EQ(ColorToRGB(activeCaption) >> 24, 0u);
    EXPECT_EQ(BlendColors(activeCaption, 0, 1.0f), ColorToRGB(activeCaption));
    EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456u);
}

TEST(MyFuncs, PackedIntegerLists)
{
    QByteArray list;
    AddPackedInt(list, 1);
    AddPackedInt(list, 258);
    AddPackedInt(list, 1);
    AddPackedInt(list, -2);
    EXPECT_EQ(list, QByteArray::fromHex("0100000002010000" "01000000feffffff"));
    EXPECT_EQ(IndexOfPackedInt(list, 258), 1);
    EXPECT_EQ(IndexOfPackedInt(list, -2), 3);
    EXPECT_EQ(IndexOfPackedInt(list, 7), -1);
    EXPECT_TRUE(RemovePackedInt(list, 1));
    EXPECT_EQ(UnpackInts(list), (QList<std::int32_t>{258, -2}));
    EXPECT_FALSE(RemovePackedInt(list, 1));
    EXPECT_EQ(PackInts({258, -2}), list);
    // A trailing part of an element is never read as one.
    list.append('\x05');
    EXPECT_EQ(UnpackInts(list).size(), 2);
    EXPECT_EQ(IndexOfPackedInt(QByteArray("\x05", 1), 5), -1);
}

TEST(MyFuncs, ObjectsToPackedIntsTakesTheItemsIntegersInOrder)
{
    QByteArray s = QByteArray("stale");
    ObjectsToPackedInts({{QStringLiteral("Жуков"), 12}, {QStringLiteral("Ёлкин"), -1}, {QString(), 258}}, s);
    EXPECT_EQ(s, QByteArray::fromHex("0c000000" "ffffffff" "02010000"));
    ObjectsToPackedInts({}, s);
    EXPECT_TRUE(s.isEmpty());
}

TEST(MyFuncs, WideAndBytes)
{
    const QString w = QStringLiteral("Aя\u20AC");
    const QByteArray s = WideToBytes(w);
    EXPECT_EQ(s, QByteArray::fromHex("41004f04ac20"));
    EXPECT_EQ(BytesToWide(s), w);
    EXPECT_EQ(BytesToWide(s + 'x'), w); // odd last byte ignored
    EXPECT_TRUE(WideToBytes(QString()).isEmpty());
    EXPECT_TRUE(BytesToWide(QByteArray()).isEmpty());
}

TEST(MyFuncs, LastPosTextBeforeTextBetween)
{
    EXPECT_EQ(LastPos(u"ab", u"abxab"), 4);
    EXPECT_EQ(LastPos(u"ab", u"abxx"), 1);
    EXPECT_EQ(LastPos(u"q", u"abc"), 0);
    EXPECT_EQ(LastPos(u"abcd", u"abc"), 0);
    EXPECT_EQ(LastPos(u"", u"abc"), 0);

    const auto s = QStringLiteral("key=value;rest");
    EXPECT_EQ(TextBefore(s, QStringLiteral("=")), QStringLiteral("key"));
    EXPECT_EQ(TextBefore(s, QStringLiteral("#")), s);
    EXPECT_EQ(TextBefore(s, QString()), s);
    EXPECT_EQ(TextBetween(s, QStringLiteral("="), QStringLiteral(";")), QStringLiteral("value"));
    EXPECT_EQ(TextBetween(s, QStringLiteral("="), QStringLiteral("#")), QStringLiteral("value;rest"));
    EXPECT_EQ(TextBetween(s, QStringLiteral("#"), QStringLiteral(";")), QString());
    EXPECT_EQ(TextBetween(s, QString(), QStringLiteral(";")), QString());
}

TEST(MyFuncs, GetTextItem)
{
    struct Case {
        const char* text;
        int n;
        const char* item;
    };
    const Case cases[] = {
        {"a;b:c\td\ne", 1, "a"},
        {"a;b:c\td\ne", 3, "c"},
        {"a;b:c\td\ne", 5, "e"},
        {"a;b:c\td\ne", 6, ""},
        {"a;b", 0, ""},
        {"a;b", -1, ""},
        {"", 1, ""},
        {"a;;c", 2, ""},
        {"a;;c", 3, "c"},
        {" a ;b", 1, " a"},           // leading blank stays; blank before the separator skipped
        {" a ;b", 2, "b"},
        {"a  b;c", 1, "a  b"},        // blanks inside an item stay
        {"x\"1;2\"y;z", 1, "x1;2y"},  // a quoted part is literal, quotes dropped
        {"x\"1;2\"y;z", 2, "z"},
        {"\"open;end", 1, "open;end"}, // an unclosed quote runs to the end
        {"a;b \t\r\n", 2, "b"},       // blanks and controls at the end dropped
        {"a;  ", 2, ""},
        {"Жук;Ёж", 2, "Ёж"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTextItem(QString::fromUtf8(c.text), c.n), QString::fromUtf8(c.item)) << c.text << " #" << c.n;
}

TEST(MyFuncs, GetTextItemWithOwnSeparators)
{
    // A character above 255 is never a separator, even when listed.
    EXPECT_EQ(GetTextItemEx(QStringLiteral("a€b,c"), 1, QStringLiteral("€,")), QStringLiteral("a€b"));
    EXPECT_EQ(GetTextItemEx(QStringLiteral("a€b,c"), 2, QStringLiteral("€,")), QStringLiteral("c"));
    EXPECT_EQ(GetTextItemEx(QStringLiteral("16 54 0D"), 3, QStringLiteral("\t !,.;?")), QStringLiteral("0D"));
    // ":" is no separator here.
    EXPECT_EQ(GetTextItemEx(QStringLiteral("12:30;x"), 1, QStringLiteral(";")), QStringLiteral("12:30"));
}

TEST(MyFuncs, CutFirstItem)
{
    QString s = QStringLiteral("01.01.26;31.12.26;Иванов");
    EXPECT_EQ(CutFirstItem(s), QStringLiteral("01.01.26"));
    EXPECT_EQ(s, QStringLiteral("31.12.26;Иванов"));
    EXPECT_EQ(CutFirstItem(s), QStringLiteral("31.12.26"));
    EXPECT_EQ(CutFirstItem(s), QStringLiteral("Иванов"));
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(CutFirstItem(s), QString());
    // A blank before the separator is skipped by the item but not by the cut:
    // one character too few goes, so the next item comes out empty.
    s = QStringLiteral("a ;b;c");
    EXPECT_EQ(CutFirstItem(s), QStringLiteral("a"));
    EXPECT_EQ(CutFirstItem(s), QString());
    EXPECT_EQ(CutFirstItem(s), QStringLiteral("b"));
    s = QStringLiteral("16 54 0D");
    EXPECT_EQ(CutFirstItemEx(s, QStringLiteral(" ")), QStringLiteral("16"));
    EXPECT_EQ(s, QStringLiteral("54 0D"));
}

TEST(MyFuncs, ShuffleIndexesIsAPermutation)
{
    QList<int> a(50, -1);
    ShuffleIndexes(a);
    QList<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(sorted[i], i);
    QList<int> none;
    ShuffleIndexes(none);
    EXPECT_TRUE(none.isEmpty());
}

namespace {

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(MyFuncs, FindFilesRecursive)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir(root).mkpath(QStringLiteral("Photos/Old"));
    QDir(root).mkpath(QStringLiteral("notes"));
    Touch(root + QStringLiteral("/a.jpg"));
    Touch(root + QStringLiteral("/b.JPG"));
    Touch(root + QStringLiteral("/c.txt"));
    Touch(root + QStringLiteral("/Photos/d.txt"));
    Touch(root + QStringLiteral("/Photos/Old/e.jpg"));
    Touch(root + QStringLiteral("/notes/f.jpg"));
    // A link back up must not make the walk endless.
    QFile::link(root, root + QStringLiteral("/Photos/loop"));

    QStringList seen;
    const auto collect = [&](const QFileInfo& file, const QString& folder) {
        seen << QDir(root).relativeFilePath(folder + QLatin1Char('/') + file.fileName());
        return true;
    };
    EXPECT_TRUE(FindFilesRecursive(root, QStringLiteral("*.*"), collect));
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"Photos/Old/e.jpg", "Photos/d.txt", "a.jpg", "b.JPG", "c.txt", "notes/f.jpg"}));

    // Folders are found only when their names match the mask; masks ignore case.
    seen.clear();
    EXPECT_TRUE(FindFilesRecursive(root, QStringLiteral("*.jpg"), collect));
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"a.jpg", "b.JPG"}));
    seen.clear();
    EXPECT_TRUE(FindFilesRecursive(root, QStringLiteral("P*"), collect));
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"Photos/Old/e.jpg", "Photos/d.txt"}));

    // After a False the folder's other files are skipped, its subfolders still
    // walked, and only this folder's answers make the result.
    seen.clear();
    const auto refuse = [&](const QString& name) {
        return [&, name](const QFileInfo& file, const QString& folder) {
            collect(file, folder);
            return file.fileName() != name;
        };
    };
    EXPECT_FALSE(FindFilesRecursive(root, QStringLiteral("*.*"), refuse(QStringLiteral("a.jpg"))));
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"Photos/Old/e.jpg", "Photos/d.txt", "a.jpg", "notes/f.jpg"}));
    seen.clear();
    EXPECT_TRUE(FindFilesRecursive(root, QStringLiteral("*.*"), refuse(QStringLiteral("d.txt"))));
    EXPECT_EQ(seen.size(), 6);
}

TEST(ParseUrlTest, SplitsAddressesOfTheFtpArchive)
{
    const struct {
        const char* url;
        const char* protocol;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"ftp://archive.local", "ftp", "", "", "archive.local", 0, ""},
        {"ftp://127.0.0.1:2121", "ftp", "", "", "127.0.0.1", 2121, ""},
        {"ftp://anna@127.0.0.1/agenda", "ftp", "anna", "", "127.0.0.1", 0, "agenda"},
        {"ftp://anna:secret@127.0.0.1:2121/a/b", "ftp", "anna", "secret", "127.0.0.1", 2121, "a/b"},
        {"ftp://anna:p@ss@127.0.0.1/root", "ftp", "anna", "p@ss", "127.0.0.1", 0, "root"},
        {"ftp://127.0.0.1/root@other/x", "ftp", "", "", "127.0.0.1", 0, "root@other/x"},
        {"ftp://anna:a:b@127.0.0.1", "ftp", "anna", "a:b", "127.0.0.1", 0, ""},
        // Passwords holding "/", "@", ":" and "%": the user info ends at the
        // last "@", whatever comes before it, and "%" is taken as written.
        {"ftp://user:pa/ss@host/root", "ftp", "user", "pa/ss", "host", 0, "root"},
        {"ftp://user:/@host", "ftp", "user", "/", "host", 0, ""},
        {"ftp://user:a@b/c@host:2121/root/sub", "ftp", "user", "a@b/c", "host", 2121, "root/sub"},
        {"ftp://user:p/a@s:s%@host/r", "ftp", "user", "p/a@s:s%", "host", 0, "r"},
        {"ftp://user:50%25off%2F@host", "ftp", "user", "50%25off%2F", "host", 0, ""},
        {"ftp://user:%@host/%", "ftp", "user", "%", "host", 0, "%"},
        {"ftp://an@na:pw@host", "ftp", "an@na", "pw", "host", 0, ""},
        // With user info, an "@" after the host would make another host: the
        // last "@" ends the user info, so a root holding "@" cannot be named.
        {"ftp://anna:pw@127.0.0.1/r@x", "ftp", "anna", "pw@127.0.0.1/r", "x", 0, ""},
        {"ftp://127.0.0.1:port", "ftp", "", "", "127.0.0.1", 0, ""},
        {"archive", "archive", "", "", "archive", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const TUrlParts parts = ParseURL(QString::fromUtf8(c.url));
        EXPECT_EQ(parts.Protocol, QString::fromUtf8(c.protocol));
        EXPECT_EQ(parts.User, QString::fromUtf8(c.user));
        EXPECT_EQ(parts.Password, QString::fromUtf8(c.password));
        EXPECT_EQ(parts.Host, QString::fromUtf8(c.host));
        EXPECT_EQ(parts.Port, c.port);
        EXPECT_EQ(parts.Path, QString::fromUtf8(c.path));
    }
}
