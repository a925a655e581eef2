/*
 * Synthesises the tones as WAV bytes, writes each one once to a file in a temporary folder and
 * hands that file to a sound effect. All of this happens in the constructor, so Failed and Passed
 * only count and play. A step that fails there leaves its effect null, and the later calls go on
 * counting without sound.
 */
#include "stationapp/StationSound.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>
#include <cmath>
#include <numbers>

namespace {

// Lowest byte first, as WAV wants its numbers: 22050 (0x5622) in 4 bytes goes out as 22 56 00 00.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void PutText(std::vector<std::uint8_t>& out, const char* text) {
    for (; *text != '\0'; ++text) {
        out.push_back(static_cast<std::uint8_t>(*text));
    }
}

// Returns null when the file cannot be opened or not all bytes are taken, so callers check before
// they play.
std::unique_ptr<QSoundEffect> EffectFrom(const QString& path,
                                         const std::vector<std::uint8_t>& wav) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size())) !=
            static_cast<qint64>(wav.size())) {
        return nullptr;
    }
    // Closing flushes the buffered bytes; the effect reads the file by its path and needs it
    // whole.
    file.close();
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(path));
    effect->setVolume(1.0f);
    return effect;
}

}  // namespace

std::vector<std::uint8_t> MakeToneWav(const std::vector<std::pair<int, int>>& tones,
                                      int sampleRate) {
    constexpr double kAmplitude = 0.6 * 32767;
    // A few milliseconds of fade at each end: a tone cut off square clicks.
    const int fade = sampleRate / 200;
    std::vector<std::int16_t> samples;
    for (const auto& [frequency, milliseconds] : tones) {
        // Rounded down to whole samples: 70 ms at 22050 Hz gives 1543.
        const int count = sampleRate * milliseconds / 1000;
        for (int i = 0; i < count; ++i) {
            double level = frequency == 0 ? 0.0
                                          : std::sin(2 * std::numbers::pi * frequency * i /
                                                     static_cast<double>(sampleRate));
            // The smallest of the three wins: at 22050 Hz the level climbs from 0 over 110
            // samples, holds at 1 and falls over the last 110.
            level *= std::min(
                {1.0, i / static_cast<double>(fade), (count - i) / static_cast<double>(fade)});
            samples.push_back(static_cast<std::int16_t>(level * kAmplitude));
        }
    }
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> wav;
    PutText(wav, "RIFF");
    // Counts what follows this field: 4 bytes of WAVE, 24 of format block, 8 of data header, then
    // the samples.
    PutLittleEndian(wav, 36 + dataBytes, 4);
    PutText(wav, "WAVEfmt ");
    PutLittleEndian(wav, 16, 4);                                          // format block size
    PutLittleEndian(wav, 1, 2);                                           // PCM
    PutLittleEndian(wav, 1, 2);                                           // mono
    PutLittleEndian(wav, static_cast<std::uint32_t>(sampleRate), 4);      // samples per second
    PutLittleEndian(wav, static_cast<std::uint32_t>(sampleRate) * 2, 4);  // bytes per second
    PutLittleEndian(wav, 2, 2);                                           // bytes per frame
    PutLittleEndian(wav, 16, 2);                                          // bits per sample
    PutText(wav, "data");
    PutLittleEndian(wav, dataBytes, 4);
    for (const std::int16_t sample : samples) {
        PutLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    }
    return wav;
}

CStationSound::CStationSound() {
    if (!folder_.isValid()) {
        return;
    }
    failure_ =
        EffectFrom(folder_.filePath("failed.wav"), MakeToneWav({{440, 180}, {0, 70}, {330, 320}}));
    success_ = EffectFrom(folder_.filePath("passed.wav"), MakeToneWav({{1320, 90}}));
}

// Defined here because the header only declares QSoundEffect, and unique_ptr needs the full type
// to delete it.
CStationSound::~CStationSound() = default;

void CStationSound::Failed() {
    ++failures_;
    if (failure_) {
        failure_->play();
    }
}

// While the success sound is off, a pass is neither played nor counted.
void CStationSound::Passed() {
    if (!successSound_) {
        return;
    }
    ++passes_;
    if (success_) {
        success_->play();
    }
}
