/*
 * Takes a station's uploads apart from its reads. startSimple or startFramed sets the mode, and
 * each take() uses what it can of one read. It returns the acknowledgements, a finished file, a
 * broken flag and the bytes not used, so the caller feeds rest back in. Mode, gathered data,
 * expected count and the partial block persist between calls, so one file can span any number of
 * reads.
 */
#include "demoserver/UploadReceiver.h"

#include <QRegularExpression>

#include <algorithm>

namespace qev::demo {
namespace {

// Larger uploads than any the demo expects are not taken.
constexpr qint64 kLargestUpload = 50'000'000;

} // namespace

std::optional<QByteArray> UploadReceiver::startSimple(const QByteArray& read)
{
    static const QRegularExpression header(QStringLiteral("^SDAT([0-9A-F]{2})"));
    // Only the first six bytes are matched: "SDAT03" followed by "120" gives a length of 120, and
    // the bytes from index 9 on are returned.
    const auto match = header.match(QString::fromLatin1(read.left(6)));
    if (!match.hasMatch())
        return std::nullopt;
    const int digits = match.captured(1).toInt(nullptr, 16);
    bool ok = false;
    const qint64 length = read.mid(6, digits).toLongLong(&ok);
    // A digit count of zero, a length that does not parse, or one over the limit leaves the mode
    // unchanged.
    if (!ok || digits < 1 || length < 0 || length > kLargestUpload)
        return std::nullopt;
    mode_ = Mode::Simple;
    type_.clear();
    name_.clear();
    data_.clear();
    expected_ = length;
    return read.mid(6 + digits);
}

void UploadReceiver::startFramed(const QByteArray& type, const QByteArray& name)
{
    mode_ = Mode::Framed;
    type_ = type;
    name_ = name;
    data_.clear();
    block_.clear();
    shortBlock_ = false;
    expected_ = -1;
}

UploadReceiver::Taken UploadReceiver::take(const QByteArray& read)
{
    switch (mode_) {
    case Mode::Simple: return takeSimple(read);
    case Mode::Framed: return takeFramed(read);
    case Mode::None: break;
    }
    // With no upload under way, the whole read comes back as rest.
    return {{}, std::nullopt, false, read};
}

UploadReceiver::Taken UploadReceiver::takeSimple(const QByteArray& read)
{
    Taken taken;
    // With 120 expected and a 100-byte read, all 100 bytes are taken and 20 are still expected. A
    // next read of 30 takes 20 and returns 10 as rest, which must begin with the end marker.
    if (expected_ > 0) {
        const qsizetype size = std::min<qsizetype>(expected_, read.size());
        data_ += read.left(size);
        expected_ -= size;
        taken.rest = read.mid(size);
        return taken;
    }
    // The end marker: "E" and the file's type.
    mode_ = Mode::None;
    // The mode is already None here, so a bad marker ends the upload too. The marker must arrive
    // within one read of at least four bytes.
    if (read.size() < 4 || read[0] != 'E') {
        taken.broken = true;
        return taken;
    }
    taken.file = File{read.mid(1, 3), {}, data_};
    data_.clear();
    taken.rest = read.mid(4);
    return taken;
}

UploadReceiver::Taken UploadReceiver::takeFramed(const QByteArray& read)
{
    Taken taken;
    // Headers and the end come as messages of their own between blocks: the
    // station waits for each acknowledgement before it writes on.
    static const QRegularExpression blockHeader(QStringLiteral("^[0-9]{4}QB$"));
    // Headers are only recognised between blocks and only as a read of exactly six bytes, such as
    // "0057QB" or "END" plus a three-byte type.
    if (block_.isEmpty() && !shortBlock_ && read.size() == 6) {
        if (read == "END" + type_) {
            mode_ = Mode::None;
            taken.acks.append("Msg_Rec");
            taken.file = File{type_, name_, data_};
            data_.clear();
            return taken;
        }
        if (blockHeader.match(QString::fromLatin1(read)).hasMatch()) {
            const int count = read.left(4).toInt();
            // After a short header the next six-byte read counts as block data, not as a header.
            // "4096QB" leaves that rule off.
            shortBlock_ = count > 0 && count < 4096;
            expected_ = count;
            taken.acks.append("Msg_Rec");
            return taken;
        }
    }
    // expected_ is -1 after startFramed and 0 after a "0000QB" header.
    if (expected_ <= 0) {
        // Bytes before any block header: the server gives the upload up.
        mode_ = Mode::None;
        data_.clear();
        taken.acks.append("TIMEOUT");
        taken.broken = true;
        return taken;
    }
    // With 4096 expected and 4000 bytes gathered, a 200-byte read gives 96 bytes to complete the
    // block, sends one acknowledgement and returns 104 bytes as rest.
    const qsizetype size = std::min<qsizetype>(expected_ - block_.size(), read.size());
    block_ += read.left(size);
    // expected_ keeps the block's size, so further bytes fill another block of that size without a
    // new header.
    if (block_.size() == expected_) {
        data_ += block_;
        block_.clear();
        shortBlock_ = false;
        taken.acks.append("Msg_Rec4096");
    }
    taken.rest = read.mid(size);
    return taken;
}

} // namespace qev::demo
