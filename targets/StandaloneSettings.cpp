// The standalone program's settings file, opened so that a file it cannot read is never written over.
#include "StandaloneSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A settings file holds some tens of kilobytes; past this, what is there is no settings file.
constexpr juce::int64 largestReadable = 16 * 1024 * 1024;

juce::String quoted (const juce::File& file) { return "\"" + file.getFullPathName() + "\""; }

juce::String describeError (int error) { return juce::String (std::strerror (error)); }

/** Why the file cannot be opened for reading; empty when it can. */
juce::String whyUnreadable (const juce::File& file)
{
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (descriptor < 0)
        return describeError (errno);

    ::close (descriptor);
    return {};
}

/** Why nothing can be written into the folder (or, while it does not exist, into the folder that
    would hold it); empty when something can. */
juce::String whyNotWritable (juce::File folder)
{
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return describeError (errno);

    return {};
}

/** Renames without ever taking the place of a file that is there; 0, or the error. */
int moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName(), target = to.getFullPathName();

    if (::renameat2 (AT_FDCWD, source.toRawUTF8(), AT_FDCWD, target.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return 0;

    if (errno != EINVAL && errno != ENOSYS)
        return errno;

    // A file system that cannot rename without replacing: look first.
    if (to.exists())
        return EEXIST;

    return std::rename (source.toRawUTF8(), target.toRawUTF8()) == 0 ? 0 : errno;
}

/** What of the settings a user would miss, in words. */
juce::String describe (const juce::StringPairArray& values)
{
    const std::pair<const char*, const char*> known[] { { "audioSetup", "the audio set-up" },
                                                        { "filterState", "the last state" },
                                                        { "windowX", "the window's place" },
                                                        { "shouldMuteInput", "the input's muting" } };
    juce::StringArray names;

    for (const auto& [key, words] : known)
        if (values.containsKey (key))
            names.add (words);

    if (names.isEmpty())
        return juce::String (values.size()) + (values.size() == 1 ? " setting" : " settings");

    return names.joinIntoString (", ");
}
} // namespace

StandaloneSettings::StandaloneSettings (const juce::PropertiesFile::Options& options)
    : product (options.applicationName), path (options.getDefaultFile())
{
    if (path.isDirectory())
    {
        open (options, false);
        whyNotSaved = "a folder is in its place";
        trouble = product + " cannot read or save its settings file " + quoted (path) + ": " + whyNotSaved
                + "; it starts on its defaults, and nothing of this run will be kept.";
        return;
    }

    open (options, true);

    if (path.exists() && ! file->isValidFile())
        openTroubled (options);
    else if (const auto why = whyNotWritable (path.getParentDirectory()); why.isNotEmpty())
        trouble = product + " cannot save its settings file " + quoted (path) + " (" + why + "); nothing of this run will be kept.";
}

void StandaloneSettings::open (const juce::PropertiesFile::Options& options, bool canSave)
{
    auto o = options;
    o.doNotSave = o.doNotSave || ! canSave;
    savable = canSave;
    file = std::make_unique<juce::PropertiesFile> (path, o);
}

void StandaloneSettings::openTroubled (const juce::PropertiesFile::Options& options)
{
    const auto unreadable = whyUnreadable (path);
    juce::StringPairArray recovered;

    if (unreadable.isEmpty() && path.getSize() <= largestReadable)
        recovered = readWhatCan (path.loadFileAsString());

    const auto reason = unreadable.isNotEmpty() ? unreadable
                        : recovered.size() > 0  ? juce::String ("it is cut short or damaged")
                                                : juce::String ("it is not a settings file, or it is damaged");
    const auto aside = asideNameFor (path);
    const auto moveError = moveWithoutReplacing (path, aside);

    // Moved away, the file's place is free for this run's settings; left there, it is not.
    open (options, moveError == 0);

    for (const auto& key : recovered.getAllKeys())
        file->setValue (key, recovered[key]);

    trouble = product + " could not read its settings file " + quoted (path) + " (" + reason + ")";
    trouble << (recovered.size() > 0 ? "; it keeps what could be read (" + describe (recovered) + ")" : juce::String ("; it starts on its defaults"));

    if (moveError == 0)
    {
        trouble << ", and the file is kept as " << quoted (aside) << ".";
    }
    else
    {
        whyNotSaved = "it could not be read, nor moved aside: " + describeError (moveError);
        trouble << ". It cannot be moved aside (" << describeError (moveError)
                << "), so it is left as it is, and nothing of this run will be kept.";
    }
}

juce::String StandaloneSettings::save()
{
    if (! file->needsToBeSaved() || (savable && file->save()))
        return {};

    auto why = whyNotSaved;

    if (why.isEmpty())
        why = whyNotWritable (path.getParentDirectory());

    return product + " could not save its settings file " + quoted (path)
         + (why.isNotEmpty() ? " (" + why + ")" : juce::String()) + "; the changes of this run are lost.";
}

namespace
{
/** Where the VALUE element that starts at `start` ends (one past its last character), or -1
    when it does not end. Values in the file are escaped, so the first '>' closes its opening tag. */
int endOfValue (const juce::String& text, int start)
{
    const auto tagEnd = text.indexOfChar (start, '>');

    if (tagEnd < 0)
        return -1;

    if (text[tagEnd - 1] == '/')
        return tagEnd + 1;

    const auto closing = text.indexOf (tagEnd, "</VALUE>");
    return closing < 0 ? -1 : closing + 8;
}
} // namespace

juce::StringPairArray StandaloneSettings::readWhatCan (const juce::String& text)
{
    juce::StringPairArray values;

    for (auto start = text.indexOf ("<VALUE"); start >= 0;)
    {
        const auto end = endOfValue (text, start);
        const auto element = end > start ? juce::parseXML (text.substring (start, end)) : nullptr;
        const auto name = element != nullptr && element->hasTagName ("VALUE") ? element->getStringAttribute ("name") : juce::String();

        if (name.isNotEmpty())
        {
            // As JUCE's own loading keeps them.
            if (const auto* child = element->getFirstChildElement())
                values.set (name, child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            else
                values.set (name, element->getStringAttribute ("val"));
        }

        // A damaged element may reach into the next one: after it, look again from its start.
        start = text.indexOf (name.isNotEmpty() ? end : start + 1, "<VALUE");
    }

    return values;
}

juce::File StandaloneSettings::asideNameFor (const juce::File& settingsFile)
{
    for (int number = 1;; ++number)
    {
        const auto aside = settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable"
                                                        + (number > 1 ? "-" + juce::String (number) : juce::String()));

        if (! aside.exists() || number >= 1000)
            return aside;
    }
}
