#pragma once

#include <QByteArray>

namespace qev::test {

// A Main Log as the server writes it: entries after rules of hyphens,
// notation headers with and without a recording offset, a remote notation,
// bold hot key labels, recording reference lines (one of the kind the
// notation jump passes over), an attachment entry and code page text.
inline QByteArray mainLogRtf()
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
           "\\viewkind4\\uc1\\pard\\f0\\fs20 Event log C0042 opened\\par\r\n"
           "-----------\\par\r\n"
           "- Recording MP3 File: C0042_0001.mp3\\par\r\n"
           "-----------\\par\r\n"
           "12:00:01 - (02:05) Notation By Alice: \\par\r\n"
           "\\b Weapons\\b0\\par\r\n"
           "He has a rifle. The caf\\'e9 owner says the weapons are in the back; no hostages seen.\\par\r\n"
           "-----------\\par\r\n"
           "12:03:10 - Notation By Bob Smith: \\par\r\n"
           "Asked about demands; no answer.\\par\r\n"
           "-----------\\par\r\n"
           "- User Forced Sub Recording CM: C0042_0002.mp3\\par\r\n"
           "-----------\\par\r\n"
           "12:05:00 - (00:07) Remote Notation By Carol: \\par\r\n"
           "\\b Demands\\b0\\par\r\n"
           "Wants a car.\\par\r\n"
           "-----------\\par\r\n"
           "- Attachment Added by Dave\\par\r\n"
           "File Name: floorplan.pdf  Type: Acrobat DOC\\par\r\n"
           "-----------\\par\r\n"
           "12:09:00 - (01:00) Notation By Alice: \\par\r\n"
           "Second call.\\par\r\n"
           "-----------\\par\r\n"
           "}\r\n";
}

} // namespace qev::test
