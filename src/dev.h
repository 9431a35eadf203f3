/* The device registry, the report printed at the end of the run, and the
 * probe status line. */
#ifndef VANTOREL_DEV_H
#define VANTOREL_DEV_H

#include <stdint.h>

struct property {
    char *name;
    char *value;
    struct property *next; /* next older property of the same device */
};

struct isadev {
    char *name;
    int16_t iobase;
    int16_t irqs[10];
    int16_t nirqs;
    struct property *properties; /* newest first */
    struct isadev *next;         /* next older device */
};

extern struct isadev *isa_device_list;

struct isadev *alloc_isadev(void);
void addisadev(struct isadev *dev);
void setisadevname(struct isadev *dev, const char *name);
void setisadevport(struct isadev *dev, int16_t port);
void allocisadevirq(struct isadev *dev, int16_t irq);
void add_isadevproperty(struct isadev *dev, const char *name, const char *value);
void add_isadevpropertyf(struct isadev *dev, const char *name, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void init_dev(void);
void dump_devices(void);

int ask_for_probe(const char *name, int16_t port);

#endif
