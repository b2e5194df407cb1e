// rgen: writes random R3000 programs as assembly for the mipsel toolchain.
//
//   rgen --first SEED --count N --out FILE.s
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tools/rgen/generator.h"

namespace {

uint32_t number(const std::string& s) {
  size_t used = 0;
  const unsigned long v = std::stoul(s, &used, 0);
  if (used != s.size() || v > 0xFFFFFFFFul) throw std::runtime_error("bad number: " + s);
  return (uint32_t)v;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string out;
    uint32_t first = 1, count = 1;
    for (int i = 1; i < argc; i++) {
      const std::string a = argv[i];
      if (i + 1 >= argc) throw std::runtime_error("usage: rgen --first SEED --count N --out FILE.s");
      const std::string v = argv[++i];
      if (a == "--first") first = number(v);
      else if (a == "--count") count = number(v);
      else if (a == "--out") out = v;
      else throw std::runtime_error("unknown option " + a);
    }
    if (out.empty() || count == 0 || count > 4096) throw std::runtime_error("usage: rgen --first SEED --count N --out FILE.s");
    const std::string text = rgen::assembly(rgen::generate(first, count));
    // Unchanged output keeps its timestamp, so nothing downstream rebuilds.
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
      std::string cur;
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) cur.append(buf, n);
      std::fclose(f);
      if (cur == text) return 0;
    }
    const std::string tmp = out + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
      throw std::runtime_error("cannot write " + out);
    if (std::rename(tmp.c_str(), out.c_str()) != 0) throw std::runtime_error("cannot write " + out);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rgen: %s\n", e.what());
    return 1;
  }
}
