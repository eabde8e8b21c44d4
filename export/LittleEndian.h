#pragma once

#include <cstdint>
#include <cstring>

namespace kelnor {

// The little-endian numbers of the spreadsheet records, written through
// the byte sink that derives from it (its U8 and Bytes).
template <class Sink>
class TLittleEndianWriter {
 public:
  void U16(unsigned v) {
    Out().U8(v & 0xFF);
    Out().U8((v >> 8) & 0xFF);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void F64(double d) {
    uint8_t raw[8];
    std::memcpy(raw, &d, 8);
    Out().Bytes(raw, 8);
  }

 private:
  Sink& Out() { return static_cast<Sink&>(*this); }
};

}  // namespace kelnor
