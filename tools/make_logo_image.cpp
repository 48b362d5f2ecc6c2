// Renders the header logo PNG (resources/LogoImage.png) from the vector logo:
// the emblem on top, the lettering under it, white on a transparent background.
// Usage: make_logo_image <output.png>

#include "ui/VectorLogo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_logo_image <output.png>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;

    auto logo = createVectorLogo();

    if (logo == nullptr)
    {
        std::cerr << "could not parse the vector logo\n";
        return 1;
    }

    constexpr int width = 300;
    constexpr int height = 358;
    juce::Image image (juce::Image::ARGB, width, height, true);

    {
        juce::Graphics g (image);

        // Emblem: the ring spans x 1245..1765, y 1100..1620 in logo units.
        const juce::Rectangle<float> emblem (1240.0f, 1095.0f, 530.0f, 530.0f);
        const juce::Rectangle<float> emblemBox (10.0f, 4.0f, 280.0f, 280.0f);

        // Lettering: x 1040..1970, y 1690..1855.
        const juce::Rectangle<float> lettering (1035.0f, 1685.0f, 940.0f, 175.0f);
        const juce::Rectangle<float> letteringBox (6.0f, 300.0f, 288.0f, 54.0f);

        for (const auto& [from, to] :
             { std::pair{ emblem, emblemBox }, std::pair{ lettering, letteringBox } })
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (to.toNearestInt());
            logo->draw (
                g, 1.0f,
                juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (from, to));
        }
    }

    juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;

    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
    {
        std::cerr << "could not write " << argv[1] << "\n";
        return 1;
    }

    return 0;
}
