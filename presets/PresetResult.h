// Outcome of every preset operation: a result code and the fixed English message a dialog shows.
#pragma once

#include <string>
#include <utility>

namespace sarvel::presets
{
/** The numbering skips 12, which stored results and dialogs never used. */
enum class ResultCode : int
{
    ok = 0,
    invalidName = 1,
    noPresetFolder = 2,
    writeFailed = 3,
    readFailed = 4,
    fileMissing = 5,
    notInPresetFolder = 6,
    limitExceeded = 7,
    invalidData = 8,
    wrongProduct = 9,
    newerVersion = 10,
    alreadyExists = 11,
    wrongThread = 13
};

struct Result
{
    int code = 0;
    std::string message;  // empty on success

    static Result ok() { return {}; }

    static Result fail (ResultCode resultCode, std::string text)
    {
        return { static_cast<int> (resultCode), std::move (text) };
    }

    bool wasOk() const noexcept { return code == 0; }
};
} // namespace sarvel::presets
