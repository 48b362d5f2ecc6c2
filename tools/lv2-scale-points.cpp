// lv2-scale-points: corrects the scale points in the dsp.ttl of an LV2 bundle
// written by JUCE 7.0.5.
//
// JUCE describes each discrete parameter with its real range (a choice of n items
// runs from 0 to n - 1) but writes the values of its scale points normalised to
// 0..1, so hosts label the wrong values ("Chop Size" 0.25 = "1") or none at all.
// A parameter's value is what the wrapper sends over patch:Set, convertFrom0to1 of
// the normalised value; for JUCE's discrete parameters (choice, bool, int) that map
// is linear, so the k-th of n scale points is minimum + k (maximum - minimum) / (n - 1).
// The labels are already right, written in the same order.
//
// Run after the bundle is written (a post-build step); running it again changes
// nothing. Usage: lv2-scale-points path/to/dsp.ttl

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string formatValue (double value)
{
    if (std::abs (value - std::round (value)) < 1.0e-9 && std::abs (value) < 1.0e15)
        return std::to_string ((long long) std::llround (value));

    char text[64];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

bool readNumber (const std::string& block, const std::regex& pattern, double& value)
{
    std::smatch match;
    if (!std::regex_search (block, match, pattern))
        return false;
    value = std::stod (match[1].str());
    return true;
}

/** Rewrites the scale point values of one subject's block; false when a block with
    scale points lacks a usable range. */
bool fixBlock (std::string& block)
{
    static const std::regex parameter (R"(\ba lv2:Parameter\b)");
    static const std::regex minimum (R"(lv2:minimum\s+([-+0-9.eE]+))");
    static const std::regex maximum (R"(lv2:maximum\s+([-+0-9.eE]+))");
    static const std::regex value (R"((rdf:value\s+)([-+0-9.eE]+))");

    if (block.find ("lv2:scalePoint") == std::string::npos || !std::regex_search (block, parameter))
        return true;

    double low = 0.0, high = 0.0;
    if (!readNumber (block, minimum, low) || !readNumber (block, maximum, high))
        return false;

    const auto count =
        std::distance (std::sregex_iterator (block.begin(), block.end(), value), std::sregex_iterator());
    if (count < 2)
        return true;

    std::string fixed;
    long index = 0;
    auto last = block.cbegin();
    for (std::sregex_iterator it (block.begin(), block.end(), value), end; it != end; ++it, ++index)
    {
        const auto& match = *it;
        fixed.append (last, match[0].first);
        fixed += match[1].str();
        fixed += formatValue (low + (high - low) * (double) index / (double) (count - 1));
        last = match[0].second;
    }
    fixed.append (last, block.cend());
    block = fixed;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lv2-scale-points path/to/dsp.ttl\n";
        return 2;
    }

    std::ifstream in (argv[1], std::ios::binary);
    if (!in)
    {
        std::cerr << "lv2-scale-points: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream contents;
    contents << in.rdbuf();
    in.close();
    const std::string text = contents.str();

    // JUCE separates the subjects' descriptions with blank lines.
    std::string result;
    int fixedBlocks = 0;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ("\n\n", start);
        end = end == std::string::npos ? text.size() : end + 2;
        std::string block = text.substr (start, end - start);
        const auto before = block;
        if (!fixBlock (block))
        {
            std::cerr << "lv2-scale-points: a parameter with scale points has no range in " << argv[1]
                      << "\n";
            return 1;
        }
        fixedBlocks += block != before ? 1 : 0;
        result += block;
        start = end;
    }

    if (result != text)
    {
        std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
        if (!(out << result) || !out.flush())
        {
            std::cerr << "lv2-scale-points: cannot write " << argv[1] << "\n";
            return 1;
        }
    }

    std::cout << "lv2-scale-points: corrected " << fixedBlocks << " parameters in " << argv[1] << "\n";
    return 0;
}
