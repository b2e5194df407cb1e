// The command line: options, path values spread over several words, netplay
// options (which only set the request; this build refuses it later).
#include "frontend/startup_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

bool path_exists(const std::string& text) {
  std::error_code ec;
  auto st = std::filesystem::status(std::filesystem::path(text), ec);
  return !ec && st.type() != std::filesystem::file_type::not_found &&
         st.type() != std::filesystem::file_type::none && st.type() != std::filesystem::file_type::unknown;
}

bool starts_with_dashes(const char* w) { return w[0] == '-' && w[1] == '-'; }

// The options that take the following word as their value.
bool is_value_option(const char* w) {
  static const char* const kNames[] = {"--bios",         "--game",     "--disc",      "--debug-port",
                                       "--memcard-dir",  "--renderer", "--window-title", "--net-slot",
                                       "--net-input-player", "--net-bind", "--net-peer", "--net-delay",
                                       "--net-session-id"};
  for (const char* n : kNames)
    if (std::strcmp(w, n) == 0) return true;
  return false;
}

void copy_address(char (&dst)[64], const char* src) {
  std::snprintf(dst, sizeof dst, "%s", src);
}

}  // namespace

std::string startup_join_path_value(int argc, char** argv, int i, int* last) {
  int j = i + 1;
  std::string candidate = argv[j];
  std::string best;
  int best_index = j;
  bool found = false;
  for (;;) {
    if (path_exists(candidate)) {
      best = candidate;
      best_index = j;
      found = true;
    }
    if (j + 1 >= argc || starts_with_dashes(argv[j + 1])) break;
    ++j;
    candidate += ' ';
    candidate += argv[j];
  }
  if (!found) {
    best = argv[i + 1];
    best_index = i + 1;
  }
  if (last) *last = best_index;
  return best;
}

void startup_parse_command_line(int argc, char** argv, StartupArgs& out, NetplayConfig& net) {
  out.values.reserve(argc > 0 ? size_t(argc) : 0);
  auto keep = [&](std::string v) -> const std::string& {
    out.values.push_back(std::move(v));
    return out.values.back();
  };
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    const bool has_next = i + 1 < argc;
    auto is = [&](const char* name) { return std::strcmp(w, name) == 0; };
    auto joined = [&]() {
      int last = i + 1;
      const std::string& v = keep(startup_join_path_value(argc, argv, i, &last));
      i = last;
      return v;
    };
    if (is("--bios") && has_next) {
      out.bios_path = joined();
      out.bios_given = true;
    } else if (is("--game") && has_next) {
      out.game_path = joined();
      out.has_game = true;
    } else if (is("--disc") && has_next) {
      out.disc_path = joined();
      out.has_disc = true;
    } else if (is("--debug-port") && has_next) {
      const char* text = argv[++i];
      char* end = nullptr;
      const long port = std::strtol(text, &end, 10);
      if (end != text && *end == '\0' && port >= 1 && port <= 65535) {
        out.debug_port = int(port);
      } else {
        out.debug_port = 0;
        std::fprintf(stderr, "tessarin: --debug-port %s ignored (a port from 1 to 65535)\n", text);
      }
    } else if (is("--memcard-dir") && has_next) {
      out.memcard_dir = joined();
      out.has_memcard_dir = true;
    } else if (is("--renderer") && has_next) {
      const char* r = argv[++i];
      if (std::strcmp(r, "software") == 0) out.renderer = 0;
      else if (std::strcmp(r, "opengl") == 0) out.renderer = 1;
      else if (std::strcmp(r, "vulkan") == 0) out.renderer = 2;
    } else if (is("--window-title") && has_next) {
      out.window_title = keep(argv[++i]);
      out.has_window_title = true;
    } else if (is("--launcher") || is("--no-launcher")) {
      // Accepted for the launcher's sake; no effect.
    } else if (is("--headless")) {
      out.headless = true;
    } else if (is("--netplay")) {
      out.netplay_requested = true;
    } else if (is("--net-slot") && has_next) {
      net.slot = std::atoi(argv[++i]);
      out.netplay_requested = true;
    } else if (is("--net-input-player") && has_next) {
      net.input_player = std::atoi(argv[++i]);
      out.netplay_requested = true;
    } else if (is("--net-bind") && has_next) {
      copy_address(net.bind, argv[++i]);
      out.netplay_requested = true;
    } else if (is("--net-peer") && has_next) {
      copy_address(net.peer, argv[++i]);
      out.netplay_requested = true;
    } else if (is("--net-delay") && has_next) {
      net.delay = std::atoi(argv[++i]);
      out.netplay_requested = true;
    } else if (is("--net-session-id") && has_next) {
      net.session_id = uint32_t(std::strtoul(argv[++i], nullptr, 10));
      out.netplay_requested = true;
    } else if (w[0] == '-') {
      // Unknown option (or one missing its value): skipped, and named.
      if (!has_next && is_value_option(w))
        std::fprintf(stderr, "tessarin: ignoring option %s: it needs a value\n", w);
      else
        std::fprintf(stderr, "tessarin: ignoring unknown option %s\n", w);
    } else if (!out.bios_given) {
      out.bios_path = keep(w);
      out.bios_given = true;
    } else {
      out.ignored_positionals.push_back(w);
      std::fprintf(stderr, "tessarin: ignoring unexpected positional argument after BIOS selection: %s\n", w);
    }
  }
  if (out.netplay_requested) net.enabled = 1;
}
