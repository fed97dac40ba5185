#pragma once

#include <cstdlib>

namespace qev::test {

// A rule the code under a fuzzer must keep: a broken one ends the run, and
// the fuzzer keeps the input that broke it.
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace qev::test
