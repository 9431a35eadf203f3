; The machine operations both real-mode targets share that need the
; processor itself: ports, the interrupt flag, far memory, and the software
; interrupts of the video and keyboard BIOS. Each is a real call, so the
; compiler orders it with the program's memory accesses as it orders any
; call: port accesses reach the bus in program order.
    BITS 16
    CPU 8086
%include "rt.inc"

    section .text

; The port accesses. In the tracing build (VANTOREL_TRACE) inb ... outw
; report each access to rt_trace_port(kind, port, value) (trace.cpp) after
; making it; rt_inb_raw and rt_outb_raw never do.
%ifdef VANTOREL_TRACE
    extern rt_trace_port
%define PORT(name) name %+ _raw
%else
%define PORT(name) name
%endif

; uint8_t inb(uint16_t port)
    global inb, rt_inb_raw
PORT(inb):
rt_inb_raw:
    mov dx, bx
    in al, dx
    xor ah, ah
    mov bx, ax
    ret

; void outb(uint16_t port, uint8_t value)
    global outb, rt_outb_raw
PORT(outb):
rt_outb_raw:
    mov al, dl
    mov dx, bx
    out dx, al
    ret

; uint16_t inw(uint16_t port): one 16-bit bus cycle.
    global inw
PORT(inw):
    mov dx, bx
    in ax, dx
    mov bx, ax
    ret

; void outw(uint16_t port, uint16_t value)
    global outw
PORT(outw):
    mov ax, dx
    mov dx, bx
    out dx, ax
    ret

%ifdef VANTOREL_TRACE
%macro traced_in 2                  ; name, kind
%1:
    push bx
    call %1_raw
    pop dx                          ; the port
    push bx                         ; the value read, to return
    mov cx, bx
    mov bx, %2
    call rt_trace_port
    pop bx
    ret
%endmacro
%macro traced_out 2
%1:
    push bx
    push dx
    call %1_raw
    pop cx                          ; the value written
    pop dx                          ; the port
    mov bx, %2
    jmp rt_trace_port
%endmacro
    traced_in inb, 0
    traced_out outb, 1
    traced_in inw, 2
    traced_out outw, 3
%endif

    global disable_interrupts
disable_interrupts:
    cli
    ret

    global enable_interrupts
enable_interrupts:
    sti
    ret

; uint16_t rt_irq_save(void): the flags, then interrupts disabled.
    global rt_irq_save
rt_irq_save:
    pushf
    pop bx
    cli
    ret

; void rt_irq_restore(uint16_t flags): the interrupt flag as it was saved.
    global rt_irq_restore
rt_irq_restore:
    push bx
    popf
    ret

; uint16_t rt_cs(void): the program's segment.
    global rt_cs
rt_cs:
    mov bx, cs
    ret

; Far memory through ES, which is put back to the program's segment after.
; uint8_t peekb(uint16_t seg, uint16_t off)
    global peekb
peekb:
    mov es, bx
    mov bx, dx
    mov bl, [es:bx]
    xor bh, bh
    mov ax, ds
    mov es, ax
    ret

; uint16_t peekw(uint16_t seg, uint16_t off)
    global peekw
peekw:
    mov es, bx
    mov bx, dx
    mov bx, [es:bx]
    mov ax, ds
    mov es, ax
    ret

; void pokeb(uint16_t seg, uint16_t off, uint8_t value)
    global pokeb
pokeb:
    mov es, bx
    mov bx, dx
    mov [es:bx], cl
    mov ax, ds
    mov es, ax
    ret

; void pokew(uint16_t seg, uint16_t off, uint16_t value)
    global pokew
pokew:
    mov es, bx
    mov bx, dx
    mov [es:bx], cx
    mov ax, ds
    mov es, ax
    ret

%include "intcall.inc"
    intcall rt_int10, 0x10
    intcall rt_int16, 0x16
