/* The translator's test image: a flat program at offset 100h of its
   segment, as a .COM file is loaded. */
SECTIONS {
    . = 0x100;
    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss : { *(.bss .bss.*) *(COMMON) }
    /DISCARD/ : { *(.note.*) *(.comment) }
}
