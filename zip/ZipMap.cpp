#include "zip/ZipMap.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "zip/UnZipKit.h"
#include "zip/ZipScan.h"

namespace kelnor::zipscan {

bool LocalHeaderFits(TStream* s, const TZipHeaderInfo& h, int64_t shift) {
  const int64_t at = static_cast<int64_t>(h.GetLocalHeaderOffset()) + shift;
  if (at < 0) return false;
  uint8_t local[30];
  s->Seek(at, soBeginning);
  if (s->Read(local, 30) != 30 || Get32Le(local) != LocalSignature) return false;
  const AnsiString want = h.StoredNameBytes();
  if (Get16Le(local + 26) != static_cast<uint16_t>(want.size())) return false;
  AnsiString name(want.size(), '\0');
  return s->Read(name.data(), static_cast<int64_t>(name.size())) == static_cast<int64_t>(name.size()) && name == want;
}

int64_t ChooseShift(TMapReading& rd, const TRecords& records, int64_t directoryShift, int64_t limit) {
  TStream* s = rd.s;
  const size_t probe = std::min<size_t>(records.size(), 8);
  auto score = [&](int64_t shift) {
    int n = 0;
    for (size_t i = 0; i < probe; ++i) n += LocalHeaderFits(s, *records[i], shift);
    return n;
  };
  // The bytes in front that the directory's place shows (an archive behind
  // other bytes, or after another archive), as other readers take them;
  // else none (only the directory's offset is wrong).
  int best = score(directoryShift);
  int64_t chosen = directoryShift;
  if (directoryShift != 0 && best < static_cast<int>(probe)) {
    const int none = score(0);
    if (none > best) best = none, chosen = 0;
  }
  if (best > 0) return chosen;
  // Neither: the offsets count from somewhere else (an archive behind
  // other bytes whose directory offset is wrong as well). The first local
  // header that carries the name of one of the first records shows where.
  std::unordered_map<AnsiString, int64_t> offsetOf;
  for (size_t i = 0; i < probe; ++i)
    offsetOf.emplace(records[i]->StoredNameBytes(), static_cast<int64_t>(records[i]->GetLocalHeaderOffset()));
  TScanReader r(s);
  TScanState st(r, 0, limit, rd.pump);
  for (int64_t at = 0, tries = 0; tries < 64; ++tries) {
    const int64_t pos = st.FindLocal(at, limit);
    if (pos < 0) break;
    const uint8_t* p = r.At(pos, 30);
    const uint16_t n = p ? Get16Le(p + 26) : 0;
    const uint8_t* name = n ? r.At(pos + 30, n) : nullptr;
    if (name) {
      auto it = offsetOf.find(AnsiString(reinterpret_cast<const char*>(name), n));
      if (it != offsetOf.end() && score(pos - it->second) > 0) return pos - it->second;
    }
    at = pos + 1;
  }
  return directoryShift;
}

namespace {

// The file starts with a local header, as a backup does.
bool StartsWithLocal(TStream* s) {
  uint8_t b[4];
  s->Seek(0, soBeginning);
  return s->Read(b, 4) == 4 && Get32Le(b) == LocalSignature;
}

}  // namespace

void JudgeTheBackup(TMapReading& rd, TArchiveMap& m) {
  TStream* s = rd.s;
  // One state for the looks below: a walk one of them made (the inner
  // archives, the stored ends) serves the others.
  TScanReader r(s);
  TScanState st(r, 0, s->Size(), rd.pump, rd.structures);
  st.FewDecodesPerByte = true;
  // Whether the archive goes on behind the end record read, in a local
  // header or a directory or end record: looked for once.
  int behind = -1;
  auto goesOnBehind = [&] {
    if (behind < 0) behind = StructuresBehind(st, m.recordEnd) ? 1 : 0;
    return behind == 1;
  };
  // An archive that starts inside the file, all of whose bytes an entry
  // in front holds, is another archive's (a zip stored in that entry): its
  // entries are never the backup's. The backup is then read as one whose
  // directory is lost, that entry's data not looked into.
  // Where the archive whose end record was read starts: as its records'
  // local headers showed, or, with none read, as its directory's place
  // and offset show.
  int64_t innerStart = -1;
  if (!m.records.empty())
    innerStart = m.shift;
  else if (!m.whole && m.offset >= 0 && m.expected > m.offset)
    innerStart = m.expected - m.offset;
  if (innerStart > 0) {
    std::tie(m.holder, m.held) = HolderOf(st, innerStart, m.recordEnd, rd.mode);
    // Where the header that holds it is damaged, the entries in front that
    // end no archive show the same: the directory read is the inner one's.
    // Not so for an archive read whole, its records' local headers where
    // they say, with nothing of another archive behind it: that is the
    // backup, whatever entries stand in front (an older backup cut short,
    // a header left in front of it), as every other reader reads it.
    // A local header whose signature alone is damaged, its name ending
    // right where the archive starts, holds it as its data, as a whole
    // header would.
    const bool damagedHolder = DamagedHeaderRightInFront(s, innerStart);
    bool wholeArchive = m.whole && !m.fewer && !m.records.empty() && !damagedHolder;
    for (size_t i = 0; wholeArchive && i < std::min<size_t>(m.records.size(), 8); ++i)
      wholeArchive = LocalHeaderFits(s, *m.records[i], 0);
    // What stands behind its end record decides only where the entries in
    // front may hold it: where the last of them starts its data in front
    // of the archive and ends, as its header gives it, where no entry
    // could (an older backup cut short, this one written behind it), the
    // archive read is the backup whatever stands behind it, as every
    // other reader reads it, and that entry holds nothing.
    // Where the bytes in front start as a backup does, the older reading
    // is named (a program in front of a self-extractor is not looked into).
    bool runsIn = false;
    if (wholeArchive && (m.holder >= 0 || goesOnBehind())) {
      if (CutByArchiveAt(st, innerStart, m.recordEnd, &runsIn))
        m.holder = m.held = -1, m.olderCutInFront = runsIn;
      else
        wholeArchive = false;
    } else if (wholeArchive && m.holder < 0 && StartsWithLocal(s)) {
      m.olderCutInFront = CutByArchiveAt(st, innerStart, m.recordEnd, &runsIn) && runsIn;
    }
    if (m.holder < 0 && !wholeArchive && !rd.selfExtractor &&
        (damagedHolder || EntryInFront(r, innerStart, rd.mode, rd.pump, rd.structures)))
      m.nestedWithoutHolder = true;
    if (m.EndRecordInner()) {
      m.records.clear();
      m.shift = 0;
      m.whole = false;
    }
  }
  if (m.EndRecordInner() || rd.selfExtractor) return;
  // An end record whose directory is nowhere it says, behind which the
  // archive goes on (a local header that holds together, or a directory
  // record), is not the archive's last structure: it stands in an entry's
  // data (a zip stored there, or a copy of its end record in its comment),
  // the backup's own end record lost. The file is read by its headers.
  if (m.records.empty() && !m.whole && goesOnBehind()) {
    m.nestedWithoutHolder = true;
    return;
  }
  // An end record of nothing (no entries, no directory) behind a local
  // header that starts the file, or behind which the archive goes on
  // (whatever starts the file: a header whose signature the damage took),
  // is no empty archive: it stands in an entry's data or in a stored zip's
  // comment, the backup's own end record lost. The file is read by its
  // headers, as where the end record read is an inner archive's.
  if (m.count == 0 && m.directorySize == 0 && m.directoryEnd > 0) {
    if (StartsWithLocal(s) || goesOnBehind()) {
      m.nestedWithoutHolder = true;
      m.whole = false;
    }
  }
}

TScanBounds ScanBoundsOf(const TMapReading& rd, const TArchiveMap& m) {
  TScanBounds b;
  // Up to the directory: where it was read, else the later of the places
  // the end record gives it (its offset, or where it must start to end at
  // the end record); the records' names, fields and comments are no
  // place for local headers.
  b.limit = m.directoryEnd;
  if (m.directoryAt >= 0) {
    b.limit = std::min(b.limit, m.directoryAt);
  } else {
    const int64_t later = std::max(m.offset, m.expected);
    if (later > 0 && later < b.limit) b.limit = later;
  }
  // From where the archive starts: bytes in front of it (a self-extractor's
  // program, another archive) are not looked into. With records read,
  // their local headers showed where; without, the end record shows it
  // where its offset and the directory's size hold.
  b.start = rd.ProgramEnd();
  if (!m.records.empty())
    b.start = std::max(b.start, m.shift);
  else if (m.offset >= 0 && m.expected > m.offset && !m.EndRecordInner())
    b.start = std::max(b.start, m.expected - m.offset);
  if (m.EndRecordInner()) b.limit = rd.s->Size();
  b.accountTo = b.limit;
  return b;
}

TStretches ListedExtents(TMapReading& rd, const TRecords& records) {
  TStream* s = rd.s;
  TStretches taken;
  taken.reserve(records.size());
  size_t looked = 0;
  for (const auto& h : records) {
    if ((++looked & 255) == 0) rd.pump(false);
    const int64_t at = static_cast<int64_t>(h->GetLocalHeaderOffset());
    // Only where the record's local header stands (its signature, or
    // its name behind a damaged signature): an offset that points
    // elsewhere says nothing of where its data are.
    uint8_t local[30];
    s->Seek(at, soBeginning);
    if (s->Read(local, 30) != 30) continue;
    const uint16_t n = Get16Le(local + 26);
    bool stands = Get32Le(local) == LocalSignature;
    if (!stands && n == h->NameLength()) {
      AnsiString name(n, '\0');
      stands = s->Read(name.data(), n) == n && name == h->StoredNameBytes();
    }
    if (!stands) continue;
    int64_t end = at + 30 + n + Get16Le(local + 28) + static_cast<int64_t>(h->GetCompressedSize());
    if (h->HasDataDescriptor()) end += 12;
    taken.emplace_back(at, end);
  }
  std::sort(taken.begin(), taken.end());
  return taken;
}

TStretches Merged(const TStretches& sorted) {
  TStretches merged;
  for (const auto& t : sorted) {
    if (!merged.empty() && t.first < merged.back().second)
      merged.back().second = std::max(merged.back().second, t.second);
    else
      merged.push_back(t);
  }
  return merged;
}

TStretches LostRecordClaims(TMapReading& rd, const TArchiveMap& m, const TStretches& listed, TScanBounds& bounds) {
  // The records the directory could not give still tell, where their
  // signatures alone are damaged, which bytes are their entries': the
  // scan takes no header inside them (a zip stored in such an entry, or
  // a false header in its data), and none inside the directory itself.
  TStretches claimed;
  if (m.holder >= 0) {
    claimed.emplace_back(m.holder, m.held);
    return claimed;
  }
  if (m.nestedWithoutHolder) return claimed;
  TStream* s = rd.s;
  const int64_t limit = bounds.limit;
  TScanReader r(s);
  TScanState walk(r, 0, s->Size(), rd.pump);
  std::vector<TChainedRecord> chain;
  int64_t chainFrom = -1;
  for (const int64_t from : {m.directoryAt, m.expected, m.offset}) {
    if (from < 0 || from == chainFrom) continue;
    chain = ChainedRecords(walk, from, m.directoryEnd);
    if (!chain.empty()) {
      chainFrom = from;
      bounds.accountTo = std::min(bounds.accountTo, chainFrom);
      break;
    }
  }
  if (chain.empty()) return claimed;
  // The directory's own bytes: no local header starts in them (the
  // claim starts a byte in front, where a header may stand). An entry
  // in front whose data the damage made reach into them is still
  // taken, and fails its check.
  if (chainFrom < limit) claimed.emplace_back(chainFrom - 1, limit);
  std::unordered_set<int64_t> read;
  for (const auto& t : listed) read.insert(t.first);
  // Each record's look reads only the bytes it needs: records point
  // all over the archive, and a window's worth a record would cost
  // more than the archive.
  std::vector<uint8_t> buf;
  auto bytesAt = [&](int64_t at, size_t n) -> const uint8_t* {
    buf.resize(n);
    if (at < 0 || at + static_cast<int64_t>(n) > s->Size()) return nullptr;
    s->Seek(at, soBeginning);
    return s->Read(buf.data(), static_cast<int64_t>(n)) == static_cast<int64_t>(n) ? buf.data() : nullptr;
  };
  TScanReader signatures(s, 4);
  for (const auto& rec : chain) {
    rd.pump(false);
    for (const int64_t shift : {m.shift, chainFrom - m.offset, int64_t{0}}) {
      const int64_t at = rec.offset + shift;
      if (at < bounds.start) continue;
      if (read.count(at)) break;
      // Only where the record's local header stands, by its name.
      const uint8_t* p = bytesAt(at, 30 + rec.name.size());
      if (!p || Get16Le(p + 26) != rec.name.size() || std::memcmp(p + 30, rec.name.data(), rec.name.size()) != 0)
        continue;
      const int64_t data = at + 30 + static_cast<int64_t>(rec.name.size()) + Get16Le(p + 28);
      if (rec.packed > static_cast<uint64_t>(std::max<int64_t>(limit - data, 0))) break;
      // And only where the data so measured end where the archive
      // goes on: the record's sizes hold.
      const int64_t dataEnd = data + static_cast<int64_t>(rec.packed);
      int64_t end = -1;
      for (const int64_t d : {0, 16, 12, 24, 20}) {
        if ((d != 0) != rec.descriptor || dataEnd + d > limit) continue;
        if (BoundaryAt(signatures, dataEnd + d, limit)) {
          end = dataEnd + d;
          break;
        }
      }
      if (end > at) claimed.emplace_back(at, end);
      break;
    }
  }
  std::sort(claimed.begin(), claimed.end());
  return claimed;
}

size_t FindLostEntries(TMapReading& rd, TArchiveMap& m, TScanBounds& bounds) {
  // The entries the directory could not give are looked for by their local
  // headers, in front of it, and never in the data of an entry it does
  // list.
  const TStretches listed = ListedExtents(rd, m.records);
  const TStretches taken = Merged(listed);
  const TStretches claimed = LostRecordClaims(rd, m, listed, bounds);
  // The structures in the listed entries' data are never looked at: the
  // map leaves them out (and the bound on its size counts none of them).
  rd.structures->skip = taken;
  auto found = ScanEntries(rd, bounds.start, bounds.limit, taken, claimed);
  if (found.empty() && m.records.empty() && bounds.start > rd.ProgramEnd())
    found = ScanEntries(rd, rd.ProgramEnd(), bounds.limit, taken, claimed);
  // A name a record gives is that record's: a local header elsewhere
  // that carries it too (in the data of an entry whose extent the
  // damage hid, such as a zip stored inside) never stands in for it.
  // Each name kept and each found is hashed: a step and its bytes.
  std::unordered_set<AnsiString> named;
  for (const auto& h : m.records) {
    ChargeCurrent(TMeter::kStep + h->NameLength());
    named.insert(h->StoredNameBytes());
  }
  size_t added = 0;
  for (auto& h : found) {
    ChargeCurrent(TMeter::kStep + h->NameLength());
    if ((added & 1023) == 0) rd.pump(false);
    if (!named.count(h->StoredNameBytes())) m.records.push_back(std::move(h)), ++added;
  }
  return added;
}

TRecords ScanEntries(TMapReading& rd, int64_t from, int64_t limit, const TStretches& taken, const TStretches& claimed) {
  TRecords found;
  TScanReader r(rd.s);
  TScanState st(r, from, limit, rd.pump, rd.structures);
  st.FewDecodesPerByte = true;
  limit = st.Limit();
  // The first entry too, where its header's signature alone is damaged:
  // named as damaged, its bytes passed over.
  if (const int64_t first = DamagedHeaderEnd(st, std::max<int64_t>(from, 0), limit); first > from) {
    if (auto h = DamagedHeaderEntry(r, std::max<int64_t>(from, 0), rd.mode)) {
      h->ScanEnd = first;
      found.push_back(std::move(h));
    }
    from = first;
  }
  // The entries taken, by place (the scan moves forward: in order).
  std::vector<std::pair<int64_t, const TZipHeaderInfo*>> takenBy;
  TMakers makers;
  size_t k = 0, c = 0;
  int64_t claimEnd = -1;  // the furthest end of the claims that start before the place looked at
  // Behind a stored entry written to a stream whose end could not be told,
  // the bytes may be its data: a header met there is an entry of the
  // archive's own only where the archive goes on behind its data in whole
  // structures (or the file ends there), as it does behind a real entry.
  bool inUnknownData = false;
  int64_t at = from;
  // Where the reading's budget runs out, the scan stops there: the entries
  // found in front are kept, and the rest of the bytes named loose.
  try {
    for (;;) {
      // A header taken costs more than the bytes it spans show.
      st.Work(0);
      // The data of an entry the directory lists are never looked into.
      while (k < taken.size() && taken[k].second <= at) ++k;
      if (k < taken.size() && taken[k].first <= at) {
        at = taken[k].second;
        continue;
      }
      // The next structure in front of the next listed entry, looked up in
      // the map of the file.
      bool directory = false;
      const int64_t before = k < taken.size() ? std::min(limit, taken[k].first) : limit;
      const int64_t pos = st.NextStructure(at, before, &directory);
      if (pos < 0) {
        if (before >= limit) break;
        at = taken[k].second;
        continue;
      }
      if (ScanStepForTests) ScanStepForTests(st, pos);
      // Nor are those a damaged directory record gives its entry, behind
      // that entry's own header.
      for (; c < claimed.size() && claimed[c].first < pos; ++c) claimEnd = std::max(claimEnd, claimed[c].second);
      if (claimEnd > pos) {
        at = claimEnd;
        continue;
      }
      // Nor is an archive that stands inside the bytes walked: a zip stored
      // in an entry whose header the scan could not take, or one in front.
      if (const int64_t inner = st.InnerArchiveEnd(pos); inner > pos) {
        at = inner;
        continue;
      }
      if (directory && !DirectoryRunAt(r, pos, limit)) {
        // Bytes in an entry's data that look like a directory record, and
        // are none: the entries behind them are looked for as before.
        at = pos + 1;
        continue;
      }
      if (directory) {
        // Its records tell where the archive was made, which says how the
        // names found without the UTF-8 flag are to be read.
        NoteMakers(st, pos, limit, makers);
        // A directory in front of the one read (an archive after another):
        // the scan goes on behind its end record, and ends where none follows.
        int64_t end = -1;
        const auto& list = st.Structures();
        for (size_t j = st.FirstStructureFrom(pos); j < list.size() && list[j].at + 22 <= limit; ++j) {
          if (list[j].kind != TStructure::EndRecord) continue;
          if (const uint8_t* b = r.At(list[j].at, 22)) end = list[j].at + 22 + Get16Le(b + 20);
          break;
        }
        if (end < 0) break;
        at = end;
        continue;
      }
      if (pos == from && found.empty()) {
        // The archive's first header, whose name and extra field as it gives
        // them run past the end of the file: the file is cut short inside
        // it, and every byte behind it is that header's (a header met in
        // them stands in its name or extra field, as a stored header does).
        const uint8_t* p = r.At(pos, 30);
        if (p && KnownMethod(Get16Le(p + 8)) && pos + 30 + Get16Le(p + 26) + Get16Le(p + 28) > r.Stream()->Size())
          break;
      }
      // An entry that holds a zip and that the file was cut short inside:
      // named damaged (as other readers name it), and no member of that
      // zip listed as the backup's.
      if (HoldsZipCutShort(r, pos)) {
        if (auto h = DamagedHeaderEntry(r, pos, rd.mode)) {
          h->ScanEnd = r.Size();
          found.push_back(std::move(h));
        }
        break;
      }
      TScanned e;
      int64_t skip = pos + 1;
      if (!TakeScanned(st, pos, rd.mode, e, skip) || (k < taken.size() && taken[k].first < e.end) ||
          (inUnknownData && !e.header->ExtentUnknown && !GoesOnAt(r, st.Look(), e.end, 1))) {
        if (pos == from && found.empty()) {
          // The archive's first header, refused (a length damaged, so that
          // neither its name's nor its extra field's length is trusted):
          // the entry it starts takes at least a name of one byte and,
          // written to a stream, the least data of its method and a
          // descriptor. No header of the backup's own starts inside those
          // bytes; one found there stands in that entry's fields.
          const uint8_t* p = r.At(pos, 30);
          if (p && KnownMethod(Get16Le(p + 8))) {
            int64_t least = pos + 30 + 1;
            if (Get16Le(p + 6) & 8) least += (Get16Le(p + 8) == 8 ? 2 : 0) + 12;
            skip = std::max(skip, least);
          }
        }
        at = std::max(pos + 1, std::min(skip, k < taken.size() ? taken[k].first : skip));
        continue;
      }
      // A header whose name's or extra field's length the damage made larger
      // puts its data's end as far behind the real one: where nothing that
      // can follow an entry stands there, but the archive goes on in whole
      // structures a little in front, within those lengths, the entry ends
      // there (its bytes fail their check when restored), and the entry
      // behind it is not lost.
      // Where a claim starts at that header (the holder of the archive whose
      // end record was read, or a damaged record's entry), its end, where
      // the archive goes on, knows better.
      if (!e.header->ExtentUnknown && !BoundaryAt(r, e.end, limit)) {
        const auto it = std::lower_bound(claimed.begin(), claimed.end(), std::make_pair(pos, INT64_MIN));
        if (it != claimed.end() && it->first == pos && it->second > pos && it->second < e.end &&
            BoundaryAt(r, it->second, limit))
          e.end = it->second;
        else
          e.end = EndInFront(st, pos, e.end);
      }
      // Neither are those of an entry the scan took: it goes on behind them,
      // and behind the entry that follows where only its header's signature
      // is damaged.
      at = std::max(e.end, pos + 1);
      // (Such an entry ends where its data start, where the scan goes on.)
      inUnknownData = e.header->ExtentUnknown && e.header->CompressionMethod == 0 && e.end == skip;
      e.header->ScanEnd = e.end;
      takenBy.emplace_back(pos, e.header.get());
      found.push_back(std::move(e.header));
      if (const int64_t dir = DamagedDirectoryEnd(st, at, limit, takenBy); dir > at) {
        at = dir;
        continue;
      }
      if (const int64_t next = DamagedHeaderEnd(st, at, limit); next > at) {
        // A damaged directory record that gives that entry's extent knows
        // better than a guess from its header.
        const auto it = std::lower_bound(claimed.begin(), claimed.end(), std::make_pair(at, int64_t{0}));
        const int64_t behind = it != claimed.end() && it->first == at ? it->second : next;
        if (auto h = DamagedHeaderEntry(r, at, rd.mode)) {
          h->ScanEnd = behind;
          takenBy.emplace_back(at, h.get());
          found.push_back(std::move(h));
        }
        at = behind;
      }
    }
  } catch (ETooTangled&) {
    if (TMeter* m = CurrentMeter()) {
      m->StoppedAt = at;
      m->Settle();
    }
  }
  JudgeNames(st, found, makers);
  return found;
}

TStretches LooseStretchesOf(TMapReading& rd, const TSortedZip& entries, int64_t from, int64_t to, int64_t trailFrom) {
  TStretches loose;
  if (to <= from) return loose;
  // One header per entry, in archive order: a small buffer, so that
  // entries of some megabytes each do not make it read the archive whole.
  TScanReader r(rd.s, 8192);
  int64_t covered = from;
  bool descriptorMayFollow = false;
  const TZipHeaderInfo* before = nullptr;  // the entry whose bytes end at `covered`
  auto gap = [&](int64_t a, int64_t b) {
    if (b <= a) return;
    if (descriptorMayFollow) {
      // The data descriptor behind the entry before, in any of its forms:
      // where it gives that entry's CRC and sizes, the stretch starts
      // behind it; else a stretch of a descriptor's length is taken for
      // one whose bytes are damaged.
      const int64_t d =
          DescriptorAt(r, a, b, before->Crc32, before->GetCompressedSize(), before->GetUncompressedSize());
      if (d > 0) a += d;
      const int64_t n = b - a;
      if (n <= 0 || (d == 0 && (n == 12 || n == 16 || n == 20 || n == 24))) return;
    }
    loose.emplace_back(a, b - a);
  };
  for (int i = 0; i < entries.Count(); ++i) {
    ChargeCurrent(TMeter::kStep);
    if ((i & 63) == 0) rd.pump(false);
    const TZipHeaderInfo* h = entries.Header(i);
    if (h->LocalHeaderOfOther) continue;
    const int64_t at = static_cast<int64_t>(h->GetLocalHeaderOffset());
    int64_t end = at;
    if (h->ScanEnd >= 0) {
      end = h->ScanEnd;
    } else if (h->LocalDataStart >= 0) {
      end = h->ExtentUnknown
                ? h->LocalDataStart
                : h->LocalDataStart + static_cast<int64_t>(std::min<uint64_t>(h->GetCompressedSize(), INT64_MAX / 2));
    } else if (const uint8_t* p = r.At(at, 30); p && Get32Le(p) == LocalSignature) {
      const int64_t data = at + 30 + Get16Le(p + 26) + Get16Le(p + 28);
      end = h->ExtentUnknown ? data
                             : data + static_cast<int64_t>(std::min<uint64_t>(h->GetCompressedSize(), INT64_MAX / 2));
    }
    if (at >= to) break;
    if (at > covered) gap(covered, at);
    if (end > covered) {
      covered = end;
      descriptorMayFollow = h->HasDataDescriptor() && h->ScanEnd < 0;
      before = h;
    }
  }
  // Behind the last entry: a directory cut short, or records whose
  // signatures the damage took, are the directory's bytes.
  if (covered < to && !DirectoryRunAt(r, covered, r.Size())) gap(covered, to);
  const TStretches trail = TrailingStretches(r, trailFrom);
  loose.insert(loose.end(), trail.begin(), trail.end());
  return loose;
}

TStretches TrailingStretches(TScanReader& r, int64_t trailFrom) {
  TStretches loose;
  // Behind the end record and its comment: bytes no reader takes for the
  // archive's (another backup's entries appended behind it, say).
  // Zeros a writer padded the file with (to a whole block) held nothing.
  if (trailFrom >= 0 && trailFrom < r.Size()) {
    bool zeros = r.Size() - trailFrom <= (1 << 20);
    for (int64_t at = trailFrom; zeros && at < r.Size();) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(4096, r.Size() - at));
      const uint8_t* p = r.At(at, n);
      zeros = p && std::all_of(p, p + n, [](uint8_t c) { return c == 0; });
      at += static_cast<int64_t>(n);
    }
    if (!zeros) loose.emplace_back(trailFrom, r.Size() - trailFrom);
  }
  return loose;
}

TStretches TrailingStretches(TMapReading& rd, int64_t trailFrom) {
  TScanReader r(rd.s, 8192);
  return TrailingStretches(r, trailFrom);
}

int64_t NextRecordSignature(TMapReading& rd, int64_t from, int64_t end, std::vector<uint8_t>& buf) {
  constexpr int64_t kStep = 65536;
  buf.resize(kStep + 3);
  for (int64_t base = from; base + 4 <= end; base += kStep) {
    rd.pump(false);
    rd.s->Seek(base, soBeginning);
    const int64_t want = std::min<int64_t>(kStep + 3, end - base);
    const int64_t got = rd.s->Read(buf.data(), want);
    for (int64_t j = 0; j + 4 <= got; ++j)
      if (Get32Le(buf.data() + j) == CentralSignature) return base + j;
    if (got < want) break;
  }
  return -1;
}

}  // namespace kelnor::zipscan
