// The host backend of the machine operations: the program runs against a
// simulated PC/AT. The host front end and the tests bind a machine, then
// run the program (or single probes) against it.
#pragma once

#include "sim/machine.h"

#include <cstddef>
#include <string>

namespace simhost {

// Puts the program in its start state, as DOS loads it: every module global
// as the program file has it (its zeroed data cleared), and an empty heap.
// bind and run_program call it; a host that runs the program's pieces in
// any other way calls it before the first.
void start_program();

// Makes `m` the machine the operations reach; null unbinds. Binding also
// starts the program afresh (start_program) and places the IRQ probe
// engine's sixteen entry points in the machine's memory, so a machine can
// only be bound to one program image.
void bind(sim::Machine *m);
sim::Machine &machine();

// Starts the program afresh, runs its main against the bound machine and
// returns its status. Standard output goes to the machine's console and to
// its stdout sink.
int run_program();

// Heap of the program. From the nth allocation on (counting from 1 after
// this call), every allocation fails; 0 makes them succeed again.
void fail_allocations_from(long n);
// Only the nth allocation fails.
void fail_allocation(long n);
// Allocations asked for since the last of the two calls above.
long allocations();
// Frees everything the program allocated, as DOS does when it ends.
void release_heap();

} // namespace simhost
