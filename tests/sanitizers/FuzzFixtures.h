#pragma once

#include "engine/SlivverAudioProcessor.h"

#include <cstdlib>

/** What both fuzzers share: JUCE's message manager, one processor for the whole run
    and a fixed folder of fixtures that the state seeds point at. */
namespace slivver::fuzz
{
/** Starts JUCE once; the processor lives until the process ends. */
SlivverAudioProcessor& sharedProcessor();

/** "/tmp/slivver-fuzz": short audio files ("a.wav", "b.aiff", "c.flac", "d.wav"), a
    pipe ("pipe.wav"), a directory ("folder.wav") and a link to a device ("zero.wav"),
    made afresh at start-up. The committed state seeds name these paths. */
juce::File fixtureFolder();
void writeFixtures();

/** Stops the run as a crash, with a message, when `condition` is false: the
    fuzzer then keeps the input as an artifact. */
inline void require (bool condition, const char* what)
{
    if (!condition)
    {
        fprintf (stderr, "Broken invariant: %s\n", what);
        std::abort();
    }
}

/** Checks what must hold for any set of loaded sources: parallel lists of at most
    32, distinct slots in range, regions inside the buffer, finite audio facts. */
void checkSourceInvariants (SlivverAudioProcessor& processor);

} // namespace slivver::fuzz
