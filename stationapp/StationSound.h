#pragma once
// The sounds of the station window: a low double tone when an update fails (heard across the
// bench, so that no one must watch the screen), optionally a short high tone when one passes.
//
// The tones are made here as WAV data (16-bit mono PCM) and written once to a private temporary
// folder that QSoundEffect plays from: nothing to install, nothing to find. A machine without
// sound output plays nothing and the window works on. User-interface thread only.

#include <QObject>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

class QSoundEffect;

// A WAV file of `tones` (frequency in Hz, length in ms; 0 Hz is silence) at `sampleRate`.
std::vector<std::uint8_t> MakeToneWav(const std::vector<std::pair<int, int>>& tones,
                                      int sampleRate = 22050);

class CStationSound final : public QObject {
public:
    CStationSound();
    ~CStationSound() override;
    CStationSound(const CStationSound&) = delete;
    CStationSound& operator=(const CStationSound&) = delete;

    void SetSuccessSound(bool on) { successSound_ = on; }
    bool SuccessSound() const { return successSound_; }

    void Failed();
    void Passed();

    // How often each sound was asked for (a sound on a machine without output counts too).
    int FailuresSounded() const { return failures_; }
    int PassesSounded() const { return passes_; }

private:
    QTemporaryDir folder_;
    std::unique_ptr<QSoundEffect> failure_;
    std::unique_ptr<QSoundEffect> success_;
    bool successSound_ = false;
    int failures_ = 0;
    int passes_ = 0;
};
