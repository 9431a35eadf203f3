// The memory on a board (a video buffer, a network card's packet buffer)
// and the system board's RAM: zero at power-on. Its pages come fresh from
// the system, which zeroes each page as it is first touched, so that
// building a machine costs nothing for memory that a census never uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

class Memory {
  public:
    explicit Memory(size_t size);
    ~Memory();
    Memory(const Memory &) = delete;
    Memory &operator=(const Memory &) = delete;

    uint8_t &operator[](size_t i) { return data_[i]; }
    uint8_t operator[](size_t i) const { return data_[i]; }
    uint8_t *data() { return data_; }
    size_t size() const { return size_; }

    // Every even byte `even`, every odd byte `odd`: a text buffer of blank
    // cells, character and attribute.
    void fill_pairs(uint8_t even, uint8_t odd);

  private:
    uint8_t *data_;
    size_t size_;
};

} // namespace sim
