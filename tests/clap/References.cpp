/*
 * Builds the references the CLAP tests compare against. It writes a demo set-up as XML and wraps
 * it in a length-prefixed state block. It runs shell commands through popen, capturing their
 * output, with arguments put in single quotes. It reads 16- or 24-bit PCM WAV files into float
 * channels, and parses tab-separated parameter rows. The functions share no state and can be
 * called in any order.
 */
#include "References.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

namespace slivver::clap_test
{
std::string demoSetUpXml (const std::string& demoFolder)
{
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<SlivverState version=\"10\" chopDivision=\"4\" seed=\"4242\" masterVolume=\"0.75\">"
        << "<Source path=\"" << demoFolder
        << "/drums_120bpm.wav\" bpm=\"120\" pitchRange=\"5\" stretch=\"40\""
        << " repeat=\"20\" gainDb=\"-3\"/>"
        << "<Source path=\"" << demoFolder << "/bass_100bpm.wav\" bpm=\"100\" reverse=\"30\" gate=\"70\"/>"
        << "</SlivverState>";
    return xml.str();
}

std::vector<std::uint8_t> stateBlock (const std::string& xml)
{
    // The block is a four-byte tag, then the XML length as four bytes with the lowest first, then
    // the XML and a closing zero byte; for 300 bytes of XML the length bytes are 0x2C, 0x01, 0, 0.
    std::vector<std::uint8_t> block{ 'V', 'C', '2', '!' };
    const auto length = (std::uint32_t) xml.size();
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((std::uint8_t) (length >> shift));
    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

bool runCommand (const std::string& commandLine, std::string& output)
{
    output.clear();
    FILE* pipe = popen (commandLine.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::array<char, 4096> chunk{};
    size_t count = 0;
    while ((count = fread (chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append (chunk.data(), count);
    const int status = pclose (pipe);
    // Succeeds only when the command exited normally with status 0; a command ended by a signal
    // fails, whatever output it wrote.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

std::string quoted (const std::string& text)
{
    std::string result = "'";
    // Inside single quotes the shell takes every character literally except a quote, so each quote
    // closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (const char c : text)
        result += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return result + "'";
}

WavSamples readWav (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (file)), {});
    auto u16 = [&] (size_t at) { return (unsigned) bytes[at] | (unsigned) bytes[at + 1] << 8; };
    auto u32 = [&] (size_t at) { return (std::uint32_t) (u16 (at) | u16 (at + 2) << 16); };

    WavSamples wav;
    // A missing or short file, or one that is not RIFF/WAVE, gives no channels.
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp (&bytes[8], "WAVE", 4) != 0)
        return wav;

    unsigned channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto size = u32 (at + 4);
        const size_t body = at + 8;
        if (std::memcmp (&bytes[at], "fmt ", 4) == 0 && body + 16 <= bytes.size())
        {
            channels = u16 (body + 2);
            wav.sampleRate = u32 (body + 4);
            bits = u16 (body + 14);
        }
        else if (std::memcmp (&bytes[at], "data", 4) == 0 && (bits == 16 || bits == 24) && channels > 0)
        {
            const unsigned width = bits / 8;
            // The frame count is capped by the bytes actually present, so a truncated data chunk
            // yields only the whole frames it holds.
            const size_t frames = std::min<size_t> (size, bytes.size() - body) / (width * channels);
            wav.channels.assign (channels, std::vector<float> (frames));
            for (size_t n = 0; n < frames; ++n)
                for (unsigned c = 0; c < channels; ++c)
                {
                    const size_t p = body + (n * channels + c) * width;
                    std::int32_t value = 0;
                    for (unsigned b = 0; b < width; ++b)
                        value |= (std::int32_t) bytes[p + b] << (8 * (b + 4 - width));
                    wav.channels[c][n] = (float) ((double) value / 2147483648.0);
                }
            return wav;
        }
        // Chunks are padded to an even length, so an odd size skips one byte more.
        at = body + size + (size & 1);
    }
    // Reached only when no data chunk came after a 16- or 24-bit fmt chunk, so the result has no
    // channels.
    wav.channels.clear();
    return wav;
}

std::vector<ParameterRow> parseParameterTable (const std::string& text)
{
    std::vector<ParameterRow> rows;
    std::istringstream lines (text);
    std::string line;
    while (std::getline (lines, line))
    {
        std::vector<std::string> fields;
        std::istringstream cells (line);
        for (std::string cell; std::getline (cells, cell, '\t');)
            fields.push_back (cell);
        // Lines without exactly eight tab-separated fields are skipped; std::stod throws on a
        // numeric field that does not parse.
        if (fields.size() != 8)
            continue;
        rows.push_back ({ fields[0], fields[1], std::stod (fields[2]), std::stod (fields[3]),
                          std::stod (fields[4]), fields[5], fields[6], fields[7] });
    }
    return rows;
}
} // namespace slivver::clap_test
