#include "runtime/devices/iso_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "runtime/devices/chd_reader.h"
#include "runtime/devices/cue_sheet.h"

namespace PS1 {

namespace fs = std::filesystem;

namespace {

// Bounds on what an image may claim: a CD holds well under 100 minutes.
constexpr uint64_t kMaxImageSectors = 1u << 24;
constexpr uint32_t kMaxTrackFrames = 1u << 22;
constexpr uint32_t kMaxDirectoryBytes = 4u << 20;  // a directory extent above 4 MiB is corrupt
constexpr int kMaxPathDepth = 16;

bool eq_ci(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint8_t bcd(uint32_t v) { return uint8_t((v / 10) * 16 + v % 10); }

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// ---------------------------------------------------------------- segments

BinSegment::BinSegment(BinSegment&& o) noexcept { *this = std::move(o); }
BinSegment& BinSegment::operator=(BinSegment&& o) noexcept {
  if (this != &o) {
    if (stream) std::fclose(stream);
    path = std::move(o.path);
    stream = o.stream;
    o.stream = nullptr;
    start_lba = o.start_lba;
    sector_count = o.sector_count;
    raw = o.raw;
    sector_bytes = o.sector_bytes;
  }
  return *this;
}
BinSegment::~BinSegment() {
  if (stream) std::fclose(stream);
}

CHDState::~CHDState() {
  if (file) chd_reader_close(file);
}

ISOReader::~ISOReader() { Close(); }

void ISOReader::Close() {
  is_open = false;
  volume_id.clear();
  bin_path.clear();
  root_lba = root_size = 0;
  tracks.clear();
  segments.clear();
  extents.clear();
  chd.reset();
}

bool ISOReader::Open(const std::string& path) {
  Close();
  last_error.clear();
  std::error_code ec;
  const fs::path p(path);
  if (path.empty() || !fs::exists(p, ec) || ec) {
    last_error = "no such file: " + path;
    return false;
  }
  if (TessarinV4::path_has_extension_ci(p, ".chd")) {
    std::string err;
    if (!open_chd(path, chd, tracks, &err)) {
      last_error = err;
      Close();
      return false;
    }
    bin_path = path;
  } else if (!OpenSegments(path)) {
    Close();
    return false;
  }
  is_open = true;
  if (!ParseVolumeDescriptor()) {
    volume_id.clear();
    root_lba = root_size = 0;
  }
  return true;
}

bool ISOReader::OpenSegments(const std::string& path) {
  struct FileSpec {
    std::string path;
    std::vector<const TessarinV4::CueTrack*> tracks;
  };
  std::vector<FileSpec> files;
  TessarinV4::CueSheet sheet;
  const bool is_cue = TessarinV4::path_has_extension_ci(fs::path(path), ".cue");
  if (is_cue) {
    sheet = TessarinV4::parse_cue_sheet(fs::path(path));
    if (!sheet.ok) {
      last_error = "the cue sheet could not be read";
      return false;
    }
    if (sheet.files.empty()) {
      last_error = "the cue sheet names no FILE";
      return false;
    }
    if (sheet.has_non_binary_file()) {
      last_error = "the cue sheet names a non-BINARY file, which cannot be mounted";
      return false;
    }
    for (const auto& f : sheet.files) files.push_back({f.path.string(), {}});
    for (const auto& t : sheet.tracks) files[size_t(t.file_index)].tracks.push_back(&t);
  } else {
    files.push_back({path, {}});
  }

  uint64_t lba = 0;
  for (size_t fi = 0; fi < files.size(); fi++) {
    FileSpec& spec = files[fi];
    // Only regular files: a FIFO or device would block start-up for ever.
    if (!is_regular_file(spec.path)) {
      last_error = "not a readable regular file: " + spec.path;
      return false;
    }
    BinSegment seg;
    seg.path = spec.path;
    seg.stream = std::fopen(spec.path.c_str(), "rb");
    if (!seg.stream) {
      last_error = "cannot open " + spec.path;
      return false;
    }
    int64_t size = -1;
    if (fseeko(seg.stream, 0, SEEK_END) == 0) size = int64_t(ftello(seg.stream));
    if (size < 1) {
      last_error = "empty or unreadable file: " + spec.path;
      return false;
    }
    // Sector size: the sheet's track type when it gives one, else the size,
    // checking the sync pattern so a 2048-byte image whose size happens to be
    // a multiple of 2352 is not taken for a raw one.
    uint32_t bytes = 0;
    for (const auto* t : spec.tracks) {
      CHDTrackMode m;
      if (cd_mode_from_cue_name(t->type.c_str(), &m)) {
        bytes = cd_mode_layout(m).stored_bytes;
        break;
      }
    }
    if (bytes == 0) {
      bool sync = false;
      uint8_t head[12];
      if (fseeko(seg.stream, 0, SEEK_SET) == 0 && std::fread(head, 1, 12, seg.stream) == 12) sync = cd_has_sync(head);
      clearerr(seg.stream);
      bytes = (size % 2352 == 0 && (sync || size % 2048 != 0)) ? 2352 : 2048;
    }
    seg.sector_bytes = bytes;
    seg.raw = bytes == 2352;
    const uint64_t count = uint64_t(size) / bytes;
    if (count == 0 || lba + count > kMaxImageSectors) {
      last_error = count == 0 ? "file smaller than one sector: " + spec.path : "image too large: " + spec.path;
      return false;
    }
    seg.sector_count = uint32_t(count);

    const int32_t segment_index = int32_t(segments.size());
    auto emit = [&](uint32_t from, uint32_t to, const TessarinV4::CueTrack* t, bool gap, uint32_t gap_len) {
      LbaExtent e;
      e.start_lba = uint32_t(lba);
      if (t) e.mode_known = cd_mode_from_cue_name(t->type.c_str(), &e.mode);
      if (gap) {
        e.count = gap_len;
        e.segment = -1;
      } else {
        e.count = to - from;
        e.segment = segment_index;
        e.file_sector = from;
      }
      if (e.count == 0) return;
      extents.push_back(e);
      lba += e.count;
    };

    bool first_data = true;
    if (spec.tracks.empty()) {
      seg.start_lba = uint32_t(lba);
      emit(0, seg.sector_count, nullptr, false, 0);
    } else {
      uint32_t pos = 0;
      const TessarinV4::CueTrack* prev = spec.tracks[0];
      for (size_t k = 0; k < spec.tracks.size(); k++) {
        const auto* t = spec.tracks[k];
        auto clamp = [&](int64_t v) { return uint32_t(std::clamp<int64_t>(v, pos, seg.sector_count)); };
        const uint32_t st = clamp(t->has_index00 ? t->index00 : t->index01);
        const uint32_t i01 = std::max(st, clamp(t->index01));
        if (first_data) seg.start_lba = uint32_t(lba);
        first_data = false;
        emit(pos, st, prev, false, 0);  // bytes before this track (belong to the previous one)
        uint32_t gap_start = uint32_t(lba);
        const uint32_t pregap = uint32_t(std::clamp<int32_t>(t->pregap, 0, int32_t(kMaxTrackFrames)));
        if (lba + pregap > kMaxImageSectors) {
          last_error = "PREGAP too large";
          return false;
        }
        emit(0, 0, t, true, pregap);  // unstored gap, as a CHD lays it out
        const uint32_t base = uint32_t(lba);
        CDTrack tr;
        tr.number = t->number;
        tr.audio = t->audio;
        tr.mode_known = cd_mode_from_cue_name(t->type.c_str(), &tr.mode);
        if (!tr.mode_known && tr.audio) {
          tr.mode = CHDTrackMode::AUDIO;
          tr.mode_known = true;
        }
        tr.start_lba = base + (i01 - st);
        tr.pregap_lba = pregap > 0 ? gap_start : (t->has_index00 ? base : tr.start_lba);
        tracks.push_back(tr);
        const uint32_t end = (k + 1 < spec.tracks.size())
                                 ? uint32_t(std::clamp<int64_t>(spec.tracks[k + 1]->has_index00
                                                                    ? spec.tracks[k + 1]->index00
                                                                    : spec.tracks[k + 1]->index01,
                                                                st, seg.sector_count))
                                 : seg.sector_count;
        emit(st, end, t, false, 0);
        pos = end;
        prev = t;
      }
      emit(pos, seg.sector_count, prev, false, 0);
    }
    segments.push_back(std::move(seg));
  }
  if (tracks.empty()) {
    CDTrack t;
    t.number = 1;
    tracks.push_back(t);
  }
  bin_path = segments.front().path;
  return true;
}

const LbaExtent* ISOReader::ExtentForLBA(uint32_t lba) const {
  auto it = std::upper_bound(extents.begin(), extents.end(), lba,
                             [](uint32_t v, const LbaExtent& e) { return v < e.start_lba; });
  if (it == extents.begin()) return nullptr;
  --it;
  return (lba - it->start_lba < it->count) ? &*it : nullptr;
}

const BinSegment* ISOReader::SegmentForLBA(uint32_t lba) const {
  const LbaExtent* e = ExtentForLBA(lba);
  return (e && e->segment >= 0) ? &segments[size_t(e->segment)] : nullptr;
}

bool ISOReader::ReadStored(const BinSegment& seg, uint32_t sector, uint32_t offset, uint32_t n, uint8_t* out) {
  clearerr(seg.stream);
  const off_t at = off_t(uint64_t(sector) * seg.sector_bytes + offset);
  if (fseeko(seg.stream, at, SEEK_SET) != 0) {
    clearerr(seg.stream);
    return false;
  }
  const bool ok = std::fread(out, 1, n, seg.stream) == n;
  clearerr(seg.stream);
  return ok;
}

uint32_t ISOReader::GetSectorCount() const {
  if (!is_open) return 0;
  if (chd) return chd->total_sectors;
  return extents.empty() ? 0 : extents.back().start_lba + extents.back().count;
}

bool ISOReader::ReadSector(uint32_t lba, uint8_t* buffer) {
  if (!is_open || !buffer) return false;
  if (chd) {
    uint8_t frame[kCdRawSectorBytes];
    CHDTrackMode mode;
    if (!read_chd_raw(*chd, lba, frame, &mode)) return false;
    std::memcpy(buffer, frame + cd_mode_layout(mode).user_offset, kCdUserDataBytes);
    return true;
  }
  const LbaExtent* e = ExtentForLBA(lba);
  if (!e) return false;
  if (e->segment < 0) {
    std::memset(buffer, 0, kCdUserDataBytes);
    return true;
  }
  const BinSegment& seg = segments[size_t(e->segment)];
  const uint32_t sector = e->file_sector + (lba - e->start_lba);
  const CdModeLayout& lay = cd_mode_layout(e->mode);
  if (e->mode_known && lay.stored_bytes == seg.sector_bytes)
    return ReadStored(seg, sector, lay.user_offset, kCdUserDataBytes, buffer);
  if (seg.sector_bytes == 2352) {
    // Mode unknown (a raw image without a sheet): the header's mode byte decides.
    uint8_t raw[kCdRawSectorBytes];
    if (!ReadStored(seg, sector, 0, kCdRawSectorBytes, raw)) return false;
    std::memcpy(buffer, raw + (raw[15] == 1 ? 16 : 24), kCdUserDataBytes);
    return true;
  }
  return ReadStored(seg, sector, seg.sector_bytes == 2336 ? 8 : 0, kCdUserDataBytes, buffer);
}

bool ISOReader::ReadRawSector(uint32_t lba, uint8_t* buffer) {
  if (!is_open || !buffer) return false;
  if (chd) {
    CHDTrackMode mode;
    // Cooked tracks hold no sync, header or parity: like a 2048-byte image, no raw sector.
    return read_chd_raw(*chd, lba, buffer, &mode) && cd_mode_layout(mode).stored_bytes == kCdRawSectorBytes;
  }
  const LbaExtent* e = ExtentForLBA(lba);
  if (!e) return false;
  if (e->segment < 0) {
    std::memset(buffer, 0, kCdRawSectorBytes);
    return true;
  }
  const BinSegment& seg = segments[size_t(e->segment)];
  if (!seg.raw) return false;
  return ReadStored(seg, e->file_sector + (lba - e->start_lba), 0, kCdRawSectorBytes, buffer);
}

uint32_t ISOReader::TrackStartLBA(int32_t n) const {
  for (const auto& t : tracks)
    if (t.number == n) return t.start_lba;
  return 0;
}
uint32_t ISOReader::TrackPregapLBA(int32_t n) const {
  for (const auto& t : tracks)
    if (t.number == n) return t.pregap_lba;
  return 0;
}
bool ISOReader::TrackIsAudio(int32_t n) const {
  for (const auto& t : tracks)
    if (t.number == n) return t.audio;
  return false;
}

bool ISOReader::ReadSubChannelQ(uint32_t lba, uint8_t* q, bool* valid) const {
  if (!q || !valid || !is_open) return false;
  int32_t tn = 1;
  for (const auto& t : tracks) {
    if (t.start_lba > lba) break;
    tn = t.number;
  }
  const CDTrack* tr = nullptr;
  for (const auto& t : tracks)
    if (t.number == tn) {
      tr = &t;
      break;
    }
  uint32_t rel = lba;
  if (tr) rel = lba >= tr->start_lba ? lba - tr->start_lba : 0;
  std::memset(q, 0, 12);
  q[0] = (tr && tr->audio) ? 0x01 : 0x41;
  q[1] = bcd(uint32_t(tn) % 100);
  q[2] = 0x01;
  q[3] = bcd((rel / 4500) % 100);
  q[4] = bcd((rel / 75) % 60);
  q[5] = bcd(rel % 75);
  const uint32_t abs = lba + 150;
  q[6] = bcd((abs / 4500) % 100);
  q[7] = bcd((abs / 75) % 60);
  q[8] = bcd(abs % 75);
  q[9] = 0;
  uint16_t crc = 0;
  for (int i = 0; i < 10; i++) {
    crc ^= uint16_t(q[i]) << 8;
    for (int k = 0; k < 8; k++) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  crc = uint16_t(~crc);
  q[10] = uint8_t(crc);
  q[11] = uint8_t(crc >> 8);
  *valid = true;
  return true;
}

bool ISOReader::ParseVolumeDescriptor() {
  uint8_t pvd[kCdUserDataBytes];
  if (!ReadSector(16, pvd)) return false;
  if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return false;
  volume_id.clear();
  for (int i = 40; i < 72; i++)
    if (pvd[i] != 0x00 && pvd[i] != 0x20) volume_id += char(pvd[i]);
  root_lba = le32(pvd + 158);
  root_size = le32(pvd + 166);
  return true;
}

// ---------------------------------------------------------------- CHD backend

bool open_chd(const std::string& path, std::unique_ptr<CHDState>& out, std::vector<CDTrack>& tracks,
              std::string* error) {
  auto st = std::make_unique<CHDState>();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    tracks.clear();
    return false;
  };
  std::string msg;
  if (chd_reader_open(path.c_str(), &st->file, &msg) != CHDERR_NONE) return fail("CHD: " + msg);
  const ChdHeader* h = chd_reader_header(st->file);
  if (!h || h->hunk_bytes == 0 || h->hunk_bytes % kChdCdFrameBytes != 0)
    return fail("CHD: the hunk size is not a whole number of CD frames (not a CD image?)");
  st->hunk_bytes = h->hunk_bytes;
  st->frames_per_hunk = h->hunk_bytes / kChdCdFrameBytes;
  st->hunk.resize(h->hunk_bytes);
  const uint64_t total_frames = uint64_t(h->hunk_count) * st->frames_per_hunk;

  uint64_t u = 0, k = 0;
  for (uint32_t i = 0; i < 99; i++) {
    char text[256] = {};
    uint32_t len = 0;
    int number = 0, frames = 0, pregap = 0, postgap = 0;
    char type[64] = {}, subtype[64] = {}, pgtype[64] = {}, pgsub[64] = {};
    ChdError e = chd_reader_get_metadata(st->file, kChdMetaCdTrack2, i, text, 255, &len);
    if (e == CHDERR_NONE) {
      if (std::sscanf(text, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d PREGAP:%d PGTYPE:%63s PGSUB:%63s POSTGAP:%d",
                      &number, type, subtype, &frames, &pregap, pgtype, pgsub, &postgap) != 8)
        return fail("CHD: malformed track metadata: " + std::string(text));
    } else {
      std::memset(text, 0, sizeof text);
      e = chd_reader_get_metadata(st->file, kChdMetaCdTrack, i, text, 255, &len);
      if (e == CHDERR_METADATA_NOT_FOUND) break;
      if (e != CHDERR_NONE) return fail("CHD: " + chd_reader_last_error(st->file));
      if (std::sscanf(text, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d", &number, type, subtype, &frames) != 4)
        return fail("CHD: malformed track metadata: " + std::string(text));
      pregap = 0;
    }
    if (number != int(i) + 1 || frames < 1 || uint32_t(frames) > kMaxTrackFrames)
      return fail("CHD: track metadata out of order or without frames");
    CHDTrackMode mode;
    if (!cd_mode_from_chd_name(type, &mode)) return fail("CHD: unknown track type " + std::string(type));
    if (pregap < 0 || uint32_t(pregap) > kMaxTrackFrames) return fail("CHD: pregap out of range");
    const uint32_t p = uint32_t(pregap), f = uint32_t(frames);
    CDTrack tr;
    tr.number = number;
    tr.audio = mode == CHDTrackMode::AUDIO;
    tr.mode = mode;
    tr.mode_known = true;
    tr.pregap_lba = uint32_t(u);
    uint64_t d = u;
    if (p > 0 && pgtype[0] != 'V' && pgtype[0] != 'v') {
      st->spans.push_back({uint32_t(u), p, 0, mode, false});
      d = u + p;
      tr.start_lba = uint32_t(u + p);
    } else if (p > 0) {
      tr.start_lba = uint32_t(u + std::min(p, f));
    } else {
      tr.start_lba = uint32_t(u);
    }
    if (k + f > total_frames) return fail("CHD: track frames run past the end of the image (truncated?)");
    st->spans.push_back({uint32_t(d), f, k, mode, true});
    tracks.push_back(tr);
    u = d + f;
    k = (k + f + 3) & ~uint64_t(3);
    if (u > kMaxImageSectors) return fail("CHD: image too large");
  }
  if (tracks.empty()) return fail("CHD: no track metadata (not a CD image?)");
  st->total_sectors = uint32_t(u);
  out = std::move(st);
  return true;
}

bool read_chd_raw(CHDState& st, uint32_t lba, uint8_t* out, CHDTrackMode* mode) {
  const CHDSpan* span = nullptr;
  for (const auto& s : st.spans)
    if (lba >= s.start_lba && lba - s.start_lba < s.count) {
      span = &s;
      break;
    }
  if (!span) return false;
  if (mode) *mode = span->mode;
  if (!span->has_data) {
    std::memset(out, 0, kCdRawSectorBytes);
    return true;
  }
  const uint64_t f = span->first_frame + (lba - span->start_lba);
  const uint64_t h = f / st.frames_per_hunk;
  const uint64_t o = (f % st.frames_per_hunk) * kChdCdFrameBytes;
  if (h > 0xFFFFFFFFu || st.hunk.size() < o + kCdRawSectorBytes) return false;
  if (int64_t(h) != st.cached_hunk) {
    if (chd_reader_read_hunk(st.file, uint32_t(h), st.hunk.data()) != CHDERR_NONE) {
      st.cached_hunk = -1;
      st.error = chd_reader_last_error(st.file);
      return false;
    }
    st.cached_hunk = int64_t(h);
  }
  std::memcpy(out, st.hunk.data() + o, kCdRawSectorBytes);
  if (span->mode == CHDTrackMode::AUDIO)
    for (uint32_t i = 0; i < kCdRawSectorBytes; i += 2) std::swap(out[i], out[i + 1]);
  return true;
}

// ---------------------------------------------------------------- ISO 9660

uint32_t ISOReader::Read733(const uint8_t* field) const { return le32(field); }

bool ISOReader::ParseDirectoryRecord(const uint8_t* r, ISOFileEntry& e) const {
  const uint8_t len = r[0];
  if (len <= 32) return false;
  e.lba = le32(r + 2);
  e.size = le32(r + 10);
  e.is_directory = (r[25] & 0x02) != 0;
  // The identifier may not reach past the record.
  const uint32_t idlen = std::min<uint32_t>(r[32], uint32_t(len) - 33);
  if (idlen == 0) return false;
  if (idlen == 1 && r[33] == 0x00) {
    e.name.assign(1, '.');
    return true;
  }
  if (idlen == 1 && r[33] == 0x01) {
    e.name.assign(2, '.');
    return true;
  }
  e.name.clear();
  for (uint32_t i = 0; i < idlen && r[33 + i] != ';'; i++) e.name += char(r[33 + i]);
  return true;
}

std::vector<ISOFileEntry> ISOReader::ListFilesByLBA(uint32_t lba, uint32_t size) {
  std::vector<ISOFileEntry> out;
  if (!is_open || lba == 0 || size == 0 || size > kMaxDirectoryBytes) return out;
  const uint32_t sectors = (size + 2047) / 2048;
  if (uint64_t(lba) + sectors > GetSectorCount()) return out;
  std::vector<uint8_t> buf(size_t(sectors) * 2048, 0);
  for (uint32_t i = 0; i < sectors; i++)
    if (!ReadSector(lba + i, buf.data() + size_t(i) * 2048)) return {};
  uint32_t d = 0;
  while (d < size) {
    uint32_t len = buf[d];
    if (len == 0) {
      if (d % 2048 == 0) break;
      d = (d / 2048 + 1) * 2048;
      if (d >= size) break;
      len = buf[d];
      if (len == 0) break;
    }
    const uint32_t r = d;
    d += len;
    if (d > buf.size()) break;
    if (len >= 33) {
      ISOFileEntry e;
      if (ParseDirectoryRecord(&buf[r], e) && e.name != "." && e.name != "..") out.push_back(std::move(e));
    }
  }
  return out;
}

// Walks a path of any depth from the root; `;N` version suffixes are ignored.
bool ISOReader::FindEntry(const std::string& path, ISOFileEntry& entry, bool want_directory) {
  if (!is_open) return false;
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  if (parts.empty() || int(parts.size()) > kMaxPathDepth) return false;
  std::string& last = parts.back();
  const size_t semi = last.find(';');
  if (semi != std::string::npos) last.erase(semi);
  uint32_t dir_lba = root_lba, dir_size = root_size;
  for (size_t i = 0; i < parts.size(); i++) {
    const auto list = ListFilesByLBA(dir_lba, dir_size);
    const bool final = i + 1 == parts.size();
    const ISOFileEntry* hit = nullptr;
    for (const auto& e : list)
      if (eq_ci(e.name, parts[i]) && (final ? (!want_directory || e.is_directory) : e.is_directory)) {
        hit = &e;
        break;
      }
    if (!hit) return false;
    if (final) {
      entry = *hit;
      return true;
    }
    dir_lba = hit->lba;
    dir_size = hit->size ? hit->size : 2048;
  }
  return false;
}

std::vector<ISOFileEntry> ISOReader::ListFiles(const std::string& directory) {
  if (!is_open) return {};
  if (directory.empty()) return ListFilesByLBA(root_lba, root_size);
  ISOFileEntry e;
  if (!FindEntry(directory, e, true)) return {};
  return ListFilesByLBA(e.lba, e.size ? e.size : 2048);
}

bool ISOReader::FindFile(const std::string& path, ISOFileEntry& entry) { return FindEntry(path, entry, false); }

uint64_t ISOReader::ReadFile(const std::string& path, uint8_t* buffer, uint64_t capacity) {
  ISOFileEntry e;
  if (!buffer || !FindFile(path, e)) return 0;
  const uint64_t n = std::min<uint64_t>(capacity, e.size);
  const uint64_t sectors = (n + 2047) / 2048;
  uint64_t done = 0;
  uint8_t sec[kCdUserDataBytes];
  for (uint64_t i = 0; i < sectors && is_open; i++) {
    if (uint64_t(e.lba) + i > 0xFFFFFFFFu || !ReadSector(uint32_t(e.lba + i), sec)) break;
    const uint64_t take = std::min<uint64_t>(2048, n - done);
    std::memcpy(buffer + done, sec, size_t(take));
    done += take;
  }
  return done;
}

uint32_t ISOReader::GetFileSize(const std::string& path) {
  ISOFileEntry e;
  return FindFile(path, e) ? e.size : 0;
}

}  // namespace PS1
