/*
 * Runs sordi through a shell on a Turtle file and splits each N-Triples line it prints into
 * subject, predicate and object terms. The fixture parses dsp.ttl once per suite and indexes the
 * triples by subject in a shared multimap. The lookup helpers then rebuild each lv2:Parameter with
 * its range and scale points, the way a host would, for the tests to compare against expected
 * values. The last test reparses every Turtle file in the bundle on its own, checking syntax
 * alone.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

// Reads the built LV2 bundle's description with an independent Turtle parser,
// Debian's sordi, and checks what an LV2 host reads from it: every choice
// parameter's scale points carry the values the plug-in uses for those choices.

namespace
{
// The bundle directory comes from the SLIVVER_LV2_BUNDLE preprocessor definition; every test reads
// its files from here.
const juce::File bundle{ SLIVVER_LV2_BUNDLE };

const juce::String rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
const juce::String rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
const juce::String rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
const juce::String lv2Parameter = "http://lv2plug.in/ns/lv2core#Parameter";
const juce::String lv2ScalePoint = "http://lv2plug.in/ns/lv2core#scalePoint";
const juce::String lv2Minimum = "http://lv2plug.in/ns/lv2core#minimum";
const juce::String lv2Maximum = "http://lv2plug.in/ns/lv2core#maximum";
const juce::String lv2Default = "http://lv2plug.in/ns/lv2core#default";

/** One RDF term as sordi writes it in N-Triples: an IRI, a blank node, or a
    literal's lexical form (its datatype dropped). */
struct Triple
{
    juce::String subject, predicate, object;
};

/** Reads one N-Triples term starting at `pos`; advances `pos` past it. */
juce::String readTerm (const juce::String& line, int& pos)
{
    // Terms are separated by spaces. When the line has run out, the empty string is returned, so a
    // short line yields empty terms rather than failing.
    while (pos < line.length() && line[pos] == ' ')
        ++pos;
    if (pos >= line.length())
        return {};

    if (line[pos] == '<')
    {
        const int end = line.indexOfChar (pos, '>');
        const auto iri = line.substring (pos + 1, end);
        pos = end + 1;
        return iri;
    }

    if (line[pos] == '"')
    {
        juce::String text;
        // Only \n and \t are translated. Any other escaped character is kept as written, so \"
        // yields a quote and does not end the literal.
        for (++pos; pos < line.length() && line[pos] != '"'; ++pos)
        {
            if (line[pos] == '\\' && pos + 1 < line.length())
            {
                const auto escaped = line[++pos];
                text << (escaped == 'n'   ? juce::String ("\n")
                         : escaped == 't' ? juce::String ("\t")
                                          : juce::String::charToString (escaped));
            }
            else
            {
                text << juce::String::charToString (line[pos]);
            }
        }
        ++pos; // closing quote
        // The datatype IRI or language tag is skipped, so "4"^^<...#integer> reads as the bare
        // text 4.
        if (line.substring (pos).startsWith ("^^<"))
            pos = line.indexOfChar (pos, '>') + 1;
        else if (pos < line.length() && line[pos] == '@')
            while (pos < line.length() && line[pos] != ' ')
                ++pos;
        return text;
    }

    // Anything else is taken as a blank node label such as _:b1, read up to the next space. This
    // keeps it usable as a subject key when the scale point's own triples are looked up.
    const int end = line.indexOfChar (pos, ' ');
    const auto blank = line.substring (pos, end);
    pos = end;
    return blank;
}

struct SordiResult
{
    std::vector<Triple> triples;
    juce::String errors;
    // Starts at 1 so that a shell that fails to start reads as a failed parse.
    juce::uint32 exitCode = 1;
};

SordiResult parseWithSordi (const juce::File& turtle)
{
    SordiResult result;
    const auto errorFile = juce::File::createTempFile (".sordi-errors");

    // sordi writes its syntax errors to stderr; a shell keeps them apart from the triples.
    juce::ChildProcess sordi;
    const auto command = "sordi -i turtle -o ntriples '" + turtle.getFullPathName() + "' 2>'" +
                         errorFile.getFullPathName() + "'";
    if (!sordi.start (juce::StringArray{ "/bin/sh", "-c", command }))
        return result;

    const auto output = sordi.readAllProcessOutput();
    // Reading the whole output first waits for the pipe to close. Waiting afterwards then collects
    // the exit code.
    sordi.waitForProcessToFinish (60000);
    result.exitCode = sordi.getExitCode();
    result.errors = errorFile.loadFileAsString();
    errorFile.deleteFile();

    // Each line holds one triple. Whatever follows the third term, such as the closing " .", is
    // ignored.
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.trim().isEmpty())
            continue;
        int pos = 0;
        Triple t;
        t.subject = readTerm (line, pos);
        t.predicate = readTerm (line, pos);
        t.object = readTerm (line, pos);
        result.triples.push_back (t);
    }
    return result;
}

/** The description as a host sees it: parameters by label, with range and scale points. */
struct ParameterDescription
{
    juce::String iri;
    double minimum = 0.0, maximum = 0.0, defaultValue = 0.0;
    std::map<juce::String, double> scalePoints; // label -> value
};

class Lv2Description : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE (bundle.getChildFile ("dsp.ttl").existsAsFile()) << bundle.getFullPathName();
        auto parsed = parseWithSordi (bundle.getChildFile ("dsp.ttl"));
        // Checked before any lookup: with no sordi installed, every test in the suite fails here
        // with the captured stderr.
        ASSERT_EQ (parsed.exitCode, 0u) << "sordi failed (installed?): " << parsed.errors;
        // Keyed by subject, so equal_range in objects() finds all triples about one node without
        // scanning.
        triples = new std::multimap<juce::String, Triple>();
        for (auto& t : parsed.triples)
            triples->emplace (t.subject, std::move (t));
    }

    static void TearDownTestSuite()
    {
        delete triples;
        triples = nullptr;
    }

    // Collects the object of every triple with this subject and predicate, in multimap order,
    // keeping duplicates.
    static std::vector<juce::String> objects (const juce::String& subject, const juce::String& predicate)
    {
        std::vector<juce::String> found;
        const auto [first, last] = triples->equal_range (subject);
        for (auto it = first; it != last; ++it)
            if (it->second.predicate == predicate)
                found.push_back (it->second.object);
        return found;
    }

    // Expects exactly one value. When none is found it returns NaN, so any later equality check on
    // it fails instead of matching 0.
    static double number (const juce::String& subject, const juce::String& predicate)
    {
        const auto values = objects (subject, predicate);
        EXPECT_EQ (values.size(), 1u) << subject << " " << predicate;
        return values.empty() ? std::nan ("") : values.front().getDoubleValue();
    }

    // Each subject with rdf:type lv2:Parameter becomes one entry. Its scale points are blank nodes
    // whose label and value come from their own triples.
    static std::vector<ParameterDescription> parameters()
    {
        std::vector<ParameterDescription> result;
        for (const auto& [subject, t] : *triples)
        {
            if (t.predicate != rdfType || t.object != lv2Parameter)
                continue;

            ParameterDescription p;
            p.iri = t.subject;
            p.minimum = number (t.subject, lv2Minimum);
            p.maximum = number (t.subject, lv2Maximum);
            p.defaultValue = number (t.subject, lv2Default);
            for (const auto& point : objects (t.subject, lv2ScalePoint))
            {
                const auto labels = objects (point, rdfsLabel);
                const auto values = objects (point, rdfValue);
                EXPECT_EQ (labels.size(), 1u);
                EXPECT_EQ (values.size(), 1u);
                // Points keyed by label: two points with the same label collapse into one map
                // entry, and the later value wins.
                if (!labels.empty() && !values.empty())
                    p.scalePoints[labels.front()] = values.front().getDoubleValue();
            }
            result.push_back (p);
        }
        return result;
    }

    // A parameter that carries this label twice is pushed twice, so callers that assert one match
    // also catch duplicate labels.
    static std::vector<ParameterDescription> parametersLabelled (const juce::String& label)
    {
        std::vector<ParameterDescription> result;
        for (const auto& p : parameters())
            for (const auto& l : objects (p.iri, rdfsLabel))
                if (l == label)
                    result.push_back (p);
        return result;
    }

    // Shared by every test in the suite; it is only valid between SetUpTestSuite and
    // TearDownTestSuite.
    static inline std::multimap<juce::String, Triple>* triples = nullptr; // by subject
};

TEST_F (Lv2Description, ChopSizeChoicesCarryTheirChoiceIndex)
{
    const auto chop = parametersLabelled ("Chop Size");
    ASSERT_EQ (chop.size(), 1u);
    EXPECT_EQ (chop[0].minimum, 0.0);
    EXPECT_EQ (chop[0].maximum, 4.0);
    EXPECT_EQ (chop[0].defaultValue, 3.0);

    const std::map<juce::String, double> expected{
        { "2/1", 0 }, { "1", 1 }, { "1/2", 2 }, { "1/4", 3 }, { "1/8", 4 }
    };
    EXPECT_EQ (chop[0].scalePoints, expected);
}

TEST_F (Lv2Description, EveryFilterTypeChoiceCarriesItsChoiceIndex)
{
    const std::map<juce::String, double> expected{ { "Bell", 0 },      { "High Pass", 1 },  { "Low Pass", 2 },
                                                   { "Low Shelf", 3 }, { "High Shelf", 4 }, { "Notch", 5 } };

    for (int band = 1; band <= 8; ++band)
    {
        // Band numbers are zero-padded to two digits, so band 3 gives "Output EQ Band 03 Filter
        // Type".
        const auto label = "Output EQ Band " + juce::String (band).paddedLeft ('0', 2) + " Filter Type";
        const auto type = parametersLabelled (label);
        ASSERT_EQ (type.size(), 1u) << label;
        EXPECT_EQ (type[0].minimum, 0.0) << label;
        EXPECT_EQ (type[0].maximum, 5.0) << label;
        EXPECT_EQ (type[0].defaultValue, 0.0) << label;
        EXPECT_EQ (type[0].scalePoints, expected) << label;
    }
}

TEST_F (Lv2Description, EveryScalePointIsAValueOfItsParameter)
{
    const auto all = parameters();
    EXPECT_EQ (all.size(), 407u);

    int withScalePoints = 0, switches = 0;
    for (const auto& p : all)
    {
        if (p.scalePoints.empty())
            continue;
        ++withScalePoints;

        // The points span the range, one per step, none twice.
        std::set<double> values;
        for (const auto& [label, value] : p.scalePoints)
        {
            EXPECT_GE (value, p.minimum) << p.iri << " " << label;
            EXPECT_LE (value, p.maximum) << p.iri << " " << label;
            EXPECT_EQ (value, std::round (value)) << p.iri << " " << label;
            values.insert (value);
        }
        // The set drops repeated values, so a size smaller than the map means two labels share one
        // value.
        EXPECT_EQ (values.size(), p.scalePoints.size()) << p.iri;
        EXPECT_EQ (*values.begin(), p.minimum) << p.iri;
        EXPECT_EQ (*values.rbegin(), p.maximum) << p.iri;
        // Distinct integers that lie in [minimum, maximum] and number maximum - minimum + 1 must
        // cover every step. For Chop Size, 0..4 needs all five values 0, 1, 2, 3, 4.
        EXPECT_EQ ((double) values.size(), p.maximum - p.minimum + 1.0) << p.iri;

        // A host shows the default by its label: it must be one of the points.
        EXPECT_EQ (values.count (p.defaultValue), 1u) << p.iri;

        // A switch is any parameter with exactly two points, one of them labelled "On".
        if (p.scalePoints.size() == 2 && p.scalePoints.count ("On") == 1)
        {
            ++switches;
            EXPECT_EQ (p.scalePoints.at ("Off"), 0.0) << p.iri;
            EXPECT_EQ (p.scalePoints.at ("On"), 1.0) << p.iri;
        }
    }

    // 32 source switches, random parts, master control, EQ on, 8 band switches,
    // declick; chop size and 8 filter types.
    EXPECT_EQ (switches, 32 + 1 + 1 + 1 + 8 + 1);
    // Of the 53 parameters with scale points, 44 are switches, plus Chop Size and 8 filter types.
    EXPECT_EQ (withScalePoints, switches + 1 + 8);
}

TEST (Lv2Bundle, EveryTurtleFileParses)
{
    int files = 0;
    // Not recursive: only .ttl files directly inside the bundle are counted.
    for (const auto& entry : juce::RangedDirectoryIterator (bundle, false, "*.ttl", juce::File::findFiles))
    {
        ++files;
        const auto parsed = parseWithSordi (entry.getFile());
        EXPECT_EQ (parsed.exitCode, 0u) << entry.getFile().getFileName() << ": " << parsed.errors;
        // Checked apart from the exit code, so warnings printed with a zero status also fail.
        EXPECT_TRUE (parsed.errors.trim().isEmpty())
            << entry.getFile().getFileName() << ": " << parsed.errors;
        EXPECT_FALSE (parsed.triples.empty()) << entry.getFile().getFileName();
    }
    EXPECT_EQ (files, 3); // manifest.ttl, dsp.ttl, ui.ttl
}
} // namespace
