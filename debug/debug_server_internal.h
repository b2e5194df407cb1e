#pragma once
// Shared by the debug server's modules: the request key readers, the reply
// writers and the command table rows. Everything here runs on the emulation
// thread inside debug_server_poll.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

using DebugHandler = void (*)(int id, const char* line);

struct DebugCommand {
  const char* name;
  DebugHandler handler;
};
// A family of commands: its title and its null-terminated table.
struct DebugCommandFamily {
  const char* title;
  const DebugCommand* commands;
};
// The whole command table, in the order requests are matched.
const DebugCommandFamily* debug_command_families(size_t* count);

// Key readers: the first occurrence of the quoted key anywhere in the line.
// An integer (automatic base, saturating at the 32-bit limits) or the default.
int json_get_int(const char* line, const char* key, int fallback);
// A text value cut to capacity - 1 characters, or null when the key is
// absent; a bare decimal token comes back as "0x" hex text.
char* json_get_str(const char* line, const char* key, char* out, size_t capacity);
// An address-style hex text ("0x" or "0X" optional); false when the key is
// absent.
bool json_get_hex(const char* line, const char* key, uint32_t* out);

// Reply writers: append one line (a newline is added); dropped outside a
// command or past the 64 MiB reply limit.
void debug_server_send_line(const char* text);
void debug_server_send_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_reply_ok(int id);
void debug_reply_error(int id, const char* message);

// The inside of a JSON string, at most 1,023 characters (always terminated).
void json_escape_string(char* out, const char* text);
constexpr size_t kJsonEscapeCapacity = 1024;
// "[...]" of quoted 0x%08X words at out[*pos]; stops short of size - 16.
void append_word_array(char* out, size_t size, size_t* pos, const uint32_t* words, int count);

// Per-family command rows, each ended by a row with a null name.
extern const DebugCommand g_debug_control_commands[];
extern const DebugCommand g_debug_memory_commands[];
extern const DebugCommand g_debug_gpu_commands[];
extern const DebugCommand g_debug_display_commands[];
extern const DebugCommand g_debug_geometry_commands[];
extern const DebugCommand g_debug_gl_commands[];
extern const DebugCommand g_debug_runstate_commands[];
// Tracing families.
extern const DebugCommand g_debug_function_commands[];
extern const DebugCommand g_debug_watch_commands[];
extern const DebugCommand g_debug_write_commands[];
extern const DebugCommand g_debug_probe_commands[];
extern const DebugCommand g_debug_dirty_commands[];
extern const DebugCommand g_debug_bios_call_commands[];
extern const DebugCommand g_debug_thread_commands[];
extern const DebugCommand g_debug_restore_commands[];
extern const DebugCommand g_debug_call_commands[];
extern const DebugCommand g_debug_freeze_commands[];
extern const DebugCommand g_debug_ring_commands[];
extern const DebugCommand g_debug_timer_commands[];
extern const DebugCommand g_debug_cdrom_commands[];
extern const DebugCommand g_debug_dma_commands[];
extern const DebugCommand g_debug_sio_commands[];
extern const DebugCommand g_debug_card_commands[];
extern const DebugCommand g_debug_audio_commands[];
extern const DebugCommand g_debug_widescreen_commands[];
extern const DebugCommand g_debug_overlay_commands[];

// Files written on request: `name` must be relative (no absolute path,
// backslash, drive prefix, "..", ".", empty element or control byte), and no
// element of it that exists below the debug output folder may be a symbolic
// link; the result lies below that folder. False refuses the name.
bool debug_output_path(const char* name, std::filesystem::path* out);

// Runs one request line as debug_server_poll would and returns its reply
// (tests and benchmarks; emulation thread only).
std::string debug_server_execute(const char* line);

// Ends the process with status 0 once the current reply has been sent (quit).
void debug_server_quit_after_reply(void);

// Frame history (debug_cmd_control.cpp).
void debug_frame_history_init(void);

// The registered CPU context (null before debug_server_set_cpu).
struct CPUState;
CPUState* debug_server_cpu(void);

// The phase sampler (debug_cmd_runstate.cpp): one sample at the given host
// time, and the thread that takes one every millisecond while the server runs.
void debug_phase_sample(uint64_t now_ms);
void debug_phase_sampler_start(void);
void debug_phase_sampler_stop(void);

// The display ring (debug_cmd_display.cpp): records frame n's displayed
// pixels and VRAM; the reset forgets the ring and the environment switch.
void debug_display_ring_record(uint32_t frame);
void debug_display_ring_reset_for_tests(void);

// The frame-record buffer (debug_cmd_control.cpp): appends one access while
// the armed frame is the current one (kind 0 ramw, 1 spw, 2 mmiow, 3 mmior,
// 4 ramr); the start of the server arms it from PSX_RECORD_FRAME.
void debug_server_record_access(int kind, uint32_t addr, uint32_t val, uint32_t pc, uint32_t ra);
constexpr int kRecordRamRead = 4;  // the RAM read watch's entries
void debug_record_frame_from_env(void);
// Empties the fingerprint ring, which the program never clears (tests).
void debug_fingerprints_reset_for_tests(void);

// The GP1 write trace (debug_cmd_gpu.cpp): allocated and emptied by the
// server's start; nothing in this build records into it.
struct Gp1TraceRecord {
  uint64_t seq;
  uint32_t val, func, pc, cpu_pc, ra, sp, a0, a1, sr, epc, frame;
};
void debug_gp1_trace_init(void);
void debug_gp1_trace_record(const Gp1TraceRecord& record);

// Forgets the FMV-quiet flag and its environment switch (tests).
void debug_fmv_quiet_reset_for_tests(void);
