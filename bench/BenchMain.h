#pragma once

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace slivver::bench
{
/** Runs the benchmarks given on the command line with JUCE running, as the
    processor's parameters, its async updaters and the editor's components expect.
    Returns the program's exit status: 1 for an option the benchmark library does not
    know, otherwise 0. */
inline int runBenchmarksWithJuce (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace slivver::bench
