#include "sources/Mpg123AudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace slivver
{
namespace
{
const char* const mp3FormatName = "MP3 file";

// A decoder may announce a new output format more than once in a row (after a seek,
// say); more than this without a sample in between is a stream going nowhere.
constexpr int maxFormatNoticesInARow = 4;

bool libraryReady()
{
    // Needed by older releases of the library and harmless in newer ones; once per process.
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

/** The library's input: plain reads and seeks on the reader's stream, so that the
    decoder sees the same regular file the loader opened and nothing else. */
mpg123_ssize_t readFromStream (void* stream, void* destination, size_t bytes)
{
    auto* input = static_cast<juce::InputStream*> (stream);
    const auto wanted = (int) std::min<size_t> (bytes, (size_t) std::numeric_limits<int>::max());
    const int got = input->read (destination, wanted);
    return got < 0 ? -1 : (mpg123_ssize_t) got;
}

off_t seekInStream (void* stream, off_t offset, int whence)
{
    auto* input = static_cast<juce::InputStream*> (stream);
    const juce::int64 length = input->getTotalLength();

    juce::int64 base = 0;
    if (whence == SEEK_CUR)
        base = input->getPosition();
    else if (whence == SEEK_END)
        base = length;
    else if (whence != SEEK_SET)
        return -1;

    // Only positions inside the file: seeking past its end would only lead to reads
    // that return nothing, and an unknown length cannot be seeked from.
    if (base < 0 || (offset > 0 && base > std::numeric_limits<juce::int64>::max() - (juce::int64) offset))
        return -1;
    const juce::int64 target = base + (juce::int64) offset;
    if (target < 0 || length < 0 || target > length || !input->setPosition (target))
        return -1;
    return (off_t) target;
}

class Mpg123Reader final : public juce::AudioFormatReader
{
public:
    explicit Mpg123Reader (juce::InputStream* stream)
        : juce::AudioFormatReader (stream, mp3FormatName)
    {
    }

    ~Mpg123Reader() override
    {
        if (handle != nullptr)
            mpg123_delete (handle);
    }

    /** Finds the audio, fixes its format and counts its samples. False when the
        stream holds no MPEG audio frame. */
    bool open()
    {
        if (input == nullptr || !libraryReady())
            return false;

        int error = MPG123_OK;
        handle = mpg123_new (nullptr, &error);
        if (handle == nullptr)
            return false;

        // Gapless: the encoder's delay and padding are cut off. No stitched streams:
        // a header that changes the rate or channel count mid-file ends the audio.
        // Tags are skipped unread (a tag's size field is not an allocation we make),
        // and the file's own rate is delivered, never a resampled one.
        mpg123_param (handle, MPG123_ADD_FLAGS,
                      MPG123_GAPLESS | MPG123_QUIET | MPG123_NO_FRANKENSTEIN | MPG123_SKIP_ID3V2, 0.0);
        mpg123_param (handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE | MPG123_FLOAT_FALLBACK, 0.0);

        // Float output at whatever rate the file has, mono or stereo as it is.
        mpg123_format_none (handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates (&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        if (mpg123_replace_reader_handle (handle, readFromStream, seekInStream, nullptr) != MPG123_OK ||
            mpg123_open_handle (handle, input) != MPG123_OK)
            return false;

        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
            channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32)
            return false;

        // The first frame's format is the file's: the output never changes after it.
        mpg123_format_none (handle);
        if (mpg123_format (handle, rate, channels, encoding) != MPG123_OK)
            return false;

        // A header's length is a claim; counting every frame gives the real one, and
        // with the encoder's delay and padding taken off, the gapless one.
        if (mpg123_scan (handle) != MPG123_OK)
            return false;
        const off_t length = mpg123_length (handle);
        if (length <= 0 || mpg123_seek (handle, 0, SEEK_SET) != 0)
            return false;

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = (juce::int64) length;
        nextSample = 0;
        return true;
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (numSamples <= 0)
            return true;

        int done = 0;
        bool ok = true;

        if (startSampleInFile >= 0 && startSampleInFile < lengthInSamples && seekTo (startSampleInFile))
            ok = decode (destSamples, numDestChannels, startOffsetInDestBuffer, numSamples, done);
        else
            ok = startSampleInFile >= lengthInSamples;

        // Past the end, and after a failure, the rest is silence.
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr)
                std::fill_n (reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer + done,
                             numSamples - done, 0.0f);
        return ok;
    }

private:
    bool seekTo (juce::int64 sample)
    {
        if (sample == nextSample)
            return true;
        const off_t at = mpg123_seek (handle, (off_t) sample, SEEK_SET);
        if (at < 0)
            return false;
        nextSample = (juce::int64) at;
        return nextSample == sample;
    }

    /** Decodes up to `numSamples` frames into the destination; `done` counts those
        written. False when the decoder failed. */
    bool decode (int* const* destSamples, int numDestChannels, int startOffset, int numSamples, int& done)
    {
        const int channels = (int) numChannels;
        interleaved.resize ((size_t) numSamples * (size_t) channels);
        int formatNotices = 0;

        while (done < numSamples)
        {
            const size_t wantedBytes = (size_t) (numSamples - done) * (size_t) channels * sizeof (float);
            size_t gotBytes = 0;
            const int result = mpg123_read (handle, interleaved.data(), wantedBytes, &gotBytes);

            const int frames = (int) std::min<size_t> (gotBytes / (sizeof (float) * (size_t) channels),
                                                       (size_t) (numSamples - done));
            for (int c = 0; c < numDestChannels; ++c)
            {
                if (destSamples[c] == nullptr)
                    continue;
                auto* out = reinterpret_cast<float*> (destSamples[c]) + startOffset + done;
                if (c < channels)
                    for (int n = 0; n < frames; ++n)
                        out[n] = interleaved[(size_t) (n * channels + c)];
                else
                    std::fill_n (out, frames, 0.0f);
            }
            done += frames;
            nextSample += frames;

            if (result == MPG123_DONE)
                return true;
            if (result == MPG123_NEW_FORMAT)
            {
                // The format is fixed at open, so this only repeats it.
                if (++formatNotices > maxFormatNoticesInARow)
                    return false;
                continue;
            }
            if (result != MPG123_OK || frames == 0)
                return false;
            formatNotices = 0;
        }
        return true;
    }

    mpg123_handle* handle = nullptr;
    juce::int64 nextSample = 0; // the sample the next mpg123_read delivers
    std::vector<float> interleaved;
};
} // namespace

Mpg123AudioFormat::Mpg123AudioFormat()
    : juce::AudioFormat (mp3FormatName, ".mp3")
{
}

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths()
{
    return {};
}

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mpg123Reader> (sourceStream);
    if (reader->open())
        return reader.release();

    // The reader owns the stream; a caller that keeps it on failure gets it back.
    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

juce::AudioFormatWriter* Mpg123AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                             const juce::StringPairArray&, int)
{
    return nullptr;
}

} // namespace slivver
