// The default random source: a Mersenne twister seeded from the high-resolution clock.
#include "random.h"

#include <chrono>

namespace board {

void ClockRandom::reseed()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{static_cast<unsigned>(now), static_cast<unsigned>(now >> 32)};
    m_engine.seed(seed);
}

int ClockRandom::draw(int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(m_engine);
}

} // namespace board
