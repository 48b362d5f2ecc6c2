#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "support/SourceFixtures.h"

#include <cmath>
#include <limits>

// Audio files whose samples are not audio. Found by the audio file fuzzer: a float
// WAV file holding NaN loaded as it stood, and one such sample played would turn the
// engine's output, its EQ filters and the host's mix into NaN for good.

namespace
{
TEST (HostileAudio, FloatSamplesThatAreNotAudioLoadAsPlayableSamples)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct SampleCase
    {
        float stored, loaded;
    };
    const SampleCase cases[] = { { 0.25f, 0.25f },       { -1.5f, -1.5f },    { nan, 0.0f },
                                 { infinity, 0.0f },     { -infinity, 0.0f }, { 1.0e30f, 1000.0f },
                                 { -3.0e38f, -1000.0f }, { 999.0f, 999.0f } };

    juce::AudioBuffer<float> audio (2, 4000);
    audio.clear();
    for (int n = 0; n < audio.getNumSamples(); ++n)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, n, cases[(size_t) (n + c) % std::size (cases)].stored);

    slivver::testing::TemporaryFolder folder;
    const auto file = folder.file ("not_audio.wav");
    ASSERT_TRUE (slivver::testing::writeAudioFile (file, audio, 44100.0, 32));

    SlivverAudioProcessor processor;
    ASSERT_TRUE (processor.loadSourceFileInternal (file, true, 0.0, -1, -1));
    const auto loaded = processor.loadedSources.at (0).buffer;
    ASSERT_EQ (loaded->getNumSamples(), audio.getNumSamples());
    for (int n = 0; n < audio.getNumSamples(); ++n)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (loaded->getSample (c, n), cases[(size_t) (n + c) % std::size (cases)].loaded)
                << "channel " << c << ", sample " << n;

    const auto source = processor.getSource (0);
    EXPECT_TRUE (std::isfinite (source.bpm));
    for (auto value : source.waveform)
        ASSERT_TRUE (value >= 0.0f && value <= 1.0f);
}
} // namespace
