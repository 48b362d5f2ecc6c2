// The Standalone app: JUCE's stock application with our window. The settings file
// (~/.config/Slivver.settings), its keys and the app's behaviour on quit are the
// stock app's, so a set-up saved by an earlier version is restored unchanged.

#include "standalone/StandaloneWindow.h"

namespace slivver::standalone
{
// The application object: it owns the settings store and the main window, and controls the order
// of saving on quit.
class StandaloneApp : public juce::JUCEApplication
{
public:
    // Settings are stored as the app name plus ".settings" in ~/.config on Linux and BSD; set
    // before initialise() asks for the user settings.
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#else
        options.folderName = "";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The window receives the user settings, through which the strip and player read and
        // write.
        mainWindow = std::make_unique<StandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // The window is destroyed before saving, so whatever it writes while being torn down
        // reaches the file.
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // The plug-in's state is saved before any attempt to quit.
        if (mainWindow != nullptr)
            mainWindow->getPluginHolder().savePluginState();

        // When open modal components had to be cancelled, quitting is retried 100 ms later through
        // the app instance. Each retry saves the state again, until none are left and quit() runs.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
};

} // namespace slivver::standalone

// The factory JUCE's startup code calls to create the application object.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new slivver::standalone::StandaloneApp();
}
