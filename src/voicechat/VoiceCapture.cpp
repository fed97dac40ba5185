#include "voicechat/VoiceCapture.h"

#include "platform/MessageBox.h"

#include <QtEndian>

namespace qev {

using namespace Qt::StringLiterals;

VoiceCapture::VoiceCapture(MessageBoxes& boxes, BufferHandler onBuffer, QByteArray device, QObject* parent)
    : QObject(parent), boxes_(boxes), onBuffer_(std::move(onBuffer)), device_(std::move(device))
{
    connect(&device_, &AlsaCapture::blockCaptured, this, &VoiceCapture::take);
}

bool VoiceCapture::InitInput(int sampleRate)
{
    sampleRate_ = sampleRate;
    return true;
}

bool VoiceCapture::StartInput()
{
    if (capturing_)
        return true;
    const int code = device_.start(unsigned(sampleRate_), kBufferBytes, kBuffers);
    if (code < 0) {
        boxes_.show(u"Hardware Error"_s,
                    u"ERROR accessing input device: Code "_s + QString::number(code) + u" - "_s +
                        AlsaCapture::errorText(code),
                    BoxIcon::Critical);
        return false;
    }
    taken_ = 0;
    capturing_ = true;
    return true;
}

void VoiceCapture::StopInput()
{
    capturing_ = false;
    device_.stop();
}

void VoiceCapture::take(const QByteArray& block)
{
    // A buffer that the device finished after the stop is swallowed.
    if (!capturing_ || block.size() != kBufferBytes)
        return;
    for (int i = 0; i < kBufferBytes / 2; ++i)
        inData_[size_t(i)] = qFromLittleEndian<qint16>(block.constData() + 2 * i);
    // Buffers go on in the order they were filled; the ring place only names
    // the buffer.
    const int index = int(taken_++ % kBuffers);
    onBuffer_(index, block.constData(), kBufferBytes);
}

} // namespace qev
