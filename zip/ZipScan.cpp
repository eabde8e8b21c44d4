#include "zip/ZipScan.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "framework/base/Guards.h"
#include "zip/UnZipKit.h"

namespace kelnor {
namespace zipscan {
bool KnownMethod(uint16_t m) {
  return m <= 6 || m == 8 || m == 9 || m == 10 || m == 12 || m == 14 || m == 18 || m == 19 || (m >= 93 && m <= 99);
}

// The packed size a local header gives at p (its 30 fixed bytes, its
// extra field of `extraLen` bytes at `extra`): the 32-bit field, or where
// that holds 0xFFFFFFFF the value of the zip64 field (which gives the
// unpacked size first where that field is 0xFFFFFFFF too). -1 where the
// header says its size is in a zip64 field it does not hold.
int64_t LocalPackedSize(const uint8_t* p, const uint8_t* extra, size_t extraLen) {
  const uint32_t packed = Get32Le(p + 18), size = Get32Le(p + 22);
  if (packed != 0xFFFFFFFF) return packed;
  for (size_t at = 0; extra && at + 4 <= extraLen;) {
    const uint16_t id = Get16Le(extra + at), len = Get16Le(extra + at + 2);
    if (at + 4 + len > extraLen) break;
    if (id == 1) {
      const size_t skip = size == 0xFFFFFFFF ? 8 : 0;
      if (len < skip + 8) return -1;
      const uint64_t v = Get64Le(extra + at + 4 + skip);
      return v > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(v);
    }
    at += 4 + len;
  }
  return -1;
}



std::atomic<int64_t> scanWork{0};
std::function<void(TScanState&, int64_t)> ScanStepForTests;

template <typename F>
void TScanState::Walk(size_t look, F fn) {
  for (int64_t at = from_; at < limit_;) {
    const size_t span = static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow, limit_ - at));
    const uint8_t* p = r_.At(at, span);
    if (!p) return;
    const size_t n = at + static_cast<int64_t>(span) >= limit_ ? span : (span > look ? span - look : 0);
    fn(p, at, n, span);
    Work(static_cast<int64_t>(n));
    if (n == 0) return;
    at += static_cast<int64_t>(n);
  }
}

const std::vector<TStructure>& TScanState::Structures(int64_t from, int64_t to) {
  TStructures& m = *structures_;
  from = std::max<int64_t>(from, 0);
  to = std::min(to, r_.Size());
  // The stretches of [from, to) no look has passed over yet.
  std::vector<std::pair<int64_t, int64_t>> gaps;
  int64_t at = from;
  for (const auto& [a, b] : m.covered) {
    if (at >= to || a >= to) break;
    if (b <= at) continue;
    if (a > at) gaps.emplace_back(at, a);
    at = b;
  }
  if (at < to) gaps.emplace_back(at, to);
  for (const auto& [a, b] : gaps) {
    const size_t before = m.list.size();
    // (Less the parts no look goes into.)
    int64_t x = a;
    auto it = std::upper_bound(m.skip.begin(), m.skip.end(), std::make_pair(a, INT64_MAX));
    if (it != m.skip.begin() && std::prev(it)->second > x) x = std::min(b, std::prev(it)->second);
    for (; x < b && it != m.skip.end() && it->first < b; ++it) {
      if (it->first > x) FindStructures(x, it->first, m.list);
      x = std::max(x, it->second);
    }
    if (x < b) FindStructures(x, b, m.list);
    std::inplace_merge(m.list.begin(), m.list.begin() + static_cast<std::ptrdiff_t>(before), m.list.end(),
                       [](const TStructure& x, const TStructure& y) { return x.at < y.at; });
    m.covered.emplace_back(a, b);
  }
  if (!gaps.empty()) {
    std::sort(m.covered.begin(), m.covered.end());
    std::vector<std::pair<int64_t, int64_t>> merged;
    for (const auto& c : m.covered) {
      if (!merged.empty() && c.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, c.second);
      else
        merged.push_back(c);
    }
    m.covered = std::move(merged);
  }
  return m.list;
}

void TScanState::FindStructures(int64_t from, int64_t to, std::vector<TStructure>& out) {
  const int64_t size = r_.Size();
  // Each window is looked at up to a record's fixed bytes in front of its
  // end, the last one to the file's end.
  constexpr size_t kFixed = 46;
  for (int64_t at = from; at < to;) {
    const size_t span = static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow, size - at));
    const uint8_t* p = r_.At(at, span);
    if (!p) break;
    const size_t n =
        std::min<size_t>(at + static_cast<int64_t>(span) >= size ? span : span - kFixed, static_cast<size_t>(to - at));
    for (size_t i = 0; i < n;) {
      const uint8_t* q = static_cast<const uint8_t*>(std::memchr(p + i, 'P', n - i));
      if (!q) break;
      i = static_cast<size_t>(q - p) + 1;
      const int64_t pos = at + (q - p), left = size - pos;
      if (left < 22 || q[1] != 'K') continue;
      auto add = [&](TStructure::TKind kind, uint64_t length) {
        if (out.size() >= TStructures::kMaxStructures) TooManyStructures();
        ChargeCurrent(TMeter::kStep);
        if (TMeter* m = CurrentMeter()) m->Remember(sizeof(TStructure));
        length = std::min<uint64_t>({length, static_cast<uint64_t>(left), UINT32_MAX});
        out.push_back({pos, static_cast<uint32_t>(length), kind});
      };
      if (q[2] == 5 && q[3] == 6) {
        add(TStructure::EndRecord, 22u + Get16Le(q + 20));
      } else if (left < 30) {
        continue;
      } else if (q[2] == 3 && q[3] == 4 && q[5] < 10) {
        add(TStructure::Local, 30u + Get16Le(q + 26) + Get16Le(q + 28));
      } else if (q[2] == 1 && q[3] == 2) {
        add(TStructure::Record,
            left < 46 ? static_cast<uint64_t>(left) : 46u + Get16Le(q + 28) + Get16Le(q + 30) + Get16Le(q + 32));
      } else if (q[2] == 6 && q[3] == 6) {
        add(TStructure::Zip64End, Get64Le(q + 4) + 12);
      }
    }
    Work(static_cast<int64_t>(n));
    at += static_cast<int64_t>(n);
  }
}

size_t TScanState::FirstStructureFrom(int64_t from) {
  const auto& list = structures_->list;
  return static_cast<size_t>(
      std::lower_bound(list.begin(), list.end(), from, [](const TStructure& a, int64_t b) { return a.at < b; }) -
      list.begin());
}

int64_t TScanState::NextStructure(int64_t from, int64_t limit, bool* directory) {
  if (directory) *directory = false;
  Work(0);
  limit = std::min(limit, r_.Size());
  // The map made a stretch at a time as the scan gets there, so that a
  // reading stopped half way keeps what it found in front.
  constexpr int64_t kAhead = 4 << 20;
  for (int64_t part = std::max<int64_t>(from, 0); part < limit;) {
    const int64_t partEnd = limit - part > kAhead ? part + kAhead : limit;
    const auto& list = Structures(part, partEnd);
    for (size_t k = FirstStructureFrom(part); k < list.size() && list[k].at < partEnd; ++k) {
      if (list[k].at + 30 > limit) return -1;
      if (list[k].kind == TStructure::Local) return list[k].at;
      if (directory) {
        *directory = true;
        return list[k].at;
      }
    }
    part = partEnd;
  }
  return -1;
}

// The map of the file gives the data starts of the streamed stored
// headers, one pass every descriptor whose length leads back to one of
// them, a second the CRC of the bytes up to each such place: the CRC of
// the data between a start and a descriptor follows from the two without
// reading them again.
void TScanState::IndexStored() {
  indexed_ = true;
  // In file order as found (nearly sorted already): a set of hundreds of
  // thousands of places would cost more to make and free than the search.
  std::vector<int64_t> starts;
  const auto& list = Structures();
  for (size_t k = FirstStructureFrom(from_); k < list.size() && list[k].at + 30 <= limit_; ++k) {
    if (list[k].kind != TStructure::Local) continue;
    Work(0);
    const uint8_t* q = r_.At(list[k].at, 30);
    if (!q) continue;
    const uint16_t flags = Get16Le(q + 6), method = Get16Le(q + 8);
    if (!(flags & 8) || (flags & 1) || method != 0) continue;
    const int64_t d = list[k].at + 30 + Get16Le(q + 26) + Get16Le(q + 28);
    if (d <= limit_) starts.push_back(d);
  }
  if (starts.empty()) return;
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  Work(0);
  auto add = [&](int64_t q, uint64_t length, int64_t len) {
    if (length > static_cast<uint64_t>(q - from_)) return;
    const int64_t d = q - static_cast<int64_t>(length);
    if (q + len <= limit_ && std::binary_search(starts.begin(), starts.end(), d)) ends_[d].emplace_back(q, len);
  };
  // Empty data: the descriptor stands at the start itself. Looked at in
  // file order, so that the reader's window moves forward only.
  for (const int64_t d : starts) {
    Work(0);
    const uint8_t* wide = r_.At(d, 24);
    if (const uint8_t* q = wide ? wide : r_.At(d, 12)) {
      const bool sig = Get32Le(q) == kDescriptorSignature;
      const uint8_t* v = q + (sig ? 4 : 0);
      if (Get32Le(v + 4) == 0 && Get32Le(v + 8) == 0) add(d, 0, sig ? 16 : 12);
      // The zip64 form, which a writer of zip64 to a stream gives an empty
      // entry too: 64-bit sizes of nothing.
      if (wide && Get64Le(v + 4) == 0 && Get64Le(v + 12) == 0) add(d, 0, sig ? 24 : 20);
    }
  }
  Walk(24, [&](const uint8_t* p, int64_t at, size_t n, size_t span) {
    for (size_t i = 0; i < n && i + 12 <= span; ++i) {
      const uint8_t* q = p + i;
      const int64_t pos = at + static_cast<int64_t>(i);
      const uint32_t a = Get32Le(q + 4), b = Get32Le(q + 8);
      if (a == b && a != 0) add(pos, a, 12);
      if (i + 16 <= span && Get32Le(q) == kDescriptorSignature) {
        const uint32_t c = Get32Le(q + 12);
        if (b == c && b != 0) add(pos, b, 16);
        if (i + 24 <= span && Get64Le(q + 8) == Get64Le(q + 16) && Get64Le(q + 8) != 0) add(pos, Get64Le(q + 8), 24);
      }
      if (i + 20 <= span && Get64Le(q + 4) == Get64Le(q + 12) && Get64Le(q + 4) != 0 && Get32Le(q + 8) != a)
        add(pos, Get64Le(q + 4), 20);
    }
  });
  std::vector<int64_t> places;
  for (auto& [d, list] : ends_) {
    Work(0);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    places.push_back(d);
    for (const auto& e : list) places.push_back(e.first);
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  uLong crc = crc32(0, nullptr, 0);
  int64_t at = from_;
  for (const int64_t place : places) {
    Work(0);
    while (at < place) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow, place - at));
      const uint8_t* p = r_.At(at, n);
      if (!p) return;
      crc = crc32(crc, p, static_cast<uInt>(n));
      Work(static_cast<int64_t>(n));
      at += static_cast<int64_t>(n);
    }
    prefixCrc_[place] = static_cast<uint32_t>(crc);
  }
}

std::vector<TScanState::TStoredEnd> TScanState::StoredEnds(int64_t dataStart) {
  if (!indexed_) IndexStored();
  std::vector<TStoredEnd> out;
  const auto it = ends_.find(dataStart);
  if (it == ends_.end()) return out;
  const auto from = prefixCrc_.find(dataStart);
  if (from == prefixCrc_.end()) return out;
  for (const auto& [q, len] : it->second) {
    const auto to = prefixCrc_.find(q);
    if (to == prefixCrc_.end()) continue;
    // The CRC of the bytes before the start, moved past the data, leaves
    // the data's own CRC.
    uLong moved = from->second;
    for (int64_t rest = q - dataStart; rest > 0;) {
      const int64_t step = std::min<int64_t>(rest, 1 << 30);
      moved = crc32_combine(moved, 0, static_cast<z_off_t>(step));
      rest -= step;
    }
    const uint32_t crc = static_cast<uint32_t>(to->second ^ moved);
    const uint8_t* p = r_.At(q, static_cast<size_t>(len));
    if (p) out.push_back({q, len, Get32Le(p + (len == 16 || len == 24 ? 4 : 0)) == crc});
  }
  return out;
}

// The local header offset a directory record at c gives (`h`: its 46
// fixed bytes), from its zip64 field where the 32-bit one says so;
// UINT64_MAX where that field lacks it.
uint64_t TScanState::RecordLocalOffset(int64_t c, const uint8_t* h) {
  const uint16_t nameLen = Get16Le(h + 28), extraLen = Get16Le(h + 30);
  // In the zip64 field the offset follows the sizes it also holds.
  const size_t skip = (Get32Le(h + 24) == 0xFFFFFFFF ? 8 : 0) + (Get32Le(h + 20) == 0xFFFFFFFF ? 8 : 0);
  uint64_t local = Get32Le(h + 42);
  if (local != 0xFFFFFFFF) return local;
  const uint8_t* x = extraLen ? look_.At(c + 46 + nameLen, extraLen) : nullptr;
  for (size_t k = 0; x && k + 4 <= extraLen;) {
    const uint16_t id = Get16Le(x + k), len = Get16Le(x + k + 2);
    if (k + 4 + len > extraLen) break;
    if (id == 1) return len >= skip + 8 ? Get64Le(x + k + 4 + skip) : UINT64_MAX;
    k += 4 + len;
  }
  return UINT64_MAX;
}

// The records that chain from c (each behind the one before, by the
// lengths it gives, while they carry their signature): each record is
// read once, whatever number of end records name it or a record in front
// of it as their directory's start; a walk stops at a record walked
// before, so the chains make a forest whose every node leads forward.
int32_t TScanState::WalkChain(int64_t dir) {
  std::vector<int32_t> path;
  int32_t joined = -1;
  for (int64_t c = dir;;) {
    if (const auto it = nodeAt_.find(c); it != nodeAt_.end()) {
      joined = it->second;
      break;
    }
    const uint8_t* h = look_.At(c, 46);
    if (!h || Get32Le(h) != CentralSignature) break;
    const int64_t next = c + 46 + Get16Le(h + 28) + Get16Le(h + 30) + Get16Le(h + 32);
    const auto index = static_cast<int32_t>(nodes_.size());
    nodes_.push_back({c, RecordLocalOffset(c, h), -1});
    nodeAt_.emplace(c, index);
    Keep(64);
    if (!path.empty()) nodes_[static_cast<size_t>(path.back())].next = index;
    path.push_back(index);
    Work(46);
    c = next;
  }
  if (!path.empty()) nodes_[static_cast<size_t>(path.back())].next = joined;
  return path.empty() ? joined : path.front();
}

// For each of `asks` (a chain's first record, and the end of its
// directory): the least local header offset the records of that chain
// give that start 46 bytes or more before the end, and the last of them.
// Answered all at once, the ends in order: the records are let in by
// their place (each one's chain up to the end asked for is a prefix of
// it), joined to the record behind them as that one is let in, and every
// question asked of the joined sets with their least offset kept on the
// way (work near linear in records and questions, however the chains
// and ends interleave).
std::vector<TScanState::TChainLeast> TScanState::LeastOnChains(const std::vector<std::pair<int32_t, int64_t>>& asks) {
  std::vector<TChainLeast> out(asks.size(), TChainLeast{UINT64_MAX, -1});
  const size_t n = nodes_.size();
  std::vector<int32_t> byPlace(n), parent(n, -1);
  std::vector<uint64_t> least(n, UINT64_MAX);
  std::vector<std::vector<int32_t>> before(n);
  for (size_t i = 0; i < n; ++i) {
    byPlace[i] = static_cast<int32_t>(i);
    if (nodes_[i].next >= 0) before[static_cast<size_t>(nodes_[i].next)].push_back(static_cast<int32_t>(i));
  }
  Keep(static_cast<int64_t>(n) * 40);
  std::sort(byPlace.begin(), byPlace.end(), [&](int32_t x, int32_t y) { return nodes_[x].at < nodes_[y].at; });
  std::vector<size_t> order(asks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return asks[x].second < asks[y].second; });
  std::vector<int32_t> path;
  // The root of v's set, its least offset on the way kept in least[].
  auto find = [&](int32_t v) {
    path.clear();
    while (parent[static_cast<size_t>(v)] != v) {
      path.push_back(v);
      v = parent[static_cast<size_t>(v)];
    }
    // From the one nearest the root back: each takes the least of the way
    // behind it and points at the root.
    for (size_t k = path.size(); k-- > 1;) {
      const auto x = static_cast<size_t>(path[k - 1]), y = static_cast<size_t>(path[k]);
      least[x] = std::min(least[x], least[y]);
      parent[x] = v;
    }
    Step(static_cast<int64_t>(path.size()) / 4);
    return v;
  };
  size_t let = 0;
  for (const size_t q : order) {
    const int64_t end = asks[q].second;
    for (; let < n && nodes_[static_cast<size_t>(byPlace[let])].at + 46 <= end; ++let) {
      const int32_t v = byPlace[let];
      parent[static_cast<size_t>(v)] = v;
      for (const int32_t u : before[static_cast<size_t>(v)]) {
        // Let in before v (it stands in front): its set's root, as nothing
        // behind it was in.
        if (parent[static_cast<size_t>(u)] != u) continue;
        parent[static_cast<size_t>(u)] = v;
        least[static_cast<size_t>(u)] = nodes_[static_cast<size_t>(u)].local;
      }
      Step();
    }
    const int32_t u = asks[q].first;
    Step();
    if (u < 0 || parent[static_cast<size_t>(u)] < 0) continue;
    const int32_t root = find(u);
    const uint64_t way = u == root ? UINT64_MAX : least[static_cast<size_t>(u)];
    out[q] = {std::min(way, nodes_[static_cast<size_t>(root)].local), nodes_[static_cast<size_t>(root)].at};
  }
  return out;
}

// An end record at e whose directory stands in front of it (its size and
// offset from the end record, or from the zip64 end record in front of
// it), and whose records point at a local header, shows an archive: from
// the first of its local headers, in whatever order its records list them
// (or from its directory, when it has no entries), to the end of its
// comment.
void TScanState::FindInnerArchives() {
  innerFound_ = true;
  std::unordered_set<int64_t> walked;  // each directory's records are read once
  struct TAsked {
    int64_t dir, dirEnd, end;
    uint64_t offset;
  };
  std::vector<TAsked> asked;
  std::vector<std::pair<int32_t, int64_t>> asks;
  const auto& list = Structures();
  for (size_t k = FirstStructureFrom(from_); k < list.size() && list[k].at + 22 <= limit_; ++k) {
    if (list[k].kind != TStructure::EndRecord) continue;
    Work(0);
    const int64_t e = list[k].at;
    uint8_t q[22];
    const uint8_t* p = r_.At(e, 22);
    if (!p) continue;
    std::memcpy(q, p, 22);
    const int64_t end = std::min(limit_, e + 22 + Get16Le(q + 20));
    uint64_t size = Get32Le(q + 12), offset = Get32Le(q + 16), count = Get16Le(q + 10);
    int64_t dirEnd = e;
    if (size == 0xFFFFFFFF || offset == 0xFFFFFFFF || count == 0xFFFF) {
      // Zip64: the zip64 end record stands in front of its locator.
      const uint8_t* l = look_.At(e - 20, 20);
      const uint8_t* z = l && Get32Le(l) == Zip64LocatorSignature ? look_.At(e - 20 - 56, 56) : nullptr;
      if (!z || Get32Le(z) != Zip64EndSignature) continue;
      count = Get64Le(z + 32);
      size = Get64Le(z + 40);
      offset = Get64Le(z + 48);
      dirEnd = e - 20 - 56;
    }
    if (size > static_cast<uint64_t>(dirEnd - from_) || offset > static_cast<uint64_t>(dirEnd)) continue;
    const int64_t dir = dirEnd - static_cast<int64_t>(size);
    if (count == 0 && dir == dirEnd) {
      inner_.emplace_back(dir, end);
      Keep(16);
      continue;
    }
    if (!walked.insert(dir).second) continue;
    Keep(32);
    asks.emplace_back(WalkChain(dir), dirEnd);
    asked.push_back({dir, dirEnd, end, offset});
    // Every end record is looked at, also those in this one's comment:
    // they make no archive whose start lies behind this one's.
  }
  const std::vector<TChainLeast> least = LeastOnChains(asks);
  for (size_t i = 0; i < asked.size(); ++i) {
    Work(0);
    const TAsked& a = asked[i];
    const int64_t base = a.dir - static_cast<int64_t>(a.offset);
    // The least local header offset its records give: only those below
    // the directory's own offset count, and where the least of all is
    // below it, it is the least of those.
    const TChainLeast& m = least[i];
    const int64_t first = m.least < a.offset ? base + static_cast<int64_t>(m.least) : -1;
    // Only where its offsets lead to a local header: an end record
    // that shows no archive whole (offsets moved, damaged) keeps nothing
    // from the scan.
    const uint8_t* l = first >= from_ && first < a.dir ? look_.At(first, 4) : nullptr;
    if (l && Get32Le(l) == LocalSignature) {
      inner_.emplace_back(first, a.end);
      Keep(16);
    }
  }
  std::sort(inner_.begin(), inner_.end());
  innerReach_.resize(inner_.size());
  for (size_t k = 0; k < inner_.size(); ++k)
    innerReach_[k] = std::max(k ? innerReach_[k - 1] : int64_t{-1}, inner_[k].second);
  Keep(static_cast<int64_t>(inner_.size()) * 8);
}

int64_t TScanState::InnerArchiveEnd(int64_t at) {
  if (!innerFound_) FindInnerArchives();
  // The furthest end of the archives that start at or in front of `at`
  // (kept by start, the furthest so far beside each): one search, however
  // many of them overlap there.
  Step();
  const auto it = std::upper_bound(inner_.begin(), inner_.end(), std::make_pair(at, INT64_MAX));
  if (it == inner_.begin()) return -1;
  const int64_t end = innerReach_[static_cast<size_t>(it - inner_.begin()) - 1];
  return end > at ? end : -1;
}

int64_t TScanState::InnerArchiveFrom(int64_t at) {
  if (!innerFound_) FindInnerArchives();
  const auto it = std::lower_bound(inner_.begin(), inner_.end(), std::make_pair(at, int64_t{-1}));
  int64_t end = -1;
  for (auto k = it; k != inner_.end() && k->first == at; ++k) end = std::max(end, k->second);
  return end;
}

// The data descriptor that follows an entry's data at `at`, when it holds
// the CRC and sizes the data really have: its length, else 0. With and
// without its signature, with 32-bit and with 64-bit sizes. With check_crc
// false the sizes alone decide.
int64_t DescriptorAt(TScanReader& r, int64_t at, int64_t limit, uint32_t crc, uint64_t packed, uint64_t size,
                     bool checkCrc) {
  for (const int sig : {4, 0}) {
    // The 64-bit form first: an empty entry's zip64 descriptor begins
    // with what reads as a 32-bit one of nothing.
    for (const int wide : {1, 0}) {
      const int64_t len = sig + 4 + (wide ? 16 : 8);
      if (at + len > limit) continue;
      const uint8_t* p = r.At(at, static_cast<size_t>(len));
      if (!p) continue;
      if (sig && Get32Le(p) != kDescriptorSignature) continue;
      const uint8_t* d = p + sig;
      const uint64_t c = wide ? Get64Le(d + 4) : Get32Le(d + 4);
      const uint64_t u = wide ? Get64Le(d + 12) : Get32Le(d + 8);
      if ((!checkCrc || Get32Le(d) == crc) && c == packed && u == size) return len;
    }
  }
  return 0;
}

// True when what stands at `at` can follow an entry: another local header,
// the directory, an end record, or the end of the scanned bytes.
bool BoundaryAt(TScanReader& r, int64_t at, int64_t limit) {
  if (at >= limit) return true;
  const uint8_t* p = r.At(at, 4);
  if (!p) return true;
  const uint32_t sig = Get32Le(p);
  return sig == LocalSignature || sig == CentralSignature || sig == EndSignature || sig == Zip64EndSignature ||
         sig == kDescriptorSignature;
}

// True where the archive goes on at `at` in whole structures, as it does
// behind an entry's real end: a local header that holds together, whose
// data, where the header gives their length, are followed by another such
// structure (or run to the file's end, where the file was cut); a
// directory record or an end record, whole or cut by the file's end (and
// behind such a header's data, a record whose signature was damaged). A
// signature alone is not enough: data may hold one, and a header made to
// look whole, behind bytes that read as a descriptor of the bytes in
// front.
bool GoesOnAt(TScanReader& r, TScanReader& away, int64_t at, int depth) {
  const int64_t size = r.Size();
  if (at >= size) return true;
  const uint8_t* p = r.At(at, 4);
  if (!p) return false;
  const uint32_t sig = Get32Le(p);
  if (sig == CentralSignature) {
    // Its version needed and method as a real record's, or cut.
    const uint8_t* q = r.At(at, 46);
    return !q || (q[7] < 10 && KnownMethod(Get16Le(q + 10)));
  }
  if (sig == EndSignature || sig == Zip64EndSignature) return true;
  if (sig != LocalSignature) {
    // Behind a whole entry, also a directory record whose signature alone
    // is damaged, read by its fields.
    const uint8_t* q = depth <= 1 ? r.At(at, 46) : nullptr;
    return q && q[7] < 10 && KnownMethod(Get16Le(q + 10)) && Get16Le(q + 28) != 0;
  }
  const uint8_t* h = r.At(at, 30);
  if (!h) return true;
  const uint16_t flags = Get16Le(h + 6), method = Get16Le(h + 8), n = Get16Le(h + 26);
  if (h[5] >= 10 || n == 0 || !KnownMethod(method)) return false;
  const int64_t data = at + 30 + n + Get16Le(h + 28);
  if (data > size) return true;
  const uint8_t* name = r.At(at + 30, n);
  if (!name || std::memchr(name, 0, n)) return false;
  const uint64_t packed = Get32Le(h + 18);
  // Written to a stream (its end is its own question) or with zip64 sizes.
  if (((flags & 8) && packed == 0) || packed == 0xFFFFFFFF || depth <= 1) return true;
  const int64_t dataEnd = data + static_cast<int64_t>(packed);
  if (dataEnd >= size) return true;
  for (const int64_t d : {0, 16, 12, 24, 20})
    if ((d == 0 || (flags & 8)) && GoesOnAt(away, away, dataEnd + d, depth - 1)) return true;
  return false;
}

// Decodes the deflate stream at dataStart to its end: its packed length,
// size and CRC. Where the decoding meets a block it decoded before from
// another start, the stream's end and size from there are known: only
// where a descriptor there fits them is the stream decoded on for its CRC.
// False where the data are no deflate stream.
bool InflateScanned(TScanState& st, int64_t dataStart, int64_t limit, uint64_t& packed, uint64_t& size,
                    uint32_t& crc) {
  if (st.FewDecodesPerByte) {
    auto& reached = st.DecodesReached;
    while (!reached.empty() && reached.top() <= dataStart) st.Step(), reached.pop();
    if (reached.size() >= TScanState::kDecodesOver) return false;
  }
  // What an earlier decode left unjudged (stopped half way) is charged.
  TScanState::Judged(false);
  TScanReader& r = st.Reader();
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  struct TEnd {
    z_stream* z;
    ~TEnd() { inflateEnd(z); }
  } end{&z};
  static thread_local std::vector<uint8_t> sink(65536);
  uint32_t reg = 0xFFFFFFFF;
  int64_t in = dataStart;
  uint64_t made = 0;
  // Where this decode got to, kept for the decodes that start behind it.
  struct TReach {
    TScanState& st;
    const int64_t &start, &in;
    const z_stream& z;
    ~TReach() {
      const int64_t at = in - static_cast<int64_t>(z.avail_in);
      if (st.FewDecodesPerByte && at > start) st.DecodesReached.push(at), st.Keep(8);
    }
  } reach{st, dataStart, in, z};
  std::vector<std::pair<int64_t, uint64_t>> visited;
  bool checked = false;  // a block decoded before led to a fitting descriptor
  // The blocks kept: the stream's first, then one at least kMemoGap bytes
  // behind the one kept before. A stream that meets another's blocks
  // decodes at most that far before it meets a kept one; a file of empty
  // blocks (two bytes each) keeps no more than a few per kMemoGap bytes.
  constexpr int64_t kMemoGap = 4096;
  int64_t lastKept = -1;
  auto remember = [&](int64_t bit, const TScanState::TBlockMemo& m) {
    auto [it, added] = st.Blocks.insert_or_assign(bit, m);
    (void)it;
    if (added) st.Keep(64);
  };
  auto known = [&](int64_t bit) -> int {
    // 1: go on decoding; 0: no descriptor can fit; -1: no deflate stream.
    if (checked) return 1;
    st.Step();
    const auto it = st.Blocks.find(bit);
    if (it == st.Blocks.end()) {
      if (lastKept < 0 || bit / 8 >= lastKept + kMemoGap) {
        visited.emplace_back(bit, made);
        st.Keep(16);
        lastKept = bit / 8;
      }
      return 1;
    }
    const TScanState::TBlockMemo m = it->second;
    for (const auto& v : visited) remember(v.first, {m.end, m.made + made - v.second, m.ok});
    if (!m.ok) return -1;
    if (!DescriptorAt(r, m.end, limit, 0, static_cast<uint64_t>(m.end - dataStart), made + m.made, false)) return 0;
    checked = true;
    return 1;
  };
  if (const int k = known(dataStart * 8); k <= 0) return false;
  auto failed = [&](const z_stream& zs) {
    // A distance beyond the output depends on where the decoding began:
    // that is no finding about the block.
    if (zs.msg && std::strstr(zs.msg, "too far")) return false;
    for (const auto& v : visited) remember(v.first, {0, 0, false});
    return false;
  };
  for (int rc = Z_OK; rc != Z_STREAM_END;) {
    // With the input all taken, inflate may still hold output to give: it
    // is called on until it ends or makes no progress.
    if (z.avail_in == 0 && in < limit) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow / 4, limit - in));
      const uint8_t* b = r.At(in, n);
      if (!b) return false;
      z.next_in = const_cast<Bytef*>(b);
      z.avail_in = static_cast<uInt>(n);
      in += static_cast<int64_t>(n);
    }
    z.next_out = sink.data();
    z.avail_out = static_cast<uInt>(sink.size());
    const uInt before = z.avail_in;
    rc = inflate(&z, Z_BLOCK);
    const size_t out = sink.size() - z.avail_out;
    reg = UpdateCrc32(reg, sink.data(), out);
    made += out;
    // The bytes fed to the decoder; those it made on credit, until the
    // stream is judged by its descriptor.
    st.Work(static_cast<int64_t>(before - z.avail_in));
    st.Made(static_cast<int64_t>(out));
    if (rc < 0 && rc != Z_BUF_ERROR) return failed(z);
    if (rc == Z_BUF_ERROR && out == 0 && before == z.avail_in) return false;
    if (rc != Z_STREAM_END && (z.data_type & 128)) {
      const int64_t bit = (in - static_cast<int64_t>(z.avail_in)) * 8 - (z.data_type & 63);
      if (const int k = known(bit); k <= 0) return false;
      // A look at a descriptor moves the reader's window.
      if (z.avail_in) {
        const uint8_t* b = r.At(in - static_cast<int64_t>(z.avail_in), z.avail_in);
        if (!b) return false;
        z.next_in = const_cast<Bytef*>(b);
      }
    }
  }
  packed = static_cast<uint64_t>(in - dataStart) - z.avail_in;
  size = made;
  crc = ~reg;
  const int64_t streamEnd = dataStart + static_cast<int64_t>(packed);
  for (const auto& v : visited) remember(v.first, {streamEnd, made - v.second, true});
  return true;
}


// The records of a directory from `from`, read one behind the other by
// the lengths each gives of its name, extra field and comment, whatever
// their signatures hold. Only where that chain of lengths ends exactly at
// `end` (where the end record or the zip64 end record stands) are they
// the directory's records; else none. Work linear in the bytes walked.
std::vector<TChainedRecord> ChainedRecords(TScanState& st, int64_t from, int64_t end) {
  TScanReader& r = st.Reader();
  std::vector<TChainedRecord> out;
  if (from < 0 || from >= end) return out;
  int64_t at = from;
  while (at + 46 <= end) {
    const uint8_t* p = r.At(at, 46);
    if (!p) return {};
    const uint16_t n = Get16Le(p + 28), e = Get16Le(p + 30), c = Get16Le(p + 32);
    if (n == 0) return {};
    TChainedRecord rec{static_cast<int64_t>(Get32Le(p + 42)), Get32Le(p + 20), (Get16Le(p + 8) & 8) != 0, {}};
    // Sizes and offsets kept in a zip64 field are not worked out here:
    // such a record claims nothing.
    const bool wide = Get32Le(p + 20) == 0xFFFFFFFF || Get32Le(p + 42) == 0xFFFFFFFF;
    const uint8_t* name = r.At(at + 46, n);
    if (!name) return {};
    rec.name.assign(reinterpret_cast<const char*>(name), n);
    if (!wide) out.push_back(std::move(rec));
    at += 46 + n + e + c;
    st.Work(46 + n);
  }
  if (at != end) return {};
  return out;
}

// True where the stored data at `dataStart` begin with a local header: a
// zip stored in the entry. Whatever the flags say: encrypted data start
// with a random header of their own, so a local header right there shows
// a zip stored plain, the encryption bit the damage's.
bool StoredZipAt(TScanReader& r, int64_t dataStart, uint16_t /*flags*/, uint16_t method) {
  if (method != 0) return false;
  const uint8_t* p = r.At(dataStart, 4);
  return p && Get32Le(p) == LocalSignature;
}

// Where a local header stands at `at` whose signature alone is damaged
// (one of its four bytes) and whose header and sizes hold together (the
// data end where the archive goes on), the end of its data; else -1. Its
// bytes are that entry's, though it cannot be taken.
int64_t DamagedHeaderEnd(TScanState& st, int64_t at, int64_t limit) {
  TScanReader& r = st.Reader();
  const uint8_t* p = r.At(at, 30);
  if (!p || Get32Le(p) == LocalSignature) return -1;
  int wrong = 0;
  for (int k = 0; k < 4; ++k) wrong += p[k] != static_cast<uint8_t>(LocalSignature >> (8 * k));
  const uint16_t method = Get16Le(p + 8), n = Get16Le(p + 26);
  if (wrong != 1 || p[5] >= 10 || !KnownMethod(method) || n == 0) return -1;
  const uint16_t flags = Get16Le(p + 6);
  const uint64_t packed = Get32Le(p + 18);
  const int64_t data = at + 30 + n + Get16Le(p + 28);
  if (data > limit) return -1;
  const uint8_t* name = r.At(at + 30, n);
  if (!name || std::memchr(name, 0, n)) return -1;
  const bool descriptor = (flags & 8) != 0;
  if (packed <= static_cast<uint64_t>(limit - data) && (packed != 0 || !descriptor)) {
    const int64_t dataEnd = data + static_cast<int64_t>(packed);
    for (const int64_t d : {0, 16, 12, 24, 20}) {
      if ((d != 0 && !descriptor) || dataEnd + d > limit) continue;
      if (BoundaryAt(r, dataEnd + d, limit)) return dataEnd + d;
    }
  }
  // A zip stored in it whose end its sizes do not show (written to a
  // stream, or cut short) claims up to its own end record's end, else
  // what is left.
  if (!StoredZipAt(r, data, flags, method)) return -1;
  const int64_t inner = st.InnerArchiveEnd(data);
  return inner > data ? inner : limit;
}

// The entry of a local header whose signature alone is damaged (as
// DamagedHeaderEnd found it), named by its name field and listed as
// damaged: its bytes are not taken, but it is not left out unnamed.
std::unique_ptr<TZipHeaderInfo> DamagedHeaderEntry(TScanReader& r, int64_t at, TOEMConvert mode) {
  const uint8_t* p = r.At(at, 30);
  if (!p) return nullptr;
  const uint16_t n = Get16Le(p + 26);
  std::vector<uint8_t> copy(p, p + 30);
  const uint8_t* name = r.At(at + 30, n);
  if (!name) return nullptr;
  copy.insert(copy.end(), name, name + n);
  for (int k = 0; k < 4; ++k) copy[k] = static_cast<uint8_t>(LocalSignature >> (8 * k));
  TMemoryStream m;
  m.Write(copy.data(), static_cast<int64_t>(copy.size()));
  m.Seek(0, soBeginning);
  auto h = std::make_unique<TZipHeaderInfo>(mode);
  if (!h->ReadLocalHeader(&m)) return nullptr;
  h->SetLocalHeaderOffset64(static_cast<uint64_t>(at));
  h->FoundByScan = true;
  h->ExtentUnknown = true;
  return h;
}

// Where the directory stands at `at`, its record signatures damaged (and
// its end record perhaps cut off), behind the entries the scan took: a
// record there that names one of them (`taken`: place and entry, by place)
// at that entry's place shows it. The end of the records that chain from
// it (each behind the one before, by the lengths it gives, up to a local
// header or an end record), no more than `limit`; else -1.
int64_t DamagedDirectoryEnd(TScanState& st, int64_t at, int64_t limit,
                            const std::vector<std::pair<int64_t, const TZipHeaderInfo*>>& taken) {
  TScanReader& r = st.Reader();
  const uint8_t* p = r.At(at, 46);
  if (!p || Get32Le(p) == CentralSignature || Get32Le(p) == LocalSignature || at + 46 > limit) return -1;
  const uint16_t n = Get16Le(p + 28);
  const int64_t local = static_cast<int64_t>(Get32Le(p + 42));
  const auto it =
      std::lower_bound(taken.begin(), taken.end(), local, [](const auto& t, int64_t v) { return t.first < v; });
  if (n == 0 || it == taken.end() || it->first != local) return -1;
  const AnsiString stored = it->second->StoredNameBytes();
  if (stored.size() != n) return -1;
  const uint8_t* name = r.At(at + 46, n);
  if (!name || std::memcmp(name, stored.data(), n) != 0) return -1;
  int64_t end = at;
  while (end + 46 <= limit) {
    const uint8_t* q = r.At(end, 46);
    if (!q) break;
    const uint32_t sig = Get32Le(q);
    if (sig == LocalSignature || sig == EndSignature || sig == Zip64EndSignature || sig == Zip64LocatorSignature) break;
    if (Get16Le(q + 28) == 0) break;
    end += 46 + Get16Le(q + 28) + Get16Le(q + 30) + Get16Le(q + 32);
    st.Work(46);
  }
  return std::min(end, limit);
}

// True where what stands at `at` (a record signature of a directory, or
// an end record) is a directory: the records that follow, by the lengths
// each gives, each carry their signature up to an end record (a zip64 one
// too), or for as many as a false run in an entry's data would never
// hold. An end record counts as itself.
bool DirectoryRunAt(TScanReader& r, int64_t at, int64_t limit) {
  for (int k = 0; k < 64; ++k) {
    const uint8_t* p = r.At(at, 4);
    if (!p) {
      if (k > 0) return true;
      // Cut inside the first record's signature: what is left of it.
      const int64_t left = r.Size() - at;
      const uint8_t* q = left > 0 && left < 4 ? r.At(at, static_cast<size_t>(left)) : nullptr;
      if (!q) return false;
      for (int64_t i = 0; i < left; ++i)
        if (q[i] != static_cast<uint8_t>(CentralSignature >> (8 * i))) return false;
      return true;
    }
    const uint32_t sig = Get32Le(p);
    if (sig == EndSignature || sig == Zip64EndSignature) return true;
    if (sig != CentralSignature) return false;
    // A directory cut short after a whole record, or in its first one by
    // the end of the file.
    const uint8_t* q = at + 46 <= limit ? r.At(at, 46) : nullptr;
    if (!q) return k > 0 || at + 46 > r.Size();
    at += 46 + Get16Le(q + 28) + Get16Le(q + 30) + Get16Le(q + 32);
  }
  return true;
}

void TScanState::Made(int64_t n) {
  if (TMeter* m = CurrentMeter()) {
    scanWork += n / 4;
    m->MadeOnCredit(n);
    return;
  }
  Work(n / 4);
}

void TScanState::Judged(bool verified) {
  if (TMeter* m = CurrentMeter()) verified ? m->Verified() : m->Unverified();
}

void TScanState::Work(int64_t n) {
  scanWork += n;
  // The reading's meter, where one runs, counts it and pumps the window.
  if (TMeter* m = CurrentMeter()) {
    m->Charge(n > 0 ? n : TMeter::kStep);
    return;
  }
  sincePump_ += n;
  if (sincePump_ >= (4 << 20)) {
    sincePump_ = 0;
    if (pump_) pump_(true);
  } else if (pump_) {
    pump_(false);
  }
}

// Where the data of a stored entry written to a stream, starting at
// dataStart, end: where a descriptor follows that gives their length and
// CRC, behind which the archive goes on in whole structures (another
// entry, the directory, or the end). Data may hold such bytes themselves
// (a descriptor of the bytes in front, of nothing at their very start, a
// false header behind it), and the real descriptor may be damaged or cut
// off. One place that carries the descriptor's signature and the data's
// CRC is the end, whatever fits inside (also before damaged bytes or the
// file's end, where it is the only one and ends data that are not empty);
// failing that, one that carries the signature and the length alone is
// the end of data that are damaged (its CRC says so when the entry is
// restored): never an earlier fit without the signature. Only then a lone
// fit without it, with whole structures behind. Where no place or more
// than one fits, the end cannot be told (none): the entry is damaged,
// never restored cut short.
std::optional<TScanState::TStoredEnd> StoredEndOf(TScanState& st, int64_t dataStart) {
  TScanReader& r = st.Reader();
  const int64_t limit = st.Limit();
  const auto ends = st.StoredEnds(dataStart);
  std::vector<TScanState::TStoredEnd> signedRight, signedWrong, plainRight, plainWrong;
  // An end behind which a whole archive starts that ends before another
  // signed end with the data's CRC: that archive is a zip stored in the
  // data (behind a descriptor of nothing, say), not the archive going on.
  // (The last such signed end, found once: asked of every end, a look
  // over all of them would cost their number squared.)
  int64_t lastSignedRight = -1;
  for (const auto& o : ends)
    if (o.Signed() && o.crcRight) lastSignedRight = std::max(lastSignedRight, o.at);
  st.Step(static_cast<int64_t>(ends.size()));
  auto zipInData = [&](const TScanState::TStoredEnd& e) {
    const int64_t inner = st.InnerArchiveFrom(e.at + e.len);
    return inner >= 0 && lastSignedRight >= inner;
  };
  // Where the file ends right behind a descriptor, nothing shows the
  // archive going on: a cut there is told from a descriptor in the data
  // only by its signature over data that are not empty. The end of the
  // bytes scanned short of the file's end is where the caller knows
  // something else starts.
  auto goesOn = [&](const TScanState::TStoredEnd& e) {
    const int64_t behind = e.at + e.len;
    if (behind >= limit) return limit < r.Size() || (e.Signed() && e.at > dataStart);
    return GoesOnAt(r, st.Look(), behind, 2);
  };
  // A descriptor is never followed by another: a fit with a descriptor
  // right behind it is one the data hold, the entry's own behind it (cut
  // or damaged, where no other fit is whole).
  auto descriptorBehind = [&](const TScanState::TStoredEnd& e) {
    const uint8_t* p = st.Look().At(e.at + e.len, 4);
    return p && Get32Le(p) == kDescriptorSignature;
  };
  for (const auto& e : ends) {
    st.Step();
    if (!goesOn(e) || zipInData(e) || descriptorBehind(e)) continue;
    (e.Signed() ? (e.crcRight ? signedRight : signedWrong) : (e.crcRight ? plainRight : plainWrong)).push_back(e);
  }
  // A signed fit with the data's CRC before damaged bytes (directory
  // records that lost their signatures) still outweighs any fit without
  // the signature; a descriptor of nothing at the data's start does not
  // (data that begin with one, cut before their own).
  std::vector<TScanState::TStoredEnd> anySignedRight;
  for (const auto& e : ends)
    if (e.Signed() && e.crcRight && e.at > dataStart) anySignedRight.push_back(e);
  // (Asked of the few alone: more than a few such fits leave the end
  // untold whatever stands behind them.)
  if (anySignedRight.size() <= 4)
    anySignedRight.erase(std::remove_if(anySignedRight.begin(), anySignedRight.end(), descriptorBehind),
                         anySignedRight.end());
  if (signedRight.size() == 1) return signedRight[0];
  if (!signedRight.empty()) return std::nullopt;
  if (anySignedRight.size() == 1) return anySignedRight[0];
  if (!anySignedRight.empty()) return std::nullopt;
  if (signedWrong.size() == 1) return signedWrong[0];
  if (signedWrong.empty() && plainRight.size() == 1) return plainRight[0];
  return std::nullopt;
}

// Reads the local header at `at` (found by its signature) and works out
// where its data end. False when the bytes there are no entry the scan can
// take: a header that does not hold together or data that run past
// `limit`. A streamed entry whose end cannot be told (no descriptor fits
// its data, or more than one could end it) is taken as damaged, with its
// data unknown. `skip` is where the scan goes on then: behind the header's
// name and extra field where the header holds together (a field may hold
// what looks like a header), else one byte on.
bool TakeScanned(TScanState& st, int64_t at, TOEMConvert mode, TScanned& out, int64_t& skip) {
  TScanReader& r = st.Reader();
  const int64_t limit = st.Limit();
  skip = at + 1;
  const uint8_t* p = r.At(at, 30);
  if (!p) return false;
  const uint16_t flags = Get16Le(p + 6), method = Get16Le(p + 8), nameLen = Get16Le(p + 26),
                 extraLen = Get16Le(p + 28);
  const int64_t dataStart = at + 30 + nameLen + extraLen;
  if (nameLen == 0 || !KnownMethod(method) || dataStart > limit) return false;
  const uint8_t* name = r.At(at + 30, nameLen);
  if (!name || std::memchr(name, 0, nameLen)) return false;
  auto h = std::make_unique<TZipHeaderInfo>(mode);
  TStream* s = r.Stream();
  s->Seek(at, soBeginning);
  if (!h->ReadLocalHeader(s)) return false;
  h->FoundByScan = true;
  skip = dataStart;
  // A stored zip whose end cannot be told from the entry: its own end
  // record shows where it ends, else it claims what is left.
  auto heldZip = [&]() {
    const int64_t inner = st.InnerArchiveEnd(dataStart);
    h->ExtentUnknown = true;
    out.end = inner > dataStart ? inner : limit;
    out.header = std::move(h);
    return true;
  };
  if (!(flags & 8)) {
    // The header gives the sizes.
    const uint64_t packed = h->GetCompressedSize();
    const bool pastLimit = packed > static_cast<uint64_t>(limit - dataStart);
    // A zip stored there whose own end, where the archive goes on, is not
    // where the sizes end the data (a size damaged): it ends there, and
    // the entry is named damaged; the entries behind it are not lost.
    if (StoredZipAt(r, dataStart, flags, method) &&
        (pastLimit || !BoundaryAt(r, dataStart + static_cast<int64_t>(packed), limit))) {
      const int64_t inner = st.InnerArchiveFrom(dataStart);
      if (inner > dataStart && inner < limit && BoundaryAt(r, inner, limit)) {
        h->ExtentUnknown = true;
        out.end = inner;
        out.header = std::move(h);
        return true;
      }
    }
    if (pastLimit) {
      // Cut short: where its stored data are a zip, nothing in them is the
      // archive's own; it is listed as damaged and claims what is left.
      if (!StoredZipAt(r, dataStart, flags, method)) return false;
      h->ExtentUnknown = true;
      out.end = limit;
      out.header = std::move(h);
      return true;
    }
    out.end = dataStart + static_cast<int64_t>(packed);
    out.header = std::move(h);
    return true;
  }
  // Written to a stream: the sizes and the CRC follow the data, in a
  // descriptor, and the data's end is found from the data themselves.
  // Where it cannot be, the entry is listed as damaged and the scan goes on
  // behind its header.
  auto unknown = [&]() {
    h->ExtentUnknown = true;
    out.end = dataStart;
    out.header = std::move(h);
    return true;
  };
  if (flags & 1) return StoredZipAt(r, dataStart, flags, method) ? heldZip() : unknown();
  if (method != 0 && method != 8) return unknown();
  uint32_t crc = 0;
  uint64_t packed = 0, size = 0;
  int64_t descriptor = 0;
  // Some writers give the sizes in the header all the same: they hold
  // where a descriptor with those sizes follows the data.
  if (h->GetCompressedSize() != 0 && h->GetCompressedSize() <= static_cast<uint64_t>(limit - dataStart)) {
    const int64_t at2 = dataStart + static_cast<int64_t>(h->GetCompressedSize());
    for (const int sig : {4, 0}) {
      if (descriptor || at2 + sig + 12 > limit) continue;
      const uint8_t* d = r.At(at2, static_cast<size_t>(sig + 12));
      if (!d || (sig && Get32Le(d) != kDescriptorSignature)) continue;
      if (Get32Le(d + sig + 4) == h->CompressedSize && Get32Le(d + sig + 8) == h->UncompressedSize) {
        crc = Get32Le(d + sig);
        packed = h->GetCompressedSize();
        size = h->GetUncompressedSize();
        descriptor = sig + 12;
      }
    }
  }
  if (descriptor) {
  } else if (method == 8) {
    // Decoded to the end of its deflate stream.
    if (!InflateScanned(st, dataStart, limit, packed, size, crc)) {
      TScanState::Judged(false);
      return unknown();
    }
    const int64_t streamEnd = dataStart + static_cast<int64_t>(packed);
    descriptor = DescriptorAt(r, streamEnd, limit, crc, packed, size);
    // Output that ends where its descriptor says, with the right CRC, is
    // an honest entry's, however well it packed: priced by the bytes read.
    TScanState::Judged(descriptor != 0);
    if (!descriptor) {
      // The stream's end is the data's end, whatever the descriptor says:
      // nothing in those bytes is another entry's. A descriptor that gives
      // their sizes but another CRC is that of data that are damaged (the
      // check says so when the entry is restored); without one, the entry
      // is damaged, its data passed over.
      descriptor = DescriptorAt(r, streamEnd, limit, 0, packed, size, false);
      const uint8_t* d = descriptor ? r.At(streamEnd, static_cast<size_t>(descriptor)) : nullptr;
      if (!d) {
        h->ExtentUnknown = true;
        out.end = streamEnd;
        out.header = std::move(h);
        return true;
      }
      crc = Get32Le(d + (descriptor == 16 || descriptor == 24 ? 4 : 0));
    }
  } else {
    // Stored: the data end where a descriptor follows that gives their
    // length and CRC and the archive goes on behind; else the end cannot
    // be told.
    const auto found = StoredEndOf(st, dataStart);
    const TScanState::TStoredEnd* chosen = found ? &*found : nullptr;
    if (chosen) {
      packed = size = static_cast<uint64_t>(chosen->at - dataStart);
      descriptor = chosen->len;
      const uint8_t* d = r.At(chosen->at, static_cast<size_t>(descriptor));
      crc = d ? Get32Le(d + (chosen->Signed() ? 4 : 0)) : 0;
    }
  }
  if (!descriptor) return StoredZipAt(r, dataStart, flags, method) ? heldZip() : unknown();
  h->Crc32 = crc;
  h->SetCompressedSize64(packed);
  h->SetUncompressedSize64(size);
  out.end = dataStart + static_cast<int64_t>(packed) + descriptor;
  out.header = std::move(h);
  return true;
}

// Where the archive goes on in whole structures within the name's and
// extra field's lengths the header at `at` gives in front of `end`, the
// last such place; else end.
int64_t EndInFront(TScanState& st, int64_t at, int64_t end) {
  TScanReader& look = st.Look();
  const uint8_t* h = look.At(at, 30);
  if (!h) return end;
  const int64_t from = std::max(end - Get16Le(h + 26) - Get16Le(h + 28), at + 31);
  if (from >= end) return end;
  // Those bytes read once, and looked at from the end back.
  std::vector<uint8_t> bytes(static_cast<size_t>(end - from) + 3);
  TStream* s = look.Stream();
  s->Seek(from, soBeginning);
  const int64_t got = s->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  st.Work(got);
  for (int64_t i = std::min<int64_t>(end - from - 1, got - 4); i >= 0; --i) {
    const uint8_t* q = bytes.data() + i;
    if (q[0] != 'P' || q[1] != 'K') continue;
    const uint32_t sig = Get32Le(q);
    if ((sig == LocalSignature || sig == CentralSignature || sig == EndSignature) && GoesOnAt(look, look, from + i, 2))
      return from + i;
  }
  return end;
}

// The local header in front of an archive found at [start, end) whose
// data, as the header declares them, hold the whole of it: that archive
// is another's, stored in an entry of an archive whose own directory is
// lost (a backup cut short in or behind its directory). Declared by the
// header's sizes (32-bit, or 64-bit in its zip64 field) whatever its
// method, or, written to a stream, up to the descriptor the data lead
// to; stored and written to a stream with no descriptor that verifies
// its data ending them before the archive's end, over all of it. Sizes
// that reach past the file show a damaged header. That header's
// place and the end of its data, else -1; each header in front is looked
// at once.
std::pair<int64_t, int64_t> HolderOf(TScanState& st, int64_t start, int64_t end, TOEMConvert mode) {
  TScanReader& r = st.Reader();
  // Looked for once, at the first header that asks.
  int behind = -1;
  auto goesOnBehind = [&] {
    if (behind < 0) behind = StructuresBehind(st, end) ? 1 : 0;
    return behind == 1;
  };
  // (By place: the looks below add to the map only behind `start`.)
  const auto& list = st.Structures(0, start);
  for (size_t k = 0; k < list.size(); ++k) {
    const TStructure c = list[k];
    const int64_t pos = c.at;
    if (pos + 30 > std::min(start, r.Size())) return {-1, -1};
    if (c.kind != TStructure::Local) continue;
    st.Work(0);
    // Each header's bytes through the small reader, kept apart from the
    // reading of its extra field (which may move a reader's window), so
    // that headers far apart do not cost a large window each.
    TScanReader& look = st.Look();
    uint8_t p[30];
    if (const uint8_t* h = look.At(pos, 30))
      std::memcpy(p, h, 30);
    else
      return {-1, -1};
    const uint16_t flags = Get16Le(p + 6), method = Get16Le(p + 8), n = Get16Le(p + 26), e = Get16Le(p + 28);
    const int64_t data = pos + 30 + n + e;
    if (n == 0 || data > start + 2 * 65535) continue;
    std::vector<uint8_t> extra;
    if (e) {
      const uint8_t* x = look.At(pos + 30 + n, e);
      if (!x) x = r.At(pos + 30 + n, e);
      if (!x) continue;
      extra.assign(x, x + e);
    }
    const int64_t packed = LocalPackedSize(p, extra.data(), extra.size());
    // Stored (or its method damaged), its sizes in the header, the archive
    // starting right at its data: a zip stored there, whatever a damaged
    // size says, where the entries go on behind the archive (the backup's
    // own, behind its holder).
    const bool heldAtStart = data == start && !(flags & 8) && (method == 0 || !KnownMethod(method));
    // A header whose name's or extra field's length is damaged: its data
    // seem to start off the archive's start, and their size is the
    // archive's to the byte.
    if (data != start && packed == end - start && packed > 0 && std::abs(data - start) <= 65535) return {pos, end};
    if (data > start) {
      // Written to a stream, its name or extra field made longer by the
      // damage: the archive starts inside what the header takes for them,
      // where its data really start, and the descriptor right behind the
      // archive gives its length (a header cut short in its name, another
      // archive put behind it, has none there).
      if ((flags & 8) && packed == 0 && (method == 0 || !KnownMethod(method)) && data - start < n + e &&
          DescriptorAt(r, end, r.Size(), 0, end - start, end - start, false) > 0)
        return {pos, end};
      continue;
    }
    // The sizes in the header (also where a descriptor follows, as some
    // writers give them there too).
    if (packed > 0 && packed <= r.Size() - data) {
      const int64_t dataEnd = data + packed;
      // (Where nothing that can follow an entry stands there, a length
      // in the header may be damaged: its data end where the archive goes
      // on, a little in front.)
      if (dataEnd >= end) {
        if (BoundaryAt(r, dataEnd, r.Size())) return {pos, dataEnd};
        // (Held from its start, the archive's end is the data's where the
        // entries go on there.)
        if (heldAtStart && BoundaryAt(r, end, r.Size())) return {pos, end};
        return {pos, std::max(end, EndInFront(st, pos, dataEnd))};
      }
      if (heldAtStart && !BoundaryAt(r, dataEnd, r.Size()) && goesOnBehind()) return {pos, end};
      continue;
    }
    if (packed > 0 && heldAtStart && goesOnBehind()) return {pos, end};
    if (!(flags & 8) || packed != 0) continue;
    // Written to a stream: a stored zip starting right at its data is held
    // whole, whatever its end shows (also where the method is damaged into
    // one the format does not name, or the flags into encrypted, whose
    // data would start with a random header of their own); else the data
    // end where the scan finds their end.
    if ((method == 0 || !KnownMethod(method)) && data == start) return {pos, end};
    TScanned taken;
    int64_t skip = 0;
    if (!TakeScanned(st, pos, mode, taken, skip)) continue;
    if (!taken.header->ExtentUnknown) {
      if (taken.end >= end) return {pos, taken.end};
      continue;
    }
    // Stored, its end not told: where no descriptor that verifies its data
    // ends them before the archive's end, they run on over the whole of it
    // (to the file's end, cut before their own descriptor, or to a later
    // descriptor that verifies them), and the archive is a zip stored in
    // them (behind a picture's or a document's own bytes, say).
    if (method != 0 || (flags & 1) || data > start) continue;
    int64_t heldEnd = r.Size();
    bool endsBefore = false;
    for (const auto& e : st.StoredEnds(data)) {
      if (!e.crcRight) continue;
      if (e.at < end)
        endsBefore = true;
      else
        heldEnd = std::min(heldEnd, e.at + e.len);
    }
    // (Not where the archive goes on behind it in whole structures with no
    // such descriptor there: the data's end is then lost to damage, not
    // the file's end. Nor where their own descriptor, cut short, stands
    // right in front of the archive: the file was cut there, and the
    // archive put behind.)
    if (!endsBefore && (heldEnd < r.Size() || !goesOnBehind()) &&
        !(heldEnd == r.Size() && DescriptorCutInFront(st, data, start)))
      return {pos, heldEnd};
  }
  return {-1, -1};
}

// True where an entry stands whole in front of `start` and no archive
// ends there (no directory or end record outside the entries taken): the
// archive at `start` is then no archive after another, nor one behind a
// program, but one that an entry of the file's own archive holds, whose
// header the damage hid.
bool EntryInFront(TScanReader& r, int64_t start, TOEMConvert mode, const std::function<void(bool)>& pump,
                  std::shared_ptr<TStructures> structures) {
  TScanState st(r, 0, start, pump, std::move(structures));
  st.FewDecodesPerByte = true;
  const auto& list = st.Structures(0, start);
  bool entry = false;
  // (A directory or end record that starts in front of it is seen whole.)
  for (size_t i = 0; i < list.size();) {
    st.Work(0);
    const TStructure c = list[i];
    if (c.at >= start) return entry;
    if (c.at + 30 > r.Size()) {
      ++i;
      continue;
    }
    if (c.kind != TStructure::Local) {
      if (DirectoryRunAt(r, c.at, r.Size())) return false;
      ++i;
      continue;
    }
    TScanned taken;
    int64_t skip = c.at + 1;
    if (TakeScanned(st, c.at, mode, taken, skip) && !taken.header->ExtentUnknown && taken.end <= start) {
      entry = true;
      i = st.FirstStructureFrom(std::max(taken.end, c.at + 1));
    } else {
      ++i;
    }
  }
  return entry;
}

// True where a local header whose signature alone is damaged (one of its
// four bytes) stands right in front of `start`, its name and extra field
// ending there: its data start where the archive at `start` does, which
// is then a zip stored in that entry. Looked for in the bytes a name and
// an extra field can take, read once.
bool DamagedHeaderRightInFront(TStream* s, int64_t start) {
  const int64_t from = std::max<int64_t>(0, start - 30 - 2 * 65535);
  if (start - from < 31) return false;
  std::vector<uint8_t> b(static_cast<size_t>(start - from));
  s->Seek(from, soBeginning);
  if (s->Read(b.data(), static_cast<int64_t>(b.size())) != static_cast<int64_t>(b.size())) return false;
  for (size_t i = 0; i + 31 <= b.size(); ++i) {
    const uint8_t* p = b.data() + i;
    int wrong = 0;
    for (int k = 0; k < 4; ++k) wrong += p[k] != static_cast<uint8_t>(LocalSignature >> (8 * k));
    const uint16_t n = Get16Le(p + 26), e = Get16Le(p + 28);
    if (wrong == 1 && p[5] < 10 && n > 0 && from + static_cast<int64_t>(i) + 30 + n + e == start) return true;
  }
  return false;
}

// True where the deflate stream at `data` starts its output with a local
// header: a zip packed in that entry. Only the first bytes are decoded
// (a block's header and four bytes of output); the bytes fed are counted.
bool DeflatedStartsWithLocal(TScanReader& r, int64_t data) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  struct TEnd {
    z_stream* z;
    ~TEnd() { inflateEnd(z); }
  } end{&z};
  uint8_t out[4];
  z.next_out = out;
  z.avail_out = 4;
  // A block's header takes some hundreds of bytes at most; a stream whose
  // first four bytes take more than this holds empty blocks first, which
  // no writer of a backup puts there. (Fed in small steps: a header that
  // is none fails within its first bytes, and costs only those.)
  const int64_t limit = std::min<int64_t>(r.Size(), data + 4096);
  for (int64_t in = data; z.avail_out > 0 && in < limit;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(256, limit - in));
    const uint8_t* b = r.At(in, n);
    if (!b) return false;
    ChargeCurrent(static_cast<int64_t>(n));
    z.next_in = const_cast<Bytef*>(b);
    z.avail_in = static_cast<uInt>(n);
    in += static_cast<int64_t>(n);
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    if (rc == Z_STREAM_END || (rc < 0 && rc != Z_BUF_ERROR)) break;
  }
  return z.avail_out == 0 && Get32Le(out) == LocalSignature;
}

bool HoldsZipCutShort(TScanReader& r, int64_t at) {
  const uint8_t* p = r.At(at, 30);
  if (!p || Get32Le(p) != LocalSignature) return false;
  const uint16_t flags = Get16Le(p + 6), method = Get16Le(p + 8), n = Get16Le(p + 26), e = Get16Le(p + 28);
  if ((method != 0 && method != 8) || (flags & 1) || n == 0) return false;
  std::vector<uint8_t> head(p, p + 30), extra;
  if (e)
    if (const uint8_t* x = r.At(at + 30 + n, e)) extra.assign(x, x + e);
  const int64_t packed = LocalPackedSize(head.data(), extra.data(), extra.size());
  const int64_t data = at + 30 + n + e;
  if (packed <= 0 || data + packed <= r.Size()) return false;
  // Packed: the zip starts the stream's output (its members' headers may
  // stand as they are in the data too, in stored blocks, where the scan
  // would otherwise take them for the backup's).
  if (method == 8) return DeflatedStartsWithLocal(r, data);
  // A zip stored there starts at its data, or, where the damage made the
  // extra field longer, inside what the header takes for it.
  const int64_t from = at + 30 + n;
  const int64_t span = std::min<int64_t>(data + 4, r.Size()) - from;
  if (span < 4) return false;
  ChargeCurrent(span);
  const uint8_t* q = r.At(from, static_cast<size_t>(span));
  if (!q) return false;
  for (int64_t k = 0; k + 4 <= span; ++k)
    if (Get32Le(q + k) == LocalSignature) return true;
  return false;
}

bool DescriptorCutInFront(TScanState& st, int64_t data, int64_t start) {
  // The longest descriptor (signed, 64-bit sizes) less a byte.
  constexpr int64_t kLongest = 23;
  if (start - data < 2) return false;
  TScanReader& r = st.Reader();
  const int64_t first = std::max(data, start - kLongest);
  const uint8_t* t = r.At(first, static_cast<size_t>(start - first));
  if (!t) return false;
  const std::vector<uint8_t> tail(t, t + (start - first));
  // The descriptor of the data up to q in one form, its CRC given.
  auto matches = [&](int64_t q, bool signedForm, int sizeBytes, uint32_t crc, bool checkCrc) {
    const uint64_t length = static_cast<uint64_t>(q - data);
    const size_t cut = static_cast<size_t>(start - q);
    uint8_t d[24];
    size_t n = 0, crcAt = 0;
    auto put = [&](uint64_t v, int bytes) {
      for (int k = 0; k < bytes; ++k) d[n++] = static_cast<uint8_t>(v >> (8 * k));
    };
    if (signedForm) put(kDescriptorSignature, 4);
    crcAt = n;
    put(crc, 4);
    put(length, sizeBytes);
    put(length, sizeBytes);
    if (cut >= n) return false;
    const uint8_t* have = tail.data() + (q - first);
    for (size_t k = 0; k < cut; ++k)
      if ((checkCrc || k < crcAt || k >= crcAt + 4) && have[k] != d[k]) return false;
    return true;
  };
  // Its bytes other than the CRC first: a signature, or (without one) two
  // bytes of its sizes at least, so that the data's CRC is worked out only
  // where they fit.
  struct TForm {
    int64_t q;
    bool signedForm;
    int sizeBytes;
  };
  std::vector<TForm> fits;
  for (int64_t q = first; q + 2 <= start; ++q)
    for (const bool signedForm : {true, false})
      for (const int sizeBytes : {4, 8})
        if ((signedForm || start - q >= 6) && matches(q, signedForm, sizeBytes, 0, false))
          fits.push_back({q, signedForm, sizeBytes});
  if (fits.empty()) return false;
  uLong crc = crc32(0, nullptr, 0);
  int64_t at = data;
  for (const TForm& f : fits) {
    while (at < f.q) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow, f.q - at));
      const uint8_t* p = at >= first ? tail.data() + (at - first) : r.At(at, n);
      if (!p) return false;
      crc = crc32(crc, p, static_cast<uInt>(n));
      st.Work(static_cast<int64_t>(n));
      at += static_cast<int64_t>(n);
    }
    if (matches(f.q, f.signedForm, f.sizeBytes, static_cast<uint32_t>(crc), true)) return true;
  }
  return false;
}

bool CutByArchiveAt(TScanState& st, int64_t start, int64_t end, bool* runsIn) {
  if (runsIn) *runsIn = false;
  TScanReader& look = st.Look();
  // The last local header in front of the archive whose name fits in front
  // of it.
  const auto& list = st.Structures(0, start);
  int64_t pos = -1;
  for (size_t k = st.FirstStructureFrom(start); k-- > 0;) {
    st.Work(0);
    if (list[k].kind == TStructure::Local && list[k].at + 30 <= start) {
      pos = list[k].at;
      break;
    }
  }
  if (pos < 0) return false;
  uint8_t p[30];
  if (const uint8_t* h = look.At(pos, 30))
    std::memcpy(p, h, 30);
  else
    return false;
  const uint16_t flags = Get16Le(p + 6), method = Get16Le(p + 8), n = Get16Le(p + 26), e = Get16Le(p + 28);
  const int64_t data = pos + 30 + n + e;
  // A zip stored in an entry starts where the entry's data start; one that
  // starts behind that point, inside them, was put there by no writer of
  // that entry (nor is it a damaged header's, whose data would seem to
  // start past it).
  if (n == 0 || data >= start || !KnownMethod(method)) return false;
  std::vector<uint8_t> extra;
  if (e) {
    const uint8_t* x = look.At(pos + 30 + n, e);
    if (!x) return false;
    extra.assign(x, x + e);
  }
  const int64_t packed = LocalPackedSize(p, extra.data(), extra.size());
  const int64_t size = look.Size();
  // (Sizes that give the archive's length to the byte: a header whose
  // name's or extra field's length is damaged holds it.)
  if (packed == end - start) return false;
  if (packed > 0) {
    // Its data as its header gives them: ending inside the archive, or
    // where nothing that can follow an entry stands, or past the file's end.
    const int64_t dataEnd = data + packed;
    if (runsIn) *runsIn = dataEnd > start;
    if (dataEnd > size) return true;
    if (dataEnd < end) return true;
    for (const int64_t d : {0, 12, 16, 20, 24})
      if (BoundaryAt(look, dataEnd + d, size)) return false;
    return true;
  }
  // Written to a stream, its end not told: a zip put in its data behind
  // other bytes (a picture's), the file cut short at that zip's end,
  // reads the same as an archive put behind an older one cut short inside
  // such an entry. Other readers split on it; the entry keeps it, as
  // before. Not where the entry's own descriptor, cut short, stands right
  // in front of the archive: the older backup was cut inside it.
  if ((flags & 8) && method == 0 && DescriptorCutInFront(st, data, start)) {
    if (runsIn) *runsIn = true;
    return true;
  }
  return false;
}

// True where a local header or a directory or end record stands at or
// behind `from`: another archive's entries go on behind the one whose end
// record was read.
bool StructuresBehind(TScanState& st, int64_t from) {
  // (A structure whose 30 bytes fit in the file: an end record in the
  // file's last 30 bytes is not taken for the archive going on.)
  const int64_t size = st.Reader().Size();
  const auto& list = st.Structures(from, size);
  for (size_t i = st.FirstStructureFrom(std::max<int64_t>(from, 0)); i < list.size(); ++i)
    if (list[i].at + 30 <= size) return true;
  return false;
}

// The directory records chained from `at` (each carrying its signature),
// up to `limit`: where each says its archive was made, by its name.
void NoteMakers(TScanState& st, int64_t at, int64_t limit, TMakers& makers) {
  TScanReader& r = st.Reader();
  for (int k = 0; at + 46 <= limit; ++k) {
    // A record noted before: the chain behind it was walked then (a chain
    // is the same from each of its records), not again for every
    // directory found on it.
    if (!makers.walked.insert(at).second) return;
    st.Keep(32);
    const uint8_t* p = r.At(at, 46);
    if (!p || Get32Le(p) != CentralSignature) return;
    const uint16_t n = Get16Le(p + 28);
    const uint8_t host = p[5];
    const int64_t next = at + 46 + n + Get16Le(p + 30) + Get16Le(p + 32);
    if (const uint8_t* name = n ? r.At(at + 46, n) : nullptr) {
      makers.byName.emplace(AnsiString(reinterpret_cast<const char*>(name), n), host);
      ++makers.votes[host];
    }
    st.Work(46 + n);
    at = next;
  }
}

// Extra fields only Unix writers put in a local header: Info-ZIP's Unix
// fields (new and old) and PKWARE's.
bool UnixFieldIn(const uint8_t* x, size_t len) {
  for (size_t k = 0; k + 4 <= len;) {
    const uint16_t id = Get16Le(x + k), n = Get16Le(x + k + 2);
    if (id == 0x7875 || id == 0x7855 || id == 0x000D) return true;
    k += 4 + n;
  }
  return false;
}

// A name found by its local header is read as the directory would have
// read it (also one flagged as UTF-8 whose bytes are no UTF-8): by where
// its own record (or, without one, most records met) says the archive was
// made; with no record at all, as Unix where its local header carries a
// Unix field or its bytes are UTF-8. Otherwise as a local header gives it.
void JudgeNames(TScanState& st, std::vector<std::unique_ptr<TZipHeaderInfo>>& found, const TMakers& makers) {
  TScanReader& r = st.Reader();
  int most = -1, mostVotes = 0;
  for (const auto& [host, votes] : makers.votes)
    if (votes > mostVotes) most = host, mostVotes = votes;
  for (auto& h : found) {
    const AnsiString stored = h->StoredNameBytes();
    // A step, and the name's bytes looked at.
    st.Work(0), ChargeCurrent(static_cast<int64_t>(stored.size()));
    if (std::none_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      continue;
    if (const auto it = makers.byName.find(stored); it != makers.byName.end()) {
      h->ReadNameAsMadeOn(it->second);
    } else if (most >= 0) {
      h->ReadNameAsMadeOn(static_cast<uint8_t>(most));
    } else {
      const int64_t at = static_cast<int64_t>(h->GetLocalHeaderOffset());
      const uint8_t* p = r.At(at, 30);
      const uint16_t extra = p ? Get16Le(p + 28) : 0;
      const uint8_t* x = extra ? r.At(at + 30 + Get16Le(p + 26), extra) : nullptr;
      // Else a name whose bytes are UTF-8 (which names in a code page
      // next to never are: a lead byte among letters with accents) is read
      // so, as a Unix writer means it.
      const bool utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, stored.data(),
                                            static_cast<int>(stored.size()), nullptr, 0) > 0;
      if ((x && UnixFieldIn(x, extra)) || utf8) h->ReadNameAsMadeOn(3);
    }
  }
}

}  // namespace zipscan

int64_t ScanWorkDone() { return zipscan::scanWork.load(); }

}  // namespace kelnor
