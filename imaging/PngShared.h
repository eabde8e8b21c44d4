// What the PNG image and the skin's PNG layers share: the pointer list
// behind their chunk lists, and the chunk framing (big-endian lengths,
// type, data, CRC over type and data).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Stream.h"

namespace kelnor {

// An ordered list of untyped pointers; indexes out of range are ignored
// (Item answers null).
class TPointerItems {
 public:
  virtual ~TPointerItems() = default;
  int Count() const { return static_cast<int>(items_.size()); }
  void SetCount(int n) {
    items_.resize(static_cast<size_t>(std::max(0, n)), nullptr);
    if (n <= 0) items_.shrink_to_fit();
  }
  void Add(void* p) { items_.push_back(p); }
  // An index at or beyond the count is ignored.
  void Insert(void* p, int index) {
    if (index >= 0 && index < Count()) items_.insert(items_.begin() + index, p);
  }
  // Removes the first occurrence; returns it, or null.
  virtual void* Remove(void* p) {
    auto it = std::find(items_.begin(), items_.end(), p);
    if (it == items_.end()) return nullptr;
    items_.erase(it);
    return p;
  }
  void* Item(int index) const { return index < 0 || index >= Count() ? nullptr : items_[static_cast<size_t>(index)]; }
  void SetItem(int index, void* p) {
    if (index >= 0 && index < Count()) items_[static_cast<size_t>(index)] = p;
  }

 private:
  std::vector<void*> items_;
};

// CRC-32 as the PNG format computes it.
uint32_t PngUpdateCrc(uint32_t crc, const uint8_t* data, size_t size);

// The text of a zTXt chunk's data (keyword, zero, method, zlib stream): true
// with the inflated text, false when it cannot be inflated or inflates beyond
// any sensible size (such a text is dropped, never raised).
bool InflateChunkText(const uint8_t* data, size_t size, std::string& text);

inline uint32_t ReadBE16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | uint32_t(p[1]); }

inline uint32_t ReadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The CRC a chunk carries: over its four type bytes and its data.
inline uint32_t ChunkCrc(const char* type, const uint8_t* data, uint32_t size) {
  uint32_t crc = PngUpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(type), 4);
  return PngUpdateCrc(crc, data, size) ^ 0xFFFFFFFFu;
}

// Writes one chunk: length, type, data, CRC.
inline void WriteChunkFrame(TStream* stream, const char* type, const uint8_t* data, uint32_t size) {
  uint8_t head[8];
  PutBE32(head, size);
  std::copy(type, type + 4, head + 4);
  stream->WriteBuffer(head, 8);
  if (size) stream->WriteBuffer(data, size);
  uint8_t c[4];
  PutBE32(c, ChunkCrc(type, data, size));
  stream->WriteBuffer(c, 4);
}

}  // namespace kelnor
