// The bounds every fuzz target carries into its runs.
#pragma once

#include <string>
#include <vector>

// The bounds of a fuzz run, built into each target so that every run of it
// (scripts/fuzz.sh, a replay or a long run by hand) has them; a flag given
// on the command line comes later and wins.
//   -max_len          the longest input the target's code can meet in use
//                     (the target says; the mutator never makes longer ones)
//   -rss_limit_mb     far above what a long run of any target needs (under
//                     200 MB after a million inputs), so that only a real
//                     runaway is a finding
//   -malloc_limit_mb  one allocation beyond this is a finding, whatever the
//                     process holds in all
// AddressSanitizer keeps freed memory in quarantine to catch late uses. Its
// default of 256 MB, counted without the red zones and the rounding of each
// block, lets the resident memory of a target climb past 1 GB in a few
// minutes although the code under test holds nothing; a use after free
// within one input, which frees far less, is caught by 16 MB as well.
namespace fuzzlimits {

constexpr int RssLimitMb = 2048;
constexpr int MallocLimitMb = 512;

inline void addDefaultFlags(int* argc, char*** argv, int maxLen)
{
    static std::vector<std::string> flags;
    static std::vector<char*> arguments;
    flags = {"-max_len=" + std::to_string(maxLen), "-rss_limit_mb=" + std::to_string(RssLimitMb),
             "-malloc_limit_mb=" + std::to_string(MallocLimitMb)};
    arguments.assign(*argv, *argv + 1);
    for (std::string& flag : flags)
        arguments.push_back(flag.data());
    arguments.insert(arguments.end(), *argv + 1, *argv + *argc);
    arguments.push_back(nullptr);
    *argc = int(arguments.size()) - 1;
    *argv = arguments.data();
}

} // namespace fuzzlimits

// Once in each target, with the longest input it takes.
#define POSTLARK_FUZZ_LIMITS(maxLen)                                                                         \
    extern "C" const char* __asan_default_options()                                                          \
    {                                                                                                        \
        return "quarantine_size_mb=16";                                                                      \
    }                                                                                                        \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                             \
    {                                                                                                        \
        fuzzlimits::addDefaultFlags(argc, argv, (maxLen));                                                   \
        return 0;                                                                                            \
    }
