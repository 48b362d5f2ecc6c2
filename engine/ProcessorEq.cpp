#include "engine/SlivverAudioProcessor.h"

float SlivverAudioProcessor::getEqBandValue (int band, EqBandControl control) const
{
    if (band < 0 || band >= slivver::layout::numEqBands)
        return 0.0f;
    const auto* parameter = eqParameters[10 + band * 6 + (int) control];
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

slivver::EqSettings SlivverAudioProcessor::readEqSettings() const noexcept { return {}; }

float SlivverAudioProcessor::getEqMagnitudeAt (float) const { return 1.0f; }
