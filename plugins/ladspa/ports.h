// The ports of the two plugins, their order and their defaults: shared by the
// descriptors (what hosts see) and the instances (what run reads).
#pragma once

namespace ovnladspa {

// Beamformer: four microphones in, one channel out, the settings, latency.
enum BfPort : unsigned long {
    kBfMic0 = 0,
    kBfMic1,
    kBfMic2,
    kBfMic3,
    kBfOutput,
    kBfMode,
    kBfAngle,
    kBfLayout,
    kBfSpacing,
    kBfNoiseThreshold,
    kBfVadNoise,
    kBfNoiseEstimation,
    kBfIntensity,
    kBfPfFlow,
    kBfCalibration,
    kBfOutputGain,
    kBfDiagonalLoading,
    kBfLatency,
    kBfPortCount
};

// Detector: one channel in, the sensitivity, the decision out.
enum VadPort : unsigned long { kVadInput = 0, kVadSensitivity, kVadSpeech, kVadPortCount };

constexpr unsigned long kBfUniqueId = 4871;
constexpr unsigned long kVadUniqueId = 4872;
constexpr const char *kBfLabel = "ovnaudio_beamformer";
constexpr const char *kVadLabel = "ovnaudio_detector";

// The defaults a host gets from the port hints (see descriptor.cpp); the
// instances use the same values for ports a host leaves unconnected.
constexpr float kDefaultMode = 0.0f;
constexpr float kDefaultAngle = 0.0f;
constexpr float kDefaultLayout = 0.0f;
constexpr float kDefaultSpacing = 4.0f;
constexpr float kDefaultNoiseThreshold = -20.0f;
constexpr float kDefaultVadNoise = 0.0f;
constexpr float kDefaultNoiseEstimation = 0.0f;
constexpr float kDefaultIntensity = 1.0f;
constexpr float kDefaultPfFlow = 1.0f;
constexpr float kDefaultCalibration = 0.0f;
constexpr float kDefaultOutputGain = 0.7f;
constexpr float kDefaultDiagonalLoading = 10.0f;
constexpr float kDefaultSensitivity = 1.0f;

} // namespace ovnladspa
