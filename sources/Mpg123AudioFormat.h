#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace slivver
{
/** Reads MPEG audio (".mp3") through libmpg123, in place of the framework's own MP3
    decoder, which is not compiled in.

    Decoding is gapless: where the encoder wrote its delay and padding (the LAME/Xing
    header), the reader delivers exactly the encoder's input; without that header it
    delivers every sample the decoder produces. The length is counted by parsing
    every frame before the reader is handed out, so it is the file's own and not a
    header's claim. The decoder reads only through the stream it is given, and a
    stream that holds no decodable frame yields no reader. Reading only. */
class Mpg123AudioFormat final : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** Null when the stream holds no MPEG audio; the stream is then deleted when
        `deleteStreamIfOpeningFails` is true. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    /** Always null: MP3 is never written. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;
    using juce::AudioFormat::createWriterFor;
};

} // namespace slivver
