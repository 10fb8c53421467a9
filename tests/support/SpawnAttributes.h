// How the tests start other programs with posix_spawn: with nothing of the test's signal set-up.
#pragma once

#include <csignal>
#include <spawn.h>

namespace tessaline::test
{
/** An empty signal mask and every signal at its default disposition, whatever the test has. */
inline void startWithDefaultSignals (posix_spawnattr_t& attributes)
{
    sigset_t none, all;
    ::sigemptyset (&none);
    ::sigfillset (&all);
    ::posix_spawnattr_setsigmask (&attributes, &none);
    ::posix_spawnattr_setsigdefault (&attributes, &all);
    ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}
} // namespace tessaline::test
