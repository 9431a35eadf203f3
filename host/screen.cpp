/*
 * Turns the 80x25 cells in the machine's video memory into lines of UTF-8 text, with or without
 * ANSI colour. For each cell render_screen reads a character byte and an attribute byte, maps the
 * first through the code page table and append_utf8, and passes the second to sgr when it changes.
 * The active adapter's segment both locates the cells and decides how the attributes are read.
 */
#include "screen.h"

#include <string_view>

namespace vantorel {

namespace {

// Code page 437 as the adapters' character generators draw it; cell value
// 0 and 0xFF show as blanks.
constexpr std::u32string_view kCodePage437 = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
                                             U" !\"#$%&'()*+,-./0123456789:;<=>?"
                                             U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
                                             U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
                                             U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
                                             U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                             U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                             U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";
static_assert(kCodePage437.size() == 256);

// Three bytes reach every code point below 0x10000, which covers the whole table; 0xE9 becomes C3
// A9.
void append_utf8(std::string &s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// PC colour numbers (blue is bit 0, red bit 2) to ANSI ones (red is bit 0,
// blue bit 2).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr(uint8_t attr, bool colour) {
    std::string s = "\x1b[0;";
    if (colour) {
        int fg = attr & 0x0F, bg = attr >> 4 & 0x07;
        // Attribute 0x1E has fg 14 and bg 1, which gives "93;44", bright yellow on blue.
        s += std::to_string((fg & 8 ? 90 : 30) + kAnsiColour[fg & 7]) + ";" +
             std::to_string(40 + kAnsiColour[bg]);
    } else {
        // A monochrome adapter knows normal, bright, underlined, reverse and
        // invisible cells.
        int kind = attr & 0x77;
        if (kind == 0x70)
            s += "30;47";
        else if (kind == 0)
            s += "30;40";
        else
            s += std::string(attr & 0x08 ? "97" : "37") + ";40" + (kind == 0x01 ? ";4" : "");
    }
    if (attr & 0x80) s += ";5";
    return s + "m";
}

} // namespace

std::string render_screen(sim::Machine &m, bool ansi) {
    uint16_t seg = m.active_text_segment();
    bool colour = seg == 0xB800;
    std::string out;
    for (int y = 0; y < 25; y++) {
        std::string row;
        // No attribute byte equals -1, so with `ansi` each row opens with its own sequence, needed
        // after the reset that ended the row before.
        int last_attr = -1;
        for (int x = 0; x < 80; x++) {
            uint32_t a = uint32_t(seg) * 16 + uint32_t(y * 80 + x) * 2;
            uint8_t ch = m.mem_read8(a), attr = m.mem_read8(a + 1);
            if (ansi && attr != last_attr) row += sgr(attr, colour), last_attr = attr;
            append_utf8(row, kCodePage437[ch]);
        }
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased.
        if (ansi)
            row += "\x1b[0m";
        else
            row.erase(row.find_last_not_of(' ') + 1);
        out += row + "\n";
    }
    return out;
}

} // namespace vantorel
