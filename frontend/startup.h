#pragma once
// The program's start-up sequence and the helpers it shares with the rest of
// the front end.
#include <string>
#include <vector>

extern int g_headless;
// The game description in use (null when none); read by other subsystems.
extern const char* g_active_config_path;

// The process entry's routine: the whole start-up, the guest run and the
// teardown. Returns the exit status.
extern "C" int SDL_main(int argc, char* argv[]);

// "title: message" on standard error, then (unless headless) a warning box.
void launcher_warning(const char* title, const char* message);
// A report the player must see: the caption and text on standard error, then
// (unless headless) a message box with a warning or information icon.
void frontend_report(const std::string& caption, const std::string& text, bool warning);
// Copy without leading and trailing white space.
std::string trim_copy(const std::string& text);

struct StartupArgs;
struct StartupValues;
// The writable-state folder: --memcard-dir (relative to the executable's
// folder, created; the cards then lie in it), else the configured folder,
// else the executable's folder. False when the folder cannot be created.
bool startup_apply_state_dir(const StartupArgs& args, const char* argv0, StartupValues& v);
// The command line's renderer and window title over the configuration.
void startup_apply_command_line(const StartupArgs& args, StartupValues& v);

// The services start-up called, in order, for the last run of SDL_main in
// this process (names of the calls; tests compare the order).
const std::vector<std::string>& startup_call_log();
