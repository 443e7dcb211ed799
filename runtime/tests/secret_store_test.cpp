/*
 * Checks TSecretStore, which turns passwords into a marked stored form with a base64 body, sealed
 * under a key file, and back again. Protect creates the key file when it is needed. Reveal opens
 * marked values and passes unmarked ones through as clear text. Every failure yields nothing, plus
 * a LastError that names no secret, and a key file that others can read is refused.
 */
#include "runtime/secret_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using rudivi::TSecretStore;

class SecretStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Each test gets its own temporary folder. The default key path lies in subfolders that do not
    // exist yet, so the first Protect has to create them.
    QString KeyFile(const char* name = "cfg/rudivi/secret.key") const { return dir.filePath(QLatin1String(name)); }
};

TEST_F(SecretStore, ProtectedPasswordsComeBackAndHideTheirText)
{
    TSecretStore store(KeyFile());
    // The list covers spaces, non-ASCII text, a single character, 40 characters and the empty
    // string, and each must round-trip.
    for (const QString& password : {QStringLiteral("s3cr3t"), QStringLiteral("пароль с пробелом"),
                                    QStringLiteral("x"), QString(40, QLatin1Char('z')), QString()}) {
        SCOPED_TRACE(password.toStdString());
        const auto stored = store.Protect(password);
        ASSERT_TRUE(stored.has_value()) << store.LastError().toStdString();
        EXPECT_TRUE(TSecretStore::IsProtected(*stored));
        if (password.size() > 3) { // a short text may turn up in any base64 by chance
            EXPECT_FALSE(stored->contains(password));
        }
        // A fresh nonce every time.
        EXPECT_NE(*stored, store.Protect(password).value());
        EXPECT_EQ(store.Reveal(*stored), password);
    }
    // Short passwords are padded alike: the stored form does not tell their length.
    EXPECT_EQ(store.Protect(QStringLiteral("a"))->size(), store.Protect(QStringLiteral("abcdefgh"))->size());
}

TEST_F(SecretStore, KeyFileIsTheUsersAlone)
{
    TSecretStore store(KeyFile());
    ASSERT_TRUE(store.Protect(QStringLiteral("p")).has_value());
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(KeyFile()).constData(), &st), 0);
    // The key file must be mode 0600, owner read and write only, and hold exactly 32 bytes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(KeyFile()).size(), 32);
    // Only the key file is left in its folder.
    EXPECT_EQ(QDir(QFileInfo(KeyFile()).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("secret.key")});

    // A key file others can read is refused, for protecting and for reading.
    const QString stored = *store.Protect(QStringLiteral("p"));
    // Widening the mode to 0644 makes both Protect and Reveal refuse, even for a value sealed a
    // moment earlier.
    ASSERT_EQ(chmod(QFile::encodeName(KeyFile()).constData(), 0644), 0);
    EXPECT_FALSE(store.Protect(QStringLiteral("p")).has_value());
    EXPECT_FALSE(store.Reveal(stored).has_value());
    EXPECT_FALSE(store.LastError().isEmpty());
}

TEST_F(SecretStore, UnmarkedValuesAreClearText)
{
    TSecretStore store(KeyFile());
    for (const QString& value : {QStringLiteral("old-password"), QString(), QStringLiteral("rdv1$x")})
        EXPECT_EQ(store.Reveal(value), value);
    EXPECT_FALSE(QFile::exists(KeyFile())); // reading clear text makes no key
}

TEST_F(SecretStore, ValuesThatCannotBeOpenedGiveNothingAndNameNoSecret)
{
    TSecretStore mine(KeyFile());
    TSecretStore theirs(KeyFile("other/secret.key"));
    const QString stored = *mine.Protect(QStringLiteral("hunter2"));
    // The other store protects once so its own key file exists before it is asked to reveal.
    ASSERT_TRUE(theirs.Protect(QStringLiteral("warm-up")).has_value());

    // The last three characters are replaced, so the end of the encoded body no longer matches
    // what was sealed.
    const QString bodyFlipped = stored.left(stored.size() - 3) + (stored.endsWith(QLatin1Char('A')) ? QStringLiteral("BA=") : QStringLiteral("AA="));
    struct Case {
        TSecretStore* store;
        QString stored;
    } cases[] = {
        {&theirs, stored},                         // another user's key
        {&mine, stored.left(12)},                  // cut short
        {&mine, stored.left(6) + QStringLiteral("!!not base64!!")},
        {&mine, bodyFlipped},                      // damaged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_FALSE(c.store->Reveal(c.stored).has_value());
        EXPECT_FALSE(c.store->LastError().isEmpty());
        EXPECT_FALSE(c.store->LastError().contains(QStringLiteral("hunter2")));
        // The error may contain neither the password nor the stored text after its first six
        // characters.
        EXPECT_FALSE(c.store->LastError().contains(c.stored.mid(6)));
    }
}

} // namespace
