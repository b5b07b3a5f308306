// The limit the tests and fuzz harnesses give the in-process graph's waits (host/graph): long
// enough never to expire on a working system, so that a wait that does expire is a fault found,
// never a slow machine.
#pragma once

#include <chrono>

inline constexpr std::chrono::milliseconds kGraphWait{10000};
