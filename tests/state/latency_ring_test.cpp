// Frame latency ring: stamps, statistics and the per-frame listing, on a test clock.
#include <gtest/gtest.h>

#include <string>

#include "state/latency_ring.h"

namespace {

uint64_t s_now;
uint64_t test_clock() { return s_now; }

class LatencyRing : public ::testing::Test {
 protected:
  void SetUp() override {
    latency_ring_set_clock(test_clock, 1000000);  // ticks are microseconds
    latency_ring_reset();
    s_now = 1000;
  }
  void TearDown() override {
    latency_ring_set_clock(nullptr, 0);
    latency_ring_reset();
  }
  std::string summary(int window) {
    char buf[2048];
    latency_ring_summary_json(buf, sizeof buf, window);
    return buf;
  }
  std::string dump(int count) {
    char buf[8192];
    latency_ring_dump_json(buf, sizeof buf, count);
    return buf;
  }
};

TEST_F(LatencyRing, MarksBeforeAnyFrameDoNothing) {
  latency_ring_mark(2);
  latency_ring_restamp_input();
  EXPECT_NE(summary(0).find("\"frames\":0,"), std::string::npos);
  EXPECT_EQ(dump(0), "[]");
}

TEST_F(LatencyRing, PercentilesOfTenSamples) {
  // Ten frames whose input-to-swap times are 10, 20, ... 100 us in scrambled order.
  const int order[] = {70, 10, 100, 40, 30, 90, 20, 60, 80, 50};
  for (int d : order) {
    latency_ring_frame_begin();
    s_now += uint64_t(d);
    latency_ring_mark(2);
    s_now += 5;
    latency_ring_mark(3);
    s_now += 1000;
  }
  latency_ring_set_backend("opengl-with-a-long-name");
  latency_ring_set_present_mode(0);
  const std::string s = summary(0);
  EXPECT_NE(s.find("{\"backend\":\"opengl-with-a-l\",\"present_mode\":0,\"frames\":10,"), std::string::npos) << s;
  EXPECT_NE(s.find("\"input_to_swap\":{\"mean_us\":55.0,\"min_us\":10.0,\"max_us\":100.0,\"p50_us\":60.0,\"p95_us\":100.0,\"n\":10}"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("\"swap_block\":{\"mean_us\":5.0,\"min_us\":5.0,\"max_us\":5.0,\"p50_us\":5.0,\"p95_us\":5.0,\"n\":10}"),
            std::string::npos);
  EXPECT_NE(s.find("\"input_to_paced\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0}"),
            std::string::npos);
  EXPECT_NE(s.find("\"frame_period\":{"), std::string::npos);
  EXPECT_NE(s.find(",\"n\":9}"), std::string::npos);  // nine periods between ten frames
  EXPECT_EQ(s.back(), '}');
}

TEST_F(LatencyRing, SingleFrameAndMissingMarks) {
  latency_ring_frame_begin();
  s_now += 40;
  latency_ring_mark(1);
  latency_ring_mark(7);  // not a mark
  const std::string s = summary(5);
  EXPECT_NE(s.find("\"frame_period\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0}"),
            std::string::npos);
  EXPECT_NE(s.find("\"input_to_swap\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0}"),
            std::string::npos);
  EXPECT_NE(s.find("\"input_to_paced\":{\"mean_us\":40.0,"), std::string::npos);
  EXPECT_EQ(dump(0), "[{\"f\":0,\"input\":0.0,\"paced\":40.0,\"swap_begin\":-1.0,\"swap_end\":-1.0}]");
  s_now += 100;
  latency_ring_restamp_input();
  EXPECT_EQ(dump(0), "[{\"f\":0,\"input\":0.0,\"paced\":-100.0,\"swap_begin\":-1.0,\"swap_end\":-1.0}]");
}

TEST_F(LatencyRing, OverwrittenSlotsAreSkipped) {
  for (int i = 0; i < 4100; i++) {
    latency_ring_frame_begin();
    s_now += 16667;
  }
  // A window of 5000 reaches back to frame 0; frames 0-3 now live in slots of 4096-4099.
  const std::string s = summary(5000);
  EXPECT_NE(s.find("\"frames\":4100,\"frame_period\":{\"mean_us\":16667.0,\"min_us\":16667.0,\"max_us\":16667.0,"
                   "\"p50_us\":16667.0,\"p95_us\":16667.0,\"n\":4095}"),
            std::string::npos)
      << s.substr(0, 300);
  const std::string d = dump(2);
  EXPECT_EQ(d, "[{\"f\":4098,\"input\":0.0,\"paced\":-1.0,\"swap_begin\":-1.0,\"swap_end\":-1.0},"
               "{\"f\":4099,\"input\":16667.0,\"paced\":-1.0,\"swap_begin\":-1.0,\"swap_end\":-1.0}]");
  // The listing stops when fewer than 128 bytes of the buffer remain.
  char small[300];
  latency_ring_dump_json(small, sizeof small, 100);
  EXPECT_EQ(std::string(small).back(), ']');
}

}  // namespace
