#include "memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace sim {

Memory::Memory(size_t size) : size_(size) {
    void *p = mmap(nullptr, std::max<size_t>(size, 1), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<uint8_t *>(p);
}

Memory::~Memory() {
    munmap(data_, std::max<size_t>(size_, 1));
}

// The first pair written, then what is filled copied onto the rest in
// doubling lengths.
void Memory::fill_pairs(uint8_t even, uint8_t odd) {
    if (size_ < 2) return;
    data_[0] = even;
    data_[1] = odd;
    for (size_t done = 2; done < size_; done *= 2)
        std::memcpy(data_ + done, data_, std::min(done, size_ - done));
}

} // namespace sim
