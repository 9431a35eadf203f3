#include "dos_console.h"

#include "machine.h"

#include <cstring>

namespace sim {

void DosConsole::put_cell(int x, int y, uint8_t ch) {
    uint32_t a = uint32_t(m_.active_text_segment()) * 16 + uint32_t(y * 80 + x) * 2;
    m_.mem_write8(a, ch);
}

void DosConsole::clear() {
    uint32_t base = uint32_t(m_.active_text_segment()) * 16;
    for (int i = 0; i < 80 * 25; i++)
        m_.mem_write16(base + i * 2, 0x0720);
    row_ = col_ = 0;
    m_.mem_write16(0x450, 0);
}

// The BIOS blanks the new bottom row with the attribute of the cell under
// the cursor, which stands on the bottom row.
void DosConsole::scroll() {
    uint32_t base = uint32_t(m_.active_text_segment()) * 16;
    uint8_t attr = m_.mem_read8(base + uint32_t(24 * 80 + col_) * 2 + 1);
    // A plain buffer (every adapter's text page) is moved at once.
    if (uint8_t *text = m_.direct_memory(base, kTextBytes)) {
        std::memmove(text, text + 160, 24 * 160);
        for (uint32_t i = 24 * 160; i < kTextBytes; i += 2)
            text[i] = ' ', text[i + 1] = attr;
        return;
    }
    for (int i = 0; i < 80 * 24; i++)
        m_.mem_write16(base + i * 2, m_.mem_read16(base + (i + 80) * 2));
    for (int i = 80 * 24; i < 80 * 25; i++)
        m_.mem_write16(base + i * 2, uint16_t(attr << 8 | ' '));
}

void DosConsole::set_cursor(int row, int col) {
    row_ = row < 0 ? 0 : row > 24 ? 24 : row;
    col_ = col < 0 ? 0 : col > 79 ? 79 : col;
    m_.mem_write8(0x450, uint8_t(col_));
    m_.mem_write8(0x451, uint8_t(row_));
}

void DosConsole::write(char c) {
    switch (c) {
    case '\r':
        col_ = 0;
        break;
    case '\n':
        row_++;
        break;
    case '\b':
        if (col_ > 0) col_--;
        break;
    case '\a':
        break;
    case '\t': // DOS expands tabs to the next multiple of eight
        do
            write(' ');
        while (col_ % 8);
        return;
    default:
        put_cell(col_, row_, uint8_t(c));
        if (++col_ == 80) {
            col_ = 0;
            row_++;
        }
    }
    if (row_ == 25) {
        scroll();
        row_ = 24;
    }
    m_.mem_write8(0x450, uint8_t(col_));
    m_.mem_write8(0x451, uint8_t(row_));
}

} // namespace sim
