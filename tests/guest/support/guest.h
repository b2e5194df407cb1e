/* Shared definitions for guest test programs. */
#ifndef TESSARIN_GUEST_H
#define TESSARIN_GUEST_H
typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;
typedef int s32;
/* crt0 stores main's return value here (physical 0x100) before spinning at _exit. */
#define GUEST_RESULT_ADDR 0x80000100u
/* Results area that tests read back: 64 KiB at physical 0x1F0000. */
#define GUEST_OUT ((volatile u32*)0x801F0000u)
#endif
