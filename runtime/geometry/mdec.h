#pragma once
// The MDEC movie decoder: command intake, run-length decoding with
// dequantisation, inverse DCT, pixel conversion, its two I/O registers, the
// DMA channel 0/1 entries, snapshots and diagnostics.
#include <cstddef>
#include <cstdint>

struct MdecState {
  uint32_t command;
  uint32_t expected_halfwords;
  uint32_t input_count;
  uint16_t* input;
  uint32_t input_capacity;
  uint8_t* output;
  uint32_t output_size;
  uint32_t output_pos;
  uint32_t output_capacity;
  uint8_t luma_quant[64];
  uint8_t chroma_quant[64];
  int16_t scale_table[64];
  uint8_t output_bit15;
  uint8_t output_signed;
  uint8_t output_depth;  // 0 = 4-bit, 1 = 8-bit, 2 = 24-bit, 3 = 15-bit
  uint8_t current_block;
  uint8_t busy;
  uint8_t input_full;
  uint8_t enable_dma_in;
  uint8_t enable_dma_out;
  uint32_t last_status;
  uint32_t decode_macroblocks;
  uint32_t decode_blocks;
  uint32_t decode_stop_reason;
  uint32_t decode_input_pos;
  uint32_t decode_input_end;
  uint32_t dma_in_words;
  uint32_t dma_out_words;
  uint32_t dma_read_underflows;
};

struct MdecTraceEvent {
  uint64_t seq;
  uint32_t frame, kind, value, command, input_count, expected_halfwords, output_size,
      output_pos, macroblocks, blocks, stop_reason, underruns;
};

struct MdecDebugState {
  uint32_t command, expected_halfwords, input_count, output_size, output_pos, output_depth,
      output_signed, output_bit15, busy, input_full, enable_dma_in, enable_dma_out,
      last_status, decode_macroblocks, decode_blocks, decode_stop_reason, decode_input_pos,
      decode_input_end, dma_in_words, dma_out_words, dma_read_underflows;
};

// Why a decode command stopped.
enum : uint32_t {
  MDEC_STOP_INPUT_END = 1,   // the input ended after a whole block / macroblock
  MDEC_STOP_AFTER_CR = 3,    // 3..7: the input ran out after Cr, Cb, Y1, Y2, Y3
};

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.
extern MdecState mdec;
extern uint64_t mdec_last_color_decode_cycle;

// Registers (0x1F801820 data/command, 0x1F801824 status/control).
void mdec_write(uint32_t addr, uint32_t value);
uint32_t mdec_read(uint32_t addr);

// DMA channel 0 (in) and 1 (out).
int mdec_dma_write_ready();
void mdec_dma_write_word(uint32_t word);
uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t count);
int mdec_dma_read_ready();
uint32_t mdec_dma_read_word();
uint32_t mdec_dma_read_words(uint32_t* dst, uint32_t count);
void mdec_debug_dma_in_start(uint32_t addr);
void mdec_debug_dma_out_start(uint32_t addr);
void mdec_debug_dma_in_end(uint32_t end_addr, uint32_t words);
void mdec_debug_dma_out_end(uint32_t end_addr, uint32_t words);

// Movie activity.
uint32_t mdec_get_decode_count();
int mdec_recently_active(uint32_t frames);
int64_t mdec_color_age_cycles();

// Save states.
size_t mdec_snapshot_bytes();
void mdec_snapshot_write(uint8_t* dst);
int mdec_snapshot_read(const uint8_t* src, size_t len);

// Diagnostics.
void mdec_debug_get_state(MdecDebugState* out);
uint64_t mdec_debug_get_event_total();
uint32_t mdec_debug_copy_events(uint64_t first, uint64_t end, MdecTraceEvent* dst, uint32_t count);
void mdec_debug_clear();

// Start-up: resets the device and checks the vector paths against the scalar ones.
void mdec_init();

// ---- decoder internals (the start-up self-test, tests and benchmarks use them) ----
void mdec_write_data(uint32_t word);
// Scalar definition of the two-pass inverse DCT, in place.
void mdec_idct_block_scalar(int16_t block[64], const int16_t scale[64]);
// Vector path of the same transform; identical results.
void idct_block_sse2(int16_t block[64], const int16_t scale[64]);
// Shortcut for blocks whose 63 AC coefficients are zero.
void idct_block_dc_only(int16_t block[64], const int16_t scale[64]);
// One colour pixel in the current depth and signedness; returns the advanced position.
uint8_t* emit_rgb_pixel(uint8_t* out, int y, int cr, int cb);
// Eight 24-bit pixels from 8 luma and the 4 chroma pairs covering them; flag 0 or 128.
uint8_t* mdec_encode_row24_sse2(const int16_t y[8], const int16_t cb[4], const int16_t cr[4],
                                int flag, uint8_t* out);
uint8_t* mdec_encode_row24_scalar(const int16_t y[8], const int16_t cb[4], const int16_t cr[4],
                                  int flag, uint8_t* out);
// Eight 15-bit pixels the same way (output_signed and output_bit15 as given).
uint8_t* mdec_encode_row15_sse2(const int16_t y[8], const int16_t cb[4], const int16_t cr[4],
                                int is_signed, int bit15, uint8_t* out);
uint8_t* mdec_encode_row15_scalar(const int16_t y[8], const int16_t cb[4], const int16_t cr[4],
                                  int is_signed, int bit15, uint8_t* out);
// Selects the vector paths (default) or the scalar definitions for decoding.
void mdec_test_set_vector_paths(int on);
extern const uint8_t zigzag_to_linear[64];
