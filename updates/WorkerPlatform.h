// The few things the update check asks of the operating system: its platform word, the worker's priority and name.
#pragma once

namespace sarvel::updates
{
/** The word the update service knows this build's platform by: sent as "platform", and the member
    of the answer's "download" object (and the "…Version" member) that belongs to this build. */
const char* getPlatformWord() noexcept;

/** Drops the calling thread, and only it, to the lowest scheduling priority there is for it. */
void setLowestPriorityForThisThread() noexcept;

/** Names the calling thread for debuggers and process lists; a failure is ignored. */
void setThisThreadName (const char* name) noexcept;
} // namespace sarvel::updates
