/*
 * Computes a digest piece by piece. MD4Start loads the four chaining words, and each MD4Feed folds
 * its buffer into them 64 bytes at a time through ProcessBlock. There is no finishing call: the
 * digest is whatever state.words holds after the last feed. No partial block is carried between
 * calls, so buffers before the last one must be multiples of 64 bytes for the result to be one
 * continuous message.
 */
#include "SumpackMD4.h"

#include <cstring>

namespace sumpack {

namespace {

// s must stay within 1 to 31, since a shift by 32 is undefined; the rounds pass 3 to 19.
inline uint32_t Rotate(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Bitwise choice: y where x has a 1, z where it has a 0.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
// Bitwise majority of the three inputs.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

inline void Round1(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s) {
  a = Rotate(a + F(b, c, d) + x, s);
}
inline void Round2(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s) {
  a = Rotate(a + G(b, c, d) + x + 0x5A827999u, s);
}
inline void Round3(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s) {
  a = Rotate(a + H(b, c, d) + x + 0x6ED9EBA1u, s);
}

void ProcessBlock(uint32_t words[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = block + 4 * i;
    // Assembled byte by byte, so host byte order and alignment don't matter: bytes 01 02 03 04
    // give 0x04030201.
    x[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint32_t a = words[0], b = words[1], c = words[2], d = words[3];

  // Each step overwrites its first argument and the next step reads that new value, so the steps
  // can't be reordered.
  Round1(a, b, c, d, x[0], 3);
  Round1(d, a, b, c, x[1], 7);
  Round1(c, d, a, b, x[2], 11);
  Round1(b, c, d, a, x[3], 19);
  Round1(a, b, c, d, x[4], 3);
  Round1(d, a, b, c, x[5], 7);
  Round1(c, d, a, b, x[6], 11);
  Round1(b, c, d, a, x[7], 19);
  Round1(a, b, c, d, x[8], 3);
  Round1(d, a, b, c, x[9], 7);
  Round1(c, d, a, b, x[10], 11);
  Round1(b, c, d, a, x[11], 19);
  Round1(a, b, c, d, x[12], 3);
  Round1(d, a, b, c, x[13], 7);
  Round1(c, d, a, b, x[14], 11);
  Round1(b, c, d, a, x[15], 19);

  Round2(a, b, c, d, x[0], 3);
  Round2(d, a, b, c, x[4], 5);
  Round2(c, d, a, b, x[8], 9);
  Round2(b, c, d, a, x[12], 13);
  Round2(a, b, c, d, x[1], 3);
  Round2(d, a, b, c, x[5], 5);
  Round2(c, d, a, b, x[9], 9);
  Round2(b, c, d, a, x[13], 13);
  Round2(a, b, c, d, x[2], 3);
  Round2(d, a, b, c, x[6], 5);
  Round2(c, d, a, b, x[10], 9);
  Round2(b, c, d, a, x[14], 13);
  Round2(a, b, c, d, x[3], 3);
  Round2(d, a, b, c, x[7], 5);
  Round2(c, d, a, b, x[11], 9);
  Round2(b, c, d, a, x[15], 13);

  // Words are taken in bit-reversed index order: 1 (0001) becomes 8 (1000), 2 becomes 4.
  Round3(a, b, c, d, x[0], 3);
  Round3(d, a, b, c, x[8], 9);
  Round3(c, d, a, b, x[4], 11);
  Round3(b, c, d, a, x[12], 15);
  Round3(a, b, c, d, x[2], 3);
  Round3(d, a, b, c, x[10], 9);
  Round3(c, d, a, b, x[6], 11);
  Round3(b, c, d, a, x[14], 15);
  Round3(a, b, c, d, x[1], 3);
  Round3(d, a, b, c, x[9], 9);
  Round3(c, d, a, b, x[5], 11);
  Round3(b, c, d, a, x[13], 15);
  Round3(a, b, c, d, x[3], 3);
  Round3(d, a, b, c, x[11], 9);
  Round3(c, d, a, b, x[7], 11);
  Round3(b, c, d, a, x[15], 15);

  words[0] += a;
  words[1] += b;
  words[2] += c;
  words[3] += d;
}

}  // namespace

void MD4Start(MD4State& state) {
  state.words[0] = 0x67452301u;
  state.words[1] = 0xEFCDAB89u;
  state.words[2] = 0x98BADCFEu;
  state.words[3] = 0x10325476u;
  state.length = 0;
}

void MD4Feed(MD4State& state, const uint8_t* data, size_t size) {
  state.length += size;
  for (; size >= 64; size -= 64, data += 64) {
    ProcessBlock(state.words, data);
  }
  if (size == 0) {
    return;
  }
  uint8_t block[64] = {};
  std::memcpy(block, data, size);
  block[size] = 0x80;
  // The length field starts at byte 56. With 55 bytes left the 0x80 lands at 55 and still fits;
  // with 56 it would collide, so the length moves to a second, zeroed block.
  if (size > 55) {
    ProcessBlock(state.words, block);
    std::memset(block, 0, sizeof block);
  }
  // Only the low 32 bits of the bit length; bytes 60 to 63 stay zero.
  const uint32_t bits = static_cast<uint32_t>(state.length * 8);
  // Low byte first: a 70-byte message has 560 bits (0x230), so byte 56 gets 0x30 and byte 57 gets
  // 0x02.
  for (int i = 0; i < 4; ++i) {
    block[56 + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  ProcessBlock(state.words, block);
}

}  // namespace sumpack
