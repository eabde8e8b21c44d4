/*
 * Three decoders for old zip packing methods turn a bit stream from the entry's I/O object into
 * exactly the number of bytes the caller gives. Each pulls bits through the same low-bit-first
 * reader and hands bytes to a block buffer that passes them on in 32768-byte pieces. Two of them
 * also keep an 8192-byte ring of recent output to copy from, while the first rebuilds strings from
 * a code table. A decoder returns true only when the full size was produced, and false can come
 * after earlier blocks have already been written.
 */
#include "zip/ZipDecoders.h"

#include <algorithm>
#include <vector>

namespace kelnor {

namespace {

// Bits are taken from the low end of each byte first.
class TBitReader {
 public:
  explicit TBitReader(TZipDecodeIO& io) : io_(io) {}
  // Reads n (<= 24) bits; bits past the end read as 0 and set Ended.
  uint32_t Get(int n) {
    Need(n);
    uint32_t v = bits_ & ((1u << n) - 1);
    bits_ >>= n;
    count_ -= n;
    return v;
  }
  uint32_t Peek(int n) {
    Need(n);
    return bits_ & ((1u << n) - 1);
  }
  void Skip(int n) {
    bits_ >>= n;
    count_ -= n;
  }
  // Padding sits above the real bits, so the input has ended only once fewer bits remain than were
  // padded. A 16-bit Peek near the end may pad without this turning true, as long as Skip then
  // takes real bits alone.
  bool Ended() const { return ended_ && count_ < pad_; }

 private:
  // At most n - 1 bits are held when a byte is added, so n up to 24 keeps the total within the 32
  // bits of bits_.
  void Need(int n) {
    while (count_ < n) {
      int b = io_.ReadByte();
      if (b < 0) {
        b = 0;
        ended_ = true;
        pad_ += 8;
      }
      bits_ |= static_cast<uint32_t>(b) << count_;
      count_ += 8;
    }
  }
  TZipDecodeIO& io_;
  uint32_t bits_ = 0;
  int count_ = 0;
  int pad_ = 0;
  bool ended_ = false;
};

// Collects output and writes it in blocks.
class TOutBlock {
 public:
  explicit TOutBlock(TZipDecodeIO& io) : io_(io) { buf_.reserve(32768); }
  // Writes nothing: bytes still buffered are lost unless the decoder calls Flush before it
  // returns.
  ~TOutBlock() = default;
  void Put(uint8_t b) {
    buf_.push_back(b);
    if (buf_.size() == 32768) Flush();
  }
  void Flush() {
    if (!buf_.empty()) io_.WriteBytes(buf_.data(), buf_.size());
    buf_.clear();
  }

 private:
  TZipDecodeIO& io_;
  std::vector<uint8_t> buf_;
};

}  // namespace

// ---- Unshrink -------------------------------------------------------------------

bool Unshrink(TZipDecodeIO& io, uint64_t size) {
  constexpr int kCodes = 8192;
  constexpr int kFree = -1;
  std::vector<int> parent(kCodes, kFree);
  std::vector<uint8_t> value(kCodes, 0);
  // The value 256 marks a root without being a parent: the clearing below tests for parents above
  // 256, and a string walk stops at any code up to 255.
  for (int i = 0; i < 256; ++i) parent[i] = 256;  // literals: roots
  TBitReader in(io);
  TOutBlock out(io);
  uint64_t done = 0;
  int codeSize = 9;
  if (size == 0) return true;
  int old = static_cast<int>(in.Get(codeSize));
  if (old > 255) return false;
  std::vector<uint8_t> prev{static_cast<uint8_t>(old)}, cur, stack;
  out.Put(prev[0]);
  ++done;
  int lastFree = 256;
  while (done < size) {
    int code = static_cast<int>(in.Get(codeSize));
    if (in.Ended()) break;
    if (code == 256) {
      int c = static_cast<int>(in.Get(codeSize));
      if (c == 1) {
        // Widths run from 9 to 13 bits, and 13 bits reach 8191, the last index of the tables.
        if (codeSize < 13) ++codeSize;
      } else if (c == 2) {
        // Partial clearing: every code that is no one's parent becomes free.
        std::vector<bool> hasChild(kCodes, false);
        // Marks are gathered in full before anything is freed, so one clear removes only the
        // current leaves. A parent whose children all go in this pass stays until a later one.
        for (int k = 257; k < kCodes; ++k)
          if (parent[k] > 256) hasChild[parent[k]] = true;
        for (int k = 257; k < kCodes; ++k)
          if (!hasChild[k]) parent[k] = kFree;
        lastFree = 256;
      } else {
        return false;
      }
      continue;
    }
    if (code < 256) {
      cur.assign(1, static_cast<uint8_t>(code));
    } else if (parent[code] == kFree) {
      // The code about to be made: the previous string plus its first byte.
      cur = prev;
      cur.push_back(prev[0]);
    } else {
      stack.clear();
      int k = code;
      while (k > 255) {
        // The length limit also ends a loop in the chain. If 257 was the previous code and a clear
        // freed it, the next string can take slot 257 with 257 as its own parent.
        if (parent[k] == kFree || stack.size() >= kCodes) return false;
        stack.push_back(value[k]);
        k = parent[k];
      }
      stack.push_back(static_cast<uint8_t>(k));
      cur.assign(stack.rbegin(), stack.rend());
    }
    for (uint8_t b : cur) {
      if (done >= size) break;
      out.Put(b);
      ++done;
    }
    // The previous string plus this string's first byte takes the lowest
    // free slot, also when the previous code was freed by a partial clear
    // just before. A full table is a broken stream: an encoder clears
    // before it runs out of codes.
    int slot = lastFree + 1;
    while (slot < kCodes && parent[slot] != kFree) ++slot;
    if (slot >= kCodes) {
      out.Flush();
      return false;
    }
    parent[slot] = old;
    value[slot] = cur[0];
    lastFree = slot;
    old = code;
    prev = cur;
  }
  out.Flush();
  return done == size;
}

// ---- Unreduce -------------------------------------------------------------------

bool Unreduce(TZipDecodeIO& io, int factor, uint64_t size) {
  if (factor < 1 || factor > 4) return false;
  TBitReader in(io);
  TOutBlock out(io);
  uint8_t followers[256][64];
  int counts[256];
  // The follower sets are stored from byte 255 down to 0. A count has 6 bits, so it is at most 63
  // and fits the row of 64.
  for (int j = 255; j >= 0; --j) {
    counts[j] = static_cast<int>(in.Get(6));
    for (int i = 0; i < counts[j]; ++i) followers[j][i] = static_cast<uint8_t>(in.Get(8));
  }
  // Bits needed to index n followers, with a minimum of one: 1 and 2 give 1, 3 gives 2, 5 gives 3.
  auto bitsFor = [](int n) {
    int b = 1;
    while ((1 << b) < n) ++b;
    return b;
  };
  // A higher factor gives fewer bits to the length and more to the distance: factor 1 leaves 7
  // length bits, factor 4 leaves 4.
  const int lenMask = 0x7F >> (factor - 1);
  std::vector<uint8_t> window(8192, 0);
  uint64_t done = 0;
  auto emit = [&](uint8_t b) {
    window[done & 8191] = b;
    out.Put(b);
    ++done;
  };
  int last = 0, state = 0, v = 0, len = 0;
  while (done < size) {
    int c;
    if (counts[last] == 0) {
      c = static_cast<int>(in.Get(8));
    } else if (in.Get(1)) {
      c = static_cast<int>(in.Get(8));
    } else {
      int idx = static_cast<int>(in.Get(bitsFor(counts[last])));
      if (idx >= counts[last]) return false;
      c = followers[last][idx];
    }
    if (in.Ended()) break;
    last = c;
    // Byte 144 introduces a copy, and 144 followed by 0 stands for a literal 144. Otherwise the
    // next byte holds length and high distance bits, an extra length byte follows if the length
    // bits are all ones, and the last byte is the low part of the distance.
    switch (state) {
      case 0:
        if (c != 144)
          emit(static_cast<uint8_t>(c));
        else
          state = 1;
        break;
      case 1:
        if (c == 0) {
          emit(144);
          state = 0;
        } else {
          v = c;
          len = c & lenMask;
          state = len == lenMask ? 2 : 3;
        }
        break;
      case 2:
        len += c;
        state = 3;
        break;
      case 3: {
        // With factor 2, v = 0x45 and c = 10, the length bits are 5 and the top two bits are 1, so
        // 8 bytes are copied from 267 back. A distance reaching before the start of the output
        // yields zeros.
        uint64_t dist = static_cast<uint64_t>((v >> (8 - factor)) * 256 + c + 1);
        int n = len + 3;
        for (int k = 0; k < n && done < size; ++k) emit(done >= dist ? window[(done - dist) & 8191] : 0);
        state = 0;
        break;
      }
    }
  }
  out.Flush();
  return done == size;
}

// ---- Explode --------------------------------------------------------------------

namespace {

// A Shannon-Fano tree as a full 16-bit lookup table.
struct TSFTree {
  std::vector<int16_t> symbol;  // by the next 16 bits of input
  std::vector<uint8_t> length;
  // Codes are handed out from the longest to the shortest, the highest symbol first among equals,
  // left-aligned in 16 bits. Lengths 1, 2, 2 give symbol 2 code 00, symbol 1 code 01 and symbol 0
  // code 1. Lengths must be 1 to 16; a set that overflows the code space is refused, while one
  // that leaves gaps is accepted.
  bool Build(const std::vector<int>& bitLengths) {
    int n = static_cast<int>(bitLengths.size());
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return bitLengths[a] < bitLengths[b]; });
    symbol.assign(65536, -1);
    length.assign(65536, 0);
    uint32_t code = 0, inc = 0;
    int lastLen = 0;
    for (int i = n - 1; i >= 0; --i) {
      int sym = order[i], len = bitLengths[sym];
      code += inc;
      if (len != lastLen) {
        lastLen = len;
        inc = 1u << (16 - len);
      }
      if (code > 0xFFFF) return false;
      // The code sits in the top len bits; the stream sends it low bit first.
      uint32_t rev = 0;
      for (int b = 0; b < len; ++b)
        if (code & (1u << (15 - b))) rev |= 1u << b;
      // Every index whose low len bits equal the reversed code gets the symbol, whatever bits
      // follow. Code 01 reverses to 2 and fills 2, 6, 10 and so on.
      for (uint32_t hi = 0; hi < (1u << (16 - len)); ++hi) {
        uint32_t idx = rev | (hi << len);
        if (symbol[idx] != -1) return false;
        symbol[idx] = static_cast<int16_t>(sym);
        length[idx] = static_cast<uint8_t>(len);
      }
    }
    return true;
  }
  // Returns -1 and consumes nothing when the bits match no code.
  int Decode(TBitReader& in) const {
    uint32_t idx = in.Peek(16);
    int s = symbol[idx];
    if (s >= 0) in.Skip(length[idx]);
    return s;
  }
};

// Each byte packs a run of equal lengths: 0x35 means length 6 for 4 symbols. The runs must add up
// to exactly count.
bool ReadTree(TBitReader& in, int count, TSFTree& tree) {
  int bytes = static_cast<int>(in.Get(8)) + 1;
  std::vector<int> lens;
  for (int i = 0; i < bytes; ++i) {
    int b = static_cast<int>(in.Get(8));
    int len = (b & 0x0F) + 1, run = (b >> 4) + 1;
    for (int k = 0; k < run; ++k) lens.push_back(len);
  }
  if (static_cast<int>(lens.size()) != count) return false;
  return tree.Build(lens);
}

}  // namespace

// The trees come in a fixed order: literals if present, then lengths, then distances. A missing or
// unmatched code ends the loop, and the final size check turns that into false.
bool Explode(TZipDecodeIO& io, bool window8k, bool literalTree, uint64_t size) {
  TBitReader in(io);
  TOutBlock out(io);
  TSFTree lit, lenTree, distTree;
  if (literalTree && !ReadTree(in, 256, lit)) return false;
  if (!ReadTree(in, 64, lenTree) || !ReadTree(in, 64, distTree)) return false;
  const int lowBits = window8k ? 7 : 6;
  const int minMatch = literalTree ? 3 : 2;
  std::vector<uint8_t> window(8192, 0);
  uint64_t done = 0;
  auto emit = [&](uint8_t b) {
    window[done & 8191] = b;
    out.Put(b);
    ++done;
  };
  while (done < size) {
    if (in.Get(1)) {
      int c = literalTree ? lit.Decode(in) : static_cast<int>(in.Get(8));
      if (c < 0 || in.Ended()) break;
      emit(static_cast<uint8_t>(c));
    } else {
      uint32_t low = in.Get(lowBits);
      int high = distTree.Decode(in);
      if (high < 0) break;
      // The largest distance is 8192 with 7 low bits and 4096 with 6, so it never exceeds the
      // ring.
      uint64_t dist = ((static_cast<uint64_t>(high) << lowBits) | low) + 1;
      int len = lenTree.Decode(in);
      if (len < 0) break;
      // Symbol 63 adds a further byte, so a copy is at most 63 + 255 + 3 = 321 bytes.
      if (len == 63) len += static_cast<int>(in.Get(8));
      len += minMatch;
      if (in.Ended()) break;
      // Copying byte by byte lets source and target overlap: distance 1 repeats the last byte. At
      // distance 8192 source and target share a slot, which is read before emit overwrites it.
      for (int k = 0; k < len && done < size; ++k) emit(done >= dist ? window[(done - dist) & 8191] : 0);
    }
  }
  out.Flush();
  return done == size;
}

}  // namespace kelnor
