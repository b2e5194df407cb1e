#include "runtime/devices/disc_path.h"

#include <system_error>

#include "runtime/devices/cue_sheet.h"

namespace TessarinV4 {

namespace fs = std::filesystem;

namespace {

const char* const kImageExtensions[] = {".bin", ".img", ".iso", ".car"};

fs::path absolute_or_self(const fs::path& p) {
  if (p.empty()) return p;
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a;
}

bool exists_nothrow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !ec;
}

bool is_dir_nothrow(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec) && !ec;
}

bool same_file_path(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2, ec3;
  const auto sa = fs::status(a, ec1), sb = fs::status(b, ec2);
  if (!ec1 && !ec2 && sa.type() != fs::file_type::not_found && sa.type() != fs::file_type::none &&
      sb.type() != fs::file_type::not_found && sb.type() != fs::file_type::none) {
    const bool eq = fs::equivalent(a, b, ec3);
    if (!ec3) return eq;
  }
  return a.lexically_normal() == b.lexically_normal();
}

bool is_image_ext(const fs::path& p) {
  for (const char* e : kImageExtensions)
    if (path_has_extension_ci(p, e)) return true;
  return false;
}

bool sheet_names(const CueSheet& cs, const fs::path& image) {
  if (!cs.usable()) return false;
  for (const auto& f : cs.files)
    if (same_file_path(f.path, image)) return true;
  return false;
}

fs::path find_owning_cue(const fs::path& image) {
  fs::path c = image;
  c.replace_extension(".cue");
  if (exists_nothrow(c) && sheet_names(parse_cue_sheet(c), image)) return c;
  const fs::path parent = image.parent_path();
  if (!is_dir_nothrow(parent)) return {};
  std::error_code ec;
  fs::directory_iterator it(parent, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path e = it->path();
    if (!path_has_extension_ci(e, ".cue") || same_file_path(e, c)) continue;
    if (sheet_names(parse_cue_sheet(e), image)) return e;
  }
  return {};
}

fs::path find_sibling_image(const fs::path& cue) {
  for (const char* ext : kImageExtensions) {
    fs::path p = cue;
    p.replace_extension(ext);
    std::error_code ec;
    if (exists_nothrow(p) && !fs::is_directory(p, ec)) return p;
  }
  const fs::path parent = cue.parent_path();
  if (!is_dir_nothrow(parent)) return {};
  const std::string name = cue.filename().string();
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::error_code ec;
  fs::directory_iterator it(parent, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string en = it->path().filename().string();
    const size_t d = en.rfind('.');
    const std::string es = d == std::string::npos ? en : en.substr(0, d);
    if (es == stem && is_image_ext(it->path())) return it->path();
  }
  return {};
}

std::string N(const fs::path& p) { return p.filename().string(); }

}  // namespace

DiscPathResolution resolve_disc_path(const fs::path& path) {
  DiscPathResolution r;
  r.requested = absolute_or_self(path);
  r.mount_path = r.requested;
  r.data_path = r.requested;
  if (r.requested.empty() || path_has_extension_ci(r.requested, ".chd")) return r;
  const std::string Q = "\"";
  if (path_has_extension_ci(r.requested, ".cue")) {
    const CueSheet cs = parse_cue_sheet(r.requested);
    const uint64_t di = cs.data_file_index();
    if (cs.usable()) {
      r.used_cue = true;
      r.data_path = di < cs.files.size() ? cs.files[size_t(di)].path : r.requested;
      return r;
    }
    fs::path sub;
    if (di < cs.files.size() && cs.files[size_t(di)].is_binary && cs.files[size_t(di)].exists) {
      sub = cs.files[size_t(di)].path;
    } else {
      for (const auto& f : cs.files)
        if (f.is_binary && f.exists) {
          sub = f.path;
          break;
        }
      if (sub.empty()) sub = find_sibling_image(r.requested);
    }
    if (!sub.empty()) {
      r.mount_path = r.data_path = absolute_or_self(sub);
      r.fell_back_to_image = true;
      r.message = "The cue sheet " + Q + N(r.requested) + Q +
                  " does not resolve to a usable BINARY payload; falling back to " + Q + N(r.mount_path) + Q +
                  ". CD audio tracks described by the cue will not be available.";
      return r;
    }
    r.message = "The cue sheet " + Q + N(r.requested) + Q;
    if (!cs.ok) {
      r.message += " could not be read.";
    } else if (cs.has_non_binary_file()) {
      r.message +=
          " references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry and cannot be "
          "mounted.";
    } else if (cs.files.empty()) {
      r.message += " names no FILE.";
    } else {
      r.message += " references files that are not next to it: ";
      bool first = true;
      for (const auto& f : cs.files) {
        if (f.exists) continue;
        if (!first) r.message += ", ";
        r.message += Q + f.name + Q;
        first = false;
      }
      r.message += ".";
    }
    return r;
  }
  if (is_image_ext(r.requested)) {
    const fs::path cue = find_owning_cue(r.requested);
    if (cue.empty()) return r;
    const CueSheet cs = parse_cue_sheet(cue);
    const uint64_t di = cs.data_file_index();
    r.mount_path = absolute_or_self(cue);
    r.data_path = di < cs.files.size() ? cs.files[size_t(di)].path : r.requested;
    r.used_cue = r.redirected_to_owning_cue = true;
    if (cs.tracks.size() > 1)
      r.message = "Mounting " + Q + N(r.mount_path) + Q + " instead of " + Q + N(r.requested) + Q +
                  " so the disc's " + std::to_string(cs.tracks.size()) +
                  " tracks (including CD audio) are available.";
  }
  return r;
}

}  // namespace TessarinV4
