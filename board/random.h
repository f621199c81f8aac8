// The random source the deal draws from: reseeded from the clock, uniform draws.
#pragma once

#include <random>

namespace board {

class RandomSource {
public:
    virtual ~RandomSource() = default;

    virtual void reseed() = 0;
    virtual int draw(int n) = 0; // uniform in 0 .. n-1
};

class ClockRandom : public RandomSource {
public:
    void reseed() override;
    int draw(int n) override;

private:
    std::mt19937 m_engine;
};

} // namespace board
