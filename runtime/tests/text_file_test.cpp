/*
 * Tests the text-file codec: DetectSignature reports which encoding a leading byte order mark
 * announces and how many bytes it takes, and DecodeText turns bytes into text by that result.
 * EncodeText writes text back with or without the mark, and SplitLines and JoinLinesCrLf convert
 * between text and lines. The round-trip test ties encoding and decoding together, so a change to
 * either side must keep the other reading it.
 */
#include "runtime/text_file.h"

#include <gtest/gtest.h>

using namespace rudivi;

TEST(TextFile, SignatureDecidesTheEncoding)
{
    struct Case {
        QByteArray bytes;
        TextEncoding encoding;
        qsizetype length;
        QString text;
    };
    // Without a complete mark the bytes are taken as the single-byte Ansi encoding with a
    // signature length of 0, so a mark cut short is decoded as ordinary characters. For UTF-16 a
    // trailing odd byte is ignored.
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF\xD0\x97", 5), TextEncoding::Utf8, 3, u"З"_qs},
        {QByteArray("\xFF\xFE\x17\x04", 4), TextEncoding::Utf16LE, 2, u"З"_qs},
        {QByteArray("\xFE\xFF\x04\x17", 4), TextEncoding::Utf16BE, 2, u"З"_qs},
        {QByteArray("\xC7", 1), TextEncoding::Ansi, 0, u"З"_qs},
        {QByteArray("\xEF\xBB", 2), TextEncoding::Ansi, 0, u"п»"_qs}, // a cut signature is text
        {QByteArray(), TextEncoding::Ansi, 0, QString()},
        {QByteArray("\xFF\xFE\x41\x00\x42", 5), TextEncoding::Utf16LE, 2, u"A"_qs}, // odd byte dropped
    };
    for (const Case& c : cases) {
        const TextSignature sig = DetectSignature(c.bytes);
        EXPECT_EQ(sig.encoding, c.encoding) << c.bytes.toHex().constData();
        EXPECT_EQ(sig.length, c.length) << c.bytes.toHex().constData();
        EXPECT_EQ(DecodeText(c.bytes), c.text) << c.bytes.toHex().constData();
    }
}

TEST(TextFile, EncodeWritesTheSignatureAndDecodeReadsItBack)
{
    const QString text = u"Зал\r\nΩ"_qs;
    // The text mixes CR LF with Cyrillic and Greek letters, so each Unicode encoding must carry
    // non-Latin code points and line ends through unchanged.
    for (const TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        const QByteArray bytes = EncodeText(text, e, true);
        EXPECT_EQ(DetectSignature(bytes).encoding, e);
        EXPECT_EQ(DecodeText(bytes), text);
    }
    // Ansi output holds one byte per character and no mark even when one is asked for. With false,
    // UTF-16BE output is just the code units.
    EXPECT_EQ(EncodeText(u"Зал"_qs, TextEncoding::Ansi, true), QByteArray("\xC7\xE0\xEB"));
    EXPECT_EQ(EncodeText(u"A"_qs, TextEncoding::Utf16BE, false), QByteArray("\x00\x41", 2));
}

TEST(TextFile, LinesEndAtCrLfLfAndCr)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    // A line ends at CR LF, at LF or at a lone CR, and a final terminator adds no empty line. LF
    // followed by CR counts as two breaks, and so does CR followed by CR LF, which leaves an empty
    // line between.
    const Case cases[] = {
        {u""_qs, {}},
        {u"a"_qs, {u"a"_qs}},
        {u"a\r\nb\nc\rd"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}},
        {u"a\r\n"_qs, {u"a"_qs}},
        {u"\r\n"_qs, {u""_qs}},
        {u"a\n\rb"_qs, {u"a"_qs, u""_qs, u"b"_qs}},
        {u"a\r\r\nb"_qs, {u"a"_qs, u""_qs, u"b"_qs}},
        {u"\n\n"_qs, {u""_qs, u""_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text.toStdString();
    // JoinLinesCrLf ends every line with CR LF, the last one included.
    EXPECT_EQ(JoinLinesCrLf({u"a"_qs, u""_qs}), u"a\r\n\r\n"_qs);
}
