/* The device registry: devices found by the probes, newest first, and the
 * report that lists them once every probe has run. */
#include "dev.h"

#include "lib/clib.h"
#include "lib/cons.h"

struct isadev *isa_device_list;

/* A heap copy of a string, or null when the heap is exhausted. */
static char *copy_string(const char *s) {
    char *p = (char *)malloc(strlen(s) + 1);
    if (p) strcpy(p, s);
    return p;
}

// Returns null when the heap is exhausted; the setters and addisadev ignore a null device, so a
// probe need not check.
struct isadev *alloc_isadev(void) {
    struct isadev *dev = (struct isadev *)malloc(sizeof(struct isadev));
    if (!dev) return 0;
    dev->name = 0;
    dev->iobase = -1;
    dev->nirqs = 0;
    dev->properties = 0;
    dev->next = 0;
    return dev;
}

void addisadev(struct isadev *dev) {
    // Add a device only once: adding the current head again would link it to itself and
    // dump_devices would never end.
    if (!dev) return;
    dev->next = isa_device_list;
    isa_device_list = dev;
}

void setisadevname(struct isadev *dev, const char *name) {
    if (!dev) return;
    // The old copy goes first, so name must not point into it.
    if (dev->name) free(dev->name);
    dev->name = copy_string(name);
}

void setisadevport(struct isadev *dev, int16_t port) {
    if (!dev) return;
    dev->iobase = port;
}

void allocisadevirq(struct isadev *dev, int16_t irq) {
    if (!dev) return;
    if (dev->nirqs < 9) dev->irqs[dev->nirqs++] = irq;
}

// Both strings are copied, so callers may pass stack buffers. A failed allocation undoes the
// earlier ones, because dump_devices prints name and value without a null check.
void add_isadevproperty(struct isadev *dev, const char *name, const char *value) {
    if (!dev) return;
    struct property *prop = (struct property *)malloc(sizeof(struct property));
    if (!prop) return;
    prop->name = copy_string(name);
    if (!prop->name) {
        free(prop);
        return;
    }
    prop->value = copy_string(value);
    if (!prop->value) {
        free(prop->name);
        free(prop);
        return;
    }
    // Prepending makes the report list properties in reverse order of the calls.
    prop->next = dev->properties;
    dev->properties = prop;
}

void add_isadevpropertyf(struct isadev *dev, const char *name, const char *fmt, ...) {
    char buf[80];
    va_list ap;
    va_start(ap, fmt);
    /* A longer value is cut to what the buffer holds. */
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    add_isadevproperty(dev, name, buf);
}

void init_dev(void) {
    isa_device_list = 0;
}

void dump_devices(void) {
    printf("\nOther probed ISA devices:\n");
    printf("--------------------------------------------------------------\n");
    for (struct isadev *dev = isa_device_list; dev; dev = dev->next) {
        // The cast stops sign extension: port 0x9A01 is stored as a negative int16_t and would
        // otherwise print as 0xFFFF9A01.
        printf("%-20.20s port=0x%02X;", dev->name ? dev->name : "(null)", (uint16_t)dev->iobase);
        if (dev->nirqs) {
            printf("IRQ=");
            for (int i = 0; i < dev->nirqs; i++)
                printf("%u;", (unsigned)(uint16_t)dev->irqs[i]);
        }
        for (struct property *p = dev->properties; p; p = p->next)
            printf("%s=%s;", p->name, p->value);
        printf("\n");
    }
}

int ask_for_probe(const char *name, int16_t port) {
    // Exactly fits the longest text, " @ 0xFFFF": nine characters and the NUL.
    char buf[10];
    snprintf(buf, sizeof buf, " @ 0x%X", (unsigned)(uint16_t)port);
    writech(40, 0, ' ', 40, 0x20);
    // Right-aligns the name against column 70: the 16 characters of "CDU31A interface" start at
    // 54.
    writes((int16_t)(70 - strlen(name)), 0, name, 0x20);
    writes(70, 0, buf, 0x20);
    return 1;
}
