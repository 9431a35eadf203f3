; The sixteen entry points of the IRQ probe engine.
;
; The entry of line N keeps the interrupted BX on the stack, loads N into it
; and calls the common part, which saves every other register, the segment
; registers and the compiled code's seven register words in memory, moves
; to the program's segment and a private stack, runs irqprobe_service(N)
; with interrupts disabled, and comes back with all of them as the
; interrupted code had them, interrupts still disabled, and with what
; irqprobe_service answered in place of the interrupted BX on the stack.
; When that is non-zero the entry enables interrupts and chains to the
; handler saved in irqprobe_old[N] as the processor would enter it (flags
; pushed, far call), so that handler's IRET returns here. Then it counts
; itself out of irqprobe_depth and returns from the interrupt.
;
; irqprobe_service answers 0 for a vector that held 0000:0000, which had no
; handler (some BIOSes leave the vectors of unused slave lines so; jumping
; to address 0 would run the vector table), and for an entry nested too
; deeply: a line that interrupts faster than its handlers run would
; otherwise nest entries without end, each on the interrupted stack. It has
; ended the interrupt on both controllers then, and the entry returns with
; interrupts disabled until its IRET, so that it cannot be nested in turn.
;
; The private stack is only in use while interrupts are disabled, so one is
; enough: an interrupt nested inside the chained handler finds it free. An
; entry that is nonetheless entered on the private stack (a handler of the
; non-maskable interrupt that enables interrupts, or a callback that raises
; one) stays on it: switching again would start the stack afresh over the
; frames still in use below, and lose the saved stack pointer of the entry
; it interrupted.
    BITS 16
    CPU 8086
%include "rt.inc"

    extern irqprobe_service, irqprobe_old, irqprobe_depth
%ifdef VANTOREL_TRACE
    extern rt_trace_irq
%endif
    extern msp_r4, msp_r5, msp_r6, msp_r7, msp_r8, msp_r11, msp_r15

    section .text

%macro entry 1
irq_entry_%1:
    push bx
    mov bx, %1
    call irq_common
    push bp
    mov bp, sp
    cmp word [bp + 2], 0        ; whether to chain, in the place of BX
    pop bp
    je %%done
    sti
    pushf
    call far [cs:irqprobe_old + 4 * %1]
%%done:
    add sp, 2
    dec word [cs:irqprobe_depth]
    iret
%endmacro

%assign line 0
%rep 16
    entry line
%assign line line + 1
%endrep

; The register words, in the order they are saved.
%define WORDS msp_r4, msp_r5, msp_r6, msp_r7, msp_r8, msp_r11, msp_r15

; The engine's part, and in the tracing build the interrupt's line in the
; trace first.
%macro service 0
%ifdef VANTOREL_TRACE
    push bx
    call rt_trace_irq
    pop bx
%endif
    call irqprobe_service
%endmacro

; On entry the interrupted stack holds: the near return, the interrupted
; BX, then the processor's IP, CS and FLAGS; BX holds the line.
irq_common:
    push bp
    push ax
    push cx
    push dx
    push si
    push di
    push ds
    push es
    ; The interrupted code's segment may be anyone's: the words are
    ; addressed through CS, which is the program's.
    push word [cs:msp_r4]
    push word [cs:msp_r5]
    push word [cs:msp_r6]
    push word [cs:msp_r7]
    push word [cs:msp_r8]
    push word [cs:msp_r11]
    push word [cs:msp_r15]
    mov ax, cs
    mov ds, ax
    mov es, ax
    cld
    mov dx, ss
    cmp dx, ax
    jne .switch
    cmp sp, irq_stack
    jb .switch
    cmp sp, irq_stack_top
    ja .switch
    service                     ; already on the private stack
    jmp .back
.switch:
    mov [irq_saved_ss], ss
    mov [irq_saved_sp], sp
    mov ss, ax
    mov sp, irq_stack_top
    service
    mov ss, [cs:irq_saved_ss]
    mov sp, [cs:irq_saved_sp]
.back:
    ; BX holds the answer from here on.
    pop word [cs:msp_r15]
    pop word [cs:msp_r11]
    pop word [cs:msp_r8]
    pop word [cs:msp_r7]
    pop word [cs:msp_r6]
    pop word [cs:msp_r5]
    pop word [cs:msp_r4]
    pop es
    pop ds
    pop di
    pop si
    pop dx
    pop cx
    pop ax
    mov bp, sp
    xchg bx, [bp + 4]           ; past BP and the return: the interrupted BX
    pop bp
    ret

    section .rodata
    global irq_entry_table
    align 2
irq_entry_table:
%assign line 0
%rep 16
    dw irq_entry_ %+ line
%assign line line + 1
%endrep

    section .bss
    alignb 2
irq_saved_sp:
    resw 1
irq_saved_ss:
    resw 1
irq_stack:
    resb 1024
irq_stack_top:
