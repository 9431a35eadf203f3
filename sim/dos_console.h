// Text output of the program as DOS shows it: teletype into the active text
// buffer with wrap and scroll, like INT 10h function 0Eh behind DOS's CON.
#pragma once

#include <cstdint>

namespace sim {

class Machine;

class DosConsole {
  public:
    explicit DosConsole(Machine &m) : m_(m) {}
    void write(char c);
    void clear();
    // The cursor moved (INT 10h function 02h).
    void set_cursor(int row, int col);
    int row() const { return row_; }
    int col() const { return col_; }

  private:
    void put_cell(int x, int y, uint8_t ch);
    void scroll();
    static constexpr uint32_t kTextBytes = 80 * 25 * 2;
    Machine &m_;
    int row_ = 0, col_ = 0;
};

} // namespace sim
