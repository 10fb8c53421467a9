// The standalone program's settings file (audio set-up, last state, window place), opened so that
// a file it cannot read is never written over.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** JUCE's properties file loads nothing from a file it cannot read or parse, and the next save
    writes over it. Here a file that exists but cannot be read whole is moved aside, as
    "<name>.unreadable" (or "<name>.unreadable-2" and on, never over an earlier one), and what
    can be read of it is kept; where it cannot be moved (a read-only folder, a folder in its
    place) it is left alone and nothing is saved. What went wrong, and settings that cannot be
    saved, are told once, by getTrouble(), in words for the user. */
class StandaloneSettings
{
public:
    explicit StandaloneSettings (const juce::PropertiesFile::Options& options);

    juce::PropertiesFile& getFile() noexcept { return *file; }

    /** What the user should hear of opening the file; empty when all is well. */
    const juce::String& getTrouble() const noexcept { return trouble; }

    /** Writes what has changed. Empty when that worked (or there was nothing to write), else the
        words for the user. */
    juce::String save();

    /** The values that can be read from the text of a settings file that does not parse whole
        (one cut short, damaged at one place): every complete value before and after the damage. */
    static juce::StringPairArray readWhatCan (const juce::String& text);

    /** The name a file that cannot be read is moved to: the first of "<name>.unreadable",
        "<name>.unreadable-2", ... that does not exist. */
    static juce::File asideNameFor (const juce::File& settingsFile);

private:
    void openTroubled (const juce::PropertiesFile::Options& options);
    void open (const juce::PropertiesFile::Options& options, bool savable);

    juce::String product;
    juce::File path;
    std::unique_ptr<juce::PropertiesFile> file;
    bool savable = true;
    juce::String whyNotSaved;   // when it was known at the start
    juce::String trouble;
};
