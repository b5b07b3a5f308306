// rms_damage_file KIND IN OUT: writes to OUT a copy of the healthy RealMedia file IN with damage
// of KIND (a name DamageName gives: RandomBytes, CutOut, Unfinalized, ...) at 40 % of its data,
// for the Wine graph tests. Exit status 0 when written, 1 when IN cannot be read, lacks what the
// kind damages or OUT cannot be written, 2 for a usage error.
#include "tests/support/Damage.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::optional<rmtest::DamageKind> KindNamed(const std::string& name) {
    for (int k = 0; k <= static_cast<int>(rmtest::DamageKind::NoiseToTheEnd); ++k) {
        if (rmtest::DamageName(static_cast<rmtest::DamageKind>(k)) == name) {
            return static_cast<rmtest::DamageKind>(k);
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<rmtest::DamageKind> kind = argc == 4 ? KindNamed(argv[1]) : std::nullopt;
    if (!kind) {
        std::fprintf(stderr, "usage: rms_damage_file KIND IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const rmtest::Bytes healthy{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
    const std::optional<rmtest::DamagedFile> damaged =
        rmtest::Damage(healthy, rmtest::MapHealthyFile(healthy), *kind);
    if (!in.is_open() || !damaged) {
        std::fprintf(stderr, "rms_damage_file: %s cannot be damaged so\n", argv[2]);
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(damaged->File.data()),
              static_cast<std::streamsize>(damaged->File.size()));
    return out.flush() ? 0 : 1;
}
