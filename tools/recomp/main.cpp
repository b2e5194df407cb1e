// recomp: translates R3000 guest code (raw binary, PS-X EXE or ELF) into C++
// functions and the game dispatch table for the runtime.
//
//   recomp INPUT --out DIR [--load ADDR] [--entry ADDR]... [--entries FILE]
//          [--namespace NAME] [--files N]
//   recomp overlay --captures FILE --game-toml FILE --runtime-include DIR --out-dir DIR
//          [--compiler gcc|tcc] [--tcc PATH] [--recompiler PATH] [--cps]
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "tools/recomp/overlay_mode.h"
#include "tools/recomp/recompiler.h"

namespace {

uint32_t parse_addr(const std::string& s) {
  size_t used = 0;
  unsigned long v = std::stoul(s, &used, 0);
  if (used != s.size() || v > 0xFFFFFFFFul) throw std::runtime_error("bad address: " + s);
  return (uint32_t)v;
}

std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

int usage() {
  std::fprintf(stderr,
               "usage: recomp INPUT --out DIR [--load ADDR] [--entry ADDR]... [--entries FILE]\n"
               "              [--namespace NAME] [--files N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "overlay") return recomp::overlay_main(argc - 1, argv + 1);
  try {
    std::string input, out;
    bool have_load = false;
    uint32_t load = 0;
    std::vector<uint32_t> entries;
    recomp::Options opt;
    for (int i = 1; i < argc; i++) {
      std::string a = argv[i];
      auto val = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
        return argv[++i];
      };
      if (a == "--out") out = val();
      else if (a == "--load") { load = parse_addr(val()); have_load = true; }
      else if (a == "--entry") entries.push_back(parse_addr(val()));
      else if (a == "--entries") {
        std::string path = val();
        std::ifstream f(path);
        if (!f) throw std::runtime_error("cannot open " + path);
        std::string w;
        while (f >> w) {
          if (w[0] == '#') { std::getline(f, w); continue; }
          entries.push_back(parse_addr(w));
        }
      }
      else if (a == "--namespace") opt.name_space = val();
      else if (a == "--files") opt.files = (unsigned)std::max(1ul, std::min(64ul, std::stoul(val())));
      else if (!a.empty() && a[0] == '-') return usage();
      else if (input.empty()) input = a;
      else return usage();
    }
    if (input.empty() || out.empty()) return usage();
    recomp::GuestImage img = recomp::load_image(slurp(input), have_load, load);
    recomp::Program prog = recomp::analyse(std::move(img), entries);
    std::filesystem::create_directories(out);
    for (const recomp::OutputFile& f : recomp::emit(prog, opt)) {
      std::string path = out + "/" + f.name;
      // Unchanged output keeps its timestamp so the build does not recompile it.
      std::ifstream old(path, std::ios::binary);
      if (old) {
        std::string cur((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (cur == f.text) continue;
      }
      if (!platform_atomic_replace(path, f.text.data(), f.text.size(), false)) {
        std::fprintf(stderr, "recomp: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "recomp: %s\n", e.what());
    return 1;
  }
}
