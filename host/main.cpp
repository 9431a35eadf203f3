// Temporary front end: census of a fixed machine until the machine-file
// front end is in place.
#include "sim/models/keyboard.h"
#include "sim/models/parallel.h"
#include "sim/models/uart.h"
#include "sim/models/vga.h"
#include "src/machine/sim.h"

#include <cstdio>

int main() {
    sim::Machine m;
    m.add(std::make_unique<sim::Vga>());
    m.add(std::make_unique<sim::Parallel>(0x378, 0, 0));
    m.add(std::make_unique<sim::Parallel>(0x278, 0, 0));
    m.add(std::make_unique<sim::Uart>(0x3F8, 4, sim::Uart::Model::U16550A));
    m.add(std::make_unique<sim::Uart>(0x2F8, 3, sim::Uart::Model::U16450));
    m.add(std::make_unique<sim::Keyboard>());
    m.power_on();
    m.stdout_sink = [](const char *d, size_t n) { std::fwrite(d, 1, n, stdout); };
    simhost::bind(&m);
    int rc = simhost::run_program();
    simhost::release_heap();
    return rc;
}
