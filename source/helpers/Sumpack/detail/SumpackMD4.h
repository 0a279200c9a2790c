// The MD4 block function and initial values of RFC 1320 with the stream's own ending: every
// buffer fed whose size is not a multiple of 64 is padded (the bit length in 32 bits), a
// buffer that is a multiple of 64 is not, so a message whose length is a multiple of 64 ends
// without a padding block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sumpack {

struct MD4State {
  uint32_t words[4];
  uint64_t length;  // bytes of the message fed so far
};

void MD4Start(MD4State& state);
// Processes the buffer's whole 64-byte blocks; a remainder is padded and processed as the end.
void MD4Feed(MD4State& state, const uint8_t* data, size_t size);

}  // namespace sumpack
