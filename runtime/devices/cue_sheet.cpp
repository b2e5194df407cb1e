#include "runtime/devices/cue_sheet.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace TessarinV4 {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool eq_ci(const std::string& a, const std::string& b) { return a.size() == b.size() && upper(a) == upper(b); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// First white-space delimited word at or behind `pos`; `end` receives the position behind it.
std::string word_at(const std::string& s, size_t pos, size_t* end) {
  while (pos < s.size() && is_space(s[pos])) pos++;
  size_t e = pos;
  while (e < s.size() && !is_space(s[e])) e++;
  if (end) *end = e;
  return s.substr(pos, e - pos);
}

// A file the image reader can stream: a regular file (or a link to one). FIFOs
// and devices would block or never end.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && !ec;
}

}  // namespace

bool CueSheet::usable() const {
  if (!ok || files.empty()) return false;
  for (const auto& f : files)
    if (!f.is_binary || !f.exists) return false;
  return true;
}

bool CueSheet::has_non_binary_file() const {
  for (const auto& f : files)
    if (!f.is_binary) return true;
  return false;
}

uint64_t CueSheet::data_file_index() const {
  for (const auto& t : tracks)
    if (!t.audio && t.file_index < files.size()) return t.file_index;
  return 0;
}

bool path_has_extension_ci(const fs::path& p, const char* ext) {
  if (!ext) return false;
  const std::string e = p.extension().string();
  return eq_ci(e, ext);
}

fs::path resolve_cue_relative_file(const fs::path& folder, const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c == '\\') c = '/';
  const fs::path np(n);
  const fs::path cand = (np.has_root_name() && np.has_root_directory()) ? np : folder / np;
  std::error_code ec;
  if (fs::exists(cand, ec) && !ec) return cand;
  const fs::path parent = cand.parent_path();
  const std::string want = cand.filename().string();
  ec.clear();
  if (!want.empty() && fs::is_directory(parent, ec) && !ec) {
    fs::directory_iterator it(parent, ec), end;
    for (; !ec && it != end; it.increment(ec))
      if (eq_ci(it->path().filename().string(), want)) return it->path();
  }
  return cand;
}

CueSheet parse_cue_sheet(const fs::path& sheet) {
  CueSheet cs;
  std::error_code ec;
  // Only a regular file is read: a FIFO or device named as a sheet would block.
  if (!is_regular(sheet)) return cs;
  std::ifstream in(sheet, std::ios::binary);
  if (!in) return cs;
  cs.ok = true;
  const fs::path folder = sheet.parent_path();
  int32_t cur = -1;
  bool cur_audio = false;
  std::string cur_type;
  int32_t p00 = 0, pregap = 0;
  bool h00 = false;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // UTF-8 byte-order mark
    first = false;
    const std::string u = upper(line);
    size_t kw_end = 0;
    const std::string kw = word_at(u, 0, &kw_end);
    if (kw == "FILE") {
      const size_t q = line.find('"', kw_end);
      std::string name;
      size_t after = std::string::npos;
      if (q != std::string::npos) {
        const size_t q2 = line.find('"', q + 1);
        if (q2 != std::string::npos && q2 > q + 1) {
          name = line.substr(q + 1, q2 - q - 1);
          after = q2 + 1;
        }
      } else {
        size_t e = 0;
        name = word_at(line, kw_end, &e);
        if (!name.empty()) after = e;
      }
      if (!name.empty() && after != std::string::npos) {
        CueFileRef f;
        f.name = name;
        f.path = resolve_cue_relative_file(folder, name);
        f.is_binary = upper(word_at(line, after, nullptr)) == "BINARY";
        f.exists = is_regular(f.path);
        cs.files.push_back(std::move(f));
      }
      cur = -1;
      p00 = 0;
      pregap = 0;
      h00 = false;
      continue;
    }
    int a = 0, b = 0, c = 0, d = 0;
    char type[32] = {};
    if (std::sscanf(u.c_str(), " TRACK %d %31s", &a, type) == 2) {
      cur = a;
      cur_type = type;
      cur_audio = cur_type.find("AUDIO") != std::string::npos;
      p00 = 0;
      pregap = 0;
      h00 = false;
      continue;
    }
    if (kw == "PREGAP" && cur > 0) {
      if (std::sscanf(u.c_str(), " PREGAP %d:%d:%d", &b, &c, &d) == 3) {
        const int64_t fr = int64_t(b) * 4500 + int64_t(c) * 75 + d;
        // A gap longer than a disc is nonsense; cap it so LBA sums cannot overflow.
        pregap = int32_t(fr < 0 ? 0 : (fr > 450000 ? 450000 : fr));
      }
      continue;
    }
    if (std::sscanf(u.c_str(), " INDEX %d %d:%d:%d", &a, &b, &c, &d) == 4 && cur > 0 && !cs.files.empty()) {
      const int64_t fr64 = int64_t(b) * 4500 + int64_t(c) * 75 + d;
      const int32_t fr = int32_t(fr64 < INT32_MIN ? INT32_MIN : fr64 > INT32_MAX ? INT32_MAX : fr64);
      if (a == 0) {
        p00 = fr;
        h00 = true;
      } else if (a == 1) {
        CueTrack t;
        t.number = cur;
        t.audio = cur_audio;
        t.file_index = cs.files.size() - 1;
        t.index01 = fr;
        t.index00 = p00;
        t.has_index00 = h00;
        t.type = cur_type;
        t.pregap = pregap;
        cs.tracks.push_back(std::move(t));
        cur = -1;
      }
    }
  }
  return cs;
}

}  // namespace TessarinV4
