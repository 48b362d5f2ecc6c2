/*
 * Builds the processor and its full parameter set. The constructor clears the pending Master
 * Control values, registers the source audio formats and then creates every parameter in one fixed
 * order, so that each parameter's host index matches the layout constants used elsewhere.
 * createParameters adds, in order, the eleven controls of each source slot, four global controls,
 * the EQ switch with its low/mid/high floats, eight EQ bands, master volume and declick. It then
 * asserts the total. Only the parameters up to masterControlIndex get this processor as their
 * listener, and the destructor detaches exactly that range.
 */
#include "engine/SlivverAudioProcessor.h"

#if !SLIVVER_WITHOUT_EDITOR
#include "editor/SlivverAudioProcessorEditor.h"
#endif
#include "sources/AudioFileDecoding.h"

using namespace slivver;

SlivverAudioProcessor::SlivverAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Every pending Master Control value starts at -1 before any listener is attached, since
    // createParameters below is what attaches them.
    for (auto& pending : pendingMasterValues)
        pending.store (-1.0f);

    slivver::registerSourceFormats (formatManager);
    createParameters();
}

SlivverAudioProcessor::~SlivverAudioProcessor()
{
    // A queued handleAsyncUpdate is cancelled before anything else is torn down; the loop then
    // detaches from the same index range that createParameters listened to.
    cancelPendingUpdate();

    for (int index = 0; index <= layout::masterControlIndex; ++index)
        getParameters()[index]->removeListener (this);
}

void SlivverAudioProcessor::createParameters()
{
    using Attributes = juce::AudioParameterFloatAttributes;

    // Indices 0..351: eleven controls for each of the 32 source slots.
    for (int slot = 0; slot < maxSources; ++slot)
    {
        // Parameters are added slot by slot, then control by control, so control c of slot s lands
        // at index s * 11 + c; control 4 of slot 2, for example, is index 26.
        for (int control = 0; control < numSourceControls; ++control)
        {
            const auto& row = layout::sourceControls[(size_t) control];
            const juce::ParameterID id{ layout::sourceParameterId (slot, control), 1 };
            const auto name = layout::sourceParameterName (slot, control);
            juce::RangedAudioParameter* parameter = nullptr;

            if (row.isBool)
                parameter = new juce::AudioParameterBool (id, name, row.defaultValue >= 0.5f);
            else
                parameter = new juce::AudioParameterFloat (
                    id, name, juce::NormalisableRange<float> (row.minValue, row.maxValue, row.step),
                    row.defaultValue, Attributes().withLabel (row.label));

            // addParameter takes ownership; sourceParameters keeps only a raw pointer for direct
            // access by slot and control.
            addParameter (parameter);
            sourceParameters[slot][control] = parameter;
        }
    }

    // Indices 352..355.
    addParameter (chopSizeParameter = new juce::AudioParameterChoice (
                      { "chop_size", 1 }, "Chop Size", layout::chopSizeChoices, layout::defaultChopDivision));
    addParameter (seedParameter = new juce::AudioParameterInt ({ "seed", 1 }, "Seed", layout::minSeed,
                                                               layout::maxSeed, (int) layout::defaultSeed));
    addParameter (playRandomPartsParameter =
                      new juce::AudioParameterBool ({ "play_random_parts", 1 }, "Play Random Parts", true));
    addParameter (masterControlParameter =
                      new juce::AudioParameterBool ({ "master_control", 1 }, "Master Control", false));

    // Index 356: EQ on/off, then 357..365: the low/mid/high frequency, gain and width.
    eqParameters[0] = new juce::AudioParameterBool ({ "output_eq_enabled", 1 }, "Output EQ Enabled", true);
    // Entry 0 is the EQ switch, and entries 1..9 follow in the order of the eqControlFloats rows.
    addParameter (eqParameters[0]);

    for (size_t i = 0; i < layout::eqControlFloats.size(); ++i)
    {
        const auto& row = layout::eqControlFloats[i];
        juce::NormalisableRange<float> range (row.minValue, row.maxValue, row.step);
        if (row.skewed)
            range.skew = layout::skewForCentre (row.minValue, row.maxValue, row.centre);

        eqParameters[1 + i] = new juce::AudioParameterFloat ({ row.id, 1 }, row.name, range, row.defaultValue,
                                                             Attributes().withLabel (row.label));
        addParameter (eqParameters[1 + i]);
    }

    // 366..404: the eight bands. Bands 1..3 borrow frequency, gain and width from
    // the low/mid/high parameters above and only own active, type and range.
    for (int band = 0; band < layout::numEqBands; ++band)
    {
        // Band b's control k sits at entry 10 + 6b + k, so band 3's frequency (k = 2) is entry 10
        // + 18 + 2 = 30, and the eight bands fill entries 10..57.
        auto entry = [band] (EqBandControl control) { return 10 + band * 6 + (int) control; };
        const bool sharesLowMidHigh = band < 3;

        auto addBandFloat =
            [&] (EqBandControl control, float minValue, float maxValue, float defaultValue, const char* label)
        {
            const int k = (int) control;
            auto* parameter = new juce::AudioParameterFloat (
                { layout::eqBandParameterId (band, k), 1 }, layout::eqBandParameterName (band, k),
                juce::NormalisableRange<float> (minValue, maxValue), defaultValue,
                Attributes().withLabel (label));
            addParameter (parameter);
            eqParameters[entry (control)] = parameter;
        };

        // Only the three bands that share low/mid/high start active; the other five start off.
        eqParameters[entry (EqBandControl::active)] =
            new juce::AudioParameterBool ({ layout::eqBandParameterId (band, 0), 1 },
                                          layout::eqBandParameterName (band, 0), sharesLowMidHigh);
        addParameter (eqParameters[entry (EqBandControl::active)]);

        eqParameters[entry (EqBandControl::type)] = new juce::AudioParameterChoice (
            { layout::eqBandParameterId (band, 1), 1 }, layout::eqBandParameterName (band, 1),
            layout::eqFilterTypeChoices, 0);
        addParameter (eqParameters[entry (EqBandControl::type)]);

        if (sharesLowMidHigh)
        {
            // Band b reuses entries 1 + 3b to 3 + 3b; band 1, for example, takes entries 4..6, the
            // mid frequency, gain and width. These aliases are not added to the processor again,
            // so from here on an entry number no longer equals a host parameter index.
            eqParameters[entry (EqBandControl::frequency)] = eqParameters[1 + band * 3];
            eqParameters[entry (EqBandControl::gain)] = eqParameters[2 + band * 3];
            eqParameters[entry (EqBandControl::width)] = eqParameters[3 + band * 3];
        }
        else
        {
            // upperBandFrequencyDefaults is indexed from band 3, so band 3 takes its element 0.
            addBandFloat (EqBandControl::frequency, 30.0f, 19000.0f,
                          layout::upperBandFrequencyDefaults[(size_t) (band - 3)], "Hz");
            addBandFloat (EqBandControl::gain, -18.0f, 18.0f, 0.0f, "dB");
            addBandFloat (EqBandControl::width, 0.3f, 5.0f, 1.0f, "Q");
        }

        // Each band, shared or not, owns its own range parameter.
        addBandFloat (EqBandControl::range, -12.0f, 12.0f, 0.0f, "dB");
    }

    // 405, 406.
    addParameter (masterVolumeParameter =
                      new juce::AudioParameterFloat ({ "master_volume", 1 }, "Master Volume",
                                                     juce::NormalisableRange<float> (-60.0f, 12.0f, 0.1f),
                                                     0.0f, Attributes().withLabel ("dB")));
    addParameter (declickParameter =
                      new juce::AudioParameterBool ({ "declick_enabled", 1 }, "Declick Enabled", true));

    // Counting the parameters added above gives 352 + 4 + 10 + 3 × 3 + 5 × 6 + 2 = 407, which must
    // equal layout::totalParameters.
    jassert (getParameters().size() == layout::totalParameters);

    // Only the source blocks and the four global controls drive the listener; the
    // EQ, volume and declick values are read directly by the audio thread.
    for (int index = 0; index <= layout::masterControlIndex; ++index)
        getParameters()[index]->addListener (this);
}

const juce::String SlivverAudioProcessor::getName() const
{
    return "Quillon - Slivver (v1.1)";
}

const juce::String SlivverAudioProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}

bool SlivverAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only a mono or stereo main output is accepted.
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* SlivverAudioProcessor::createEditor()
{
#if SLIVVER_WITHOUT_EDITOR
    // A build for tests that never open the editor (see CMakeLists.txt) leaves its code out.
    return nullptr;
#else
    // The host takes ownership of the returned editor.
    return new SlivverAudioProcessorEditor (*this);
#endif
}

// JUCE's plug-in wrappers call this once for each instance they create.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SlivverAudioProcessor();
}
