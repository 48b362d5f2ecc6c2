#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace slivver::testing
{
/** A left-button mouse event on `target` at `position` (component coordinates), for
    a press that went down at `down`; `dragged` says whether it has moved since. */
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                    juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             down,
             now,
             1,
             dragged };
}
} // namespace slivver::testing
