/*
 * Plays a saved set-up through the engine the command line renders with, but block by block as a
 * host would. A live processor restores the state, and its render copy gets a test play head at
 * the given tempo. The loop feeds it blocks of the host's lengths with the host's beat positions.
 * Output is copied into a buffer that starts where the latency ends.
 */
#include "HostPlayRender.h"

#include "engine/SlivverAudioProcessor.h"
#include "export/FourBarRender.h"
#include "support/PlaybackHarness.h"

namespace slivver::ardour
{
juce::AudioBuffer<float> renderAsHostPlays (const juce::MemoryBlock& state, double tempo, double sampleRate,
                                            const HostBlocks& host, int frames)
{
    // The live instance restores the set-up (sources included); the render copy is
    // the private engine the command line renders with, here given a play head.
    SlivverAudioProcessor live;
    live.setStateInformation (state.getData(), (int) state.getSize());
    live.handleUpdateNowIfNeeded();
    auto engine = createRenderCopy (live, tempo);
    if (engine == nullptr)
        return {};

    test::TestPlayHead playHead;
    playHead.bpm = tempo;
    playHead.playing = true;
    engine->setPlayHead (&playHead);
    engine->hostBpm.store (tempo);

    constexpr int maxBlock = 1024;
    engine->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    engine->prepareToPlay (sampleRate, maxBlock);
    const int latency = std::max (0, engine->getLatencySamples());

    juce::AudioBuffer<float> output (2, frames), block (2, maxBlock);
    output.clear();
    juce::int64 elapsed = 0;
    // Runs until frames samples beyond the latency are out. With latency 256, frames 1000 and
    // 512-sample blocks, it processes 1536 samples, and output sample 0 is block sample 256.
    while (elapsed - latency < frames)
    {
        // The clamp keeps every block within the prepared size and at least one sample long, so
        // the loop always advances.
        const int length = juce::jlimit (1, maxBlock, host.length (elapsed));
        const auto ppq = host.ppq (elapsed);
        playHead.ppq = ppq ? std::optional<double> (*ppq) : std::nullopt;

        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, length);
        view.clear();
        juce::MidiBuffer midi;
        if (elapsed == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        engine->processBlock (view, midi);

        for (int i = 0; i < length; ++i)
            if (const auto at = elapsed + i - latency; at >= 0 && at < frames)
                for (int channel = 0; channel < 2; ++channel)
                    output.setSample (channel, (int) at, view.getSample (channel, i));
        elapsed += length;
    }
    return output;
}
} // namespace slivver::ardour
