// wav-activity: where a recording sounds. Prints each channel's peak level, then the
// runs of sound: stretches where the loudest channel's level, measured in short
// windows, is within THRESHOLD dB of the recording's peak, with gaps shorter than
// GAP-MS closed.
//
//   wav-activity FILE [THRESHOLD-DB=-40] [GAP-MS=40] [WINDOW-MS=5]
//
// Output:  "channels N" / "length SECONDS" / "peak CHANNEL DBFS" / "run START END"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: wav-activity FILE [THRESHOLD-DB] [GAP-MS] [WINDOW-MS]\n";
        return 2;
    }
    const double thresholdDb = argc > 2 ? std::atof (argv[2]) : -40.0;
    const double gapMs = argc > 3 ? std::atof (argv[3]) : 40.0;
    const double windowMs = argc > 4 ? std::atof (argv[4]) : 5.0;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }

    const int channels = (int) reader->numChannels;
    const int length = (int) reader->lengthInSamples;
    const double rate = reader->sampleRate;
    juce::AudioBuffer<float> audio (channels, length);
    reader->read (&audio, 0, length, 0, true, true);

    std::cout << "channels " << channels << "\nlength " << length / rate << "\n";
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const float channelPeak = audio.getMagnitude (c, 0, length);
        peak = std::max (peak, channelPeak);
        std::cout << "peak " << c + 1 << " " << juce::Decibels::gainToDecibels (channelPeak, -200.0f) << "\n";
    }
    if (peak <= 0.0f)
        return 0;

    const int window = std::max (1, (int) std::lround (windowMs * 0.001 * rate));
    const float threshold = peak * juce::Decibels::decibelsToGain ((float) thresholdDb);
    const int maxGapWindows = (int) std::lround (gapMs / windowMs);

    int runStart = -1, runEnd = -1;
    const auto report = [&]
    {
        if (runStart >= 0)
            std::cout << "run " << runStart / rate << " " << runEnd / rate << "\n";
    };
    for (int start = 0; start + window <= length; start += window)
    {
        float level = 0.0f;
        for (int c = 0; c < channels; ++c)
            level = std::max (level, audio.getRMSLevel (c, start, window));
        if (level < threshold)
            continue;

        if (runStart >= 0 && start - runEnd > maxGapWindows * window)
        {
            report();
            runStart = -1;
        }
        if (runStart < 0)
            runStart = start;
        runEnd = start + window;
    }
    report();
    return 0;
}
