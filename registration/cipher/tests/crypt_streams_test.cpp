// TCryptLib's file, memory and password-check operations: files come back
// byte for byte (with and without compression, into another file or over
// themselves), an independent model deciphers what EncryptFile wrote, a
// wrong password writes nothing and raises OnBadPassword, a write that falls
// short keeps every file as it was, and the compressor's memory failure is
// told.
#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/tests/key_file.h"
#include "registration/cipher/tests/lzss_reference.h"
#include "registration/cipher/tests/sample_bytes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace rudivi::registration {
namespace {

using testing::KeyText;
using testing::RandomBytes;
using testing::SampleKeys;
using testing::SampleText;
using testing::WriteKeyText;

// Writes the whole array or returns false; a short write counts as a failure, so the ASSERTs that
// use it stop a test before it runs on partial input.
bool WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as "<missing>", so a missing output does not compare equal to
// an empty expected array, as in the "empty" case.
QByteArray ReadFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets a fresh temporary directory. Path names files inside it, and Files lists every
// regular and hidden file there, so a test can check that no temporary or partial output is left
// behind.
class CryptFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Leftover temporary files in the folder besides the named ones.
    QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir FDir;
};

// what labels the failure messages, and plain is the file's content.
struct TFileCase {
    const char* what;
    QByteArray plain;
};

// The sizes 32767, 32768 and 32769 sit one byte on either side of what the case names call one
// block. The last case, 301000 bytes, is the one named as past the compressor's buffer. The random
// parts give content that does not compress.
std::vector<TFileCase> FileCases()
{
    return {
        {"empty", {}},
        {"one byte", "x"},
        {"one block less one", SampleText(32767)},
        {"one block", RandomBytes(32768, 1)},
        {"one block and one", SampleText(32769)},
        {"past the compressor's buffer", SampleText(300000) + RandomBytes(1000, 2)},
    };
}

TEST_F(CryptFiles, FilesComeBackByteForByte)
{
    // Each case runs with and without compression. The same three file names are reused, so both
    // outputs are removed at the end of each pass.
    for (bool compression : {true, false})
        for (const TFileCase& c : FileCases()) {
            const std::string where = std::string(c.what) + (compression ? ", compressed" : ", plain");
            ASSERT_TRUE(WriteFile(Path("plain.bin"), c.plain));
            // A fresh TCryptLib for each pass carries no state from one case to the next; the same
            // object then deciphers what it wrote.
            TCryptLib crypt(SampleKeys());
            crypt.SetCompression(compression);
            crypt.SetInfile(Path("plain.bin"));
            crypt.SetOutfile(Path("enciphered.bin"));
            crypt.EncryptFile();
            const QByteArray enciphered = ReadFile(Path("enciphered.bin"));
            EXPECT_EQ(ReadFile(Path("plain.bin")), c.plain) << where << ": the input stays";
            if (!compression) {
                // Without compression the output is the input plus 8 header bytes: the 32768-byte
                // block gives 32776. With compression the size depends on the content, so it is
                // not checked.
                EXPECT_EQ(enciphered.size(), c.plain.size() + 8) << where << ": the header and the bytes";
            }
            // The first eight plain bytes must appear nowhere in the output; only inputs longer
            // than eight bytes are checked this way.
            if (c.plain.size() > 8) {
                EXPECT_EQ(enciphered.indexOf(c.plain.left(8)), -1) << where;
            }

            bool bad = false;
            // The handler is set before DecryptFile, so a bad-password report during decryption
            // would be recorded.
            crypt.OnBadPassword = [&] { bad = true; };
            crypt.SetInfile(Path("enciphered.bin"));
            crypt.SetOutfile(Path("back.bin"));
            crypt.DecryptFile();
            EXPECT_FALSE(bad) << where;
            EXPECT_EQ(ReadFile(Path("back.bin")), c.plain) << where;
            // There must be exactly these three files: a temporary file left by either step would
            // show up in this list.
            EXPECT_EQ(Files(), (QStringList{"back.bin", "enciphered.bin", "plain.bin"})) << where;
            QFile::remove(Path("back.bin"));
            QFile::remove(Path("enciphered.bin"));
        }
}

TEST_F(CryptFiles, AFileEncipheredOverItselfComesBack)
{
    const QByteArray plain = SampleText(70000);
    ASSERT_TRUE(WriteFile(Path("report.txt"), plain));
    TCryptLib crypt(SampleKeys());
    crypt.SetInfile(Path("report.txt"));
    crypt.SetOutfile(Path("report.txt"));
    crypt.EncryptFile();
    EXPECT_NE(ReadFile(Path("report.txt")), plain);
    EXPECT_EQ(Files(), QStringList{"report.txt"}) << "no temporary file is left";
    // Infile and outfile still both name report.txt, so this deciphers the file in place.
    crypt.DecryptFile();
    EXPECT_EQ(ReadFile(Path("report.txt")), plain);
    EXPECT_EQ(Files(), QStringList{"report.txt"});
}

TEST_F(CryptFiles, TheIndependentModelDeciphersWhatEncryptFileWrote)
{
    // The model reads its keys from a key file written from the same SampleKeys. The 40000 text
    // bytes and 30000 random ones give it both compressible and incompressible content.
    ASSERT_TRUE(WriteKeyText(Path("passes.key"), KeyText(SampleKeys())));
    const QByteArray plain = SampleText(40000) + RandomBytes(30000, 5);
    for (bool compression : {true, false}) {
        ASSERT_TRUE(WriteFile(Path("plain.bin"), plain));
        TCryptLib crypt(SampleKeys());
        crypt.SetCompression(compression);
        crypt.SetInfile(Path("plain.bin"));
        crypt.SetOutfile(Path("enciphered.bin"));
        crypt.EncryptFile();
        // RUDIVI_FILE_MODEL is the macro naming the script that python3 runs. Its arguments are
        // the key file, the enciphered input and the file to write, with --compressed added when
        // the input was compressed.
        QStringList arguments = {QStringLiteral(RUDIVI_FILE_MODEL), Path("passes.key"), Path("enciphered.bin"),
                                 Path("model.bin")};
        if (compression)
            arguments.append("--compressed");
        QProcess model;
        model.start(QStringLiteral("python3"), arguments);
        // Waits up to 120000 ms. When the exit code is not zero, the model's stdout and stderr go
        // into the failure message.
        ASSERT_TRUE(model.waitForFinished(120000));
        EXPECT_EQ(model.exitCode(), 0) << model.readAllStandardOutput().toStdString()
                                       << model.readAllStandardError().toStdString();
        EXPECT_EQ(ReadFile(Path("model.bin")), plain) << (compression ? "compressed" : "plain");
    }
}

TEST_F(CryptFiles, AWrongPasswordWritesNothingAndRaisesOnBadPassword)
{
    const QByteArray plain = SampleText(50000);
    ASSERT_TRUE(WriteFile(Path("plain.bin"), plain));
    // The file is enciphered under password 111111, and each case then tries to decipher it with
    // keys that differ in one way.
    TCryptLib crypt(SampleKeys("111111"));
    crypt.SetInfile(Path("plain.bin"));
    crypt.SetOutfile(Path("enciphered.bin"));
    crypt.EncryptFile();
    const QByteArray enciphered = ReadFile(Path("enciphered.bin"));

    struct TCase {
        const char* what;
        TPassKeys keys;
        QString output;
    };
    // Same password, but MaskStep is one higher: a change in a key other than the password must be
    // rejected too.
    TPassKeys otherStep = SampleKeys("111111");
    otherStep.MaskStep += 1;
    const TCase cases[] = {
        {"another password", SampleKeys("222222"), Path("back.bin")},
        {"another mask step", otherStep, Path("back.bin")},
        {"over itself", SampleKeys("222222"), Path("enciphered.bin")},
    };
    for (const TCase& c : cases) {
        // The file is rewritten before each case because the "over itself" case also names it as
        // the output.
        ASSERT_TRUE(WriteFile(Path("enciphered.bin"), enciphered));
        TCryptLib other(c.keys);
        int bad = 0;
        other.OnBadPassword = [&] { ++bad; };
        other.SetInfile(Path("enciphered.bin"));
        other.SetOutfile(c.output);
        // A bad password is reported through OnBadPassword exactly once, not by an exception. The
        // input must stay unchanged, and no output file may exist, not even when the output is the
        // input's own path.
        EXPECT_NO_THROW(other.DecryptFile()) << c.what;
        EXPECT_EQ(bad, 1) << c.what;
        EXPECT_EQ(ReadFile(Path("enciphered.bin")), enciphered) << c.what << ": the input stays";
        EXPECT_EQ(Files(), (QStringList{"enciphered.bin", "plain.bin"})) << c.what << ": no output";
    }

    // A file too short for its header is no file of this cipher.
    ASSERT_TRUE(WriteFile(Path("short.bin"), "1234567"));
    // Seven bytes is one less than the 8-byte header seen in the size check. The original object,
    // whose keys are right, must still report a bad password and write no back.bin.
    int bad = 0;
    crypt.OnBadPassword = [&] { ++bad; };
    crypt.SetInfile(Path("short.bin"));
    crypt.SetOutfile(Path("back.bin"));
    crypt.DecryptFile();
    EXPECT_EQ(bad, 1);
    EXPECT_FALSE(QFile::exists(Path("back.bin")));
}

// EInOutError is expected for a missing input in both directions and for an output inside a folder
// that does not exist. In that last case nothing may be created beside plain.bin.
TEST_F(CryptFiles, MissingFilesRaiseInputOutputErrors)
{
    TCryptLib crypt(SampleKeys());
    crypt.SetInfile(Path("missing.bin"));
    crypt.SetOutfile(Path("out.bin"));
    EXPECT_THROW(crypt.EncryptFile(), EInOutError);
    EXPECT_THROW(crypt.DecryptFile(), EInOutError);
    ASSERT_TRUE(WriteFile(Path("plain.bin"), "text"));
    crypt.SetInfile(Path("plain.bin"));
    crypt.SetOutfile(Path("no/such/folder/out.bin"));
    EXPECT_THROW(crypt.EncryptFile(), EInOutError);
    EXPECT_EQ(Files(), QStringList{"plain.bin"});
}

// Files larger than the limit cannot be written for the life of the object.
class TFileSizeLimit {
public:
    // The old limit is saved, and SIGXFSZ is set to SIG_IGN before the limit is lowered. With the
    // signal ignored, a write past the limit fails with an error instead of ending the test
    // process. Only the soft limit rlim_cur changes; the hard limit is kept.
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the old handler, so the signal's previous action is never in
    // force while the lower limit holds.
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    // These hold what the constructor replaced, so the destructor can restore it.
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

TEST_F(CryptFiles, AWriteThatFallsShortKeepsEveryFileAsItWas)
{
    // 400000 random bytes meet a 200000-byte limit, so every output, compressed or not, passes the
    // limit partway and its write falls short.
    const QByteArray plain = RandomBytes(400000, 8); // incompressible: the outputs are as large
    for (bool compression : {true, false})
        for (bool over : {false, true}) {
            const std::string where = std::string(compression ? "compressed" : "plain") + (over ? ", over itself" : "");
            ASSERT_TRUE(WriteFile(Path("plain.bin"), plain));
            TCryptLib crypt(SampleKeys());
            crypt.SetCompression(compression);
            crypt.SetInfile(Path("plain.bin"));
            // over chooses between a separate out.bin and enciphering plain.bin over itself. The
            // second must still leave the original whole even though its own path is the output.
            crypt.SetOutfile(over ? Path("plain.bin") : Path("out.bin"));
            {
                TFileSizeLimit limit(200000);
                EXPECT_THROW(crypt.EncryptFile(), EInOutError) << where;
            }
            EXPECT_EQ(ReadFile(Path("plain.bin")), plain) << where << ": the input is whole";
            EXPECT_EQ(Files(), QStringList{"plain.bin"}) << where << ": no output, no temporary file";
        }
}

TEST(CryptMemory, StreamsComeBackInPlaceAndIntoAnotherStream)
{
    const QByteArray plain = SampleText(100000);
    for (bool compression : {true, false})
        for (qsizetype start : {qsizetype(0), qsizetype(5), qsizetype(40000)}) {
            const std::string where =
                std::string(compression ? "compressed" : "plain") + ", from " + std::to_string(start);
            TCryptLib crypt(SampleKeys());
            crypt.SetCompression(compression);
            // Position 0 makes all of Data the content, and EncryptMemory must leave Position at 0
            // again.
            TMemoryStream stream{plain, 0};
            crypt.EncryptMemory(stream, start);
            EXPECT_EQ(stream.Position, 0) << where;
            EXPECT_NE(stream.Data, plain) << where;
            if (!compression) {
                EXPECT_EQ(stream.Data.left(start), plain.left(start)) << where << ": the bytes before start stay";
            }
            // The in-place result is kept so the size returned by EncryptDefMemory can be compared
            // with it.
            const TMemoryStream enciphered = stream;
            crypt.DecryptMemory(stream, start);
            EXPECT_EQ(stream.Data, plain) << where;

            TMemoryStream into;
            // The Def variants read a source stream, write a destination stream and return the
            // number of bytes written. Here that is the enciphered size, then plain.size(),
            // 100000, on the way back.
            EXPECT_EQ(crypt.EncryptDefMemory(TMemoryStream{plain, 0}, into, start), enciphered.Data.size()) << where;
            TMemoryStream back;
            EXPECT_EQ(crypt.DecryptDefMemory(into, back, start), plain.size()) << where;
            EXPECT_EQ(back.Data, plain) << where;
        }
}

TEST(CryptMemory, CompressionTakesTheContentFromThePosition)
{
    TCryptLib crypt(SampleKeys());
    const QByteArray plain = SampleText(5000);
    // Position 1000 marks where the content begins, so after the round trip only the last 4000 of
    // the 5000 bytes remain.
    TMemoryStream stream{plain, 1000};
    crypt.EncryptMemory(stream, 0);
    crypt.DecryptMemory(stream, 0);
    EXPECT_EQ(stream.Data, plain.mid(1000));

    // PackMemory compresses without enciphering, so the reference LZSS decoder reads the plain
    // text straight out of its result.
    TMemoryStream packed{plain, 0};
    crypt.PackMemory(packed);
    EXPECT_LT(packed.Data.size(), plain.size());
    EXPECT_EQ(testing::ReferenceDecode(packed.Data).plain, plain) << "compressed only, not enciphered";
    crypt.DepackMemory(packed);
    EXPECT_EQ(packed.Data, plain);

    // This packs from position 4000 of 5000 bytes. The returned size must equal what was written
    // into to, the source must stay as it was, and unpacking must yield the last 1000 bytes.
    TMemoryStream from{plain, 4000};
    TMemoryStream to;
    const qsizetype size = crypt.PackDefMemory(from, to);
    EXPECT_EQ(size, to.Data.size());
    EXPECT_EQ(from.Data, plain) << "the source stays";
    TMemoryStream again;
    EXPECT_EQ(crypt.DepackDefMemory(to, again), 1000);
    EXPECT_EQ(again.Data, plain.mid(4000));
}

TEST(CryptMemory, TheCompressorsMemoryFailureIsTold)
{
    TCryptLib crypt(SampleKeys());
    // held counts the blocks now given out, and any request made while two are held gets nullptr.
    int held = 0;
    TLzhMemory memory;
    memory.allocate = [&](std::size_t size) -> void* {
        if (held == 2)
            return nullptr;
        ++held;
        return std::malloc(size);
    };
    memory.release = [&](void* block) {
        --held;
        std::free(block);
    };
    crypt.SetLzhMemory(memory);
    TMemoryStream stream{SampleText(1000), 0};
    // EncryptMemory must throw ECryptLib carrying kLzhInitError. Every block given out must be
    // released, bringing held back to 0, and the stream must keep its content.
    try {
        crypt.EncryptMemory(stream, 0);
        ADD_FAILURE() << "no error";
    } catch (const ECryptLib& e) {
        EXPECT_STREQ(e.what(), kLzhInitError);
    }
    EXPECT_EQ(held, 0);
    EXPECT_EQ(stream.Data, SampleText(1000)) << "the stream stays as it was";
}

TEST(CryptPassword, TheHashTellsItsPasswordAndNoOther)
{
    // Each PasswdHash must be 32 characters long, and PasswdIsGood must accept every one for the
    // current password.
    TCryptLib crypt(SampleKeys("314159"));
    // Each hash draws a new salt from the clock: many of them take every
    // shape of the two words, short ones too.
    QSet<QByteArray> hashes;
    for (int i = 0; i < 300; ++i) {
        const QByteArray hash = crypt.PasswdHash();
        ASSERT_EQ(hash.size(), 32) << hash.toStdString();
        ASSERT_TRUE(crypt.PasswdIsGood(hash, "314159")) << "hash " << i << ": " << hash.toStdString();
        hashes.insert(hash);
        // Waiting 1.1 ms between calls lets the clock move, and more than 100 of the 300 hashes
        // must differ.
        QThread::usleep(1100);
    }
    EXPECT_GT(hashes.size(), 100) << "the salt changes the hash";
    const QByteArray hash = crypt.PasswdHash();

    struct TCase {
        const char* what;
        QByteArray hash;
        QString passwd;
    };
    // Each case must be refused and must leave the current password at 314159. The lengths 31 and
    // 33 are one off the 32 of a real hash.
    const TCase cases[] = {
        {"another password", hash, "271828"},
        {"a hash of 31 digits", hash.left(31), "314159"},
        {"a hash of 33 digits", hash + "0", "314159"},
        {"a hash that is no hexadecimal text", QByteArray(32, 'G'), "314159"},
        {"a password too long", hash, QString(25, '3')},
        {"an empty hash", {}, "314159"},
    };
    for (const TCase& c : cases) {
        EXPECT_FALSE(crypt.PasswdIsGood(c.hash, c.passwd)) << c.what;
        EXPECT_EQ(crypt.Password(), "314159") << c.what << ": the password stays";
    }

    // A hash made with another password: the right one becomes the password.
    TCryptLib other(SampleKeys("314159"));
    other.SetPassword("271828");
    const QByteArray otherHash = other.PasswdHash();
    other.SetPassword("314159");
    EXPECT_FALSE(other.PasswdIsGood(otherHash, "271828")) << "deciphered with the current password: garbage";
    other.SetPassword("271828");
    EXPECT_TRUE(other.PasswdIsGood(otherHash, "271828"));
    EXPECT_EQ(other.Password(), "271828");
}

} // namespace
} // namespace rudivi::registration
