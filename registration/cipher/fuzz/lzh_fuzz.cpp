// Any bytes decompressed by the cipher's compressor: never past its ring or
// buffers; and any bytes compressed come back the same.
#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/tests/key_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rudivi::registration;
    TCryptLib crypt(testing::SampleKeys());
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TMemoryStream unpacked;
    crypt.DepackDefMemory(TMemoryStream{bytes, 0}, unpacked);
    // Each two input bytes make at most 18 output bytes.
    if (unpacked.Data.size() > 9 * bytes.size() + 18)
        std::abort();

    TMemoryStream packed;
    crypt.PackDefMemory(TMemoryStream{bytes, 0}, packed);
    TMemoryStream back;
    crypt.DepackDefMemory(packed, back);
    if (back.Data != bytes)
        std::abort();
    return 0;
}
