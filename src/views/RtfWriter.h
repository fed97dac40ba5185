#pragma once

#include <QByteArray>

#include <memory>

class QDeadlineTimer;
class QTextDocument;

namespace qev::rtf {

// The document, or the part of it between two positions of Qt's model (a line
// break counts one), as RTF bytes. The layout is fixed, because other code
// edits the written RTF as text:
//   {\rtf1\ansi\ansicpg1252\deff0\deflang1033{\fonttbl{\f0\fnil\fcharset0 NAME;}...} CR LF
//   {\colortbl ;\redR\greenG\blueB;...} CR LF        (only when the table has entries)
//   \viewkind4\uc1\pard BODY } CR LF
// The body is flat: format changes are control words run together and ended by
// one blank; "\highlightN " opens a highlighted run and "\highlight0 " closes
// it right after its last character; each line break is "\par" CR LF; text
// outside ASCII is "\'hh" (lower case) in Windows-1252, else "\uN?".
QByteArray write(const QTextDocument& doc);
QByteArray write(const QTextDocument& doc, int from, int to);

class Writer;

// A written file in its pieces, one after the other: the body is the bulk,
// kept as it was written rather than copied behind the head.
struct Pieces {
    QByteArray head;
    QByteArray body;
    QByteArray tail;
};

// The whole document written in steps, byte for byte what write() gives:
// step() writes on until the deadline and answers true once the body is
// written; finish() then gives the file. The document must not change
// between the steps.
class SteppedWriter {
public:
    explicit SteppedWriter(const QTextDocument& doc);
    ~SteppedWriter();
    SteppedWriter(const SteppedWriter&) = delete;
    SteppedWriter& operator=(const SteppedWriter&) = delete;

    bool step(const QDeadlineTimer& deadline);
    QByteArray finish();
    // The same bytes as finish() gives, in their pieces.
    Pieces finishInPieces();

private:
    std::unique_ptr<Writer> writer_;
};

} // namespace qev::rtf
