/*
 * Checks the host-visible parameter list of a fresh processor against a table built independently
 * of it. The list holds 352 per-source entries (32 slots of 11), then the global playback
 * controls, the output EQ and the output stage, 407 in all. The table generator expands one row
 * set per source slot and per EQ band, so index, ID, display name, kind, range, step, default and
 * unit are compared entry by entry. Further tests check the range skews and the pointers the
 * processor keeps to particular parameters, including EQ entries that bands share. Others check
 * the fixed answers, the bus layouts and the initial atomic state.
 */
#include <gtest/gtest.h>

#include "engine/SlivverAudioProcessor.h"

#include <cmath>
#include <vector>

// The host-visible parameter list is a contract with saved projects and host
// automation: every index, ID, name, type, range, default and label is checked
// against a table written out here independently of the processor's own tables.

namespace
{
// kindOf derives this from the parameter's concrete class; anything that is not bool, choice or
// int counts as floating.
enum class Kind
{
    boolean,
    floating,
    choice,
    integer
};

// One expected parameter. The step is compared only for floating kinds, and numChoices only for
// choices.
struct Expected
{
    int index;
    juce::String id;
    juce::String name;
    Kind kind;
    float minValue, maxValue, step, defaultValue;
    juce::String label;
    int numChoices = 0;
};

std::vector<Expected> expectedLayout()
{
    struct SourceRow
    {
        const char* suffix;
        const char* name;
        Kind kind;
        float minValue, maxValue, step, defaultValue;
        const char* label;
    };
    // The rows are in Control order, so row k is control k in every slot; for example gain is 5
    // and gate is 3.
    const SourceRow sourceRows[] = {
        { "enabled", "Enabled", Kind::boolean, 0, 1, 1, 1, "" },
        { "bpm", "BPM", Kind::floating, 0, 999, 0.01f, 0, "BPM" },
        { "reverse", "Reverse", Kind::floating, 0, 100, 1, 0, "%" },
        { "gate", "Gate", Kind::floating, 0, 100, 1, 100, "%" },
        { "probability", "Probability", Kind::floating, 0, 100, 1, 100, "%" },
        { "gain", "Gain", Kind::floating, -24, 12, 0.1f, 0, "dB" },
        { "pitch", "Pitch Range", Kind::floating, 0, 12, 1, 0, "st" },
        { "stretch", "Stretch", Kind::floating, 0, 100, 1, 0, "%" },
        { "repeat", "Repeat", Kind::floating, 0, 100, 1, 0, "%" },
        { "start", "Start", Kind::floating, 0, 1, 0.0001f, 0, "" },
        { "stop", "Stop", Kind::floating, 0, 1, 0.0001f, 1, "" },
    };

    std::vector<Expected> rows;
    int index = 0;
    // Source IDs use the plain slot number and names use a two-digit one: slot 1 gives
    // source_1_bpm and "Source 01 - BPM". The rows of slot n start at index (n - 1) * 11.
    for (int n = 1; n <= 32; ++n)
        for (const auto& row : sourceRows)
            rows.push_back ({ index++, "source_" + juce::String (n) + "_" + row.suffix,
                              "Source " + juce::String (n).paddedLeft ('0', 2) + " - " + row.name, row.kind,
                              row.minValue, row.maxValue, row.step, row.defaultValue, row.label });

    // The global controls take indices 352..356 after the source entries. Chop size has five
    // choices, and index 3 is the default.
    rows.push_back ({ index++, "chop_size", "Chop Size", Kind::choice, 0, 4, 1, 3, "", 5 });
    rows.push_back ({ index++, "seed", "Seed", Kind::integer, 1, 1000000000, 1, 1337, "" });
    rows.push_back ({ index++, "play_random_parts", "Play Random Parts", Kind::boolean, 0, 1, 1, 1, "" });
    rows.push_back ({ index++, "master_control", "Master Control", Kind::boolean, 0, 1, 1, 0, "" });
    rows.push_back ({ index++, "output_eq_enabled", "Output EQ Enabled", Kind::boolean, 0, 1, 1, 1, "" });

    const struct
    {
        const char* key;
        const char* title;
        float frequency, width;
    } lowMidHigh[] = { { "low", "Low", 120, 0.8f },
                       { "mid", "Mid", 1000, 1 },
                       { "high", "High", 8000, 0.8f } };
    // Low, mid and high share the ranges 30..19000 Hz, -18..18 dB and 0.3..5 Q, and a step of 0
    // means continuous. They take indices 357..365.
    for (const auto& band : lowMidHigh)
    {
        const juce::String id = juce::String ("eq_") + band.key + "_";
        const juce::String name = juce::String ("Output EQ ") + band.title + " ";
        rows.push_back ({ index++, id + "frequency", name + "Frequency", Kind::floating, 30, 19000, 0,
                          band.frequency, "Hz" });
        rows.push_back ({ index++, id + "gain", name + "Gain", Kind::floating, -18, 18, 0, 0, "dB" });
        rows.push_back (
            { index++, id + "width", name + "Width", Kind::floating, 0.3f, 5, 0, band.width, "Q" });
    }

    // Defaults for bands 4..8 only; band b reads entry b - 4.
    const float upperFrequencies[] = { 250, 1500, 3500, 7000, 12000 };
    // Bands 1..3 list only active, type and range, because their frequency, gain and width are the
    // low/mid/high objects above. Bands 4..8 add three of their own, giving 3 * 3 + 5 * 6 = 39
    // entries at 366..404. Only bands 1..3 are active by default.
    for (int b = 1; b <= 8; ++b)
    {
        const juce::String id = "eq_band_" + juce::String (b) + "_";
        const juce::String name = "Output EQ Band " + juce::String (b).paddedLeft ('0', 2) + " ";
        rows.push_back (
            { index++, id + "active", name + "Enabled", Kind::boolean, 0, 1, 1, b <= 3 ? 1.0f : 0.0f, "" });
        rows.push_back ({ index++, id + "type", name + "Filter Type", Kind::choice, 0, 5, 1, 0, "", 6 });
        if (b > 3)
        {
            rows.push_back ({ index++, id + "frequency", name + "Frequency", Kind::floating, 30, 19000, 0,
                              upperFrequencies[b - 4], "Hz" });
            rows.push_back ({ index++, id + "gain", name + "Gain", Kind::floating, -18, 18, 0, 0, "dB" });
            rows.push_back ({ index++, id + "width", name + "Q", Kind::floating, 0.3f, 5, 0, 1, "Q" });
        }
        rows.push_back (
            { index++, id + "range", name + "Dynamic Range", Kind::floating, -12, 12, 0, 0, "dB" });
    }

    // The last two entries sit at 405 and 406.
    rows.push_back ({ index++, "master_volume", "Master Volume", Kind::floating, -60, 12, 0.1f, 0, "dB" });
    rows.push_back ({ index++, "declick_enabled", "Declick Enabled", Kind::boolean, 0, 1, 1, 1, "" });
    return rows;
}

// The three classes tested are separate JUCE parameter types, so the order of the casts does not
// change the result.
Kind kindOf (juce::AudioProcessorParameter* parameter)
{
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        return Kind::boolean;
    if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        return Kind::choice;
    if (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)
        return Kind::integer;
    return Kind::floating;
}
} // namespace

TEST (ParameterLayout, EveryParameterMatchesTheTable)
{
    SlivverAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto expected = expectedLayout();

    // Both counts are asserted first, so a mismatch stops the test before indexing past the end.
    ASSERT_EQ (expected.size(), 407u);
    ASSERT_EQ (parameters.size(), 407);

    for (const auto& row : expected)
    {
        SCOPED_TRACE (row.id);
        // Looked up by the table's own index, so a parameter in the wrong position fails on its
        // ID.
        auto* parameter = parameters[row.index];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (parameter->getParameterIndex(), row.index);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // A length limit of 100 keeps names from being shortened before the comparison.
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (kindOf (parameter), row.kind);
        EXPECT_EQ (parameter->getLabel(), row.label);

        const auto& range = ranged->getNormalisableRange();
        if (row.kind == Kind::floating)
        {
            EXPECT_FLOAT_EQ (range.start, row.minValue);
            EXPECT_FLOAT_EQ (range.end, row.maxValue);
            EXPECT_FLOAT_EQ (range.interval, row.step);
        }
        // Integer ranges are compared only at their ends; the table records no interval for them.
        if (row.kind == Kind::integer)
        {
            EXPECT_FLOAT_EQ (range.start, row.minValue);
            EXPECT_FLOAT_EQ (range.end, row.maxValue);
        }
        if (row.kind == Kind::choice)
        {
            EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (parameter)->choices.size(), row.numChoices);
        }

        // The tolerance grows with the value, abs(default) * 1e-5 + 1e-4. For the seed default of
        // 1337 it allows about 0.0135, because a value carried through a 0..1 float over a range
        // up to 1e9 loses precision.
        const float defaultValue = ranged->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_NEAR (defaultValue, row.defaultValue, std::abs (row.defaultValue) * 1.0e-5f + 1.0e-4f);
        // A fresh processor must also hold each default as its current value.
        EXPECT_NEAR (ranged->convertFrom0to1 (parameter->getValue()), row.defaultValue,
                     std::abs (row.defaultValue) * 1.0e-5f + 1.0e-4f);
    }
}

// The low/mid/high parameters (357..365) are skewed so that a centre value sits at normalised 0.5:
// 1000 Hz for frequencies, Q 1 for widths and 0 dB for gains.
TEST (ParameterLayout, SkewPutsCentreValuesAtMidTravel)
{
    SlivverAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    for (int index = 357; index <= 365; ++index)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        SCOPED_TRACE (id);
        const float centre = id.endsWith ("frequency") ? 1000.0f : id.endsWith ("width") ? 1.0f : 0.0f;
        EXPECT_NEAR (ranged->convertTo0to1 (centre), 0.5f, 1.0e-5f);
    }

    // The band frequencies of bands 4..8 stay linear.
    auto* band4Frequency = dynamic_cast<juce::RangedAudioParameter*> (parameters[377]);
    EXPECT_EQ (band4Frequency->getParameterID(), "eq_band_4_frequency");
    EXPECT_FLOAT_EQ (band4Frequency->getNormalisableRange().skew, 1.0f);
    auto* lowFrequency = dynamic_cast<juce::RangedAudioParameter*> (parameters[357]);
    // JUCE's centre-based skew is log(0.5) / log((centre - start) / (end - start)). Here (1000 -
    // 30) / (19000 - 30) = 0.0511, which gives 0.2331.
    EXPECT_NEAR (lowFrequency->getNormalisableRange().skew, 0.2331f, 1.0e-4f);
    auto* lowWidth = dynamic_cast<juce::RangedAudioParameter*> (parameters[359]);
    // For the width, (1 - 0.3) / (5 - 0.3) = 0.1489 gives a skew of 0.3640.
    EXPECT_NEAR (lowWidth->getNormalisableRange().skew, 0.3640f, 1.0e-4f);
}

// sourceParameters[slot][k] must be entry slot * 11 + k, and each named pointer must match its
// fixed index in the list.
TEST (ParameterLayout, MemberPointersAndSharedEqEntries)
{
    SlivverAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    for (int slot = 0; slot < 32; ++slot)
        for (int k = 0; k < 11; ++k)
            EXPECT_EQ (processor.sourceParameters[slot][k], parameters[slot * 11 + k]);

    EXPECT_EQ (processor.chopSizeParameter, parameters[352]);
    EXPECT_EQ (processor.seedParameter, parameters[353]);
    EXPECT_EQ (processor.playRandomPartsParameter, parameters[354]);
    EXPECT_EQ (processor.masterControlParameter, parameters[355]);
    EXPECT_EQ (processor.masterVolumeParameter, parameters[405]);
    EXPECT_EQ (processor.declickParameter, parameters[406]);

    // eqParameters starts with the EQ switch (356) and the nine low/mid/high objects (357..365).
    // From entry 10 on it holds six entries per band in the order active, type, frequency, gain,
    // width, range.
    for (int entry = 0; entry < 10; ++entry)
        EXPECT_EQ (processor.eqParameters[entry], parameters[356 + entry]);

    // Bands 1..3 use the low/mid/high frequency, gain and width objects.
    for (int band = 0; band < 3; ++band)
        for (int k = 2; k <= 4; ++k)
            EXPECT_EQ (processor.eqParameters[10 + band * 6 + k],
                       processor.eqParameters[1 + band * 3 + (k - 2)]);

    // Band 1's active and range entries map to 366 and 368, because its frequency, gain and width
    // have no index of their own.
    EXPECT_EQ (processor.eqParameters[10], parameters[366]); // band 1 active
    EXPECT_EQ (processor.eqParameters[15], parameters[368]); // band 1 range
    // Band 4 starts at 10 + 3 * 6 = 28 and is the first band with its own frequency, gain and
    // width. Band 8's range is the last entry, 10 + 7 * 6 + 5 = 57, at index 404.
    EXPECT_EQ (processor.eqParameters[28], parameters[375]); // band 4 active
    EXPECT_EQ (processor.eqParameters[57], parameters[404]); // band 8 range
}

// Only program 0 has a name; other indices, including -1, return an empty string. The processor
// accepts MIDI, produces none and reports no tail.
TEST (ProcessorShell, FixedAnswers)
{
    SlivverAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quillon - Slivver (v1.1)");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (1), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    // One output bus and no input bus, stereo by default.
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (ProcessorShell, BusLayouts)
{
    SlivverAudioProcessor processor;
    const struct
    {
        juce::AudioChannelSet output;
        bool hasOutput;
        bool supported;
    } cases[] = {
        { juce::AudioChannelSet::stereo(), true, true },
        { juce::AudioChannelSet::mono(), true, true },
        { juce::AudioChannelSet::create5point1(), true, false },
        { juce::AudioChannelSet::quadraphonic(), true, false },
        { {}, false, false },
    };

    // Only mono or stereo on a single output bus is accepted, and a layout with no output bus is
    // refused.
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasOutput)
            layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.output.getDescription();
    }
}

// chopDivision 3 and seed 1337 match the chop_size and seed defaults in the table. Retrigger and
// reseed start raised, the slice starts inactive, and no source is playing (-1).
TEST (ProcessorShell, DefaultAtomics)
{
    SlivverAudioProcessor processor;
    EXPECT_EQ (processor.hostBpm.load(), 120.0);
    EXPECT_EQ (processor.syncTargetBpm.load(), 0.0);
    EXPECT_EQ (processor.chopDivision.load(), 3);
    EXPECT_EQ (processor.seed.load(), 1337);
    EXPECT_EQ (processor.pendingSeed.load(), 1337);
    EXPECT_TRUE (processor.reseedPending.load());
    EXPECT_TRUE (processor.retriggerPending.load());
    EXPECT_TRUE (processor.playRandomParts.load());
    EXPECT_FALSE (processor.masterControl.load());
    EXPECT_FALSE (processor.propagatingMasterControl.load());
    for (auto& pending : processor.pendingMasterValues)
        EXPECT_EQ (pending.load(), -1.0f);
    EXPECT_FALSE (processor.sliceActive.load());
    EXPECT_FALSE (processor.notesHeld.load());
    EXPECT_EQ (processor.playingSourceIndex.load(), -1);
    EXPECT_EQ (processor.currentParameterSlot.load(), -1);
    EXPECT_EQ (processor.nextColourIndex, 0);
    EXPECT_EQ (processor.velocityGain, 1.0f);
}
