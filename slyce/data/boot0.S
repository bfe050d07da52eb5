# A stand-in boot sector: says that no system is installed, then halts.
# Loaded by the BIOS at 0000:7C00 in real mode. Bytes 446-509 are left
# zero for the partition table; 510-511 hold the boot signature.
        .code16
        .section .text
        .globl  _start
_start:
        cli
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    %ax, %ss
        movw    $0x7C00, %sp
        sti
        cld
        movw    $message, %si
next_char:
        lodsb
        testb   %al, %al
        jz      halt
        movb    $0x0E, %ah              # teletype output
        movw    $0x0007, %bx            # page 0, light grey
        int     $0x10
        jmp     next_char
halt:
        cli
        hlt
        jmp     halt

message:
        .asciz  "No operating system is installed on this disk.\r\n"

        .org    446
        .fill   64, 1, 0                # partition table
        .byte   0x55, 0xAA
