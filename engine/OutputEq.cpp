#include "engine/OutputEq.h"

// Placeholder until the output EQ lands.
namespace slivver
{
void OutputEq::prepare (double rate) noexcept { sampleRate = rate; }
void OutputEq::reset() noexcept {}
void OutputEq::process (juce::AudioBuffer<float>&, int, const EqSettings&) noexcept {}
double OutputEq::getMagnitudeAt (double, const EqSettings&, double) const noexcept { return 1.0; }
float OutputEq::getDynamicGainDb (int) const noexcept { return 0.0f; }
} // namespace slivver
