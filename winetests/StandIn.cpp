// Stands in for a system program in the package tests (scripts/wine-package-tests.sh), which put
// it in place of one in a prefix's system folder: it prints one line, STAND-IN, the architecture
// it was built for and its arguments, and exits with the status RMS_STAND_IN_STATUS gives (0
// without it). As net.exe exiting with 2 it refuses as Windows does a user without administrator
// rights; as regsvr32.exe it shows which one a script started, with what.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
#ifdef _WIN64
    std::string line = "STAND-IN x64";
#else
    std::string line = "STAND-IN x86";
#endif
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += argv[i];
    }
    std::puts(line.c_str());
    const char* status = std::getenv("RMS_STAND_IN_STATUS");
    return status != nullptr ? std::atoi(status) : 0;
}
