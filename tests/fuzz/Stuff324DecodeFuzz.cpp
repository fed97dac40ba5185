// Arbitrary text into the codec: it may refuse the text with its own error, but
// it must never read or write out of bounds, and what it accepts must code back
// to the same text.
#include "fuzz/FuzzCheck.h"
#include "platform/Cp1252.h"
#include "shell/Stuff324.h"

#include <cstdint>
#include <cstdlib>

using qev::test::check;

using qev::CodecError;
using qev::Stuff324;

namespace {

// The error number, or 0 when the text decoded.
qint32 decode(auto text, QByteArray& output)
{
    try {
        Stuff324::Decode(text, output);
        return 0;
    } catch (const CodecError& error) {
        return error.number();
    }
}

int sixBits(char c)
{
    return uchar(c) - 32;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype n = text.size();

    QByteArray output;
    const qint32 error = decode(text, output);

    // The text route goes through the code page, which keeps every byte.
    QByteArray viaText;
    check(decode(QStringView(qev::cp1252::decode(text)), viaText) == error);
    check(viaText == output);

    if (error != 0) {
        check(error == (n % 4 != 0 ? Stuff324::NotMultipleOf4 : Stuff324::InvalidCharacter));
        return 0;
    }
    check(n % 4 == 0);
    if (n == 0) {
        check(output.isEmpty());
        return 0;
    }

    const int pad = text[n - 2] == '`' ? 2 : (text[n - 1] == '`' ? 1 : 0);
    check(output.size() == n / 4 * 3 - pad);

    const QByteArray again = Stuff324::Encode(output);
    check(again.size() == n);
    // Whole groups code back exactly; the last group only where the text is in
    // the form the encoder writes: pads are grave accents and the bits below the
    // last whole byte are zero.
    check(again.first(n - 4) == text.first(n - 4));
    const char* last = text.data() + n - 4;
    const bool canonical = pad == 0
        || (pad == 1 && (sixBits(last[2]) & 3) == 0)
        || (pad == 2 && last[3] == '`' && (sixBits(last[1]) & 15) == 0);
    if (canonical)
        check(again == text);

    QByteArray roundTrip;
    check(decode(QByteArrayView(again), roundTrip) == 0);
    check(roundTrip == output);
    return 0;
}
