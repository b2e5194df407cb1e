#pragma once
// Builds an expected save record field by field, little-endian, with the
// offset of each field checked as it is added. Tests state a device's record
// layout with it, independently of the device's own writer, so a change to
// the writer that moves or resizes any field shows as a byte difference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test_support {

class RecordBuilder {
 public:
  // Fails the test when the next field would not start at `offset`: a slip in
  // the layout written by the test itself.
  RecordBuilder& at(size_t offset) {
    EXPECT_EQ(b_.size(), offset) << "field out of place in the expected record";
    return *this;
  }
  RecordBuilder& u8(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  RecordBuilder& u16(uint16_t v) { return le(v, 2); }
  RecordBuilder& u32(uint32_t v) { return le(v, 4); }
  RecordBuilder& u64(uint64_t v) { return le(v, 8); }
  RecordBuilder& bytes(const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
    b_.insert(b_.end(), s, s + n);
    return *this;
  }
  RecordBuilder& fill(size_t n, uint8_t v) {
    b_.insert(b_.end(), n, v);
    return *this;
  }
  size_t size() const { return b_.size(); }
  const std::vector<uint8_t>& data() const { return b_; }

 private:
  RecordBuilder& le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<uint8_t> b_;
};

// Index of the first differing byte, or -1: a readable failure for big records.
inline long first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace test_support
