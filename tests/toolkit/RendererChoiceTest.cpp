// Renderer choice: the decision table over engine lists and switch values.
#include "toolkit/ui/RendererChoice.h"

#include <gtest/gtest.h>

namespace
{
using halvorn::ui::RendererChoice;

// Expected engine indices are positions in these lists: the software renderer is at 0 and the
// native engine, where listed, at 1.
const juce::StringArray windowsEngines { "Software Renderer", "Direct2D" };
const juce::StringArray macEngines { "Software Renderer", "CoreGraphics Renderer" };
const juce::StringArray linuxEngines { "Software Renderer" };

// One row of the decision table: the engine list and the raw text of both switches go in, and the
// three fields of the decision are expected out.
struct DecisionCase
{
    const char* label;
    juce::StringArray engines;
    const char* enable;
    const char* force;
    bool nativeRequested;
    // Index into engines, or -1 where the list holds no engine the decision can pick.
    int engineToSelect;
    bool nativeApplied;
};

class RendererDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P (RendererDecision, FollowsTheSwitches)
{
    const auto& c = GetParam();
    const auto d = RendererChoice::decide (c.engines, c.enable, c.force);
    EXPECT_EQ (d.nativeRequested, c.nativeRequested) << c.label;
    EXPECT_EQ (d.engineToSelect, c.engineToSelect) << c.label;
    EXPECT_EQ (d.nativeApplied, c.nativeApplied) << c.label;
}

// The switches are read as integers from their leading digits: " -2" and "3rd" are non-zero, "yes"
// and "  000" are zero. A non-zero force turns native off even with enable set, but force "true"
// reads as zero, so enable still wins.
INSTANTIATE_TEST_SUITE_P (Cases, RendererDecision, ::testing::Values (
    DecisionCase { "neither switch: software", windowsEngines, "", "", false, 0, false },
    DecisionCase { "enable selects Direct2D", windowsEngines, "1", "", true, 1, true },
    DecisionCase { "force overrules enable", windowsEngines, "1", "1", false, 0, false },
    DecisionCase { "zero counts as unset", windowsEngines, "0", "", false, 0, false },
    DecisionCase { "text counts as unset", windowsEngines, "yes", "", false, 0, false },
    DecisionCase { "text in force counts as unset", windowsEngines, "1", "true", true, 1, true },
    DecisionCase { "zeros and blanks are still zero", windowsEngines, "  000", "", false, 0, false },
    DecisionCase { "any non-zero integer counts", windowsEngines, " -2", "", true, 1, true },
    DecisionCase { "leading digits count", windowsEngines, "3rd", "", true, 1, true },
    DecisionCase { "a huge number does not overflow", windowsEngines, "99999999999999999999999999", "", true, 1, true },
    DecisionCase { "CoreGraphics when there is no Direct2D", macEngines, "1", "", true, 1, true },
    DecisionCase { "no native engine: nothing changes", linuxEngines, "1", "", true, -1, false },
    DecisionCase { "software when listed later", juce::StringArray { "Direct2D", "Software Renderer" }, "", "", false, 1, false },
    DecisionCase { "no engines at all", juce::StringArray {}, "", "", false, -1, false }));

// A component never put on the desktop has no native window, so apply refuses and leaves the
// choice in its initial state.
TEST (RendererChoice, WaitsForANativeWindow)
{
    RendererChoice choice;
    juce::Component editor;
    EXPECT_FALSE (choice.apply (editor));
    EXPECT_FALSE (choice.applied);
    EXPECT_EQ (choice.activeIndex, -1);
    EXPECT_TRUE (choice.availableEngines.isEmpty());
}
} // namespace
