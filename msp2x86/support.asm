; What translated code needs besides itself: the msp430 registers that have
; no 8086 register of their own, the run-time helpers clang calls for what
; the msp430 cannot do in one instruction, and the status-word reads
; msp2x86 turns into calls. Register mapping and convention: README.md
; (R12 = BX, R13 = DX, R14 = CX, R15 = [msp_r15]; results in BX, BX:DX).
    BITS 16
    CPU 8086

    section .bss nobits alloc noexec write align=2
    global msp_r4, msp_r5, msp_r6, msp_r7, msp_r8, msp_r11, msp_r15
msp_r4: resw 1
msp_r5: resw 1
msp_r6: resw 1
msp_r7: resw 1
msp_r8: resw 1
msp_r11: resw 1
msp_r15: resw 1

    section .text progbits alloc exec nowrite align=2

; int __mspabi_mpyi(int a, int b): BX = BX * DX (low 16 bits).
; Clobbers AX, DX, flags.
    global __mspabi_mpyi
__mspabi_mpyi:
    mov ax, bx
    mul dx
    mov bx, ax
    ret

; long __mspabi_mpyl(long a, long b): BX:DX = BX:DX * CX:[msp_r15], the low
; 32 bits: a_lo*b_lo + ((a_lo*b_hi + a_hi*b_lo) << 16).
; Clobbers AX, CX, flags.
    global __mspabi_mpyl
__mspabi_mpyl:
    push si
    push di
    mov di, dx
    mov ax, bx
    mul word [msp_r15]
    mov si, ax
    mov ax, di
    mul cx
    add si, ax
    mov ax, bx
    mul cx
    add dx, si
    mov bx, ax
    pop di
    pop si
    ret

; unsigned __mspabi_divu(unsigned n, unsigned d): BX = BX / DX; 0xffff for
; a zero divisor (no interrupt 0). Clobbers AX, DX, flags.
    global __mspabi_divu
__mspabi_divu:
    mov ax, bx
    mov bx, 0ffffh
    test dx, dx
    jz .zero
    mov bx, dx
    xor dx, dx
    div bx
    mov bx, ax
.zero:
    ret

; unsigned long __mspabi_divul(unsigned long n, unsigned long d):
; BX:DX = BX:DX / CX:[msp_r15];
; unsigned long __mspabi_remul(unsigned long n, unsigned long d):
; BX:DX = BX:DX % CX:[msp_r15]. Both clobber AX, CX, BP, flags.
    global __mspabi_divul, __mspabi_remul
__mspabi_divul:
    push si
    push di
    call divide32
    pop di
    pop si
    ret
__mspabi_remul:
    push si
    push di
    call divide32
    mov bx, si
    mov dx, di
    pop di
    pop si
    ret

; DX:BX / AX:CX (AX loaded here from msp_r15): quotient in DX:BX, remainder
; in DI:SI. A divisor below 65536 takes the 8086's division twice (high
; word, then the remainder with the low word); any other, shift and
; subtract. A zero divisor gives the quotient 0xffffffff and the dividend
; as remainder, as shift and subtract does, and raises no interrupt 0.
divide32:
    mov ax, [msp_r15]
    test ax, ax
    jnz .long_divisor
    jcxz .long_divisor
    mov ax, dx
    xor dx, dx
    div cx
    mov bp, ax
    mov ax, bx
    div cx
    mov bx, ax
    mov si, dx
    xor di, di
    mov dx, bp
    ret
.long_divisor:
    ; DX:BX shifts left into the remainder DI:SI bit by bit and becomes the
    ; quotient
    xor si, si
    xor di, di
    mov bp, 32
.bit:
    shl bx, 1
    rcl dx, 1
    rcl si, 1
    rcl di, 1
    jc .subtract ; the remainder passed 32 bits: above any divisor
    cmp di, ax
    jb .next
    ja .subtract
    cmp si, cx
    jb .next
.subtract:
    sub si, cx
    sbb di, ax
    inc bx
.next:
    dec bp
    jnz .bit
    ret

; AX = the msp430 status word (C bit 0, Z bit 1, N bit 2, V bit 8) that the
; 8086's flags stand for; the three entries differ in what the carry flag
; stands for: C itself (after an addition or shift), not C (after a
; subtraction or comparison: the 8086 sets CF on borrow, the msp430 clears
; C), or nothing (after and/bit, where the msp430 sets C when the result is
; not zero). Every flag and every register but AX are kept.
    global __msp2x86_sr, __msp2x86_sr_borrow, __msp2x86_sr_notz
__msp2x86_sr:
    pushf
    push bx
    pushf
    pop bx
    mov ax, bx
    and ax, 1
    test bl, 40h
    jz .no_z
    or al, 2
.no_z:
    test bl, 80h
    jz .no_n
    or al, 4
.no_n:
    test bh, 8
    jz .no_v
    or ah, 1
.no_v:
    pop bx
    popf
    ret
__msp2x86_sr_borrow:
    call __msp2x86_sr
    pushf
    xor al, 1
    popf
    ret
__msp2x86_sr_notz:
    call __msp2x86_sr
    pushf
    and al, 0feh
    test al, 2
    jnz .zero
    or al, 1
.zero:
    popf
    ret

    section .note.GNU-stack noalloc noexec nowrite progbits
