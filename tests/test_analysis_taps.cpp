/*
 * Tests OutputAnalysisTaps, which turns each output block and a per-sample colour map into a
 * scrolling monitor and a spectrum feed. Samples are grouped into buckets of fixed length, and
 * each finished bucket's peak and colour go into a monitor ring indexed modulo 256; the mono mix
 * of every sample goes into an 8192-sample spectrum ring. prepare must run first: it sets the
 * bucket length and the colour delay and clears all state. The first group drives capture with
 * hand-built buffers. The second drives SlivverAudioProcessor::processBlock to check that a
 * bucket's colour follows the sound after the processor's latency.
 */
#include <gtest/gtest.h>

#include "engine/OutputAnalysisTaps.h"
#include "engine/SlivverAudioProcessor.h"

#include <vector>

using slivver::OutputAnalysisTaps;

namespace
{
// The code a bucket gets when no source's sound is its loudest sample.
constexpr std::uint8_t none = OutputAnalysisTaps::noColour;

/** The newest bucket's (peak, colour). */
std::pair<float, int> newestBucket (const OutputAnalysisTaps& taps)
{
    // monitorWriteIndex counts finished buckets without wrapping (the tests expect 128 and 192);
    // the newest bucket sits one before it, masked into the ring, e.g. a count of 3 gives slot 2.
    const auto index = (taps.monitorWriteIndex.load() - 1) & 255;
    return { taps.monitorPeaks[index].load(), taps.monitorColours[index].load() };
}

class AnalysisTaps : public testing::Test
{
protected:
    /** Feeds `seconds` of silence in blocks of up to blockSize samples. */
    void feedSilence (double sampleRate, double seconds, int blockSize)
    {
        // An all-none colour map with an end colour of -1 describes output with no source
        // sounding.
        std::vector<std::uint8_t> colours ((size_t) blockSize, none);
        // The last block is shorter: one second at 44100 Hz in 512-sample blocks is 86 full blocks
        // plus one of 68 samples.
        for (int remaining = (int) (sampleRate * seconds); remaining > 0; remaining -= blockSize)
        {
            juce::AudioBuffer<float> silence (2, std::min (blockSize, remaining));
            silence.clear();
            taps.capture (silence, colours.data(), -1);
        }
    }

    OutputAnalysisTaps taps;
};
} // namespace

TEST_F (AnalysisTaps, BucketsSpanTwoSeconds)
{
    // Each expected length is two seconds spread over 256 buckets, rounded down: 48000 × 2 / 256 =
    // 375, and 44100 gives 344.53, so 344. At 100 Hz the quotient 0.78 would round to zero, so the
    // expected 1 shows that a bucket never shrinks below one sample.
    const std::pair<double, int> cases[] = {
        { 48000.0, 375 }, { 44100.0, 344 }, { 96000.0, 750 }, { 100.0, 1 }
    };
    for (const auto& [rate, expected] : cases)
    {
        taps.prepare (rate, 0);
        EXPECT_EQ (taps.samplesPerBucket.load(), expected) << rate;
    }
}

TEST_F (AnalysisTaps, SilenceKeepsTheMonitorScrolling)
{
    taps.prepare (44100.0, 512);
    feedSilence (44100.0, 1.0, 512);

    // 44100 samples at 344 per bucket: 128 buckets in the first second.
    EXPECT_EQ (taps.monitorWriteIndex.load(), 128u);
    for (int i = 0; i < OutputAnalysisTaps::numMonitorBuckets; ++i)
    {
        EXPECT_EQ (taps.monitorPeaks[(size_t) i].load(), 0.0f);
        EXPECT_EQ (taps.monitorColours[(size_t) i].load(), none);
    }
    // The spectrum ring takes every sample, silent or not.
    EXPECT_EQ (taps.spectrumWriteCount.load(), 44100u);
}

TEST_F (AnalysisTaps, ColourFollowsTheDelayedSound)
{
    // A source (colour 5) starts at sample 900 and its sound leaves the shifter
    // `latency` samples later, from 1000 on; only with a matching delay does the
    // bucket holding the sound get colour 5.
    for (int latency : { 0, 100 })
    {
        SCOPED_TRACE (latency);
        taps.prepare (48000.0, latency);
        EXPECT_EQ (taps.getColourDelaySamples(), latency);

        juce::AudioBuffer<float> buffer (2, 1125); // three buckets of 375
        buffer.clear();
        std::vector<std::uint8_t> colours (1125, none);
        for (int i = 900; i < 1125; ++i)
            colours[(size_t) i] = 5;
        // The sample 20 after the sound starts is negative, so the expected peak of 0.8 shows that
        // peaks are taken from absolute values.
        const int soundStart = 900 + latency;
        for (int i = soundStart; i < 1125; ++i)
            buffer.setSample (1, i, i == soundStart + 20 ? -0.8f : 0.3f);

        // The last argument is the colour assumed beyond the end of the colour map; here it
        // matches the map's final colour.
        taps.capture (buffer, colours.data(), 5);
        ASSERT_EQ (taps.monitorWriteIndex.load(), 3u);
        const auto [peak, colour] = newestBucket (taps);
        EXPECT_FLOAT_EQ (peak, 0.8f);
        EXPECT_EQ (colour, 5);
        // Bucket 1 (samples 375 to 749) holds only silence, so it stays uncoloured whatever the
        // delay.
        EXPECT_EQ (taps.monitorColours[1].load(), none);
    }

    // A later sample only takes over the bucket's colour when it is strictly louder.
    taps.prepare (48000.0, 0);
    juce::AudioBuffer<float> buffer (1, 375);
    buffer.clear();
    std::vector<std::uint8_t> colours (375, none);
    buffer.setSample (0, 100, 0.5f);
    colours[200] = 2;
    buffer.setSample (0, 200, 0.5f); // equal, not larger: the colour stays
    taps.capture (buffer, colours.data(), 2);
    // The colour is taken at the bucket's first loudest sample, sample 100, which has no colour.
    EXPECT_EQ (newestBucket (taps).second, none);
}

TEST_F (AnalysisTaps, LongBlocksTakeTheEndColourBeyondTheMap)
{
    taps.prepare (48000.0, 0);
    const int length = 20000;
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    // The map of colour 2 is shorter than the 20000-sample block. Sample 16000 falls in bucket 42
    // and within the map; sample 19000 falls in bucket 50 and beyond it, so it takes the end
    // colour 6.
    std::vector<std::uint8_t> colours ((size_t) OutputAnalysisTaps::colourMapSize, 2);
    buffer.setSample (0, 16000, 0.25f); // within the map
    buffer.setSample (0, 19000, 0.75f); // beyond it

    taps.capture (buffer, colours.data(), 6);
    EXPECT_EQ (taps.monitorColours[16000 / 375].load(), 2);
    EXPECT_EQ (taps.monitorColours[19000 / 375].load(), 6);
    EXPECT_FLOAT_EQ (taps.monitorPeaks[19000 / 375].load(), 0.75f);

    // No source at the end: silence's code.
    taps.prepare (48000.0, 0);
    // With -1 as the end colour, samples beyond the map are coloured as silence.
    taps.capture (buffer, colours.data(), -1);
    EXPECT_EQ (taps.monitorColours[19000 / 375].load(), none);
}

TEST_F (AnalysisTaps, SpectrumRingHoldsTheMonoMix)
{
    taps.prepare (48000.0, 0);
    const int length = 10000; // wraps the 8192-sample ring
    juce::AudioBuffer<float> buffer (2, length);
    for (int i = 0; i < length; ++i)
    {
        // The left channel ramps from 0 towards 1 and the right stays at 0.5; the expected value
        // is their average, e.g. n = 5000 gives 0.5 × (0.5 + 0.5) = 0.5. Samples 8192 to 9999
        // overwrite ring slots 0 to 1807, so slot 1808 still holds sample 1808 from the first
        // pass.
        buffer.setSample (0, i, (float) i / length);
        buffer.setSample (1, i, 0.5f);
    }
    taps.capture (buffer, nullptr, -1);

    EXPECT_EQ (taps.spectrumWriteCount.load(), (std::uint64_t) length);
    for (int n : { 1808, 5000, 8191, 8192, 9999 })
        EXPECT_FLOAT_EQ (taps.spectrumFifo[(size_t) (n & 8191)].load(), 0.5f * ((float) n / length + 0.5f))
            << n;
}

TEST_F (AnalysisTaps, PrepareEmptiesEverything)
{
    // A 64-sample colour delay plus 5000 samples leaves 13 full buckets and a 125-sample partial
    // bucket, whose state the second prepare must also drop.
    taps.prepare (48000.0, 64);
    juce::AudioBuffer<float> loud (2, 5000);
    loud.clear();
    for (int i = 0; i < 5000; ++i)
        loud.setSample (0, i, 0.9f);
    std::vector<std::uint8_t> colours (5000, 3);
    taps.capture (loud, colours.data(), 3);
    ASSERT_GT (taps.monitorWriteIndex.load(), 0u);

    taps.prepare (48000.0, 64);
    EXPECT_EQ (taps.monitorWriteIndex.load(), 0u);
    EXPECT_EQ (taps.spectrumWriteCount.load(), 0u);
    for (int i = 0; i < OutputAnalysisTaps::numMonitorBuckets; ++i)
    {
        EXPECT_EQ (taps.monitorPeaks[(size_t) i].load(), 0.0f);
        EXPECT_EQ (taps.monitorColours[(size_t) i].load(), none);
    }
    for (int i = 0; i < OutputAnalysisTaps::spectrumSize; ++i)
        ASSERT_EQ (taps.spectrumFifo[(size_t) i].load(), 0.0f);

    // The half-filled loud bucket and the delayed colour 3 are gone too: a quiet
    // bucket right after prepare holds only its own peak, uncoloured.
    juce::AudioBuffer<float> quiet (2, 375);
    quiet.clear();
    quiet.setSample (0, 10, 0.1f);
    std::vector<std::uint8_t> noColours (375, none);
    taps.capture (quiet, noColours.data(), -1);
    ASSERT_EQ (taps.monitorWriteIndex.load(), 1u);
    EXPECT_FLOAT_EQ (taps.monitorPeaks[0].load(), 0.1f);
    EXPECT_EQ (taps.monitorColours[0].load(), none);
}

TEST_F (AnalysisTaps, EmptyBuffersAreIgnored)
{
    taps.prepare (48000.0, 10);
    // A buffer with no samples and one with no channels are both ignored before anything is
    // counted.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 512);
    taps.capture (noSamples, nullptr, 1);
    taps.capture (noChannels, nullptr, 1);
    EXPECT_EQ (taps.spectrumWriteCount.load(), 0u);
    EXPECT_EQ (taps.monitorWriteIndex.load(), 0u);
}

//==============================================================================
// Through the processor: what the editor's monitor shows while the host plays.

namespace
{
// Builds a 4-second, 440 Hz stereo tone at half level, with its gate given in percent, and appends
// the record and the decoded buffer under sourcesLock, then sets retriggerPending.
void addToneSource (SlivverAudioProcessor& processor, int colourIndex, double gatePercent)
{
    constexpr double rate = 48000.0;
    auto audio = std::make_shared<juce::AudioBuffer<float>> (2, (int) rate * 4);
    for (int i = 0; i < audio->getNumSamples(); ++i)
    {
        const auto value = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate);
        audio->setSample (0, i, value);
        audio->setSample (1, i, value);
    }

    SlivverAudioProcessor::SourceData record;
    record.path = "/tmp/tone.wav";
    record.bpm = 120.0;
    record.colourIndex = colourIndex;
    record.parameterSlot = 0;
    record.durationSeconds = 4.0;
    record.gate = gatePercent;

    SlivverAudioProcessor::LoadedSource loaded;
    loaded.path = record.path;
    loaded.buffer = audio;
    loaded.sampleRate = rate;
    loaded.bpm = 120.0;

    const juce::ScopedLock lock (processor.sourcesLock);
    processor.sources.push_back (record);
    processor.loadedSources.push_back (loaded);
    processor.retriggerPending = true;
}

/** Runs `numSamples` of output in blocks of blockSize (the last one shorter),
    appending channel 0 and 1's peak per sample to `peaks`. */
void runProcessor (SlivverAudioProcessor& processor, int numSamples, int blockSize, bool noteOn,
                   std::vector<float>* peaks = nullptr)
{
    juce::MidiBuffer midi;
    if (noteOn)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    // The note-on is sent only in the first block; the MIDI buffer is cleared after each call so
    // it is not repeated.
    for (int done = 0; done < numSamples; done += blockSize)
    {
        juce::AudioBuffer<float> buffer (2, std::min (blockSize, numSamples - done));
        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();
        if (peaks != nullptr)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                peaks->push_back (
                    std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i))));
    }
}
} // namespace

TEST (ProcessorTaps, MonitorScrollsWithoutNotes)
{
    SlivverAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    runProcessor (processor, 44100, 512, false);

    const auto& taps = processor.analysisTaps;
    // With no notes the output stays silent, but the monitor still advances: 44100 / 344 gives 128
    // finished buckets.
    EXPECT_EQ (taps.samplesPerBucket.load(), 344);
    EXPECT_EQ (taps.monitorWriteIndex.load(), 128u);
    EXPECT_EQ (taps.spectrumWriteCount.load(), 44100u);
    for (int i = 0; i < OutputAnalysisTaps::numMonitorBuckets; ++i)
    {
        EXPECT_EQ (taps.monitorPeaks[(size_t) i].load(), 0.0f);
        EXPECT_EQ (taps.monitorColours[(size_t) i].load(), none);
    }
}

TEST (ProcessorTaps, SourceColourMarksTheBucketsOfItsDelayedSound)
{
    constexpr double rate = 48000.0;
    SlivverAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, 512);
    addToneSource (processor, 11, 50.0); // colour code 11 % 8 = 3; half of each chop silent
    processor.prepareToPlay (rate, 512);

    const auto& taps = processor.analysisTaps;
    EXPECT_EQ (taps.getColourDelaySamples(), processor.getLatencySamples());

    std::vector<float> output;
    const int numSamples = (int) (1.5 * rate); // 192 buckets: no wrap
    runProcessor (processor, numSamples, 512, true, &output);

    const int bucketLength = taps.samplesPerBucket.load();
    ASSERT_EQ (bucketLength, 375);
    // Only finished buckets are counted; the last partial bucket is not yet written.
    ASSERT_EQ (taps.monitorWriteIndex.load(), (std::uint64_t) (numSamples / bucketLength));
    const float loudest = *std::max_element (output.begin(), output.end());
    ASSERT_GT (loudest, 0.1f);

    int loudBuckets = 0, silentBuckets = 0;
    for (int bucket = 0; bucket < numSamples / bucketLength; ++bucket)
    {
        const auto begin = output.begin() + bucket * bucketLength;
        const float peak = *std::max_element (begin, begin + bucketLength);
        SCOPED_TRACE (bucket);
        // Buckets start at sample 0 after prepare, so each stored peak must equal the largest
        // output sample in its 375-sample span.
        EXPECT_FLOAT_EQ (taps.monitorPeaks[(size_t) bucket].load(), peak);

        // The sound reaches the output `latency` samples after its slice was
        // scheduled; a colour taken without that delay would mark the buckets
        // holding the end of each delayed slice as silence.
        if (peak > 0.1f * loudest)
        {
            EXPECT_EQ (taps.monitorColours[(size_t) bucket].load(), 3);
            ++loudBuckets;
        }
        else if (peak == 0.0f)
        {
            EXPECT_EQ (taps.monitorColours[(size_t) bucket].load(), none);
            ++silentBuckets;
        }
    }
    EXPECT_GT (loudBuckets, 20);
    EXPECT_GT (silentBuckets, 0); // at least the latency before the first sound
}

TEST (ProcessorTaps, PrepareToPlayStartsEmpty)
{
    SlivverAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    addToneSource (processor, 2, 100.0);
    processor.prepareToPlay (48000.0, 512);
    runProcessor (processor, 48000, 512, true);
    const auto& taps = processor.analysisTaps;
    ASSERT_GT (taps.monitorWriteIndex.load(), 0u);

    // A second prepare at another rate recomputes the bucket length (344 at 44100 Hz), clears
    // every ring, and sets the colour delay from the latency reported after re-preparing.
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (taps.samplesPerBucket.load(), 344);
    EXPECT_EQ (taps.monitorWriteIndex.load(), 0u);
    EXPECT_EQ (taps.spectrumWriteCount.load(), 0u);
    EXPECT_EQ (taps.getColourDelaySamples(), processor.getLatencySamples());
    for (int i = 0; i < OutputAnalysisTaps::numMonitorBuckets; ++i)
    {
        EXPECT_EQ (taps.monitorPeaks[(size_t) i].load(), 0.0f);
        EXPECT_EQ (taps.monitorColours[(size_t) i].load(), none);
    }
    for (int i = 0; i < OutputAnalysisTaps::spectrumSize; ++i)
        ASSERT_EQ (taps.spectrumFifo[(size_t) i].load(), 0.0f);
}
