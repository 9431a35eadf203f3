; In the machine: a boot sector as the BIOS runs it (0000:7C00, DL the boot
; drive) that reads the disk's second sector with INT 13h, writes the text
; there with INT 10h's teletype and boots again (INT 19h).
cpu 8086
org 0x7C00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov bx, 0x7E00
    mov ax, 0x0201      ; one sector
    mov cx, 0x0002      ; cylinder 0, sector 2
    xor dh, dh
    int 0x13
    jc failed
    mov si, 0x7E00
next:
    lodsb
    test al, al
    jz done
    mov ah, 0x0E
    mov bx, 0x0007
    int 0x10
    jmp next
failed:
    mov al, '!'
    mov ah, 0x0E
    int 0x10
done:
    int 0x19
    times 510 - ($ - $$) db 0
    dw 0xAA55
    db "booted", 13, 10, 0
    times 1024 - ($ - $$) db 0
