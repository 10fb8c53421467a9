// Where the shared preferences file lands inside the test program's sandboxed home.
#include "tests/support/SettingsSandbox.h"

namespace tessaline::test
{
juce::File getSandboxSettingsFile()
{
    return getSandboxHome().getChildFile (".config").getChildFile ("Sarvel Audio").getChildFile ("SarvelUI.settings");
}
} // namespace tessaline::test
