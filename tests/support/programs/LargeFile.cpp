// rms_large_file PATH: writes a RealMedia file beyond 4 GiB to PATH, with holes (the test writer's
// sparse layout of two data chunks, the second beyond the 4 GiB mark, chunks of another name with
// holes for bodies between them; no index, as ffmpeg writes none), for the Wine graph tests.
// Prints what the tests need to know of it as one JSON line: its size, where the second data
// chunk's packets begin and the time of the first. Exit status 0 when it was written, 1 otherwise.
#include "tests/support/LargeRMFile.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rms_large_file PATH\n");
        return 2;
    }
    const rmtest::LargeRMFile file =
        rmtest::BuildLargeRMFile({.Layout = rmtest::LargeLayout::SkippedChunks, .Rounds = 100});
    if (!rmtest::WriteSparseFile(file.File, argv[1])) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    std::printf("{\"size\":%lld,\"secondStretch\":%lld,\"secondStretchMs\":%lu}\n",
                static_cast<long long>(file.File.Size), static_cast<long long>(file.SecondStretch),
                static_cast<unsigned long>(file.SecondStretchMs));
    return 0;
}
