#pragma once

#include "platform/AlsaCapture.h"

#include <QObject>

#include <array>
#include <functional>

namespace qev {

class MessageBoxes;

// The engine's microphone: 44.1 kHz 16-bit mono in a ring of ten 2048-byte
// buffers, each filled buffer handed to the engine as it is captured.
class VoiceCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kBuffers = 10;
    static constexpr int kBufferBytes = 2048;

    // onBuffer(i, data, bytes) gets each filled buffer; i is its place in
    // the ring (0 to 9).
    using BufferHandler = std::function<void(int, const char*, int)>;

    VoiceCapture(MessageBoxes& boxes, BufferHandler onBuffer, QByteArray device = "default",
                 QObject* parent = nullptr);

    // Sets the format (always 16-bit mono; only the rate is taken). Always true.
    bool InitInput(int sampleRate);
    // Opens and starts the device; a box and false when it cannot be opened.
    // True at once while capturing.
    bool StartInput();
    void StopInput();
    bool capturing() const { return capturing_; }

    // The last buffer taken, as samples (the level display draws from it).
    const std::array<qint16, kBufferBytes / 2>& InData() const { return inData_; }

private:
    void take(const QByteArray& block);

    MessageBoxes& boxes_;
    BufferHandler onBuffer_;
    AlsaCapture device_;
    int sampleRate_ = 44100;
    bool capturing_ = false;
    quint64 taken_ = 0;
    std::array<qint16, kBufferBytes / 2> inData_{};
};

} // namespace qev
