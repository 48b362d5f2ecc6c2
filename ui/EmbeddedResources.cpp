#include "ui/EmbeddedResources.h"

#if SLIVVER_HAS_BINARY_DATA
#include "BinaryData.h"
#endif

namespace
{
struct EmbeddedFile
{
    const char* resourceName;
    const char* fileName;
};

// Searched in this order; the first suffix match wins.
constexpr EmbeddedFile embeddedFiles[] = {
    { "LogoImage_png", "LogoImage.png" },
    { "DisplayBlack_otf", "DisplayBlack.otf" },
    { "DisplayThin_otf", "DisplayThin.otf" },
};

const char* namedResource ([[maybe_unused]] const char* resourceName, int& sizeInBytes)
{
#if SLIVVER_HAS_BINARY_DATA
    // Looked up by name so that a resource file missing from the build is simply absent.
    return SlivverBinaryData::getNamedResource (resourceName, sizeInBytes);
#else
    sizeInBytes = 0;
    return nullptr;
#endif
}
} // namespace

const char* findEmbeddedResource (const juce::String& fileName, int& sizeInBytes)
{
    sizeInBytes = 0;

    for (const auto& file : embeddedFiles)
    {
        if (!juce::String (file.fileName).endsWithIgnoreCase (fileName))
            continue;

        int size = 0;
        const char* data = namedResource (file.resourceName, size);

        if (data == nullptr)
            return nullptr;

        sizeInBytes = size;
        return data;
    }

    return nullptr;
}

juce::Typeface::Ptr loadEmbeddedTypeface (const juce::String& fileName)
{
    int size = 0;
    const char* data = findEmbeddedResource (fileName, size);

    if (data == nullptr || size <= 0)
        return nullptr;

    // The framework copies the bytes, so the embedded data stays untouched.
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}
