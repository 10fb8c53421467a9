// The 21 note values of tempo-synced delay times.
#include "processor/NoteDivisions.h"

// The table is made on the first call and kept in a function-local static, so every later call and
// every instance gets the same 21 entries.
const std::array<NoteDivision, numNoteDivisions>& getNoteDivisions()
{
    static const auto table = []
    {
        std::array<NoteDivision, numNoteDivisions> t;
        struct Variant { const char* suffix; double factor; };
        constexpr Variant variants[] { { "T", 2.0 / 3.0 }, { "", 1.0 }, { "D", 1.5 } };
        auto index = 0;

        // Each denominator gives its triplet, straight and dotted value in turn, so 7 denominators
        // fill exactly 21 rows: index 13 is 13 / 3 = 4, the fifth denominator (4), variant 13 % 3
        // = 1, which gives "1/4" and 0.25 whole notes.
        for (const auto denominator : { 64, 32, 16, 8, 4, 2, 1 })
            for (const auto& v : variants)
                t[(size_t) index++] = { "1/" + juce::String (denominator) + v.suffix,
                                        (1.0 / denominator) * v.factor };
        return t;
    }();

    return table;
}
