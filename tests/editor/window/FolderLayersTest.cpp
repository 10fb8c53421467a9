// The layers of the source tree as its includes show them: each folder includes nothing from the
// folders above it, so that what the build links and what a reader finds agree.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
struct Layer
{
    const char* folder;
    bool withSubfolders;
    std::vector<const char*> neverIncluded;   // prefixes of include paths
};

void PrintTo (const Layer& layer, std::ostream* os) { *os << layer.folder; }

class FolderLayers : public ::testing::TestWithParam<Layer>
{
};

/** The paths a source includes, as written between the quotes or angle brackets. */
juce::StringArray includesOf (const juce::File& source)
{
    juce::StringArray lines, included;
    lines.addLines (source.loadFileAsString());

    for (const auto& line : lines)
    {
        const auto trimmed = line.trimStart();

        if (! trimmed.startsWith ("#include"))
            continue;

        const auto path = trimmed.fromFirstOccurrenceOf ("#include", false, false).trim();
        included.add (path.substring (1, path.length() - 1));
    }

    return included;
}

TEST_P (FolderLayers, IncludeNothingFromAbove)
{
    const auto& layer = GetParam();
    const auto folder = juce::File (TESSALINE_SOURCE_DIR).getChildFile (layer.folder);
    const auto sources = folder.findChildFiles (juce::File::findFiles, layer.withSubfolders, "*.h;*.cpp");
    ASSERT_FALSE (sources.isEmpty()) << layer.folder;

    for (const auto& source : sources)
        for (const auto& path : includesOf (source))
            for (const auto* prefix : layer.neverIncluded)
                EXPECT_FALSE (path.startsWith (prefix)) << source.getRelativePathFrom (folder) << " includes " << path;
}

INSTANTIATE_TEST_SUITE_P (
    Tree, FolderLayers,
    ::testing::Values (
        Layer { "engine", true, { "editor/", "presets/", "processor/", "toolkit/", "updates/", "juce_gui", "juce_graphics" } },
        Layer { "processor", true, { "editor/", "presets/gui/", "toolkit/", "updates/", "juce_gui", "juce_graphics" } },
        // the preset files and their manager; the box and the dialogs are presets/gui's
        Layer { "presets", false, { "editor/", "presets/gui/", "processor/", "toolkit/", "updates/", "juce_gui", "juce_graphics" } },
        Layer { "updates", true, { "editor/", "presets/", "processor/", "toolkit/glass/", "toolkit/ui/controls/", "juce_gui", "juce_graphics" } },
        Layer { "toolkit", true, { "editor/", "presets/", "processor/", "updates/" } },
        // the foundations; their controls, in ui/controls, sit above glass
        Layer { "toolkit/ui", false, { "toolkit/glass/", "toolkit/ui/controls/" } },
        Layer { "toolkit/glass", true, { "toolkit/ui/controls/" } },
        Layer { "editor/controls", true, { "editor/window/", "editor/stage/", "editor/column/", "presets/", "updates/" } },
        Layer { "editor/stage", true, { "editor/window/", "editor/column/", "presets/", "updates/" } },
        Layer { "editor/column", true, { "editor/window/", "editor/stage/", "presets/", "updates/" } }),
    [] (const auto& row)
    {
        return juce::String (row.param.folder).replaceCharacter ('/', '_').toStdString();
    });
} // namespace
