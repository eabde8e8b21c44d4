// The traditional zip cipher and the decoders of the old compression
// methods: unshrink (LZW with partial clearing), unreduce (follower sets
// with an escape-coded copy) and explode (Shannon-Fano trees).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zip/ZipFormat.h"

namespace kelnor {

// The traditional (weak) encryption of the zip format.
class TZipCipher {
 public:
  void Init(const AnsiString& password) {
    k0_ = 0x12345678;
    k1_ = 0x23456789;
    k2_ = 0x34567890;
    for (unsigned char c : password) Update(c);
  }
  uint8_t KeyByte() const {
    uint32_t t = (k2_ | 2) & 0xFFFF;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
  }
  void Update(uint8_t plain) {
    k0_ = CrcByte(k0_, plain);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = CrcByte(k2_, static_cast<uint8_t>(k1_ >> 24));
  }
  void Decrypt(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      p[i] ^= KeyByte();
      Update(p[i]);
    }
  }
  void Encrypt(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t k = KeyByte();
      Update(p[i]);
      p[i] ^= k;
    }
  }

 private:
  uint32_t k0_ = 0, k1_ = 0, k2_ = 0;
};

// What a decoder reads from and writes to.
class TZipDecodeIO {
 public:
  virtual ~TZipDecodeIO() = default;
  // The next compressed byte, or -1 when the entry's data are used up.
  virtual int ReadByte() = 0;
  virtual void WriteBytes(const uint8_t* p, size_t n) = 0;
};

// Each decoder produces at most size bytes; false when the data are not a
// valid stream of the method (the CRC check then fails the entry).
bool Unshrink(TZipDecodeIO& io, uint64_t size);
bool Unreduce(TZipDecodeIO& io, int factor, uint64_t size);
// Throws std::bad_alloc when its tables cannot be had.
bool Explode(TZipDecodeIO& io, bool window8k, bool literalTree, uint64_t size);

}  // namespace kelnor
