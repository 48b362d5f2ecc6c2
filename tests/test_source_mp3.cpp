#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"
#include "export/FourBarRender.h"
#include "sources/AudioFileDecoding.h"
#include "state/StateFormat.h"
#include "support/RenderProgram.h"
#include "support/SourceFixtures.h"

#include <algorithm>
#include <cmath>
#include <iostream>

// MP3 sources are loops: they must come back with the length the encoder was given
// (the encoder-delay header says how much it added), or every repeat of the loop
// carries a gap and the tempo estimate drifts.

namespace
{
namespace fixtures = slivver::testing;

// Two bars at 128 BPM.
constexpr double loopBpm = 128.0;
constexpr double loopSeconds = 8 * 60.0 / loopBpm;

/** A drum loop; in stereo the right channel has its own hits, so that a swapped or
    mixed-down channel shows. */
juce::AudioBuffer<float> drumLoop (double sampleRate, int channels)
{
    auto audio = fixtures::synthesizeDrumPattern (loopBpm, loopSeconds, sampleRate, channels, 3);
    if (channels == 2)
        audio.copyFrom (1, 0, fixtures::synthesizeDrumPattern (loopBpm, loopSeconds, sampleRate, 1, 4), 0, 0,
                        audio.getNumSamples());
    return audio;
}

/** Signal-to-noise ratio in dB of `decoded` against `original`, sample for sample
    over all channels. */
double snrDb (const juce::AudioBuffer<float>& original, const juce::AudioBuffer<float>& decoded)
{
    double signal = 0.0, noise = 0.0;
    for (int c = 0; c < original.getNumChannels(); ++c)
        for (int n = 0; n < original.getNumSamples(); ++n)
        {
            const double x = original.getSample (c, n);
            const double e = x - decoded.getSample (c, n);
            signal += x * x;
            noise += e * e;
        }
    return 10.0 * std::log10 (signal / std::max (noise, 1.0e-30));
}

/** The shift of `decoded` against `original` (first channel) with the highest
    correlation, searched over +-maxLag samples; the first 40000 samples (several
    hits of the loop) are enough to find it. */
int bestLag (const juce::AudioBuffer<float>& original, const juce::AudioBuffer<float>& decoded, int maxLag)
{
    const int length = std::min ({ original.getNumSamples(), decoded.getNumSamples(), 40000 });
    int best = 0;
    double bestSum = -1.0e30;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int n = std::max (0, -lag); n < length && n + lag < length; ++n)
            sum += (double) original.getSample (0, n) * decoded.getSample (0, n + lag);
        if (sum > bestSum)
            bestSum = sum, best = lag;
    }
    return best;
}

struct Loaded
{
    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    double sampleRate = 0.0;
    double bpm = 0.0;
};

Loaded loadThroughProcessor (const juce::File& file)
{
    SlivverAudioProcessor processor;
    if (!processor.loadSourceFileInternal (file, true, 0.0, -1, -1))
        return {};
    const auto loaded = processor.loadedSources.at (0);
    return { loaded.buffer, loaded.sampleRate, processor.getSource (0).bpm };
}

struct EncodeCase
{
    double sampleRate;
    int channels;
    const char* mode;
    juce::StringArray options;
};
} // namespace

// The bound: at these bit rates the encoding keeps the waveform itself, not only its
// spectrum, so sample for sample the error stays at least 12 dB below the signal
// once nothing is shifted (measured 13 to 17 dB; the encoder's low-pass takes some
// of the hats' top end, most of the error). A decoder that kept the encoder's delay
// would be off by over a thousand samples and show no correlation at lag 0 at all.
constexpr double minSnrDb = 12.0;

TEST (Mp3Source, LameLoopsLoadWithTheirExactLengthAudioAndTempo)
{
    const EncodeCase cases[] = {
        { 22050.0, 1, "CBR", { "-b", "64" } },  { 22050.0, 1, "VBR", { "-V", "2" } },
        { 22050.0, 2, "CBR", { "-b", "128" } }, { 22050.0, 2, "VBR", { "-V", "2" } },
        { 44100.0, 1, "CBR", { "-b", "128" } }, { 44100.0, 1, "VBR", { "-V", "2" } },
        { 44100.0, 2, "CBR", { "-b", "192" } }, { 44100.0, 2, "VBR", { "-V", "2" } },
        { 48000.0, 1, "CBR", { "-b", "128" } }, { 48000.0, 1, "VBR", { "-V", "2" } },
        { 48000.0, 2, "CBR", { "-b", "192" } }, { 48000.0, 2, "VBR", { "-V", "2" } },
    };

    fixtures::TemporaryFolder temp;
    for (const auto& c : cases)
    {
        const auto name = juce::String (c.sampleRate, 0) + "_" + juce::String (c.channels) + "ch_" + c.mode;
        SCOPED_TRACE (name.toStdString());

        const auto original = drumLoop (c.sampleRate, c.channels);
        const auto wav = temp.file (name + ".wav");
        const auto mp3 = temp.file (name + ".mp3");
        ASSERT_TRUE (fixtures::writeAudioFile (wav, original, c.sampleRate));
        ASSERT_TRUE (fixtures::encodeMp3 (wav, mp3, c.options)) << "the lame encoder is needed for this test";

        const auto fromWav = loadThroughProcessor (wav);
        const auto fromMp3 = loadThroughProcessor (mp3);
        ASSERT_NE (fromWav.buffer, nullptr);
        ASSERT_NE (fromMp3.buffer, nullptr);

        EXPECT_EQ (fromMp3.sampleRate, c.sampleRate);
        ASSERT_EQ (fromMp3.buffer->getNumChannels(), c.channels);
        ASSERT_EQ (fromMp3.buffer->getNumSamples(), fromWav.buffer->getNumSamples());

        const double snr = snrDb (*fromWav.buffer, *fromMp3.buffer);
        const int lag = bestLag (*fromWav.buffer, *fromMp3.buffer, 1200);
        std::cout << "[ mp3      ] " << name << ": " << mp3.getSize() << " bytes, "
                  << fromMp3.buffer->getNumSamples() << " samples, SNR " << juce::String (snr, 1)
                  << " dB, best lag " << lag << ", tempo " << fromMp3.bpm << " (WAV " << fromWav.bpm << ")"
                  << std::endl;
        EXPECT_EQ (lag, 0);
        EXPECT_GE (snr, minSnrDb);

        EXPECT_EQ (fromWav.bpm, loopBpm);
        EXPECT_EQ (fromMp3.bpm, fromWav.bpm);
    }
}

TEST (Mp3Source, WithoutTheEncoderHeaderEveryDecodedSampleIsKept)
{
    // No header: nothing says how much the encoder added, so the decoder's whole
    // output is the source (whole frames of 1152 samples at 44.1 kHz), the loop
    // shifted by the encoder's and decoder's delays.
    fixtures::TemporaryFolder temp;
    const auto original = drumLoop (44100.0, 2);
    const auto wav = temp.file ("loop.wav");
    const auto mp3 = temp.file ("loop_no_header.mp3");
    ASSERT_TRUE (fixtures::writeAudioFile (wav, original, 44100.0));
    ASSERT_TRUE (fixtures::encodeMp3 (wav, mp3, { "-t", "-b", "192" }));

    const auto fromWav = loadThroughProcessor (wav);
    const auto fromMp3 = loadThroughProcessor (mp3);
    ASSERT_NE (fromMp3.buffer, nullptr);
    const int length = fromMp3.buffer->getNumSamples();
    const int lag = bestLag (*fromWav.buffer, *fromMp3.buffer, 3000);
    std::cout << "[ mp3      ] without header: " << length << " samples, best lag " << lag << std::endl;

    EXPECT_EQ (length % 1152, 0);
    EXPECT_GT (length, original.getNumSamples() + lag);
    EXPECT_GT (lag, 0);
}

TEST (Mp3Source, ReadsFromAnywhereMatchTheWholeDecode)
{
    // The loader reads from the start, but a reader may be asked for any range: a
    // seek must land on the very sample a sequential decode reaches.
    fixtures::TemporaryFolder temp;
    const auto wav = temp.file ("loop.wav");
    const auto mp3 = temp.file ("loop.mp3");
    ASSERT_TRUE (fixtures::writeAudioFile (wav, drumLoop (44100.0, 2), 44100.0));
    ASSERT_TRUE (fixtures::encodeMp3 (wav, mp3));

    juce::AudioFormatManager formats;
    slivver::registerSourceFormats (formats);
    auto reader = slivver::openAudioFileReader (formats, mp3);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "MP3 file");
    const auto whole = slivver::decodeAudio (*reader, mp3.getSize());
    ASSERT_NE (whole, nullptr);
    ASSERT_EQ (whole->getNumSamples(), (int) reader->lengthInSamples);

    struct Range
    {
        int start, count;
    };
    for (const auto range : { Range{ 100000, 5000 }, Range{ 3, 1200 }, Range{ 150000, 40000 },
                              Range{ 0, 100 }, Range{ 176000, 1000 } })
    {
        SCOPED_TRACE (juce::String (range.start) + "+" + juce::String (range.count));
        juce::AudioBuffer<float> part (2, range.count);
        part.clear();
        EXPECT_TRUE (reader->read (&part, 0, range.count, range.start, true, true));
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < range.count; ++n)
            {
                const int at = range.start + n;
                const float expected = at < whole->getNumSamples() ? whole->getSample (c, at) : 0.0f;
                ASSERT_EQ (part.getSample (c, n), expected) << "channel " << c << ", sample " << at;
            }
    }
}

TEST (Mp3Source, CommandLineAndRestoredPluginRenderTheSameAudio)
{
    const auto program = slivver::test::renderProgramFile();
    if (!program.existsAsFile())
        GTEST_SKIP() << "slivver-render is not built at " << program.getFullPathName();

    fixtures::TemporaryFolder temp;
    const auto wav = temp.file ("loop.wav");
    const auto mp3 = temp.file ("loop.mp3");
    ASSERT_TRUE (fixtures::writeAudioFile (wav, drumLoop (44100.0, 2), 44100.0));
    ASSERT_TRUE (fixtures::encodeMp3 (wav, mp3));

    // Sequential mode plays the whole source over and over: two loops in four bars.
    const auto state = temp.file ("setup.xml");
    const auto fromProgram = temp.file ("program.wav");
    const auto run = slivver::test::runProgram (
        program,
        { "--sequential", "--seed", "42", "--bars", "4", "--tempo", "128", mp3.getFullPathName(),
          "--save-state", state.getFullPathName(), "--out", fromProgram.getFullPathName() },
        60000);
    ASSERT_TRUE (run.finished) << run.output;
    ASSERT_EQ (run.exitCode, 0u) << run.output;
    EXPECT_TRUE (run.output.contains (": 128 BPM (detected)")) << run.output;

    // The plug-in restoring that set-up in a host's project.
    SlivverAudioProcessor plugin;
    const auto block = slivver::state::stateBlockFromXmlText (state.loadFileAsString());
    plugin.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (plugin.getNumSources(), 1);
    EXPECT_EQ (plugin.loadedSources.at (0).buffer->getNumSamples(),
               (int) std::lround (loopSeconds * 44100.0));

    slivver::RenderSettings settings;
    settings.tempo = loopBpm;
    settings.sampleRate = 44100.0;
    settings.beats = 16;
    const auto fromPlugin = temp.file ("plugin.wav");
    ASSERT_TRUE (slivver::renderToFile (plugin, fromPlugin, settings));

    const auto programBytes = slivver::test::bytesOf (fromProgram);
    EXPECT_GT (programBytes.getSize(), (size_t) (2 * loopSeconds * 44100.0 * 2 * 3));
    EXPECT_EQ (programBytes, slivver::test::bytesOf (fromPlugin));
}
