// CD-ROM audio: XA-ADPCM sectors made by a test-only encoder decode to the
// encoder's own reconstruction; CD-DA of the fixture's audio track reaches the
// SPU ring as its PCM; the volume matrix, position reports and end of play.
#include <cmath>
#include <map>
#include <memory>
#include <fstream>

#include "cdrom_fixture.h"
#include "runtime/devices/spu.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"
#include "tests/support/xa_encoder.h"

namespace {

using cdrom_test::Drive;
using Bytes = std::vector<uint8_t>;
using Frames = std::vector<int16_t>;

Frames s_pushed;
std::vector<int> s_blocks;
void sink(const int16_t* f, int n) {
  s_pushed.insert(s_pushed.end(), f, f + 2 * n);
  s_blocks.push_back(n);
}

class CdromAudio : public Drive {
 protected:
  void SetUp() override {
    Drive::SetUp();
    s_pushed.clear();
    s_blocks.clear();
    cdrom_debug_set_audio_sink(sink);
  }
  void TearDown() override {
    set_volumes(0x80, 0x00, 0x00, 0x80);
    Drive::TearDown();
  }
  void set_volumes(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr) {
    reg(2, 0x1F801802, ll);
    reg(2, 0x1F801803, lr);
    reg(3, 0x1F801801, rr);
    reg(3, 0x1F801802, rl);
    reg(3, 0x1F801803, 0x20);
    cdrom_write(0x1F801800, 0);
  }
  void setloc(int lba) {
    const int a = lba + 150;
    auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
    cmd(0x02, {bcd(a / 4500), bcd(a / 75 % 60), bcd(a % 75)});
    ack();
  }
  // Steps, acknowledging whatever is posted, until `blocks` audio blocks were pushed.
  void run_until_blocks(size_t blocks, uint64_t limit = 200000000) {
    const uint64_t end = now() + limit;
    while (s_blocks.size() < blocks && now() < end) {
      step(20000);
      if (flag()) ack();
    }
  }
};

// A stereo sweep and a mono tone, as 16-bit PCM.
Frames test_pcm(int frames, bool stereo, int seed) {
  Frames p;
  for (int i = 0; i < frames; i++) {
    const double t = (i + seed * 4096) / 37800.0;
    p.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * (300 + 40 * seed) * t)));
    if (stereo) p.push_back(static_cast<int16_t>(9000 * std::sin(2 * M_PI * (520 + 25 * seed) * t + 1)));
  }
  return p;
}

struct XaDisc {
  std::filesystem::path cue;
  std::vector<Frames> recon;  // per XA sector, interleaved stereo
};

// 16 data sectors, then the XA sectors described by (channel, coding) pairs.
XaDisc make_xa_disc(const std::string& name, const std::vector<std::pair<uint8_t, uint8_t>>& xa) {
  XaDisc disc;
  std::vector<Bytes> sectors;
  const Bytes zero(2048, 0);
  for (uint32_t l = 0; l < 16; l++) sectors.push_back(cdrom_test::mode2_sector(l, 0, 0, 0x08, 0, zero.data(), 2048));
  std::map<uint8_t, test_support::XaEncoder*> enc;
  std::vector<std::unique_ptr<test_support::XaEncoder>> owned;
  int seed = 0;
  for (const auto& [channel, coding] : xa) {
    const uint8_t key = static_cast<uint8_t>(channel << 4 | coding);
    if (!enc.count(key)) {
      owned.push_back(std::make_unique<test_support::XaEncoder>(coding & 1));
      enc[key] = owned.back().get();
    }
    test_support::XaEncoder& e = *enc[key];
    Frames recon;
    const Bytes groups = e.encode(test_pcm(e.frames_per_sector(), coding & 1, seed++), &recon);
    sectors.push_back(cdrom_test::mode2_sector(static_cast<uint32_t>(sectors.size()), 1, channel, 0x64, coding,
                                               groups.data(), groups.size()));
    disc.recon.push_back(recon);
  }
  disc.cue = cdrom_test::write_mode2_image(test_support::temp_dir(), name, sectors);
  return disc;
}

TEST_F(CdromAudio, XaStereoSectorsDecodeToTheEncodersReconstruction) {
  // Two sectors of one stream (history carries over), then a sector of another
  // channel (history restarts), all stereo 37,800 Hz.
  const XaDisc disc = make_xa_disc("xa_stereo", {{0, 0x01}, {0, 0x01}, {1, 0x01}});
  mount(disc.cue);
  cmd(0x0E, {0x40});
  ack();
  setloc(16);
  cmd(0x06);
  ack();
  run_until_blocks(3);
  ASSERT_EQ(s_blocks.size(), 3u);
  size_t off = 0;
  for (size_t s = 0; s < 3; s++) {
    ASSERT_EQ(s_blocks[s], 2352) << "a 37,800 Hz stereo sector";
    const Frames& rec = disc.recon[s];
    ASSERT_EQ(rec.size(), 2u * 2016);
    for (int k = 0; k < 2352; k++) {
      // Output k sits at source position k * 6 / 7: exact every seventh frame,
      // between the two neighbours otherwise.
      const int j = k * 6 / 7, rem = (k * 6) % 7;
      for (int ch = 0; ch < 2; ch++) {
        const int16_t got = s_pushed[off + 2 * k + ch];
        const int16_t a = rec[2 * j + ch];
        const int16_t b = rec[2 * std::min(j + 1, 2015) + ch];
        if (rem == 0) {
          ASSERT_EQ(got, a) << "sector " << s << " frame " << k << " ch " << ch;
        } else {
          ASSERT_GE(got, std::min(a, b)) << "sector " << s << " frame " << k;
          ASSERT_LE(got, std::max(a, b)) << "sector " << s << " frame " << k;
        }
      }
    }
    off += 2 * 2352;
  }
  EXPECT_EQ(cdrom_xa_stream_active(), 1);
  EXPECT_EQ(cdrom_load_in_progress(), 0) << "XA playback is not a load";
  CdromDebugState st{};
  cdrom_debug_snapshot(&st);
  EXPECT_EQ(st.last_lba, 18);
}

TEST_F(CdromAudio, FramesPushedPerCoding) {
  struct Case {
    uint8_t coding;
    int frames;
  } cases[] = {{0x01, 2352}, {0x05, 4704}, {0x00, 4704}, {0x04, 9408}};
  for (const auto& c : cases) {
    s_pushed.clear();
    s_blocks.clear();
    const XaDisc disc = make_xa_disc("xa_" + std::to_string(c.coding), {{0, c.coding}});
    mount(disc.cue);
    cmd(0x0E, {0x40});
    ack();
    setloc(16);
    cmd(0x06);
    ack();
    run_until_blocks(1);
    ASSERT_EQ(s_blocks.size(), 1u) << int(c.coding);
    EXPECT_EQ(s_blocks[0], c.frames) << "coding " << int(c.coding);
    if (c.coding == 0x04) {
      // Mono 18,900 Hz: every output frame has equal channels and the first is the first sample.
      EXPECT_EQ(s_pushed[0], disc.recon[0][0]);
      for (int k = 0; k < c.frames; k++) ASSERT_EQ(s_pushed[2 * k], s_pushed[2 * k + 1]) << k;
    }
  }
}

TEST_F(CdromAudio, FilteredXaSectorIsNeitherPlayedNorDelivered) {
  const XaDisc disc = make_xa_disc("xa_filter", {{3, 0x01}, {3, 0x01}});
  mount(disc.cue);
  cmd(0x0D, {0x01, 0x00});  // file 1, channel 0: the sectors are channel 3
  ack();
  cmd(0x0E, {0x48});
  ack();
  setloc(16);
  cmd(0x06);
  ack();
  int data_ready = 0;
  for (int i = 0; i < 75; i++) {  // the two audio sectors, not the empty ones after the image's end
    step(20000);
    if (flag() == 1) data_ready++;
    if (flag()) ack();
  }
  EXPECT_EQ(s_blocks.size(), 0u);
  EXPECT_EQ(data_ready, 0);
  // Without the XA bit, the same sectors arrive as data.
  cmd(0x0E, {0x00});
  ack();
  setloc(16);
  cmd(0x06);
  ack();
  for (int i = 0; i < 100 && flag() != 1; i++) step(20000);
  EXPECT_EQ(flag(), 1);
  ack();
}

class CdromCdda : public CdromAudio {
 protected:
  Bytes track_pcm(size_t sectors) {
    const auto& d = test_support::disc_set();
    std::ifstream f(d.audio_bin, std::ios::binary);
    Bytes b(sectors * 2352);
    f.seekg(150 * 2352);
    f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
  }
};

TEST_F(CdromCdda, PlayedTrackEqualsItsPcm) {
  mount(test_support::disc_set().cue);
  cmd(0x03, {0x02});
  EXPECT_EQ(response(), Bytes{0x82});
  ack();
  run_until_blocks(40);
  ASSERT_GE(s_blocks.size(), 40u);
  const Bytes pcm = track_pcm(40);
  for (size_t i = 0; i < 40 * 588 * 2; i++)
    ASSERT_EQ(s_pushed[i], static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8)) << "sample " << i;
}

TEST_F(CdromCdda, VolumeMatrixSwapsAndSaturates) {
  mount(test_support::disc_set().cue);
  set_volumes(0x00, 0x80, 0x80, 0x00);  // left and right swapped
  cmd(0x03, {0x02});
  ack();
  run_until_blocks(4);
  ASSERT_GE(s_blocks.size(), 4u);
  const Bytes pcm = track_pcm(4);
  auto sample = [&](size_t i) { return static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8); };
  for (size_t k = 0; k < 4 * 588; k++) {
    ASSERT_EQ(s_pushed[2 * k], sample(2 * k + 1)) << k;
    ASSERT_EQ(s_pushed[2 * k + 1], sample(2 * k)) << k;
  }
  // Left at 0xFF plus right added in: large samples saturate instead of wrapping.
  s_pushed.clear();
  s_blocks.clear();
  set_volumes(0xFF, 0x00, 0xFF, 0x80);
  cmd(0x09);
  ack();
  step(5000000);
  if (flag()) ack();
  s_pushed.clear();
  s_blocks.clear();
  cmd(0x03, {0x02});
  ack();
  run_until_blocks(4);
  for (size_t k = 0; k < 4 * 588; k++) {
    const int64_t l = sample(2 * k), r = sample(2 * k + 1);
    const int64_t want = std::clamp<int64_t>(((l * 255) >> 7) + ((r * 255) >> 7), -32768, 32767);
    ASSERT_EQ(s_pushed[2 * k], want) << k;
  }
}

TEST_F(CdromCdda, PositionReportsEveryTenSectorsAlternatingAbsoluteAndRelative) {
  mount(test_support::disc_set().cue);
  cmd(0x0E, {0x04});
  ack();
  cmd(0x03, {0x02});
  ack();
  std::vector<Bytes> reports;
  for (int i = 0; i < 2000 && reports.size() < 4; i++) {
    step(20000);
    if (flag() == 1) reports.push_back(response());
    if (flag()) ack();
  }
  ASSERT_EQ(reports.size(), 4u);
  int relative = 0;
  for (const auto& r : reports) {
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[1], 0x02) << "track 2";
    EXPECT_EQ(r[2], 0x01) << "index 1";
    if (r[4] & 0x80) relative++;
    else EXPECT_EQ(r[5] & 0x0F, 0) << "absolute frame a multiple of ten";
  }
  EXPECT_EQ(relative, 2) << "alternating absolute and relative";
}

TEST_F(CdromCdda, PlayStopsAtTheEndOfTheLastTrackWithDataEnd) {
  const auto& d = test_support::disc_set();
  mount(d.cue);
  const int end = static_cast<int>(d.data_sectors + d.audio_sectors);
  setloc(end - 3);
  cmd(0x03);
  EXPECT_EQ(response(), Bytes{0x82});
  ack();
  uint8_t code = 0;
  for (int i = 0; i < 400 && code != 4; i++) {
    step(20000);
    code = flag();
    if (code && code != 4) ack();
  }
  EXPECT_EQ(code, 4);
  EXPECT_EQ(response(), Bytes{0x02}) << "the playing bit is gone";
  ack();
  EXPECT_EQ(s_blocks.size(), 3u);
}

}  // namespace
