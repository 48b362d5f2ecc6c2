#include "engine/PitchShifter.h"

// Placeholder until the Rubber Band adapter lands.
namespace slivver
{
struct PitchShifter::Impl {};
PitchShifter::PitchShifter() = default;
PitchShifter::~PitchShifter() = default;
void PitchShifter::prepare (double, int, int) {}
bool PitchShifter::isPrepared() const noexcept { return false; }
void PitchShifter::reset() noexcept {}
void PitchShifter::setTransposeFactor (double) noexcept {}
void PitchShifter::process (const float* const*, float* const*, int) noexcept {}
int PitchShifter::getInputLatency() const noexcept { return 0; }
int PitchShifter::getOutputLatency() const noexcept { return 0; }
} // namespace slivver
