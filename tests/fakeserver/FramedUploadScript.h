#pragma once

#include "fakeserver/FakeScript.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <zlib.h>

namespace qev::test {

// The CRC text the server checks, worked out here with zlib for data whose
// CRC has all eight hexadecimal digits.
inline QByteArray crcTextOf(const QByteArray& bytes)
{
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    EXPECT_GE(crc, 0x10000000u) << "pick data whose CRC has eight digits";
    const QByteArray hex = QByteArray::number(qulonglong(crc), 16).toUpper();
    return hex.mid(0, 2) + ' ' + hex.mid(2, 2) + ' ' + hex.mid(4, 2) + ' ' + hex.mid(6, 2);
}

// The server's side of a framed attachment upload's body, from its first
// block header to the end keyword's acknowledgement, checking every byte the
// client sends. `during` goes to the client right after the first header,
// before its acknowledgement, so the client holds it while the blocks go.
// Each block is acknowledged `lateMs` after it arrived, as a busy server
// does within its step.
inline Script& attachmentBodyExchange(Script& script, const QByteArray& data, const QList<QByteArray>& during = {},
                                      int lateMs = 0)
{
    script.expect("4096QB");
    script.sendEach(during);
    script.send("Msg_Rec");
    const auto late = [&] {
        if (lateMs > 0)
            script.pause(lateMs);
    };
    qsizetype at = 0;
    for (; data.size() - at >= 4096; at += 4096) {
        script.expectJoined(data.mid(at, 4096));
        late();
        script.send("Msg_Rec4096");
    }
    if (at < data.size()) {
        const qsizetype rest = data.size() - at;
        script.expect(QByteArray::number(rest).rightJustified(4, '0') + "QB").send("Msg_Rec");
        script.expectJoined(data.mid(at));
        late();
        script.send("Msg_Rec4096");
    }
    return script.expect("ENDATT").send("Msg_Rec");
}

// The whole framed attachment upload up to the end keyword's acknowledgement.
inline Script& attachmentUploadExchange(Script& script, const QByteArray& data, const QByteArray& name)
{
    script.expect("CRCVAL" + crcTextOf(data)).send("GiddyUp");
    script.expect("RECIVEATT" + name + ',').send("Msg_Rec");
    return attachmentBodyExchange(script, data);
}

} // namespace qev::test
