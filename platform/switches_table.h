// The program's environment switches, one line each. No include guard: this
// file is included several times with the PSX_SWITCH_* macros defined for the
// use at hand (the struct in platform/switches.h, the reader and the README
// list in platform/switches.cpp). Each line gives the field of `PsxSwitches`
// (the variable's name without PSX_, in lower case), the variable, its rule
// and its meaning for the README.
//
// PSX_SWITCH_FLAG(field, NAME, default, meaning)          bool
// PSX_SWITCH_OVERRIDE(field, NAME, empty, meaning)        std::optional<bool>: no value unless set
//                                                         to a flag word (or empty, with kEmptyIsOff)
// PSX_SWITCH_INT(field, NAME, rule, meaning)              int64_t, the rule's default unless valid
// PSX_SWITCH_OPT_INT(field, NAME, rule, meaning)          std::optional<int64_t>: no value unless valid
// PSX_SWITCH_OPT_REAL(field, NAME, lo, hi, meaning)       std::optional<double>: no value unless within lo..hi
// PSX_SWITCH_TEXT(field, NAME, meaning)                   std::string, empty when unset

// ---- Execution core: timing
PSX_SWITCH_FLAG(load_delay, "PSX_LOAD_DELAY", true,
                "load timing; off: loads cost nothing, not even their own cycle")
PSX_SWITCH_FLAG(mmio_wait, "PSX_MMIO_WAIT", true, "I/O loads cost what their device takes; off: like ROM loads")
PSX_SWITCH_INT(poll_proof, "PSX_POLL_PROOF", psx_int_at_least(0, 0),
               "extra cycles charged for every RAM load that takes a slow path")
PSX_SWITCH_FLAG(icache, "PSX_ICACHE", true, "instruction-cache timing; off: instruction fetches are free")
PSX_SWITCH_FLAG(event_step_conservative, "PSX_EVENT_STEP_CONSERVATIVE", false,
                "every cycle charge steps the devices cycle by cycle")
PSX_SWITCH_OVERRIDE(idle_skip, "PSX_IDLE_SKIP", kEmptyIsUnset,
                    "skip guest idle loops; overrides game.toml idle_skip (off without either)")
PSX_SWITCH_FLAG(poll_skip, "PSX_POLL_SKIP", true,
                "skip the passes of a loop that only polls a register or RAM word, exactly: the clock moves to its last "
                "pass before the next device event; off: every pass runs (also off while idle_skip is on)")
PSX_SWITCH_FLAG(krel_card_evcb_protect, "PSX_KREL_CARD_EVCB_PROTECT", false,
                "drop the kernel's late stores into the card event blocks")

// ---- Execution core: dispatcher and interpreter
PSX_SWITCH_FLAG(fail_fast_unknown_dispatch, "PSX_FAIL_FAST_UNKNOWN_DISPATCH", true,
                "stop with a report at an address with no code; off: log it and go on")
PSX_SWITCH_FLAG(kernel_bless, "PSX_KERNEL_BLESS", true,
                "run compiled kernel code in RAM while it matches the ROM; off: interpret all of it")
PSX_SWITCH_FLAG(handwritten, "PSX_HANDWRITTEN", true,
                "run the hand-written BIOS and game functions that match your files; off: interpret all of them")
PSX_SWITCH_TEXT(handwritten_refuse, "PSX_HANDWRITTEN_REFUSE",
                "hand-written functions to run interpreted, by name (blank, comma or semicolon separated)")
PSX_SWITCH_INT(handwritten_verify, "PSX_HANDWRITTEN_VERIFY", psx_int_at_least(0, 0),
               "replay the first N runs of each hand-written function in the interpreter and compare; a difference "
               "refuses the function from the next start-up (0: off); over an image of unknown digests, the "
               "matching runs that verify a function (0: 3)")
PSX_SWITCH_FLAG(force_interp, "PSX_FORCE_INTERP", false, "interpret all game code above 0x10000")
PSX_SWITCH_FLAG(shellwin_interp, "PSX_SHELLWIN_INTERP", false, "interpret the shell's code window 0x30000-0x5AFFF")
PSX_SWITCH_FLAG(fntrace_all, "PSX_FNTRACE_ALL", false, "record every dispatched function in the function-entry trace")
PSX_SWITCH_TEXT(fntrace_arm, "PSX_FNTRACE_ARM",
                "function-entry trace targets for the debug server: `all` or addresses, blank, comma or semicolon "
                "separated")
PSX_SWITCH_OPT_INT(record_frame, "PSX_RECORD_FRAME", psx_int_range(0, kPsxIntMax, true),
                   "frame whose memory accesses the debug server records from its start (record_frame_dump)")
PSX_SWITCH_FLAG(display_ring, "PSX_DISPLAY_RING", true,
                "the debug server's frame recorder keeps the displayed pixels and VRAM of the last 64 frames")
PSX_SWITCH_FLAG(debug_fmv_quiet, "PSX_DEBUG_FMV_QUIET", true,
                "while a movie plays the debug server only counts frames and skips its watchpoint checks")
PSX_SWITCH_TEXT(fn_filter, "PSX_FN_FILTER",
                "debug server function filter at start: `lo:hi` (also `;`, `,` or `-`), lo below hi")
PSX_SWITCH_TEXT(read_watch, "PSX_READ_WATCH",
                "debug server RAM read watch at start: `lo,hi` RAM offsets, lo below hi")
PSX_SWITCH_TEXT(pc_probe, "PSX_PC_PROBE", "debug server PC probes at start: addresses, blank or comma separated")
PSX_SWITCH_TEXT(tq_intro_probe, "PSX_TQ_INTRO_PROBE",
                "debug server PC probes at start: a preset list (1 to 5); empty or beginning with 0: none")
PSX_SWITCH_INT(recursion_limit, "PSX_RECURSION_LIMIT", psx_int_at_least(256, 32, true),
               "dispatcher nesting depth at which the recursion guard stops the run")
PSX_SWITCH_FLAG(dirty_entry_poll, "PSX_DIRTY_ENTRY_POLL", true, "poll interrupts when an interpreted run starts")
PSX_SWITCH_FLAG(mixed_owner, "PSX_MIXED_OWNER", true,
                "guard the host stack when interpreted code calls compiled code")
PSX_SWITCH_INT(mixed_stack_kb, "PSX_MIXED_STACK_KB", psx_int_at_least(700, 64),
               "host stack (KiB) such a nested call may find used; capped below the current stack's size")
PSX_SWITCH_FLAG(precise_slice, "PSX_PRECISE_SLICE", false,
                "interpret compiled blocks that a pending interrupt or device event would hit mid-block")
PSX_SWITCH_FLAG(precise_always, "PSX_PRECISE_ALWAYS", false, "with PSX_PRECISE_SLICE: interpret every block")
PSX_SWITCH_INT(precise_margin, "PSX_PRECISE_MARGIN", psx_int_at_least(0, 0),
               "cycles added to a block's length when testing for a coming event")
PSX_SWITCH_TEXT(xprobe_watch, "PSX_XPROBE_WATCH",
                "target PCs the interpreter/compiled boundary probe watches (blank, comma or semicolon separated)")
PSX_SWITCH_INT(xprobe_frame_trip, "PSX_XPROBE_FRAME_TRIP", psx_int_at_least(0, 0),
               "boundary probe: stop when watched crossings in one frame exceed this (0: never)")
PSX_SWITCH_INT(xprobe_stk_kb, "PSX_XPROBE_STK_KB", psx_int_at_least(0, 0),
               "boundary probe: stop when a watched crossing finds more host stack used (KiB; 0: never)")
PSX_SWITCH_INT(xprobe_warmup, "PSX_XPROBE_WARMUP", psx_int_at_least(0, 0),
               "boundary probe: frames before which it never stops the run")

// ---- Execution core: BIOS threads and interrupt delivery
PSX_SWITCH_OVERRIDE(hle_scheduler, "PSX_HLE_SCHEDULER", kEmptyIsUnset,
                    "deterministic thread scheduler; off: a host fiber per guest thread (default: game.toml "
                    "hle_scheduler, else on)")
PSX_SWITCH_INT(fiber_stack_kb, "PSX_FIBER_STACK_KB", psx_int_at_least(1024, 256, true),
               "stack size (KiB) of each guest thread's host fiber")
PSX_SWITCH_FLAG(exc_clear_resume_latch, "PSX_EXC_CLEAR_RESUME_LATCH", true,
                "clear the interpreter's resume PC while an exception is delivered")
PSX_SWITCH_INT(same_thread_restore, "PSX_SAME_THREAD_RESTORE", psx_int_within(-1, -1, 3),
               "register restore after a delivery that returns to the same thread: modes 0-3; -1 picks by run kind")
PSX_SWITCH_FLAG(defer_switch, "PSX_DEFER_SWITCH", true,
                "defer a thread switch while guest code runs below on the host stack")
PSX_SWITCH_FLAG(spu_sample_events, "PSX_SPU_SAMPLE_EVENTS", true,
                "render audio at SPU sample events; off: once per frame")

// ---- Geometry
PSX_SWITCH_FLAG(ws_force_2d, "PSX_WS_FORCE_2D", false, "treat every frame as widescreen gameplay")
PSX_SWITCH_FLAG(gte_strict, "PSX_GTE_STRICT", false,
                "stop the run (status 1) at an unknown GTE command instead of logging it once")

// ---- GPU
PSX_SWITCH_FLAG(gpu_strict, "PSX_GPU_STRICT", false,
                "stop the run (status 1) at an unknown GP0 or GP1 command instead of logging it once")
PSX_SWITCH_FLAG(pollhack_vblank, "PSX_POLLHACK_VBLANK", false,
                "raise a vertical blank after 1000 GPUSTAT reads without one")
PSX_SWITCH_TEXT(screen, "PSX_SCREEN",
                "screen colour model of the CPU read-out, over the setting: `raw`, `crt`, `composite` or `trinitron`")
PSX_SWITCH_FLAG(runtime_perf_diag, "PSX_RUNTIME_PERF_DIAG", false,
                "runtime performance diagnostics: host-time counters, a periodic report, GL upload timing, the "
                "hottest native overlay entries")
PSX_SWITCH_FLAG(gl_present_probe, "PSX_GL_PRESENT_PROBE", false,
                "sample pixels and the GL error into each presentation record")
PSX_SWITCH_FLAG(gl_interp_diag, "PSX_GL_INTERP_DIAG", false, "report the frame-blending cadence every 5 seconds")
PSX_SWITCH_FLAG(net_vram_dirty_verify, "PSX_NET_VRAM_DIRTY_VERIFY", false,
                "check the VRAM dirty-row tracking against full copies")

// ---- Devices
PSX_SWITCH_FLAG(sio_pad_sync_rx, "PSX_SIO_PAD_SYNC_RX", false,
                "answer controller bytes as soon as they are written")
PSX_SWITCH_FLAG(zav_card_unstick, "PSX_ZAV_CARD_UNSTICK", true, "the memory-card interrupt hand-off workaround")
PSX_SWITCH_OVERRIDE(audio_shadow, "PSX_AUDIO_SHADOW", kEmptyIsOff,
                    "higher-precision SPU re-mix, over the spu_hq setting (empty: off)")
PSX_SWITCH_FLAG(cd_dma_trace, "PSX_CD_DMA_TRACE", false, "trace every CD-ROM DMA word")
PSX_SWITCH_FLAG(rb_cd_bisect, "PSX_RB_CD_BISECT", false, "log each CD-ROM read start on stderr")
PSX_SWITCH_FLAG(post_load_probe, "PSX_POST_LOAD_PROBE", false,
                "after a state load: report the CD-ROM wait clamping and probe 300 vblanks on stderr")

// ---- Self-check replay (save states and diagnostics)
PSX_SWITCH_FLAG(rb_selfcheck, "PSX_RB_SELFCHECK", false,
                "re-simulate windows of play from a snapshot and compare them frame by frame (stderr)")
PSX_SWITCH_INT(rb_selfcheck_interval, "PSX_RB_SELFCHECK_INTERVAL", psx_int_clamped(600, 120, 1000000),
               "self-check: frames between windows")
PSX_SWITCH_INT(rb_selfcheck_span, "PSX_RB_SELFCHECK_SPAN", psx_int_clamped(32, 4, 120), "self-check: frames per window")
PSX_SWITCH_FLAG(rb_selfcheck_fault, "PSX_RB_SELFCHECK_FAULT", false,
                "self-check: inject a RAM difference in every window, to prove the comparison")
PSX_SWITCH_INT(rb_selfcheck_prime, "PSX_RB_SELFCHECK_PRIME", psx_int_clamped(1, 0, 4),
               "self-check: warm-up replays before the three counted ones")
PSX_SWITCH_FLAG(rb_selfcheck_mash, "PSX_RB_SELFCHECK_MASH", false, "self-check: press random buttons on pad 1")
PSX_SWITCH_INT(rb_selfcheck_mash_rate, "PSX_RB_SELFCHECK_MASH_RATE", psx_int_clamped(75, 1, 100),
               "self-check: percent chance of a new press")
PSX_SWITCH_INT(rb_selfcheck_mash_seed, "PSX_RB_SELFCHECK_MASH_SEED", psx_int_clamped(12648430, 1, 0xFFFFFFFF),
               "self-check: seed of the button sequence")
PSX_SWITCH_FLAG(rb_spu_dig_regs_only, "PSX_RB_SPU_DIG_REGS_ONLY", false,
                "self-check: leave SPU RAM out of the SPU digest")

// ---- Netplay settings (defaults come from the session settings, then the command line overrides)
PSX_SWITCH_FLAG(netplay, "PSX_NETPLAY", false, "request netplay")
PSX_SWITCH_TEXT(netplay_timing, "PSX_NETPLAY_TIMING",
                "netplay: admit-loop timing and present gaps in the frame-rate readout (set, not beginning with 0)")
PSX_SWITCH_OPT_INT(net_slot, "PSX_NET_SLOT", psx_int_any(), "netplay: this player's slot")
PSX_SWITCH_OPT_INT(net_slots, "PSX_NET_SLOTS", psx_int_any(), "netplay: number of slots (default 2)")
PSX_SWITCH_OPT_INT(net_input_player, "PSX_NET_INPUT_PLAYER", psx_int_any(),
                   "netplay: local input player (default -1)")
PSX_SWITCH_OPT_INT(net_delay, "PSX_NET_DELAY", psx_int_any(), "netplay: input delay in frames (default 2)")
PSX_SWITCH_OPT_INT(net_prediction, "PSX_NET_PREDICTION", psx_int_any(),
                   "netplay: prediction window in frames (default 4)")
PSX_SWITCH_FLAG(net_force_turn, "PSX_NET_FORCE_TURN", false, "netplay: force the relay server")
PSX_SWITCH_TEXT(net_transport, "PSX_NET_TRANSPORT", "netplay transport: `ice` or `ICE`, `lan` or `LAN`")
PSX_SWITCH_TEXT(net_mode, "PSX_NET_MODE", "netplay mode: `rollback` or `rb`, `delay` or `delay-sync` (the default)")
PSX_SWITCH_OPT_INT(net_session_id, "PSX_NET_SESSION_ID", psx_int_range(0, 0xFFFFFFFF),
                   "netplay session number (default 1)")
PSX_SWITCH_TEXT(net_bind, "PSX_NET_BIND", "netplay local address (default 0.0.0.0:7777; at most 63 characters)")
PSX_SWITCH_TEXT(net_peer, "PSX_NET_PEER", "netplay peer address (at most 63 characters)")
PSX_SWITCH_TEXT(net_lobby_url, "PSX_NET_LOBBY_URL", "lobby endpoint a launcher would use")

// ---- Start-button diagnostics of netplay input (stderr)
PSX_SWITCH_FLAG(start_bisect, "PSX_START_BISECT", false, "log every Start sample along the input path")
PSX_SWITCH_FLAG(start_bisect_no_gc_update_in_admit, "PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", false,
                "start bisection: no controller update in the admit spin")
PSX_SWITCH_FLAG(start_bisect_no_tiphold_capture, "PSX_START_BISECT_NO_TIPHOLD_CAPTURE", false,
                "start bisection: no tip-hold capture refresh")
PSX_SWITCH_FLAG(start_bisect_no_catchup, "PSX_START_BISECT_NO_CATCHUP", false,
                "start bisection: no catch-up budget")
PSX_SWITCH_FLAG(start_bisect_no_replay_produce, "PSX_START_BISECT_NO_REPLAY_PRODUCE", false,
                "start bisection: no replay tip produce")
PSX_SWITCH_FLAG(start_bisect_spin, "PSX_START_BISECT_SPIN", false, "start bisection: log the admit spin")
PSX_SWITCH_FLAG(start_consumer, "PSX_START_CONSUMER", false,
                "log the Start bit each simulated frame applies at the controller port")

// ---- Start-up and front end
PSX_SWITCH_FLAG(headless, "PSX_HEADLESS", false, "run without a window")
PSX_SWITCH_OVERRIDE(geometry_correction, "PSX_GEOMETRY_CORRECTION", kEmptyIsUnset,
                    "geometry correction, over the settings")
PSX_SWITCH_OVERRIDE(perspective_texturing, "PSX_PERSPECTIVE_TEXTURING", kEmptyIsUnset,
                    "perspective-correct texturing, over the settings")
PSX_SWITCH_OVERRIDE(pgxp_cpu_mode, "PSX_PGXP_CPU_MODE", kEmptyIsUnset,
                    "precision-geometry CPU mode, over the settings")
PSX_SWITCH_OVERRIDE(scanlines, "PSX_SCANLINES", kEmptyIsUnset, "scanlines, over the settings")
PSX_SWITCH_OPT_REAL(scanline_strength, "PSX_SCANLINE_STRENGTH", 0.0, 1.0,
                    "scanline strength 0.0-1.0, over the settings")
PSX_SWITCH_OVERRIDE(bios_hle, "PSX_BIOS_HLE", kEmptyIsUnset, "BIOS shortcuts, over the settings")
PSX_SWITCH_OVERRIDE(bios_hle_keep_intro, "PSX_BIOS_HLE_KEEP_INTRO", kEmptyIsUnset,
                    "keep the BIOS intro with the shortcuts on, over game.toml")
PSX_SWITCH_OPT_INT(load_slot, "PSX_LOAD_SLOT", psx_int_range(0, 11),
                   "save-state slot to load at the first safe point, counted from 0 (the menu's slot 1)")
PSX_SWITCH_FLAG(gl_force_cpu_present, "PSX_GL_FORCE_CPU_PRESENT", false,
                "OpenGL presents from the CPU copy, not from its frame buffer")
PSX_SWITCH_OPT_INT(overlay_region_floor, "PSX_OVERLAY_REGION_FLOOR", psx_int_range(0, 0xFFFFFFFF, true),
                   "start of the overlay region in RAM (taken when bits 16-28 are not all 0), over game.toml")
PSX_SWITCH_OVERRIDE(low_latency_input, "PSX_LOW_LATENCY_INPUT", kEmptyIsUnset, "low-latency input, over the settings")
PSX_SWITCH_OPT_INT(vsync, "PSX_VSYNC", psx_int_any(), "vertical sync mode, over the settings")
PSX_SWITCH_OVERRIDE(smooth_60fps, "PSX_SMOOTH_60FPS", kEmptyIsUnset, "smooth 60 fps pacing, over the settings")
PSX_SWITCH_OVERRIDE(frame_interpolation, "PSX_FRAME_INTERPOLATION", kEmptyIsUnset,
                    "frame blending, over the settings")
PSX_SWITCH_OPT_INT(frame_interpolation_fps, "PSX_FRAME_INTERPOLATION_FPS", psx_int_any(),
                   "frame blending rate, over the settings (taken when 0 or at least 90)")
PSX_SWITCH_FLAG(parity_trace, "PSX_PARITY_TRACE", false, "arm the thread parity trace and the device-event trace")
PSX_SWITCH_INT(parity_tcb, "PSX_PARITY_TCB", psx_int_within(0xA000E35C, 0, 0xFFFFFFFF, true),
               "parity trace: the watched thread control block")
PSX_SWITCH_INT(parity_trigger, "PSX_PARITY_TRIGGER", psx_int_within(0x800CD3F8, 0, 0xFFFFFFFF, true),
               "parity trace: the trigger PC")
PSX_SWITCH_TEXT(parity_watch, "PSX_PARITY_WATCH",
                "parity trace: up to 6 comma-separated watched addresses (default: 6 built-in ones)")
PSX_SWITCH_FLAG(devtrace, "PSX_DEVTRACE", false, "arm the device-event trace")
PSX_SWITCH_FLAG(exit_halt, "PSX_EXIT_HALT", false, "treat the end of the guest run as a fatal stop (status 1)")
PSX_SWITCH_FLAG(no_dialogs, "TESSARIN_NO_DIALOGS", false,
                "tests: reports keep their standard-error line but show no message box")
PSX_SWITCH_FLAG(fps_telemetry, "PSX_FPS_TELEMETRY", false,
                "frame-rate readout once a second (window title and stderr)")
PSX_SWITCH_TEXT(fast_forward_speed, "PSX_FAST_FORWARD_SPEED",
                "fast-forward multiplier while Turbo is held: 2-16, `max` or 0 for uncapped (default 4)")
PSX_SWITCH_FLAG(rumble_trace, "PSX_RUMBLE_TRACE", false, "print every change of the pads' motor values")
PSX_SWITCH_FLAG(dev_input, "PSX_DEV_INPUT", false, "every connected game controller also drives player 1")
PSX_SWITCH_TEXT(xdelta3, "TESSARIN_XDELTA3",
                "VCDIFF decoder that builds a mod's derived disc (default: xdelta3 in the folder holding the mods folder)")
PSX_SWITCH_FLAG(audio_legacy, "TESSARIN_AUDIO_LEGACY", false,
                "queue the SPU's 44.1 kHz frames to the audio device instead of the resampling ring")
PSX_SWITCH_FLAG(frame_blend, "PSX_FRAME_BLEND", false,
                "software present shows each frame blended with the one before")
PSX_SWITCH_TEXT(runtime_perf_diag_ms, "PSX_RUNTIME_PERF_DIAG_MS",
                "interval of the runtime performance report in ms, 250-600000 (default 5000)")
PSX_SWITCH_TEXT(bench_window, "PSX_BENCH_WINDOW",
                "with PSX_RUNTIME_PERF_DIAG: `start:end` frame numbers of one measured window")

// ---- Text translation
PSX_SWITCH_TEXT(lang, "PSX_LANG", "translation language, over the configured one (`jp` or `off`: none)")
PSX_SWITCH_TEXT(xlate_capture, "PSX_XLATE_CAPTURE",
                "`1...`: record the Japanese messages the game shows for the status view; `0...`: do not")
PSX_SWITCH_TEXT(xlate_le, "PSX_XLATE_LE", "`1...`: translated message copies store each code trail byte first")
PSX_SWITCH_TEXT(xlate_allow_nul, "PSX_XLATE_ALLOW_NUL",
                "`1...`: translate messages ended by 0x00 even when they hold control bytes")

// ---- Native overlays
PSX_SWITCH_FLAG(overlay_cache_inventory, "PSX_OVERLAY_CACHE_INVENTORY", false,
                "list the overlay libraries every cache scan indexed (stderr)")
PSX_SWITCH_FLAG(overlay_image_warm, "PSX_OVERLAY_IMAGE_WARM", true,
                "map the game's small boot-text overlay libraries in the background, 5 s after start")
PSX_SWITCH_TEXT(native_block, "PSX_NATIVE_BLOCK",
                "overlay entries never run natively: addresses (0x hex, 0 octal, else decimal) separated by commas "
                "or blanks, at most 64")
PSX_SWITCH_FLAG(overlay_native_off, "PSX_OVERLAY_NATIVE_OFF", false, "run no native overlay code from boot")
PSX_SWITCH_FLAG(overlay_unit_defer, "PSX_OVERLAY_UNIT_DEFER", true,
                "skip the interrupt checks of native code called from the interpreter until it returns")
PSX_SWITCH_FLAG(overlay_irq_suppress, "PSX_OVERLAY_IRQ_SUPPRESS", false,
                "suppress every interrupt check native overlay code requests")
PSX_SWITCH_OPT_INT(overlay_irq_ratelimit, "PSX_OVERLAY_IRQ_RATELIMIT", psx_int_range(0, 0xFFFFFFFF, true),
                   "without PSX_OVERLAY_IRQ_SUPPRESS: let only every n-th such check through (0 counts as 1)")
PSX_SWITCH_OPT_INT(overlay_irq_budget, "PSX_OVERLAY_IRQ_BUDGET", psx_int_range(0, 0xFFFFFFFF, true),
                   "let such a check through only when this many guest cycles passed since the last one")
PSX_SWITCH_FLAG(overlay_irq_no_cdrom, "PSX_OVERLAY_IRQ_NO_CDROM", false,
                "suppress such a check when the CD-ROM interrupt is the only one pending")
PSX_SWITCH_FLAG(overlay_irq_defer_cdrom, "PSX_OVERLAY_IRQ_DEFER_CDROM", false,
                "hide the CD-ROM interrupt from the deliveries such a check makes")
PSX_SWITCH_FLAG(overlay_irq_post_pump, "PSX_OVERLAY_IRQ_POST_PUMP", false,
                "check interrupts once after every native overlay call")
PSX_SWITCH_FLAG(overlay_diff, "PSX_OVERLAY_DIFF", false,
                "verify native overlay functions against the interpreter (32 passes each) before trusting them")
PSX_SWITCH_OPT_INT(overlay_diff_addr, "PSX_OVERLAY_DIFF_ADDR", psx_int_range(0, 0xFFFFFFFF, true),
                   "with PSX_OVERLAY_DIFF: verify only this function and those overlapping it, at every call")
PSX_SWITCH_FLAG(overlay_fp_log, "PSX_OVERLAY_FP_LOG", false,
                "record register fingerprints of native and interpreted overlay entries")
PSX_SWITCH_TEXT(overlay_backend, "PSX_OVERLAY_BACKEND",
                "overlay compiler back end over game.toml: `gcc`, `tcc`, `auto` or `auto-no-gcc`")
PSX_SWITCH_TEXT(overlay_autocompile_cmd, "PSX_OVERLAY_AUTOCOMPILE_CMD",
                "overlay compile command line (split into words, nothing expanded), over every tier's command")
PSX_SWITCH_TEXT(overlay_autocompile_off, "PSX_OVERLAY_AUTOCOMPILE_OFF",
                "non-empty and not beginning with 0: no background overlay compilation")
PSX_SWITCH_TEXT(overlay_autocompile_cwd, "PSX_OVERLAY_AUTOCOMPILE_CWD",
                "working folder of the overlay compile command (default: the project root)")
PSX_SWITCH_TEXT(overlay_captures, "PSX_OVERLAY_CAPTURES",
                "overlay capture store file (relative: to the project root), over the env files")
PSX_SWITCH_TEXT(overlay_capture_root, "PSX_OVERLAY_CAPTURE_ROOT",
                "folder holding <game id>/overlay_captures.json, when PSX_OVERLAY_CAPTURES is unset")
