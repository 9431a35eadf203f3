; In the machine: hooks the user timer tick (INT 1Ch, which the BIOS's
; timer handler calls), waits with HLT for three ticks, and exits with the
; BIOS tick count's low byte as its status.
cpu 8086
org 0x100
    mov ax, 0x251C
    mov dx, tick
    int 0x21
    sti
again:
    cmp word [count], 3
    jae done
    hlt
    jmp again
done:
    mov ax, 0x40
    mov es, ax
    mov al, [es:0x6C]
    mov ah, 0x4C
    int 0x21
tick:
    inc word [cs:count]
    iret
count dw 0
