// The plug-in's window as a bare VST3 host drives it on a real (virtual) display: whatever size
// and scale factor the host asks for, the window keeps within its limits, tells the host the size
// it took, refuses factors that are no scale, opens again whole, and a resize costs the host's
// thread little beside a plain repaint of the window.
#include "tests/host/Vst3ViewHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using tessaline::test::Vst3ViewHost;
using ViewRect = Steinberg::ViewRect;
using tessaline::test::describe;

constexpr int minWidth = 1000, minHeight = 680, maxWidth = 1860, maxHeight = 1260;

bool sameSize (ViewRect a, ViewRect b)
{
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
}

/** Within the window's limits and its 31:21 shape, at a scale factor (where a host's pixel
    rounds the window's). */
::testing::AssertionResult withinLimits (ViewRect size, double factor = 1.0)
{
    const auto w = size.getWidth(), h = size.getHeight();

    if (w < std::floor (minWidth * factor) || w > std::ceil (maxWidth * factor)
        || h < std::floor (minHeight * factor) || h > std::ceil (maxHeight * factor))
        return ::testing::AssertionFailure() << describe (size) << " lies outside the limits at factor " << factor;

    if (std::abs (w * 21.0 / 31.0 - h) > 2.0)
        return ::testing::AssertionFailure() << describe (size) << " is not 31:21";

    return ::testing::AssertionSuccess();
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

class Vst3View : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! tessaline::test::hasX11Display())
            GTEST_SKIP() << "needs a display";

        host = std::make_unique<Vst3ViewHost>();
        ASSERT_TRUE (host->ready());
    }

    /** A view attached to the host's window, past its intro. */
    void open()
    {
        ASSERT_TRUE (host->createView());
        ASSERT_TRUE (host->attach());
        host->runFor (800.0);
    }

    void reopen()
    {
        host->closeView();
        host->runFor (100.0);
        open();
    }

    Steinberg::tresult setFactor (float factor)
    {
        auto* scale = host->getScaleSupport();
        return scale != nullptr ? scale->setContentScaleFactor (factor) : Steinberg::kNotImplemented;
    }

    std::unique_ptr<Vst3ViewHost> host;
};

//==============================================================================
/** A size a host asks for in onSize: damaged saved sizes, sizes outside the limits and off the
    window's shape, and sizes it keeps. */
struct SizeRequest
{
    const char* label;
    int width, height;
};

void PrintTo (const SizeRequest& r, std::ostream* os) { *os << r.label; }

class Vst3ViewOnSize : public Vst3View, public ::testing::WithParamInterface<SizeRequest> {};

TEST_P (Vst3ViewOnSize, TakesTheConstrainedSizeAndTellsTheHost)
{
    ASSERT_NO_FATAL_FAILURE (open());
    const auto& r = GetParam();
    const ViewRect request { 0, 0, r.width, r.height };
    host->resizeRequests.clear();

    EXPECT_EQ (host->onSize (request), Steinberg::kResultTrue);
    host->runFor (300.0);

    const auto size = host->getSize();
    EXPECT_TRUE (withinLimits (size)) << "after onSize " << describe (request);

    // The host hears of the size the window took whenever it is not the one asked for, and its
    // window ends up at that size.
    if (sameSize (size, request))
    {
        EXPECT_TRUE (host->resizeRequests.empty());
    }
    else
    {
        ASSERT_FALSE (host->resizeRequests.empty()) << "the host was not told that " << describe (request) << " became " << describe (size);
        EXPECT_TRUE (sameSize (host->resizeRequests.back(), size)) << describe (host->resizeRequests.back());
        EXPECT_TRUE (sameSize (host->getWindowSize(), size)) << describe (host->getWindowSize());
    }

    // And it is still a whole window that paints.
    host->exposeView();
    host->runFor (200.0);
    EXPECT_GT (host->litShare(), 0.5);
}

INSTANTIATE_TEST_SUITE_P (Host, Vst3ViewOnSize, ::testing::Values (
    SizeRequest { "Huge", 100000, 100000 },
    SizeRequest { "IntMax", INT_MAX, INT_MAX },
    SizeRequest { "Nothing", 0, 0 },
    SizeRequest { "Small", 500, 340 },
    SizeRequest { "JustUnderTheLimits", 1003, 679 },
    SizeRequest { "Wide", 2000, 500 },
    SizeRequest { "Tall", 800, 1200 },
    SizeRequest { "JustOverTheLimits", 1861, 1261 },
    SizeRequest { "Large", 4000, 3000 },
    SizeRequest { "AsOpened", 1240, 840 },
    SizeRequest { "Largest", 1860, 1260 }),
    [] (const auto& info) { return std::string (info.param.label); });

// A host may set a factor before it attaches the view and then size it for that factor.
TEST_F (Vst3View, ASizeForTheFactorBeforeAttachingIsConstrainedAtThatFactor)
{
    ASSERT_TRUE (host->createView());
    ASSERT_EQ (setFactor (2.0f), Steinberg::kResultTrue);
    host->onSize ({ 0, 0, 1500, 1016 });
    EXPECT_TRUE (withinLimits (host->getSize(), 2.0)) << describe (host->getSize());

    ASSERT_TRUE (host->attach());
    host->runFor (500.0);
    EXPECT_TRUE (withinLimits (host->getSize(), 2.0)) << describe (host->getSize());
    EXPECT_TRUE (sameSize (host->getWindowSize(), host->getSize())) << describe (host->getWindowSize());
}

//==============================================================================
/** Factors that are no scale: refused, and nothing changes. */
const std::vector<float> badFactors { 0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

TEST_F (Vst3View, FactorsThatAreNoScaleAreRefusedAndChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE (open());
    const auto before = host->getSize();
    ASSERT_TRUE (sameSize (before, { 0, 0, 1240, 840 })) << describe (before);

    for (const auto factor : badFactors)
    {
        host->resizeRequests.clear();
        EXPECT_EQ (setFactor (factor), Steinberg::kResultFalse) << factor;
        host->runFor (100.0);
        EXPECT_TRUE (sameSize (host->getSize(), before)) << factor << ": " << describe (host->getSize());
        EXPECT_TRUE (host->resizeRequests.empty()) << factor;

        ViewRect check { 0, 0, 1240, 840 };
        host->getView()->checkSizeConstraint (&check);
        EXPECT_TRUE (sameSize (check, before)) << factor << ": " << describe (check);
    }

    host->exposeView();
    host->runFor (200.0);
    EXPECT_GT (host->litShare(), 0.5);

    // A factor that is one still works, and the window keeps its limits at it.
    EXPECT_EQ (setFactor (1.5f), Steinberg::kResultTrue);
    host->runFor (200.0);
    EXPECT_TRUE (sameSize (host->getSize(), { 0, 0, 1860, 1260 })) << describe (host->getSize());
    host->onSize ({ 0, 0, 4000, 3000 });
    host->runFor (200.0);
    EXPECT_TRUE (withinLimits (host->getSize(), 1.5)) << describe (host->getSize());
}

// Factors beyond any display's are held to 0.25 and 8: the window neither vanishes nor asks for
// pictures past what memory holds, and comes back whole at a factor of 1.
TEST_F (Vst3View, FactorsBeyondAnyDisplaysAreHeldToItsRange)
{
    ASSERT_NO_FATAL_FAILURE (open());

    struct Factor { float asked; ViewRect size; };

    // Sizes are taken at once; the loop runs only at the end (a window of 8 times the pixels
    // takes long to paint in software).
    for (const auto f : { Factor { 1.0e-6f, { 0, 0, 310, 210 } }, Factor { 1.0e6f, { 0, 0, 9920, 6720 } },
                          Factor { 1.0f, { 0, 0, 1240, 840 } } })
    {
        EXPECT_EQ (setFactor (f.asked), Steinberg::kResultTrue) << f.asked;
        EXPECT_TRUE (sameSize (host->getSize(), f.size)) << f.asked << ": " << describe (host->getSize());
        EXPECT_TRUE (sameSize (host->resizeRequests.back(), f.size)) << f.asked << ": " << describe (host->resizeRequests.back());
    }

    host->exposeView();
    host->runFor (200.0);
    EXPECT_GT (host->litShare(), 0.5);
}

TEST_F (Vst3View, AWindowOpenedAgainAfterFactorsThatAreNoScaleIsWhole)
{
    ASSERT_NO_FATAL_FAILURE (open());
    ASSERT_EQ (setFactor (1.25f), Steinberg::kResultTrue);

    for (const auto factor : badFactors)
        setFactor (factor);

    ASSERT_NO_FATAL_FAILURE (reopen());

    // It opens at the last factor that was one.
    EXPECT_TRUE (sameSize (host->getSize(), { 0, 0, 1550, 1050 })) << describe (host->getSize());
    ViewRect check { 0, 0, 1550, 1050 };
    host->getView()->checkSizeConstraint (&check);
    EXPECT_TRUE (sameSize (check, { 0, 0, 1550, 1050 })) << describe (check);
    host->exposeView();
    host->runFor (200.0);
    EXPECT_GT (host->litShare(), 0.5);
}

//==============================================================================
// A drag of the window's corner in a host that resizes without asking first: an onSize every
// 40 ms from the smallest to the largest size and back, the host's loop running between them. What each
// step costs the host's thread, in the call and in the frames after it, is held against a plain
// repaint of the whole window (uncovered, as a host's window is, at sizes it has settled at),
// measured in the same run so that a busy machine slows both alike. The figures are printed for
// the record; bench/WindowBench measures the window alone on a quiet machine.
TEST_F (Vst3View, AResizeCostsLittleBesideARepaintOfTheWindow)
{
    ASSERT_NO_FATAL_FAILURE (open());
    std::vector<double> repaints, calls, after;

    for (const auto width : { 1004, 1240, 1860 })
    {
        host->onSize ({ 0, 0, width, (int) std::lround (width * 21.0 / 31.0) });
        host->runFor (600.0);

        for (int i = 0; i < 5; ++i)
        {
            host->exposeView();
            repaints.push_back (host->runFor (40.0));
        }
    }

    // Out to the largest size and back: a window that grows also makes the plug-in's X11 side
    // renew its picture of the window at each step, one that shrinks does not.
    std::vector<int> widths;

    for (int width = 1004; width <= 1860; width += 36)
        widths.push_back (width);

    for (int i = (int) widths.size() - 2; i >= 0; --i)
        widths.push_back (widths[(size_t) i]);

    for (const auto width : widths)
    {
        double callMs = 0.0;
        host->onSize ({ 0, 0, width, (int) std::lround (width * 21.0 / 31.0) }, &callMs);
        calls.push_back (callMs);
        after.push_back (host->runFor (40.0));
    }

    const auto settled = host->runFor (1000.0);
    const auto repaint = median (repaints);

    std::cout << "resize through the view, " << calls.size() << " steps of a drag: onSize median " << median (calls)
              << " ms (worst " << *std::max_element (calls.begin(), calls.end()) << "), the 40 ms after it median "
              << median (after) << " ms (worst " << *std::max_element (after.begin(), after.end())
              << "); a repaint of the whole window median " << repaint << " ms; the second after the drag "
              << settled << " ms\n";

    EXPECT_LT (median (calls), 2.0 * repaint + 2.0);
    EXPECT_LT (median (after), 6.0 * repaint + 2.0);
}
} // namespace
