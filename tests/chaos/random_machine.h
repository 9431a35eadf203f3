// Random machines for the chaos runs: real boards at random places where
// they fit (ports and memory of no two overlapping), with chaos boards in
// the gaps. A seed makes the same machine on every host.
#pragma once

#include <cstdint>
#include <string>

namespace chaos {

// The chaos board's random sequence, and draws from it that do not depend
// on the standard library's distributions.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // 0 to n-1.
    unsigned below(unsigned n) { return unsigned(next() % n); }
    // True once in `n`.
    bool one_in(unsigned n) { return below(n) == 0; }

  private:
    uint64_t state_;
};

// The machine file of seed `seed`; every board in it fits.
std::string random_machine(uint64_t seed);

} // namespace chaos
