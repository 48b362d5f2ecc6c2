#pragma once

#include <juce_core/juce_core.h>

namespace slivver::standalone
{
/** A transport that another program leads, such as JACK's when a timebase master
    publishes bar, beat and tempo. The app's own transport gives way to it while it
    reports a position. */
class ExternalTransport
{
public:
    struct Position
    {
        double bpm = 120.0;       // quarter notes per minute
        double ppqPosition = 0.0; // quarter notes since bar 1, beat 1
        double ppqOfLastBarStart = 0.0;
        juce::int64 barCount = 0; // bars before the current one
        int beatsPerBar = 4;
        int beatUnit = 4;
        bool playing = false;
        juce::int64 timeInSamples = 0;
        double sampleRate = 0.0;
    };

    virtual ~ExternalTransport() = default;

    /** Fills `position` and returns true while the other program publishes one.
        Called from the audio thread at every block and from the message thread;
        real-time safe. */
    virtual bool readPosition (Position& position) const noexcept = 0;

    /** Asks the other program's transport to start or stop rolling. */
    virtual void requestRolling (bool shouldRoll) noexcept = 0;
};

} // namespace slivver::standalone
