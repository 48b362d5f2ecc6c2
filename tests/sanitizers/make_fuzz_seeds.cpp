// Writes the fuzzers' seed corpora (committed under corpus/): small audio files of
// every accepted format, and saved states that point at the fuzzers' fixture folder.
// Not part of the test run; rebuild the seeds with
//   cmake --build build-address-san --target make_fuzz_seeds
//   build-address-san/tests/sanitizers/make_fuzz_seeds tests/sanitizers/corpus
#include "FuzzFixtures.h"

#include "state/StateFormat.h"
#include "support/SourceFixtures.h"

#include <iostream>

using namespace slivver;

namespace
{
void writeSeed (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}

/** An audio seed: the selector byte that picks the name's extension, then the file. */
void writeAudioSeed (const juce::File& corpus, const juce::String& name, juce::uint8 selector,
                     const juce::File& audioFile)
{
    juce::MemoryBlock data;
    if (!audioFile.loadFileAsData (data))
    {
        std::cerr << "cannot read " << audioFile.getFullPathName() << "\n";
        return;
    }
    data.insert (&selector, 1, 0);
    writeSeed (corpus, name, data.getData(), data.getSize());
}

void writeStateSeed (const juce::File& corpus, const juce::String& name, const juce::String& xml)
{
    const auto block = state::stateBlockFromXmlText (xml);
    writeSeed (corpus, name, block.getData(), block.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    const juce::File corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    auto& processor = fuzz::sharedProcessor();
    fuzz::writeFixtures();

    // Audio: selector = index of the extension in the fuzzer's table
    // (0 ".wav", 1 ".aif", 2 ".aiff", 3 ".flac", 4 ".mp3", 5 ".WAV").
    const auto audioCorpus = corpus.getChildFile ("fuzz_audio_file");
    testing::TemporaryFolder temp;
    const auto drums = testing::synthesizeDrumPattern (120.0, 0.06, 8000.0, 2, 5);
    const auto mono = testing::synthesizeDrumPattern (100.0, 0.06, 11025.0, 1, 6);
    struct AudioSeed
    {
        const char* name;
        juce::uint8 selector;
        const juce::AudioBuffer<float>& audio;
        double rate;
        int bits;
    };
    const AudioSeed seeds[] = {
        { "pcm16_stereo.wav", 0, drums, 8000.0, 16 },   { "pcm24_mono.wav", 0, mono, 11025.0, 24 },
        { "float32_stereo.wav", 5, drums, 8000.0, 32 }, { "pcm16_mono.aiff", 2, mono, 11025.0, 16 },
        { "pcm24_stereo.aif", 1, drums, 8000.0, 24 },   { "pcm16_stereo.flac", 3, drums, 8000.0, 16 },
        { "pcm24_mono.flac", 3, mono, 11025.0, 24 }
    };
    for (const auto& seed : seeds)
    {
        const auto file = temp.file (seed.name);
        if (!testing::writeAudioFile (file, seed.audio, seed.rate, seed.bits))
            std::cerr << "cannot write " << seed.name << "\n";
        writeAudioSeed (audioCorpus, seed.name, seed.selector, file);
    }
    // A WAV stream named ".flac", as a renamed file would arrive.
    writeAudioSeed (audioCorpus, "wav_named_flac", 3, temp.file ("pcm16_stereo.wav"));
    // MP3 at low bit rates, to keep the seeds small: mono and stereo, constant and
    // variable bit rate, with the encoder-delay header and without it ("-t"). The
    // encoder leaves its header out of frames too small to hold it: 64 kb/s is the
    // least at which this mono one keeps it.
    struct Mp3Seed
    {
        const char* name;
        int channels;
        juce::StringArray options;
    };
    const Mp3Seed mp3Seeds[] = { { "mono_cbr.mp3", 1, { "-b", "64" } },
                                 { "stereo_vbr.mp3", 2, { "-V", "9" } },
                                 { "stereo_cbr_no_header.mp3", 2, { "-t", "-b", "32" } },
                                 { "mono_vbr_no_header.mp3", 1, { "-t", "-V", "9" } } };
    for (const auto& seed : mp3Seeds)
    {
        auto audio = testing::synthesizeDrumPattern (120.0, 0.3, 22050.0, seed.channels, 7);
        if (seed.channels == 2)
            audio.applyGain (1, 0, audio.getNumSamples(), 0.5f); // channels that differ
        const auto wav = temp.file (juce::String (seed.name) + ".wav");
        const auto mp3 = temp.file (seed.name);
        if (testing::writeAudioFile (wav, audio, 22050.0) && testing::encodeMp3 (wav, mp3, seed.options))
            writeAudioSeed (audioCorpus, seed.name, 4, mp3);
        else
            std::cerr << "cannot encode " << seed.name << " (is lame installed?)\n";
    }

    // States: a full set-up as the processor saves it, then hand-written documents
    // with hostile paths, an old version and absurd values.
    const auto stateCorpus = corpus.getChildFile ("fuzz_state");
    const auto fixture = [] (const char* name) { return fuzz::fixtureFolder().getChildFile (name); };
    int slot = 30;
    for (const char* name : { "a.wav", "b.aiff", "c.flac", "d.wav" })
        processor.loadSourceFileInternal (fixture (name), false, 96.0 + slot, slot, slot), slot -= 7;
    processor.masterControlParameter->setValueNotifyingHost (1.0f);
    processor.syncAllSourcesToBpm (123.0);
    juce::MemoryBlock full;
    processor.getStateInformation (full);
    writeSeed (stateCorpus, "full_setup", full.getData(), full.getSize());

    const auto source = [&] (const juce::String& path, const juce::String& extra = {})
    { return "<Source path=\"" + path + "\" " + extra + "/>"; };
    writeStateSeed (
        stateCorpus, "hostile_paths",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SlivverState version=\"10\">" +
            source (fixture ("pipe.wav").getFullPathName()) +
            source (fixture ("folder.wav").getFullPathName()) +
            source (fixture ("zero.wav").getFullPathName()) + source ("relative/a.wav") +
            source (fixture ("A.WAV").getFullPathName()) + source (fixture ("a.wav").getFullPathName()) +
            source (fixture ("a.wav").getFullPathName(), "parameterSlot=\"3\"") + "<Other/></SlivverState>");
    writeStateSeed (
        stateCorpus, "version_one",
        "<SlivverState chopDivision=\"-2\" seed=\"abc\" playRandomParts=\"0\">" +
            source (fixture ("b.aiff").getFullPathName(), "start=\"0.5\" stop=\"0.2\" gate=\"40\"") +
            "</SlivverState>");
    writeStateSeed (
        stateCorpus, "absurd_values",
        "<SlivverState version=\"10\" chopDivision=\"99\" seed=\"99999999999999999999\" "
        "syncTargetBpm=\"1e308\" masterVolume=\"-5\" eq3=\"nan\" eqBand7_5=\"inf\">" +
            source (fixture ("c.flac").getFullPathName(),
                    "bpm=\"-1e308\" colourIndex=\"2147483647\" parameterSlot=\"99\" "
                    "gainDb=\"1e9\" start=\"nan\" stop=\"-inf\" reverse=\"x\"") +
            source (fixture ("d.wav").getFullPathName(), "colourIndex=\"-7\" parameterSlot=\"-3\"") +
            "</SlivverState>");
    writeStateSeed (stateCorpus, "minimal", "<SlivverState/>");
    std::cout << "seeds written to " << corpus.getFullPathName() << std::endl;
    return 0;
}
