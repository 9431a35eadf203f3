// The Hercules Graphics Card, Graphics Card Plus and InColor Card: the
// monochrome adapter's ports and printer port, with 64 KB of memory that
// holds two 32 KB graphics pages of 720x348 dots, at 0xB0000 and 0xB8000.
//
// The configuration switch 0x3BF (write-only) gates what software may turn
// on: bit 0 lets mode register bit 1 select graphics, bit 1 maps the second
// page at 0xB8000 and lets mode register bit 7 display it. It is 0 at
// power-on, so the card decodes only 0xB0000-0xB7FFF and can sit beside a
// colour adapter, whose buffer begins at 0xB8000.
//
// The status port 0x3BA: bit 0 horizontal sync, bit 7 vertical sync (0
// while the vertical retrace is on, about 50 times a second), bits 6-4 the
// card's ID: 000 for the plain card, 001 for the Plus, 101 for the InColor.
// The 6845 is Hitachi's HD6845S, as on many of these cards. The Plus's RAM
// font and the InColor's colour planes are not modelled: apart from their
// ID those cards answer as the plain one.
//
// Address decoding: A0-A9, as the IBM monochrome adapter it replaces (its
// ports 0x3B0-0x3BF are those of IBM's technical reference, in the PC's
// ten-bit I/O space).
#pragma once

#include "mda.h"

namespace sim {

class Hercules : public Mda {
  public:
    enum class Model { Hgc, Plus, InColor };
    // The cards' names, by Model, as machine files write them.
    static constexpr const char *kModelNames[] = {"hgc", "plus", "incolor"};
    explicit Hercules(Model model, bool printer = true)
        : Mda(Crtc6845::Kind::Hitachi, 0x10000, 16000000, printer), model_(model) {}
    std::string describe() const override;
    MemRanges mem_ranges() const override;
    void reset() override;

    uint8_t config() const { return config_; }
    bool graphics() const { return (config_ & kAllowGraphics) && (mode_ & kGraphicsMode); }

  protected:
    uint8_t status() override;
    int char_dots() const override { return graphics() ? 16 : 9; }
    void out_extra(uint16_t port, uint8_t value) override;

  private:
    static constexpr uint8_t kAllowGraphics = 0x01, kUpperPage = 0x02;
    static constexpr uint8_t kGraphicsMode = 0x02;
    Model model_;
    uint8_t config_ = 0;
};

} // namespace sim
