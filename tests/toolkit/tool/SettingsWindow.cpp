// settings_window: one plug-in window's shared preferences in a process of its own, and another process's lock on them.
#include "toolkit/ui/controls/UiPreferences.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

/*  settings_window hold <lock file>
        Takes a write lock on the file as another process of the maker's would (a record lock of
        the process, as JUCE's InterProcessLock takes), prints "held" (or "refused <error>"), and
        keeps it until its standard input ends.
    settings_window open
        What a window does with the preferences: opens its holder, then chooses "Reduce visual
        effects" in its OPTIONS menu. Prints "opened <ms> tooltips <0|1>" when the holder is
        built, then "chose <ms> reduced <0|1>" with what the window reads back afterwards.
    The exit status is 2 for a usage error, else 0.
*/
namespace
{
void waitForRelease()
{
    char byte = 0;

    while (::read (STDIN_FILENO, &byte, 1) > 0)
    {
    }
}

int hold (const char* path)
{
    const auto fd = ::open (path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;

    if (fd < 0 || ::fcntl (fd, F_SETLK, &lock) != 0)
        std::printf ("refused %s\n", std::strerror (errno));
    else
        std::printf ("held\n");

    std::fflush (stdout);
    waitForRelease();
    return 0;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

int openWindow()
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Component editor;

    auto start = std::chrono::steady_clock::now();
    halvorn::ui::UiPreferences preferences (editor);
    std::printf ("opened %.0f tooltips %d\n", millisecondsSince (start), preferences.areTooltipsEnabled() ? 1 : 0);
    std::fflush (stdout);

    juce::PopupMenu menu;
    preferences.addReduceVisualEffectsItem (menu, {});

    start = std::chrono::steady_clock::now();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Reduce visual effects" && it.getItem().action != nullptr)
            it.getItem().action();

    const auto reduced = halvorn::ui::getReduceVisualEffects (preferences.getSettings());
    std::printf ("chose %.0f reduced %d\n", millisecondsSince (start), reduced ? 1 : 0);
    std::fflush (stdout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string action = argc >= 2 ? argv[1] : "";

    if (action == "hold" && argc == 3)
        return hold (argv[2]);

    if (action == "open" && argc == 2)
        return openWindow();

    std::fprintf (stderr, "usage: settings_window hold <lock file>\n"
                          "       settings_window open\n");
    return 2;
}
