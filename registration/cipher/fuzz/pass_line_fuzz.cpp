// Any scanned line read as a guest pass: deciphered, checked and cut into its
// fields without harm; what is taken as a pass has two valid dates.
#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/pass_text.h"
#include "registration/cipher/tests/key_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rudivi::registration;
    TCryptLib crypt(testing::SampleKeys());
    const QByteArrayView line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString plain;
    try {
        plain = crypt.DecryptStr(line);
    } catch (const ECryptLib&) {
        plain = QString::fromUtf8(line); // the plain text alone, as a template may write it
    }
    if (PassTextProblem(plain).isEmpty()) {
        const TGuestPass pass = ReadPassFields(plain);
        if (!PassDate(pass.dateBegin).isValid() || !PassDate(pass.dateEnd).isValid())
            std::abort();
    }
    return 0;
}
