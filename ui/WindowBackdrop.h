#pragma once

#include <juce_graphics/juce_graphics.h>

/** The parts of the window painting that depend only on the window size: the window
    gradient, the header panel, the main panel with its top band, and the footer panel,
    each with its outline. They never overlap the live layers drawn before them, so they
    can be painted first in one go. */
void paintWindowBackdrop (juce::Graphics& g, int width, int height);

/** Draws the backdrop from a cached image of the last size used (the gradients are the
    costliest part of a paint), or paints it directly when the context is scaled. */
void drawWindowBackdrop (juce::Graphics& g, int width, int height);
