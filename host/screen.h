// The final text screen of a simulated PC as its user sees it.
#pragma once

#include "sim/machine.h"

#include <string>

namespace vantorel {

// The 80x25 text screen of the active adapter, one line per row, characters
// in UTF-8 as the PC's code page 437 draws them. With `ansi`, every row is
// all 80 cells wide and coloured with ANSI escape sequences after the cell
// attributes (as a colour or a monochrome adapter shows them); without,
// it is plain text with trailing blanks trimmed.
std::string render_screen(sim::Machine &m, bool ansi);

} // namespace vantorel
