#include "engine/OutputAnalysisTaps.h"

// Placeholder until the analysis taps land.
namespace slivver
{
OutputAnalysisTaps::OutputAnalysisTaps() {}
void OutputAnalysisTaps::prepare (double, int) {}
void OutputAnalysisTaps::capture (const juce::AudioBuffer<float>&, const std::uint8_t*, int) noexcept {}
} // namespace slivver
