; The string instructions: MOVS, CMPS, SCAS, LODS and STOS, byte and word,
; with and without REP, forwards and with DF set, and with a segment
; override on the source (DS:SI; the destination ES:DI cannot be
; overridden). REPE/REPNE stop on CX = 0 or on the first element that ends
; the match, CX counted down for that element as well; REP with CX = 0 does
; nothing.
%include "prelude.inc"

%macro regs 1                   ; SI, DI, CX and the flags after
%strcat %%r %1, ".si"
        save %%r, si
%strcat %%r %1, ".di"
        save %%r, di
%strcat %%r %1, ".cx"
        save %%r, cx
        savef %1
%endmacro

main:
        ; REP MOVSB forwards: 5 bytes.
        mov si, src
        mov di, dst
        mov cx, 5
        setflags 0002h
        rep movsb
        regs "rep.movsb"
        save "rep.movsb.dst0", [dst]
        save "rep.movsb.dst4", [dst + 4]

        ; REP MOVSW backwards (DF set): 3 words ending at src+4.
        mov si, src + 4
        mov di, dst + 20
        mov cx, 3
        setflags 0402h
        rep movsw
        regs "rep.movsw.std"
        save "rep.movsw.std.dst16", [dst + 16]
        save "rep.movsw.std.dst20", [dst + 20]
        cld

        ; REP with CX = 0: nothing moves, nothing changes.
        mov si, src
        mov di, dst + 40
        xor cx, cx
        rep movsb
        regs "rep.movsb.cx0"
        save "rep.movsb.cx0.dst40", [dst + 40]

        ; MOVSB from ES:SI (override), to ES:DI, with ES != DS: ES is the
        ; second copy of the source, one paragraph up.
        mov ax, ds
        inc ax
        mov es, ax
        mov si, src - 16
        mov di, dst + 50 - 16
        mov cx, 2
        setflags 0002h          ; not INC's flags, which depend on DS
        es rep movsb
        mov ax, ds
        mov es, ax
        regs "es.rep.movsb"
        save "es.rep.movsb.dst50", [dst + 50]

        ; REPE CMPSB: "HELLO" against "HELP!", stops after the L/P mismatch.
        mov si, hello
        mov di, help
        mov cx, 5
        setflags 0002h
        repe cmpsb
        regs "repe.cmpsb"

        ; REPE CMPSW over equal words: runs to CX = 0, ZF set.
        mov si, hello
        mov di, hello
        mov cx, 2
        setflags 0002h
        repe cmpsw
        regs "repe.cmpsw.equal"

        ; REPNE SCASB: finds 'L' in "HELLO" at its third byte.
        mov di, hello
        mov cx, 5
        mov al, 'L'
        setflags 0002h
        repne scasb
        regs "repne.scasb"

        ; REPNE SCASB that never finds: CX runs out, ZF clear.
        mov di, hello
        mov cx, 5
        mov al, 'Z'
        setflags 0040h
        repne scasb
        regs "repne.scasb.none"

        ; REPE SCASW backwards.
        mov di, words + 4
        mov cx, 3
        mov ax, 1111h
        setflags 0402h
        repe scasw
        regs "repe.scasw.std"
        cld

        ; LODSB, LODSW (CS: override), STOSW with REP.
        mov si, src
        lodsb
        save "lodsb.ax", ax
        save "lodsb.si", si
        mov si, src
        cs lodsw
        save "cs.lodsw.ax", ax
        mov di, dst + 60
        mov cx, 3
        mov ax, 0BEEFh
        rep stosw
        regs "rep.stosw"
        save "rep.stosw.dst64", [dst + 64]
        save "rep.stosw.dst66", [dst + 66]
        endprog

src     db 11h, 22h, 33h, 44h, 55h, 66h, 77h, 88h
hello   db "HELLO"
help    db "HELP!"
words   dw 1111h, 2222h, 1111h
dst     times 80 db 0
