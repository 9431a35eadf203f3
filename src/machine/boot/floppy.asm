; The 1.44 MB boot floppy: a boot sector, the program in the sectors after
; it, and an empty FAT12 file system behind them, so the disk is also a
; well-formed (empty) data disk. The boot parameter block reserves the boot
; sector and the program's sectors, so no file can ever overwrite them.
;
; The BIOS loads the boot sector at 0000:7C00 and jumps to it with the boot
; drive in DL. The boot sector reads the program sector by sector to
; LOAD_SEG:0100 and jumps to it with DS = ES = SS = LOAD_SEG. The program
; ends below 0x20000, so no read crosses a 64 KB boundary of the DMA.
;
; "program.bin" is found on the assembler's include path.
    BITS 16
    CPU 8086
    org 0x7C00

; Where the program goes: offset 0x100 of this segment, as in a DOS
; program, so both targets share one link layout.
%define LOAD_SEG 0x1000
; Sectors it may take: the rest of the segment's first 64 KB.
%define MAX_PROGRAM_SECTORS 127

%define SECTORS_PER_TRACK 18
%define HEADS 2
%define RESERVED_SECTORS (1 + MAX_PROGRAM_SECTORS)
%define SECTORS_PER_FAT 9
%define ROOT_ENTRIES 224
%define TOTAL_SECTORS 2880

    jmp short boot
    nop
    db "VANTOREL"               ; maker
    dw 512                      ; bytes per sector
    db 1                        ; sectors per cluster
    dw RESERVED_SECTORS
    db 2                        ; FATs
    dw ROOT_ENTRIES
    dw TOTAL_SECTORS
    db 0xF0                     ; media: 3.5" 1.44 MB
    dw SECTORS_PER_FAT
    dw SECTORS_PER_TRACK
    dw HEADS
    dd 0                        ; hidden sectors
    dd 0                        ; large sector count
    db 0                        ; drive number
    db 0
    db 0x29                     ; the next three fields are present
    dd 0x1AC0FFEE               ; volume serial number
    db "VANTOREL   "            ; volume label
    db "FAT12   "

boot:
    cli
    xor ax, ax
    mov ds, ax
    mov ss, ax
    mov sp, 0x7C00
    sti
    jmp 0:.start                ; some BIOSes enter at 07C0:0000
.start:
    cld
    mov [drive], dl
    mov ax, LOAD_SEG
    mov es, ax
    mov bx, 0x0100              ; ES:BX where the next sector goes
    mov si, 1                   ; its number counted from 0
    mov di, program_sectors     ; sectors still to read

next_sector:
    ; Sector number to cylinder, head and sector.
    mov ax, si
    xor dx, dx
    mov cx, SECTORS_PER_TRACK
    div cx
    mov cl, dl
    inc cl                      ; sectors count from 1
    mov dh, al
    and dh, 1                   ; head
    shr ax, 1
    mov ch, al                  ; cylinder
    mov dl, [drive]
    mov byte [tries], 4

read_sector:
    push cx
    push dx
    mov ax, 0x0201              ; read one sector
    int 0x13
    pop dx
    pop cx
    jnc sector_read
    dec byte [tries]
    jz failed
    push dx
    xor ah, ah                  ; reset the drive, then try again
    int 0x13
    pop dx
    jmp read_sector

sector_read:
    add bx, 512
    inc si
    dec di
    jnz next_sector

    mov ax, LOAD_SEG
    mov ds, ax
    mov es, ax
    cli
    mov ss, ax
    mov sp, 0xFFFE
    sti
    jmp LOAD_SEG:0x0100

failed:
    mov si, message
.next:
    lodsb
    test al, al
    jz .halt
    mov ah, 0x0E
    mov bx, 0x0007
    int 0x10
    jmp .next
.halt:
    hlt
    jmp .halt

message:
    db "vantorel: the program cannot be read from this disk", 13, 10, 0
drive:
    db 0
tries:
    db 0

    times 510 - ($ - $$) db 0
    dw 0xAA55

program:
    incbin "program.bin"
program_end:
program_sectors equ (program_end - program + 511) / 512

    ; A negative count is an error: the program does not fit.
    times RESERVED_SECTORS * 512 - ($ - $$) db 0
    db 0xF0, 0xFF, 0xFF         ; first FAT: media byte, end of chain
    times (RESERVED_SECTORS + SECTORS_PER_FAT) * 512 - ($ - $$) db 0
    db 0xF0, 0xFF, 0xFF         ; second FAT
    times TOTAL_SECTORS * 512 - ($ - $$) db 0
