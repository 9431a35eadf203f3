// What the emulator generators share.
#include "host/emulator.h"

#include "host/schema.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vantorel {

std::string default_floppy() {
    // A variable set to the empty string counts as unset, so the search goes on.
    if (const char *set = std::getenv("VANTOREL_IMG"); set && *set) return set;
    char exe[PATH_MAX];
    // readlink adds no terminating null, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "vantorel.img";
    std::string dir(exe, size_t(n));
    dir.erase(dir.rfind('/') + 1);
    std::string built = dir + "vantorel.img";
    if (access(built.c_str(), F_OK) == 0) return built;
    // Matching both slashes keeps a directory such as /opt/sbin/ from passing for bin/. The erase
    // keeps the first slash: /usr/bin/ (9 - 5 + 1 = 5) becomes /usr/, while /opt/tools/ becomes
    // /opt/tools/../.
    const std::string bin = "/bin/";
    if (dir.size() >= bin.size() && dir.compare(dir.size() - bin.size(), bin.size(), bin) == 0)
        dir.erase(dir.size() - bin.size() + 1);
    else
        dir += "../";
    // This last path is returned without a test that the file exists.
    return dir + "share/vantorel/vantorel.img";
}

// A negative value prints as its 64-bit two's complement, at most 18 characters.
std::string hex(int64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", (long long)v);
    return buf;
}

void check_names(const EmulatorRun &run, const char *emulator) {
    for (const std::string *name : {&run.image, &run.debugcon})
        for (char c : *name)
            if ((unsigned char)c < 0x20 || c == 0x7F)
                throw sim::ConfigError(printable(*name) + ": " + emulator +
                                       " is given no file name with a control character");
}

// The caller keeps one `seen` for all of a file's devices; a fresh one per device would let
// duplicates through.
bool system_board_device(const sim::DeviceConfig &c, const char *emulator, SystemBoardSeen &seen) {
    const std::string &type = c.type();
    if (type == "fixed") return true;
    if (type == "vga") {
        if (seen.vga) c.fail("", std::string(emulator) + " has one VGA only");
        seen.vga = true;
        return true;
    }
    if (type == "keyboard") {
        if (seen.keyboard) c.fail("", std::string(emulator) + " has one keyboard controller only");
        if (c.integer("irq") != 1)
            c.fail("irq", std::string(emulator) + "'s keyboard controller is on IRQ 1");
        seen.keyboard = true;
        return true;
    }
    return false;
}

int slot_irq(const sim::DeviceConfig &c) {
    int irq = int(c.integer("irq"));
    return irq == 2 ? 9 : irq;
}

void no_such_device(const sim::DeviceConfig &c, const char *emulator) {
    // A type without an entry in the schema still gets a readable refusal.
    const TypeSpec *type_info = find_type(c.type());
    c.fail("", std::string(emulator) + " has no " +
                   (type_info ? type_info->help : std::string("board of this type")));
}

} // namespace vantorel
