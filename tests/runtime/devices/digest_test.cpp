// CRC-32 and SHA-256 against published vectors, zlib, and sha256sum.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "runtime/devices/crc32.h"
#include "runtime/devices/psx_sha256.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

std::string hex(const uint8_t* d, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    s += b;
  }
  return s;
}

std::string sha_hex(const std::string& in) {
  uint8_t d[32];
  psx_sha256_compute(in.data(), in.size(), d);
  return hex(d, 32);
}

TEST(Crc32, KnownAnswersAndSplits) {
  const char* digits = "123456789";
  EXPECT_EQ(crc32_compute(digits, 9), 0xCBF43926u);
  EXPECT_EQ(crc32_compute(digits, 0), 0u);
  const uint32_t split = ~crc32_update(crc32_update(0xFFFFFFFFu, digits, 4), digits + 4, 5);
  EXPECT_EQ(split, 0xCBF43926u);
  // Every length and alignment around the eight-byte stride agrees with zlib.
  std::mt19937 rng(7);
  std::vector<uint8_t> buf(70000);
  for (auto& b : buf) b = uint8_t(rng());
  for (size_t off : {0u, 1u, 3u, 7u})
    for (size_t len : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 4096u, 65537u}) {
      SCOPED_TRACE(testing::Message() << off << "+" << len);
      EXPECT_EQ(crc32_compute(buf.data() + off, len), uint32_t(::crc32(0, buf.data() + off, uInt(len))));
    }
}

struct ShaVector {
  std::string input;
  const char* digest;
};

TEST(Sha256, FipsVectorsOnEveryPath) {
  const ShaVector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (bool hw : {true, false}) {
    psx_sha256_allow_hw(hw);
    for (const auto& v : vectors) {
      SCOPED_TRACE(testing::Message() << "hw=" << hw << " len=" << v.input.size());
      EXPECT_EQ(sha_hex(v.input), v.digest);
    }
  }
  psx_sha256_allow_hw(true);
}

TEST(Sha256, SplitsPaddingBoundariesAndPathsAgree) {
  std::mt19937 rng(3);
  std::string data(300, '\0');
  for (auto& c : data) c = char(rng());
  for (size_t len : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    const std::string in = data.substr(0, len);
    psx_sha256_allow_hw(false);
    const std::string portable = sha_hex(in);
    psx_sha256_allow_hw(true);
    EXPECT_EQ(sha_hex(in), portable) << len;
    // Any split of the input gives the same digest.
    for (size_t cut : {size_t(0), len / 3, len / 2, len}) {
      PsxSha256Ctx ctx;
      psx_sha256_init(&ctx);
      psx_sha256_update(&ctx, in.data(), cut);
      psx_sha256_update(&ctx, in.data() + cut, len - cut);
      uint8_t d[32];
      psx_sha256_final(&ctx, d);
      EXPECT_EQ(hex(d, 32), portable) << len << " cut " << cut;
    }
  }
}

TEST(Sha256, AgreesWithSha256sum) {
  const auto dir = test_support::temp_dir();
  std::vector<uint8_t> buf(123457);
  std::mt19937 rng(11);
  for (auto& b : buf) b = uint8_t(rng());
  const auto path = dir / "blob.bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(buf.data()), std::streamsize(buf.size()));
  std::string out;
  ASSERT_EQ(test_support::run_command({"sha256sum", path.string()}, &out), 0);
  uint8_t d[32];
  psx_sha256_compute(buf.data(), buf.size(), d);
  EXPECT_EQ(out.substr(0, 64), hex(d, 32));
}

}  // namespace
