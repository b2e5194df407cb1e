#ifndef TESSARIN_PLATFORM_FATAL_H
#define TESSARIN_PLATFORM_FATAL_H
/* The fatal stop. Every layer may stop the program; what is written before it
 * ends (the run report, a freeze dump) belongs to the layer that registers its
 * writer here. Callable from C (generated code). */
#ifdef __cplusplus
extern "C" {
#define PLATFORM_NORETURN [[noreturn]]
#else
#define PLATFORM_NORETURN _Noreturn
#endif

/* Runs the registered report writer once (when there is one), prints
 * "tessarin runtime: fatal: <message>" on stderr and ends the program with exit
 * status 1. Never returns. */
PLATFORM_NORETURN void psx_fatal_halt(const char* message);

/* The writer psx_fatal_halt runs before it ends the program (null: none). */
void platform_set_fatal_report(void (*write_report)(const char* message));

#ifdef __cplusplus
}
#endif
#endif
