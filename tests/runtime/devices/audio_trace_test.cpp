// Audio trace: tap statistics, the WAVE dump, events and concurrent writers.
#include "runtime/devices/audio_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/test_paths.h"

namespace {

class AudioTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio_trace_init();
    audio_trace_set_tap_rate(2, 44100);
  }
  static std::vector<int16_t> numbered(uint64_t first, uint32_t n) {
    std::vector<int16_t> v(size_t(n) * 2);
    for (uint32_t i = 0; i < n; i++) {
      v[2 * i] = int16_t(uint16_t(first + i));
      v[2 * i + 1] = int16_t(uint16_t((first + i) >> 16));
    }
    return v;
  }
  static uint32_t le32(const std::vector<uint8_t>& b, size_t o) {
    return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24;
  }
};

TEST_F(AudioTraceTest, FramesCountAsNonzeroAndAudibleByTheirLargerMagnitude) {
  struct Case {
    int16_t l, r;
    uint64_t nonzero, audible;
    int32_t peak;
  } cases[] = {
      {0, 0, 0, 0, 0},        {0, -1, 1, 0, 1},      {300, 0, 1, 1, 300},
      {256, -256, 1, 0, 256}, {0, -257, 1, 1, 257}, {-32768, 5, 1, 1, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l << "," << c.r);
    audio_trace_init();
    const int16_t f[2] = {c.l, c.r};
    audio_trace_pcm(0, f, 1);
    AudioTraceStats s;
    audio_trace_get_stats(&s);
    EXPECT_EQ(s.frames[0], 1u);
    EXPECT_EQ(s.nonzero[0], c.nonzero);
    EXPECT_EQ(s.audible[0], c.audible);
    EXPECT_EQ(s.peak[0], c.peak);
  }
  const int16_t f[2] = {1, 1};
  audio_trace_pcm(4, f, 1);
  audio_trace_pcm(0, nullptr, 1);
  audio_trace_pcm(0, f, 0);
  EXPECT_EQ(audio_trace_tap_total(0), 1u);
  EXPECT_EQ(audio_trace_tap_total(4), 0u);
}

TEST_F(AudioTraceTest, TapRates) {
  EXPECT_EQ(audio_trace_tap_rate(7), 44100);
  audio_trace_set_tap_rate(2, 48000);
  audio_trace_set_tap_rate(2, 0);
  audio_trace_set_tap_rate(9, 22050);
  EXPECT_EQ(audio_trace_tap_rate(2), 48000);
  audio_trace_init();
  EXPECT_EQ(audio_trace_tap_rate(2), 48000) << "init keeps the rates";
}

TEST_F(AudioTraceTest, DumpWritesTheHeldFramesAsWave) {
  const uint64_t total = 5000000;
  for (uint64_t k = 0; k < total; k += 100000) {
    auto chunk = numbered(k, 100000);
    audio_trace_pcm(0, chunk.data(), 100000);
  }
  const auto dir = test_support::temp_dir();
  const auto all = (dir / "all.wav").string();
  EXPECT_EQ(audio_trace_dump_wav(0, all.c_str(), -1, 0), kAudioTraceTapFrames);
  auto bytes = test_support::read_file(all);
  ASSERT_EQ(bytes.size(), 44 + 4 * kAudioTraceTapFrames);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(le32(bytes, 4), 36 + 4 * kAudioTraceTapFrames);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(bytes, 24), 44100u);
  EXPECT_EQ(le32(bytes, 28), 44100u * 4);
  EXPECT_EQ(le32(bytes, 40), 4 * kAudioTraceTapFrames);
  const uint64_t oldest = total - kAudioTraceTapFrames;  // 805,696
  EXPECT_EQ(le32(bytes, 44), uint32_t(oldest));
  EXPECT_EQ(le32(bytes, bytes.size() - 4), uint32_t(total - 1));

  const auto from0 = (dir / "from0.wav").string();
  EXPECT_EQ(audio_trace_dump_wav(0, from0.c_str(), 0, 10), 10u) << "start clamps to the oldest";
  bytes = test_support::read_file(from0);
  ASSERT_EQ(bytes.size(), 44u + 40);
  EXPECT_EQ(le32(bytes, 44), 805696u);

  const auto late = (dir / "late.wav").string();
  EXPECT_EQ(audio_trace_dump_wav(0, late.c_str(), int64_t(total) - 3, 0), 3u);
  EXPECT_EQ(le32(test_support::read_file(late), 44), uint32_t(total - 3));
}

TEST_F(AudioTraceTest, DumpFailuresCreateNothing) {
  const auto dir = test_support::temp_dir();
  const auto p = (dir / "x.wav").string();
  const uint64_t fail = ~uint64_t(0);
  EXPECT_EQ(audio_trace_dump_wav(1, p.c_str(), -1, 0), fail) << "empty tap";
  auto f = numbered(0, 50);
  audio_trace_pcm(1, f.data(), 50);
  EXPECT_EQ(audio_trace_dump_wav(1, p.c_str(), 50, 0), fail) << "start at the frame count";
  EXPECT_EQ(audio_trace_dump_wav(4, p.c_str(), -1, 0), fail);
  EXPECT_EQ(audio_trace_dump_wav(1, "", -1, 0), fail);
  EXPECT_EQ(audio_trace_dump_wav(1, nullptr, -1, 0), fail);
  EXPECT_FALSE(std::filesystem::exists(p));
  EXPECT_EQ(audio_trace_dump_wav(1, (dir / "no" / "such" / "dir.wav").string().c_str(), -1, 0), fail);
}

TEST_F(AudioTraceTest, EventsAndPumpCounters) {
  AudioTraceEvent ev[8];
  EXPECT_EQ(audio_trace_events_get(ev, 8), 0u);
  AudioTraceStats s;
  audio_trace_get_stats(&s);
  EXPECT_EQ(s.queue_lowater, 0u) << "no pump yet";
  audio_trace_note_frame(77);
  const int16_t f[2] = {1, 1};
  audio_trace_pcm(0, f, 1);
  audio_trace_event(AUDIO_EV_RENDER, 735, 4000);
  audio_trace_event(AUDIO_EV_RENDER, 735, 1500);
  audio_trace_event(AUDIO_EV_SKIP, 0, 0);
  audio_trace_event(AUDIO_EV_UNDERRUN, 0, 0);
  audio_trace_event(AUDIO_EV_MUTE, 0, 0);
  audio_trace_event(AUDIO_EV_UNMUTE, 0, 0);
  audio_trace_event(AUDIO_EV_REG, int32_t(0x1F801DAA), 0xC000);
  audio_trace_get_stats(&s);
  EXPECT_EQ(s.pump_calls, 2u);
  EXPECT_EQ(s.queue_hiwater, 4000u);
  EXPECT_EQ(s.queue_lowater, 1500u);
  EXPECT_EQ(s.pump_skips, 1u);
  EXPECT_EQ(s.underruns, 1u);
  EXPECT_EQ(s.mute_events, 1u);
  EXPECT_EQ(s.unmute_events, 1u);
  EXPECT_EQ(s.events_total, 7u);
  ASSERT_EQ(audio_trace_events_get(ev, 2), 2u);
  EXPECT_EQ(ev[0].type, AUDIO_EV_UNMUTE);
  EXPECT_EQ(ev[1].type, AUDIO_EV_REG);
  EXPECT_EQ(ev[1].seq, 6u);
  EXPECT_EQ(ev[1].a, int32_t(0x1F801DAA));
  EXPECT_EQ(ev[1].b, 0xC000u);
  EXPECT_EQ(ev[1].frame, 77u);
  EXPECT_EQ(ev[1].smp, 1u);
  EXPECT_STREQ(audio_trace_event_name(ev[1].type), "REG");
}

TEST_F(AudioTraceTest, EventRingKeepsTheNewest) {
  for (uint32_t i = 0; i < kAudioTraceEvents + 10; i++) audio_trace_event(AUDIO_EV_DMA, int32_t(i), 0);
  std::vector<AudioTraceEvent> ev(kAudioTraceEvents + 100);
  ASSERT_EQ(audio_trace_events_get(ev.data(), uint32_t(ev.size())), kAudioTraceEvents);
  EXPECT_EQ(ev[0].a, 10);
  EXPECT_EQ(ev[kAudioTraceEvents - 1].a, int32_t(kAudioTraceEvents + 9));
}

// The host audio callback and the emulation thread append to the same tap and
// the event ring at once: no append may be lost or overwrite another.
TEST_F(AudioTraceTest, ConcurrentWritersLoseNothing) {
  constexpr uint32_t kChunks = 2000, kChunk = 64;
  auto writer = [](uint16_t tag) {
    std::vector<int16_t> buf(kChunk * 2);
    for (uint32_t c = 0; c < kChunks; c++) {
      for (uint32_t i = 0; i < kChunk; i++) {
        buf[2 * i] = int16_t(tag);
        buf[2 * i + 1] = int16_t(uint16_t(c * kChunk + i));
      }
      audio_trace_pcm(2, buf.data(), int(kChunk));
      audio_trace_event(tag == 1 ? AUDIO_EV_UNDERRUN : AUDIO_EV_RENDER, int32_t(c), c);
    }
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  AudioTraceStats s;
  audio_trace_get_stats(&s);
  EXPECT_EQ(s.frames[2], 2u * kChunks * kChunk);
  EXPECT_EQ(s.nonzero[2], 2u * kChunks * kChunk);
  EXPECT_EQ(s.events_total, 2u * kChunks);
  EXPECT_EQ(s.underruns, kChunks);
  EXPECT_EQ(s.pump_calls, kChunks);

  // Every frame of both writers is in the ring exactly once.
  const auto path = (test_support::temp_dir() / "tap2.wav").string();
  ASSERT_EQ(audio_trace_dump_wav(2, path.c_str(), -1, 0), 2u * kChunks * kChunk);
  const auto bytes = test_support::read_file(path);
  std::vector<uint8_t> seen[2] = {std::vector<uint8_t>(kChunks * kChunk),
                                  std::vector<uint8_t>(kChunks * kChunk)};
  for (size_t o = 44; o + 4 <= bytes.size(); o += 4) {
    const uint16_t tag = uint16_t(bytes[o] | bytes[o + 1] << 8);
    const uint16_t idx = uint16_t(bytes[o + 2] | bytes[o + 3] << 8);
    ASSERT_TRUE(tag == 1 || tag == 2);
    for (uint32_t k = idx; k < kChunks * kChunk; k += 65536) {
      if (!seen[tag - 1][k]) {
        seen[tag - 1][k] = 1;
        break;
      }
    }
  }
  for (auto& v : seen) EXPECT_EQ(std::count(v.begin(), v.end(), 1), long(kChunks * kChunk));

  std::vector<AudioTraceEvent> ev(2 * kChunks);
  ASSERT_EQ(audio_trace_events_get(ev.data(), uint32_t(ev.size())), 2u * kChunks);
  for (uint32_t i = 0; i < ev.size(); i++) ASSERT_EQ(ev[i].seq, i);
}

}  // namespace
