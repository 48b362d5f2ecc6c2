/*
 * Turns the output EQ parameters into an EqSettings value and answers band and curve queries from
 * it. readEqSettings rebuilds the settings from the parameters on each call, so getEqMagnitudeAt
 * reflects current values with no cached copy. captureOutputWaveform hands an output block, with
 * its per-sample colour map, to the analysis taps.
 */
#include "engine/SlivverAudioProcessor.h"

namespace
{
/** Real value of a parameter, or 0 when it does not exist. */
float realValue (const juce::RangedAudioParameter* parameter) noexcept
{
    // Parameters hold a normalised 0..1 value; convertFrom0to1 maps it back to the parameter's
    // real range.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}
} // namespace

float SlivverAudioProcessor::getEqBandValue (int band, EqBandControl control) const
{
    if (band < 0 || band >= slivver::layout::numEqBands)
        return 0.0f;
    // Band controls start at entry 10, numEqBandControls entries per band: band 2, control 3 is
    // entry 10 + 2 × numEqBandControls + 3.
    return realValue (eqParameters[10 + band * slivver::layout::numEqBandControls + (int) control]);
}

slivver::EqSettings SlivverAudioProcessor::readEqSettings() const noexcept
{
    slivver::EqSettings settings;
    // On/off parameters count as on from 0.5 upward.
    settings.enabled = realValue (eqParameters[0]) >= 0.5f;

    for (int b = 0; b < slivver::layout::numEqBands; ++b)
    {
        const auto value = [this, b] (EqBandControl control)
        { return realValue (eqParameters[10 + b * slivver::layout::numEqBandControls + (int) control]); };

        auto& band = settings.bands[(size_t) b];
        band.active = value (EqBandControl::active) >= 0.5f;
        // The type is stored as a float, so it is rounded to the nearest integer and passed
        // through sanitiseType.
        band.type = slivver::OutputEq::sanitiseType (juce::roundToInt (value (EqBandControl::type)));
        band.frequencyHz = value (EqBandControl::frequency);
        band.gainDb = value (EqBandControl::gain);
        band.q = value (EqBandControl::width);
        band.dynamicRangeDb = value (EqBandControl::range);
    }

    return settings;
}

float SlivverAudioProcessor::getEqMagnitudeAt (float frequencyHz) const
{
    return (float) outputEq.getMagnitudeAt (frequencyHz, readEqSettings());
}

void SlivverAudioProcessor::captureOutputWaveform (const juce::AudioBuffer<float>& buffer) noexcept
{
    analysisTaps.capture (buffer, sampleColourMap.data(), currentColour);
}
