// The JUCE 7 stand-ins: approximate comparison that works for negative numbers, and fonts.
#include "toolkit/ui/Juce7Compat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST (Juce7Compat, ApproximatelyEqualTreatsNegativeNumbersLikePositiveOnes)
{
    // next is the float one step below -1, so -1 and next differ only in their last bit; the same
    // pair with signs flipped must also match, which shows the comparison does not depend on sign.
    const auto next = std::nextafter (-1.0f, -2.0f);
    EXPECT_TRUE (halvorn::compat::approximatelyEqual (-1.0f, next));
    EXPECT_TRUE (halvorn::compat::approximatelyEqual (1.0f, -next));
    EXPECT_TRUE (halvorn::compat::approximatelyEqual (-2.5, -2.5));
    EXPECT_TRUE (halvorn::compat::approximatelyEqual (0.0f, -0.0f));
    // A gap of 0.001 near 1 is many float steps wide, so the comparison must refuse it even though
    // the numbers look close.
    EXPECT_FALSE (halvorn::compat::approximatelyEqual (-1.0f, -1.001f));
    EXPECT_FALSE (halvorn::compat::approximatelyEqual (1.0f, 2.0f));

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // NaN matches nothing, itself included, while two equal infinities match and infinities of
    // opposite sign do not.
    EXPECT_FALSE (halvorn::compat::approximatelyEqual (nan, nan));
    EXPECT_TRUE (halvorn::compat::approximatelyEqual (inf, inf));
    EXPECT_FALSE (halvorn::compat::approximatelyEqual (inf, -inf));
}

TEST (Juce7Compat, StyledFontsMeasureText)
{
    const auto bold = halvorn::compat::makeStyledFont (13.5f, "Bold");
    EXPECT_FLOAT_EQ (bold.getHeight(), 13.5f);
    EXPECT_EQ (bold.getTypefaceStyle(), "Bold");
    EXPECT_GT (halvorn::compat::getStringWidth (bold, "COPY"), 10.0f);
    EXPECT_GT (halvorn::compat::getStringWidth (bold.withExtraKerningFactor (0.08f), "COPY"),
               halvorn::compat::getStringWidth (bold, "COPY"));
}
} // namespace
