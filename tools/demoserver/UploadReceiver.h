#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace qev::demo {

// The server's side of a station's two ways of uploading a file, taken apart
// from its reads however they are cut or joined: the simple upload ("SDAT",
// the length's digit count in hexadecimal, the length, the bytes, then "E"
// and the type) and the framed block upload ("4096QB", blocks of 4096 bytes
// each acknowledged, a short last block under its own header such as
// "0057QB", then "END" and the type).
class UploadReceiver {
public:
    struct File {
        QByteArray type;
        QByteArray name; // the framed upload's announced name
        QByteArray data;
    };
    // What one call took from a read.
    struct Taken {
        QList<QByteArray> acks;    // the server's acknowledgements, in order
        std::optional<File> file;  // a whole file has arrived
        bool broken = false;       // the upload did not follow its framing and was dropped
        QByteArray rest;           // what follows the upload in the read
    };

    // A simple upload's header at the start of `read` starts one; what follows
    // the header is returned. Nothing when the read starts with no header (or
    // one beyond the demo's size limit).
    std::optional<QByteArray> startSimple(const QByteArray& read);
    // A framed upload of the type, announced under the name, starts; its
    // first block header comes next.
    void startFramed(const QByteArray& type, const QByteArray& name);

    bool busy() const { return mode_ != Mode::None; }
    Taken take(const QByteArray& read);

private:
    enum class Mode { None, Simple, Framed };

    Taken takeSimple(const QByteArray& read);
    Taken takeFramed(const QByteArray& read);

    Mode mode_ = Mode::None;
    QByteArray type_;
    QByteArray name_;
    QByteArray data_;
    qsizetype expected_ = 0;  // simple: bytes still to come; framed: the block's size (-1: a header first)
    QByteArray block_;        // the block being gathered
    bool shortBlock_ = false; // the short last block's header came
};

} // namespace qev::demo
