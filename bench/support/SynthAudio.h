#pragma once

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace BenchAudio {

// 16-bit stereo PCM: several tones with moving amplitudes and a little noise (from `seed`), so
// an encoder works as on music.
inline QByteArray musicLikePcm(int rate, int frames, uint32_t seed = 12345)
{
    QByteArray pcm(qsizetype(frames) * 4, Qt::Uninitialized);
    auto *s = reinterpret_cast<int16_t *>(pcm.data());
    uint32_t noise = seed;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double beat = std::fmod(t * 2, 1.0) < 0.1 ? 1.0 : 0.4;
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double v =
                beat * (0.25 * std::sin(2 * M_PI * (196 + 98 * c + 20 * std::sin(t)) * t) +
                        0.12 * std::sin(2 * M_PI * 1318 * t) + 0.05 * std::sin(2 * M_PI * 4186 * t + c)) +
                0.02 * (double(noise >> 8) / double(1 << 24) - 0.5);
            s[qsizetype(i) * 2 + c] = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        }
    }
    return pcm;
}

// A plain 44-byte-header WAV file around 16-bit stereo `pcm`.
inline QByteArray wavFile(const QByteArray &pcm, int rate)
{
    QByteArray h(44, '\0');
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            h[at + i] = char(v >> (8 * i));
    };
    h.replace(0, 4, "RIFF");
    put(4, uint32_t(pcm.size() + 36), 4);
    h.replace(8, 8, "WAVEfmt ");
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, uint32_t(rate), 4);
    put(28, uint32_t(rate * 4), 4);
    put(32, 4, 2);
    put(34, 16, 2);
    h.replace(36, 4, "data");
    put(40, uint32_t(pcm.size()), 4);
    return h + pcm;
}

} // namespace BenchAudio
