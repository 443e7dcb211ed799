// Without XDG_RUNTIME_DIR the lock files go to a folder of this user's own; a
// folder of that name that others may write into is not taken.
#include "runtime/os/lock_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or removes an environment variable for one scope, then puts the old value back when the
// scope ends.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An old value that was unset or empty is both restored as unset.
    ~EnvironmentOverride() { old_.empty() ? ::unsetenv(name_) : ::setenv(name_, old_.c_str(), 1); }

private:
    const char* name_;
    std::string old_;
};

} // namespace

TEST(RuntimeFolder, AFolderOthersCanWriteIntoIsNotUsed)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The fallback folder under /tmp, named by this user's id. The test creates it when it is
    // missing and restores or removes it at the end.
    const QString shared = QStringLiteral("/tmp/rudivi-runtime-%1").arg(::getuid());
    const bool existed = QDir(shared).exists();
    struct stat before = {};
    if (existed) {
        ASSERT_EQ(::lstat(QFile::encodeName(shared).constData(), &before), 0);
    }

    // With XDG_RUNTIME_DIR gone and HOME pointing at an empty temporary folder, RuntimeFolder has
    // to choose between the /tmp folder and one under HOME.
    EnvironmentOverride xdg("XDG_RUNTIME_DIR", nullptr);
    EnvironmentOverride homeVar("HOME", QFile::encodeName(home.path()).constData());

    // A mode of 0777 lets others write into the /tmp folder, so the folder under HOME is expected
    // instead.
    ASSERT_TRUE(existed || QDir().mkdir(shared));
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    const QString chosen = rudivi::os::RuntimeFolder();
    EXPECT_EQ(chosen, home.path() + QStringLiteral("/.rudivi-runtime"));

    ::chmod(QFile::encodeName(shared).constData(), 0700);
    // With 0700 the /tmp folder belongs to this user alone, so it is taken.
    EXPECT_EQ(rudivi::os::RuntimeFolder(), shared);

    if (existed)
        ::chmod(QFile::encodeName(shared).constData(), before.st_mode & 07777);
    else
        QDir().rmdir(shared);
}
