/*
 * Layout of the real-mode program, the same for VANTOREL.COM and the boot
 * floppy: one 64 KB segment, code at offset 0x100 (behind the program
 * segment prefix in DOS), then read-only data and data, all loaded from the
 * file; the zero-initialised data follows and is cleared by the start-up
 * code. The heap lies between its end and the stack at the segment's top.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The start-up code calls main. clang compiling for a freestanding machine
 * takes main for an ordinary function and gives it a C++ name. */
PROVIDE(main = _Z4mainv);

SECTIONS
{
    . = 0x100;
    .text : {
        *(.start)
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
    }
    /* Nothing runs before main: constructors of globals would be missed. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "global constructors are not supported")

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
    }
    _end = .;
    ASSERT(_end <= 0x10000 - RT_STACK_BYTES - 1024, "the program does not fit in one segment")

    /DISCARD/ : {
        *(.eh_frame .eh_frame_hdr .comment .note .note.*)
    }
}
