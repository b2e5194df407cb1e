#pragma once
// One open disc image (CUE sheet with BIN files, raw 2352/2048-byte image, or
// CHD) read by LBA, with the ISO 9660 file layer on top.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/devices/cd_sector.h"

struct ChdFile;

namespace PS1 {

struct CDTrack {
  int32_t number = 0;
  bool audio = false;
  uint32_t start_lba = 0;
  uint32_t pregap_lba = 0;
  CHDTrackMode mode = CHDTrackMode::MODE2_RAW;
  bool mode_known = false;  // false for a raw image without a sheet
};

struct BinSegment {
  std::string path;
  std::FILE* stream = nullptr;
  uint32_t start_lba = 0;     // first LBA of the file's first sector
  uint32_t sector_count = 0;
  bool raw = false;           // 2352-byte frames
  uint32_t sector_bytes = 2048;
  BinSegment() = default;
  BinSegment(const BinSegment&) = delete;
  BinSegment& operator=(const BinSegment&) = delete;
  BinSegment(BinSegment&& o) noexcept;
  BinSegment& operator=(BinSegment&& o) noexcept;
  ~BinSegment();
};

// A run of LBAs: sectors of one segment, or an unstored gap that reads as zeros.
struct LbaExtent {
  uint32_t start_lba = 0;
  uint32_t count = 0;
  int32_t segment = -1;        // -1: gap
  uint32_t file_sector = 0;    // first sector inside the segment's file
  CHDTrackMode mode = CHDTrackMode::MODE2_RAW;
  bool mode_known = false;
};

struct CHDSpan {
  uint32_t start_lba = 0;
  uint32_t count = 0;
  uint64_t first_frame = 0;
  CHDTrackMode mode = CHDTrackMode::MODE1;
  bool has_data = false;
};

struct CHDState {
  ChdFile* file = nullptr;
  uint32_t hunk_bytes = 0;
  uint32_t frames_per_hunk = 0;
  int64_t cached_hunk = -1;
  uint32_t total_sectors = 0;
  std::vector<uint8_t> hunk;
  std::vector<CHDSpan> spans;
  std::string error;  // why the last open or read failed
  ~CHDState();
};

struct ISOFileEntry {
  std::string name;
  uint32_t lba = 0;
  uint32_t size = 0;
  bool is_directory = false;
};

class ISOReader {
 public:
  ISOReader() = default;
  ~ISOReader();
  ISOReader(const ISOReader&) = delete;
  ISOReader& operator=(const ISOReader&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return is_open; }
  bool ReadSector(uint32_t lba, uint8_t* buffer);
  bool ReadRawSector(uint32_t lba, uint8_t* buffer);
  bool ReadSubChannelQ(uint32_t lba, uint8_t* buffer, bool* valid) const;
  uint32_t GetSectorCount() const;
  int TrackCount() const { return int(tracks.size()); }
  uint32_t TrackStartLBA(int32_t track) const;
  uint32_t TrackPregapLBA(int32_t track) const;
  bool TrackIsAudio(int32_t track) const;
  std::string GetVolumeID() const { return volume_id; }
  std::string GetBinPath() const { return bin_path; }
  const BinSegment* SegmentForLBA(uint32_t lba) const;
  bool ParseVolumeDescriptor();

  // ISO 9660 layer.
  bool ParseDirectoryRecord(const uint8_t* record, ISOFileEntry& entry) const;
  std::vector<ISOFileEntry> ListFilesByLBA(uint32_t lba, uint32_t size);
  std::vector<ISOFileEntry> ListFiles(const std::string& directory);
  bool FindFile(const std::string& path, ISOFileEntry& entry);
  uint64_t ReadFile(const std::string& path, uint8_t* buffer, uint64_t capacity);
  uint32_t GetFileSize(const std::string& path);
  std::pair<uint32_t, uint32_t> GetRootDirectory() const { return {root_lba, root_size}; }
  uint32_t Read733(const uint8_t* field) const;

  // Tools and tests: the track table, the LBA layout, and why Open failed.
  const std::vector<CDTrack>& Tracks() const { return tracks; }
  const std::vector<LbaExtent>& Extents() const { return extents; }
  const CHDState* Chd() const { return chd.get(); }
  const std::string& LastError() const { return last_error; }

  bool is_open = false;
  std::string volume_id;
  std::string bin_path;
  uint32_t root_lba = 0;
  uint32_t root_size = 0;
  std::vector<CDTrack> tracks;
  std::vector<BinSegment> segments;
  std::unique_ptr<CHDState> chd;

 private:
  bool OpenSegments(const std::string& path);
  const LbaExtent* ExtentForLBA(uint32_t lba) const;
  bool ReadStored(const BinSegment& seg, uint32_t sector, uint32_t offset, uint32_t n, uint8_t* out);
  bool FindEntry(const std::string& path, ISOFileEntry& entry, bool want_directory);

  std::vector<LbaExtent> extents;
  std::string last_error;
};

// The CHD backend: opens `path` into a fresh state and fills `tracks`.
bool open_chd(const std::string& path, std::unique_ptr<CHDState>& state, std::vector<CDTrack>& tracks,
              std::string* error);
// The raw 2352-byte frame of an LBA (audio byte-swapped to BIN order).
bool read_chd_raw(CHDState& state, uint32_t lba, uint8_t* out, CHDTrackMode* mode);

}  // namespace PS1
