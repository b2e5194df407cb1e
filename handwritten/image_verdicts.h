#pragma once
// What the verifier found out about the hand-written functions against one of
// the user's images whose digests the build does not know (the BIOS image, the
// game's executable). Such an image may hold other code than the hand-written
// functions were written for, so each function they accept runs from the
// image's own bytes until the verifier has seen it do what they do; its
// verdict is kept per image, keyed by the image's SHA-256, in the file
// "handwritten/<sha256>.txt" of the writable-state folder, so that later starts
// run a verified function natively from its first call and leave a refused one
// interpreted. One line per function: its name, a tab, then "verified",
// "refused" (a tab and the reason follow) or the number of matching runs seen
// so far. The file is rewritten whole (atomically) whenever a verdict changes,
// and the counts at exit.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

struct HwImageVerdict {
  bool refused = false;
  uint32_t matching_runs = 0;  // runs that did what the image's code does
  std::string reason;          // why it was refused
};

class HwImageVerdicts {
 public:
  // The file for the image with these bytes in `state_dir`; the verdicts it holds
  // are read (a missing or unreadable file holds none; bad lines are skipped).
  void open(const std::filesystem::path& state_dir, const uint8_t* image, uint64_t size, const std::string& what);
  bool is_open() const { return !path_.empty(); }
  const std::string& sha256() const { return sha256_; }
  const std::filesystem::path& path() const { return path_; }

  const HwImageVerdict* find(const std::string& name) const;
  // One more matching run; written at once when it reaches `needed`.
  void note_match(const std::string& name, uint32_t needed);
  // Refused (written at once). A refused function stays refused.
  void note_refused(const std::string& name, const std::string& reason);
  // Writes what changed since the last write; false when the file could not be written.
  bool save();

 private:
  std::filesystem::path path_;
  std::string sha256_, what_;
  std::map<std::string, HwImageVerdict> verdicts_;
  bool dirty_ = false;
};

// The lower-case hexadecimal SHA-256 of a byte range.
std::string hw_sha256_hex(const uint8_t* data, uint64_t size);
