// What prepare leaves to do and what it starts from: a new processor's first prepare at 44.1 or
// 48 kHz makes no delay line (the standalone program's device waits for that prepare), a
// processor prepared again at another rate or block size keeps no echo of what it played, and one
// prepared again at the rate and size it has (a device that restarts) plays on as if nothing had
// happened, allocating nothing.
#include "processor/LumarestDelayAudioProcessor.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A delay line at these rates holds 2^20 samples (4 MiB); nothing else prepare makes comes near.
constexpr std::size_t smallerThanAnyDelayLine = 1 << 20;

struct PrepareCase
{
    double sampleRate;
    int blockSize;
};

void PrintTo (const PrepareCase& c, std::ostream* os) { *os << c.sampleRate << " Hz, blocks of " << c.blockSize; }

class FirstPrepare : public ::testing::TestWithParam<PrepareCase> {};

TEST_P (FirstPrepare, FindsItsDelayLinesMade)
{
    LumarestDelayAudioProcessor processor;

    tessaline::test::ScopedAllocationCounter allocations;
    processor.prepareToPlay (GetParam().sampleRate, GetParam().blockSize);

    EXPECT_LT (allocations.largest(), smallerThanAnyDelayLine);
}

INSTANTIATE_TEST_SUITE_P (Rates, FirstPrepare,
                          ::testing::Values (PrepareCase { 48000.0, 256 }, PrepareCase { 48000.0, 1024 },
                                             PrepareCase { 44100.0, 64 }, PrepareCase { 44100.0, 512 }));

/** A few seconds in blocks, of silence or of a loud start and its echoes; both channels of every block. */
std::vector<float> play (LumarestDelayAudioProcessor& processor, int blockSize, int seconds, bool loudStart)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (7);
    std::vector<float> out;
    const auto blocks = (int) (processor.getSampleRate() * seconds) / blockSize;

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, loudStart && b < 4 ? random.nextFloat() - 0.5f : 0.0f);

        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }

    return out;
}

void holdEchoes (LumarestDelayAudioProcessor& processor)
{
    for (const auto* id : { "a_feedback", "b_feedback" })
    {
        auto* feedback = processor.valueTreeState.getParameter (id);
        feedback->setValueNotifyingHost (feedback->convertTo0to1 (95.0f));
    }
}

struct AgainCase
{
    const char* label;
    double firstRate, againRate;
    int firstBlockSize, againBlockSize;
};

void PrintTo (const AgainCase& c, std::ostream* os) { *os << c.label; }

class PreparedAgain : public ::testing::TestWithParam<AgainCase> {};

TEST_P (PreparedAgain, AfterPlayingKeepsNoEchoOfIt)
{
    const auto& c = GetParam();

    LumarestDelayAudioProcessor played;
    holdEchoes (played);
    played.setRateAndBufferSizeDetails (c.firstRate, c.firstBlockSize);
    played.prepareToPlay (c.firstRate, c.firstBlockSize);
    play (played, c.firstBlockSize, 2, true);

    played.releaseResources();
    played.setRateAndBufferSizeDetails (c.againRate, c.againBlockSize);
    played.prepareToPlay (c.againRate, c.againBlockSize);

    LumarestDelayAudioProcessor fresh;
    holdEchoes (fresh);
    fresh.setRateAndBufferSizeDetails (c.againRate, c.againBlockSize);
    fresh.prepareToPlay (c.againRate, c.againBlockSize);

    // Silence in: what comes out is the machines' own floor, as from a new processor, and not
    // the loud echoes (a tenth and more) of what was played before.
    const auto afterPlaying = play (played, c.againBlockSize, 3, false);
    const auto asNew = play (fresh, c.againBlockSize, 3, false);
    ASSERT_EQ (afterPlaying.size(), asNew.size());

    float largestDifference = 0.0f;
    for (size_t i = 0; i < asNew.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (afterPlaying[i] - asNew[i]));

    EXPECT_LT (largestDifference, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Rates, PreparedAgain,
                          ::testing::Values (AgainCase { "LongerBlocks", 48000.0, 48000.0, 256, 512 },
                                             AgainCase { "ShorterBlocks", 48000.0, 48000.0, 256, 64 },
                                             AgainCase { "SameLineSize", 44100.0, 48000.0, 512, 512 },
                                             AgainCase { "LongerLines", 48000.0, 96000.0, 256, 256 },
                                             AgainCase { "ShorterLines", 96000.0, 48000.0, 256, 256 }),
                          [] (const auto& testCase) { return std::string (testCase.param.label); });

class PreparedUnchanged : public ::testing::TestWithParam<PrepareCase> {};

// A JACK device stops and starts again whenever a port is connected or let go, and its player
// prepares again at the rate and size it had: the echoes under way must ring on.
TEST_P (PreparedUnchanged, PlaysOnAsIfNotPreparedAgainAndAllocatesNothing)
{
    const auto& c = GetParam();
    LumarestDelayAudioProcessor restarted, playedThrough;

    for (auto* p : { &restarted, &playedThrough })
    {
        holdEchoes (*p);
        p->setRateAndBufferSizeDetails (c.sampleRate, c.blockSize);
        p->prepareToPlay (c.sampleRate, c.blockSize);
    }

    auto heard = play (restarted, c.blockSize, 1, true);
    auto expected = play (playedThrough, c.blockSize, 1, true);

    restarted.releaseResources();
    {
        tessaline::test::ScopedAllocationCounter allocations;
        restarted.prepareToPlay (c.sampleRate, c.blockSize);
        EXPECT_EQ (allocations.count(), 0u);
    }

    const auto after = play (restarted, c.blockSize, 2, false);
    const auto throughAfter = play (playedThrough, c.blockSize, 2, false);
    heard.insert (heard.end(), after.begin(), after.end());
    expected.insert (expected.end(), throughAfter.begin(), throughAfter.end());

    ASSERT_EQ (heard.size(), expected.size());
    size_t firstDifference = 0;
    while (firstDifference < heard.size() && heard[firstDifference] == expected[firstDifference])
        ++firstDifference;

    EXPECT_EQ (firstDifference, heard.size()) << "the output differs from sample " << firstDifference << " on (of "
                                              << heard.size() << ")";
}

INSTANTIATE_TEST_SUITE_P (Rates, PreparedUnchanged,
                          ::testing::Values (PrepareCase { 48000.0, 256 }, PrepareCase { 44100.0, 64 },
                                             PrepareCase { 96000.0, 512 }));
} // namespace
