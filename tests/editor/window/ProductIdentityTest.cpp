// The version and the product code: what the window's update check and its preset manager use
// is what the build files set, and no source writes either of them again.
#include "tests/editor/window/EditorWindowRig.h"

#include "updates/Checker.h"

#include <gtest/gtest.h>

namespace
{
using namespace windowtest;

TEST_F (WindowRig, TheUpdateCheckAndThePresetsNameTheBuildsVersionAndCode)
{
    const auto result = sarvel::updates::Checker::getShared()->getResult();
    EXPECT_EQ (result.productId, TESSALINE_PLUGIN_CODE);
    EXPECT_EQ (result.currentVersion, TESSALINE_PROJECT_VERSION);
    EXPECT_EQ (window->getPresetManager().getStoreConfig().productCode, TESSALINE_PLUGIN_CODE);
}

/** A release changes the version in the build files alone: a copy written into a source would
    be left behind. */
TEST (ProductIdentity, NoSourceWritesTheVersionOrTheCodeAgain)
{
    const juce::File root (TESSALINE_SOURCE_DIR);
    const juce::String literals[] { juce::String ("\"") + TESSALINE_PROJECT_VERSION + "\"",
                                    juce::String ("\"") + TESSALINE_PLUGIN_CODE + "\"" };
    int sources = 0;

    for (const auto* folder : { "engine", "processor", "presets", "toolkit", "editor", "updates" })
    {
        for (const auto& file : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.h;*.cpp"))
        {
            ++sources;
            const auto text = file.loadFileAsString();

            for (const auto& literal : literals)
                EXPECT_FALSE (text.contains (literal)) << file.getRelativePathFrom (root) << " writes " << literal;
        }
    }

    EXPECT_GT (sources, 100);
}
} // namespace
