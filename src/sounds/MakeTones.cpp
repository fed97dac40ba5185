// Writes the client's notification sounds as short PCM WAV tones, so a user
// hears something distinct for each kind of event:
//
//   MakeTones FOLDER
//
// 22050 Hz, 16-bit, mono. Each note fades in and out over a few milliseconds
// so it starts and ends without a click.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Note {
    double hz; // 0: silence
    int ms;
};

void addNote(std::vector<int16_t>& out, const Note& note, double volume)
{
    const int n = note.ms * kRate / 1000;
    const int fade = std::min(n / 2, kRate * 6 / 1000);
    for (int i = 0; i < n; ++i) {
        double gain = volume;
        if (i < fade)
            gain *= 0.5 - 0.5 * std::cos(kPi * i / fade);
        else if (i >= n - fade)
            gain *= 0.5 - 0.5 * std::cos(kPi * (n - 1 - i) / fade);
        const double v = note.hz > 0 ? gain * std::sin(2 * kPi * note.hz * i / kRate) : 0.0;
        out.push_back(int16_t(std::lround(v * 32767)));
    }
}

void put16(std::string& s, uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

void put32(std::string& s, uint32_t v)
{
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}

bool writeWav(const std::string& path, const std::vector<Note>& notes, double volume)
{
    std::vector<int16_t> samples;
    for (const Note& note : notes)
        addNote(samples, note, volume);
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string s = "RIFF";
    put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1); // PCM
    put16(s, 1); // mono
    put32(s, kRate);
    put32(s, kRate * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, dataBytes);
    for (int16_t v : samples)
        put16(s, uint16_t(v));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(s.data(), std::streamsize(s.size()));
    return bool(file);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    struct Sound {
        const char* name;
        std::vector<Note> notes;
        double volume;
    };
    std::vector<Sound> sounds{
        // The locator tool: a datagram arrived (a tick), the socket was reset
        // (a falling pair).
        {"mg.wav", {{1760, 25}}, 0.35},
        {"mk.wav", {{440, 70}, {330, 90}}, 0.45},
        // A log notice: a rising pair.
        {"WXPIB.wav", {{988, 120}, {0, 40}, {1319, 180}}, 0.5},
        // A text message: three quick beeps.
        {"TM.wav", {{1568, 60}, {0, 50}, {1568, 60}, {0, 50}, {1568, 60}}, 0.45},
        // The emergency alert: a high-low siren.
        {"EAlrt.wav",
         {{960, 150}, {770, 150}, {960, 150}, {770, 150}, {960, 150}, {770, 150}, {960, 150}, {770, 150}},
         0.6},
        // The general alert: a rising chime.
        {"GAlrt.wav", {{523, 150}, {659, 150}, {784, 300}}, 0.5},
    };
    for (const Sound& sound : sounds) {
        if (!writeWav(folder + "/" + sound.name, sound.notes, sound.volume)) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), sound.name);
            return 1;
        }
    }
    return 0;
}
