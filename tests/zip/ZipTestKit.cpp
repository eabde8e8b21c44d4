/*
 * Makes the bytes of zip archives in memory for tests, from ordinary ones to shapes that are
 * costly to read, and packs data with Shrink, Reduce and Implode. Entries filled in by Stored or
 * its streamed variants go to BuildZip, which lays out local parts, directory and end record. The
 * crafted shapes glue together LocalHeader output, hand-patched records and pieces cut from
 * BuildZip archives. The three legacy encoders first turn the input into codes or tokens and send
 * them through BitWriter. Nothing here keeps state between calls, and results come back as byte
 * vectors, so the same arguments give the same bytes.
 */
#include "ZipTestKit.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <queue>
#include <random>
#include <unordered_map>

namespace ztest {

namespace {

// Packs bits from the lowest bit of each byte upward, low bit of the value first. Put(1, 1) then
// Put(2, 3) leaves acc at 5: bit 0 from the first call, bit 2 from the middle bit of the second.
struct BitWriter {
  Bytes out;
  uint32_t acc = 0;
  int n = 0;
  void Put(uint32_t v, int bits) {
    for (int i = 0; i < bits; ++i) {
      acc |= ((v >> i) & 1u) << n;
      if (++n == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        n = 0;
      }
    }
  }
  // Pads the last partial byte with zero bits. The bytes stay in out, so a Put after this would go
  // on behind the padding.
  Bytes Finish() {
    if (n) out.push_back(static_cast<uint8_t>(acc));
    acc = 0;
    n = 0;
    return out;
  }
};

// Little-endian on any host, and whatever lies above 16 bits is dropped without notice: a count of
// 100000 is written as 34464.
void P16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void P32(Bytes& b, uint32_t v) {
  P16(b, v & 0xFFFF);
  P16(b, v >> 16);
}

}  // namespace

// The CRC-32 that zip uses, computed bit by bit without a table; it agrees with zlib's crc32,
// which StoredEndsBeforeTinyArchives uses instead. Empty input gives 0.
uint32_t Crc(const Bytes& b) {
  uint32_t c = 0xFFFFFFFF;
  for (uint8_t x : b) {
    c ^= x;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Fills in only these four fields and leaves the others at Entry's defaults. Callers that pack the
// data afterwards replace data and method but keep crc and size, which describe the unpacked
// content.
Entry Stored(const std::string& name, const Bytes& content) {
  Entry e;
  e.name = name;
  e.data = content;
  e.crc = Crc(content);
  e.size = content.size();
  return e;
}

// Each pass writes an entry's local part to z and its directory record to central, which is
// appended once all entries are placed. Offsets and sizes are cut to 32 bits and counts to 16; no
// zip64 records are made.
Bytes BuildZip(const std::vector<Entry>& entries, const std::string& comment) {
  Bytes z, central;
  for (const Entry& e : entries) {
    // Taken before the header is written, so it already counts the `after` bytes of the entries in
    // front.
    uint32_t offset = static_cast<uint32_t>(z.size());
    // A claimedCompressed of 0 or more replaces the packed size in the headers and the descriptor,
    // but the data written stay as they are, so an archive can state a size that differs from its
    // content.
    uint32_t csize = e.claimedCompressed >= 0 ? static_cast<uint32_t>(e.claimedCompressed)
                                              : static_cast<uint32_t>(e.data.size());
    // Bit 3 tells a reader that CRC and sizes follow the data. The local header then holds zeros
    // for them, while the directory record keeps the real values.
    uint16_t flags = static_cast<uint16_t>(e.flags | (e.descriptor ? 8 : 0));
    P32(z, 0x04034B50);
    P16(z, 20);
    P16(z, flags);
    P16(z, e.method);
    P32(z, e.dosTime);
    P32(z, e.descriptor ? 0 : e.crc);
    P32(z, e.descriptor ? 0 : csize);
    P32(z, e.descriptor ? 0 : static_cast<uint32_t>(e.size));
    P16(z, static_cast<uint32_t>(e.name.size()));
    P16(z, 0);
    z.insert(z.end(), e.name.begin(), e.name.end());
    z.insert(z.end(), e.data.begin(), e.data.end());
    if (e.descriptor) {
      P32(z, 0x08074B50);
      P32(z, e.crc);
      P32(z, csize);
      P32(z, static_cast<uint32_t>(e.size));
    }
    // No header or directory field counts these bytes; a reader going from one local entry to the
    // next meets them as strays.
    z.insert(z.end(), e.after.begin(), e.after.end());
    P32(central, 0x02014B50);
    P16(central, e.madeBy);
    P16(central, 20);
    P16(central, flags);
    P16(central, e.method);
    P32(central, e.dosTime);
    P32(central, e.crc);
    P32(central, csize);
    P32(central, static_cast<uint32_t>(e.size));
    P16(central, static_cast<uint32_t>(e.name.size()));
    P16(central, static_cast<uint32_t>(e.centralExtra.size()));
    P16(central, 0);
    P16(central, 0);
    P16(central, 0);
    P32(central, e.externalAttr);
    P32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
    central.insert(central.end(), e.centralExtra.begin(), e.centralExtra.end());
  }
  uint32_t cdOffset = static_cast<uint32_t>(z.size());
  z.insert(z.end(), central.begin(), central.end());
  P32(z, 0x06054B50);
  P16(z, 0);
  P16(z, 0);
  P16(z, static_cast<uint32_t>(entries.size()));
  P16(z, static_cast<uint32_t>(entries.size()));
  P32(z, static_cast<uint32_t>(central.size()));
  P32(z, cdOffset);
  P16(z, static_cast<uint32_t>(comment.size()));
  z.insert(z.end(), comment.begin(), comment.end());
  return z;
}

// Writes one size as both packed and unpacked, which suits stored data or a streamed entry whose
// sizes are left at zero. The data are the caller's to append.
Bytes LocalHeader(const std::string& name, uint16_t flags, uint16_t method, uint32_t crc, uint32_t size) {
  Bytes h;
  P32(h, 0x04034B50);
  P16(h, 20);
  P16(h, flags);
  P16(h, method);
  // A DOS date and time in one value: year 1980 + 40, month 6, day 15 in the upper half, midnight
  // in the lower.
  P32(h, (40u << 25) | (6u << 21) | (15u << 16));
  P32(h, crc);
  P32(h, size);
  P32(h, size);
  P16(h, static_cast<uint32_t>(name.size()));
  P16(h, 0);
  h.insert(h.end(), name.begin(), name.end());
  return h;
}

// Spoils the signature of the directory records but leaves the end record whole, so it still
// points at a directory that can no longer be recognised. z must hold an end record, since the
// search for it has no other stop.
void LoseDirectory(Bytes& z) {
  auto read32 = [&](size_t at) {
    return static_cast<uint32_t>(z[at] | z[at + 1] << 8 | z[at + 2] << 16) | static_cast<uint32_t>(z[at + 3]) << 24;
  };
  // An end record is 22 bytes without its comment, so this is the last place it can start; the
  // loop steps back over a comment if there is one.
  size_t end = z.size() - 22;
  while (read32(end) != 0x06054B50) --end;
  // Goes byte by byte rather than record by record, and stops before the end record.
  for (size_t at = read32(end + 16); at + 4 <= end; ++at)
    if (read32(at) == 0x02014B50) z[at] = 'X';
}

// Negative window bits ask zlib for a bare deflate stream without zlib header or checksum, the
// form zip entries hold. The output buffer has the size of deflateBound, so a single deflate call
// with Z_FINISH can take all input and end the stream.
Bytes RawDeflate(const Bytes& in, int level) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&zs, static_cast<uLong>(in.size())));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

namespace {
Bytes EntryA() {
  Bytes entry = LocalHeader("a.txt", 0, 0, Crc(ToBytes("a")), 1);
  entry.push_back('a');
  return entry;
}
}  // namespace

// One true entry, then headers that announce a descriptor which never comes. The size is tested
// before each piece, so the result may run past `bytes` by less than one header and its filler.
Bytes FalseStoredStreamed(size_t bytes) {
  Bytes z = EntryA();
  for (int i = 0; z.size() < bytes; ++i) {
    const Bytes h = LocalHeader("v" + std::to_string(i), 8, 0);
    z.insert(z.end(), h.begin(), h.end());
    // Neighbouring filler bytes differ by one (modulo 256), so no "PK" and hence no signature can
    // arise inside them.
    for (int k = 0; k < 40; ++k) z.push_back(static_cast<uint8_t>(i * 7 + k));
  }
  return z;
}

// The entries are nested in one another's data. The stream behind header 0 starts with a stored
// block holding header 1, then one holding header 2, and so on to the shared tail; the stream
// behind header 1 starts one block later. Each of the `deflated` streams is therefore valid and
// inflates to at least 16 MB, though the tail is in the file only once.
Bytes FalseDeflatedStreamed(int deflated) {
  Bytes z = EntryA();
  for (int i = 0; i < deflated; ++i) {
    const Bytes h = LocalHeader("d" + std::to_string(i), 8, 8);
    if (i > 0) {
      // A stored block (not the last) holding this header.
      z.push_back(0);
      // A stored block gives its length and then the length's complement, low byte first: a
      // 32-byte header gives 20 00 DF FF in hex. The fixed high bytes hold only while the header
      // stays under 256 bytes.
      z.push_back(static_cast<uint8_t>(h.size())), z.push_back(0);
      z.push_back(static_cast<uint8_t>(~h.size())), z.push_back(0xFF);
    }
    z.insert(z.end(), h.begin(), h.end());
  }
  // Ends the deflate stream that every header in front leads into; 16 MB of zeros pack into a
  // small fraction of that.
  const Bytes tail = RawDeflate(Bytes(16 << 20, 0));
  z.insert(z.end(), tail.begin(), tail.end());
  return z;
}

std::vector<SlowBackup> SlowBackups() {
  std::vector<Entry> many;
  many.reserve(100000);
  for (int i = 0; i < 100000; ++i)
    many.push_back(Stored("map/f" + std::to_string(i) + ".txt", ToBytes("inhoud " + std::to_string(i))));
  // The directory is spoiled after building, so the local entries stay intact and can be found
  // only by going through the file itself.
  Bytes lost = BuildZip(many);
  LoseDirectory(lost);
  std::vector<SlowBackup> out;
  out.push_back({"honderdduizend.zip", std::move(lost), 3});
  out.push_back({"vals_gestreamd.zip", FalseStoredStreamed(30u << 20), 1});
  out.push_back({"vals_inflate.zip", FalseDeflatedStreamed(100), 1});
  return out;
}

// ---- Honest backups whose reading once grew faster than the file --------------------

Bytes StrayBytesBetweenEntries(int n) {
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Entry e = Stored("map/r" + std::to_string(i) + ".txt", ToBytes("regel " + std::to_string(i) + "\r\n"));
    // Three bytes behind each entry's data. BuildZip takes offsets from the bytes already written,
    // so the directory still points at the right headers.
    e.after = ToBytes("\r\n\x1a");
    entries.push_back(std::move(e));
  }
  return BuildZip(entries);
}

namespace {
// The file cut short halfway into its directory.
Bytes CutInItsDirectory(Bytes z) {
  // The directory's offset lies 16 bytes into the 22-byte end record, thus 6 bytes from the end of
  // the file. This holds only for an archive without a comment.
  const uint32_t at = static_cast<uint32_t>(z[z.size() - 6] | z[z.size() - 5] << 8 | z[z.size() - 4] << 16) |
                      static_cast<uint32_t>(z[z.size() - 3]) << 24;
  // With a directory at 1000 in a file of 1500 bytes, 1250 are kept. The end record goes too, and
  // the last record kept is usually a broken one.
  z.resize(at + (z.size() - at) / 2);
  return z;
}
}  // namespace

Bytes LongNames(int n, bool cut) {
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string name = "lang/" + std::to_string(100000 + i) + "_";
    // Pads the name to exactly 4000 characters: "lang/100000_" is 12, the filler 3984, ".txt" 4.
    // The name stands in both the local header and the directory, so names make up nearly the
    // whole file.
    name += std::string(4000 - name.size() - 4, static_cast<char>('a' + i % 26)) + ".txt";
    entries.push_back(Stored(name, ToBytes("inhoud " + std::to_string(i))));
  }
  Bytes z = BuildZip(entries);
  return cut ? CutInItsDirectory(std::move(z)) : z;
}

Bytes LongPathsCut(int n) {
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(n));
  const std::string root = "Materiaal/Familie Verhoeven-Jansen/Brabant en Limburg/Doop-, trouw- en begraafboeken/";
  for (int i = 0; i < n; ++i) {
    std::string name = root + "Parochie " + std::to_string(i / 50) + " (1750-1811)/scan_" + std::to_string(i) + "_";
    // Pads each path to 190 characters. The part in front must not exceed 186, because the count
    // is unsigned. Fifty files in a row share a folder, so long prefixes repeat.
    name += std::string(190 - name.size() - 4, 'p') + ".jpg";
    entries.push_back(Stored(name, ToBytes("beeld " + std::to_string(i))));
  }
  return CutInItsDirectory(BuildZip(entries));
}

// ---- Crafted shapes whose reading once cost more than their bytes ----------------

namespace {

// Overwrites bytes in place and never grows the buffer; the caller must have made it long enough.
// ShapeAppend32 is the one that extends.
void ShapePut16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void ShapePut32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t ShapeRead32(const Bytes& b, size_t at) {
  // The top byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}
void ShapeAppend32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
// Where the directory of an archive BuildZip made (no comment) starts.
size_t DirectoryOffsetOf(const Bytes& z) { return ShapeRead32(z, z.size() - 22 + 16); }
Entry ShapeStreamed(const std::string& name, const Bytes& content) {
  Entry e = Stored(name, content);
  e.descriptor = true;
  return e;
}
Entry ShapeStreamedDeflated(const std::string& name, const Bytes& content) {
  Entry e = Stored(name, content);
  e.method = 8;
  // Only the data change: crc and size remain those Stored took from the unpacked content, as zip
  // requires.
  e.data = RawDeflate(content);
  e.descriptor = true;
  return e;
}

}  // namespace

// One stored entry, then n directory records one behind the other, the
// k-th of which holds in its comment an end record that names the
// (k/2)-th as its directory's start: each such directory's records run
// past its end record. No end record in the file's last 64 KB.
Bytes EndRecordsInRecordComments(int n) {
  const Bytes first = BuildZip({Stored("a.txt", ToBytes("a"))});
  // (Its local header and data, the archive's first bytes.)
  Bytes z(first.begin(), first.begin() + 30 + 5 + 1);
  // Where each record starts, so that a later end record can name an earlier one as its directory.
  std::vector<size_t> records;
  for (int k = 0; k < n; ++k) {
    const size_t at = z.size();
    records.push_back(at);
    const std::string name = "r" + std::to_string(k);
    Bytes r(46, 0);
    ShapePut32(r, 0, 0x02014B50);
    ShapePut16(r, 4, 20), ShapePut16(r, 6, 20);
    ShapePut16(r, 28, static_cast<uint16_t>(name.size()));
    // The comment is exactly one end record long, so the record and the end record inside it
    // finish at the same byte.
    ShapePut16(r, 32, 22);
    // Offset 1 is the second byte of the first entry's header, so no local header signature is
    // found there.
    ShapePut32(r, 42, 1);
    r.insert(r.end(), name.begin(), name.end());
    const size_t e = at + r.size();
    // For k = 5 this is record 2. Records 0 to 9 take 70 bytes each from offset 36, so dir is 176,
    // e is 434 and the stated directory size 258. For k = 0 the record names itself.
    const size_t dir = records[static_cast<size_t>(k / 2)];
    Bytes end(22, 0);
    ShapePut32(end, 0, 0x06054B50);
    ShapePut16(end, 8, 1), ShapePut16(end, 10, 1);
    ShapePut32(end, 12, static_cast<uint32_t>(e - dir));
    ShapePut32(end, 16, static_cast<uint32_t>(dir));
    r.insert(r.end(), end.begin(), end.end());
    z.insert(z.end(), r.begin(), r.end());
  }
  // An end record with the longest comment, 65535 bytes, starts at most 65557 bytes before the end
  // of the file; 70000 zeros keep the ones above out of that range.
  z.resize(z.size() + 70000, 0);
  return z;
}

// A stored entry written to a stream whose data hold n tiny whole
// archives, each followed by a descriptor that gives the data so far
// their length and CRC: n candidate ends, each with an archive behind it.
Bytes StoredEndsBeforeTinyArchives(int n) {
  Bytes z = LocalHeader("s.bin", 8, 0);
  const size_t dataStart = z.size();
  const Bytes tiny = BuildZip({Stored("x", ToBytes("x"))});
  // Carried along from piece to piece, so n descriptors cost one pass over the data instead of n
  // passes from its start.
  uLong crc = crc32(0, nullptr, 0);
  for (int k = 0; k < n; ++k) {
    const size_t from = z.size();
    z.insert(z.end(), tiny.begin(), tiny.end());
    crc = crc32(crc, z.data() + from, static_cast<uInt>(z.size() - from));
    // Measured before the descriptor is appended, because a descriptor does not count itself. The
    // tiny archive is 101 bytes, so the first length is 101 and the second 101 + 16 + 101 = 218.
    const uint32_t length = static_cast<uint32_t>(z.size() - dataStart);
    ShapeAppend32(z, 0x08074B50);
    ShapeAppend32(z, static_cast<uint32_t>(crc));
    ShapeAppend32(z, length);
    ShapeAppend32(z, length);
    // For the next candidate end this descriptor is part of the data, so its 16 bytes go into the
    // CRC as well.
    crc = crc32(crc, z.data() + z.size() - 16, 16);
  }
  return z;
}

// A deflated entry written to a stream whose data are `blocks` empty
// blocks of fixed codes (ten bits each) and a last one, and its
// descriptor; no directory.
Bytes EmptyDeflateBlocks(size_t blocks) {
  Bytes z = LocalHeader("leeg.bin", 8, 8);
  const size_t dataStart = z.size();
  uint32_t acc = 0;
  int bits = 0;
  // Low bits first, as deflate wants. Fewer than 8 bits wait in acc between calls, so the small
  // values put here cannot overflow it.
  auto put = [&](uint32_t v, int n) {
    acc |= v << bits;
    bits += n;
    while (bits >= 8) {
      z.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < blocks; ++i) put(2, 3), put(0, 7);  // not last, fixed codes; end of block
  // The value 3 is the last-block bit plus the type for fixed codes. With `blocks` at 3 there are
  // four blocks, 40 bits, exactly 5 bytes and no padding.
  put(3, 3), put(0, 7);                                      // the last
  if (bits) put(0, 8 - bits);
  const uint32_t packed = static_cast<uint32_t>(z.size() - dataStart);
  ShapeAppend32(z, 0x08074B50);
  // The stream unpacks to nothing, so CRC and unpacked size are both 0 and only the packed size
  // counts.
  ShapeAppend32(z, 0);
  ShapeAppend32(z, packed);
  ShapeAppend32(z, 0);
  return z;
}

// A soup of structures at random (its bytes about `bytes`): whole and
// streamed entries stored and deflated, directory records chained and
// lone, end records in records' and in archives' comments, descriptors
// of the bytes in front, whole tiny archives, and plain bytes; no end
// record in the file's last 64 KB (a tenth of the bytes are zeros at the
// end). The same seed gives the same soup.
Bytes StructureSoup(uint32_t seed, size_t bytes) {
  const size_t zeros = std::max<size_t>(bytes / 10, 70000);
  // The zeros are part of `bytes`, which must be at least 70000: the subtraction is unsigned and
  // would wrap to a huge target.
  bytes -= zeros;
  std::mt19937 rng(seed);
  // The standard fixes the numbers mt19937 yields but not those of its distributions, so a plain
  // remainder keeps a seed's soup the same on each platform. Adding, dropping or reordering a pick
  // changes everything after it for a given seed.
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto content = [&](size_t n) {
    Bytes b(n);
    // About a quarter of the bytes are 'P', the first byte of the zip signatures, so a scan for
    // signatures stops often on plain data.
    for (auto& c : b) c = static_cast<uint8_t>(pick(4) == 0 ? 'P' : pick(256));
    return b;
  };
  Bytes z;
  std::vector<size_t> records, locals;
  for (int i = 0; z.size() < bytes; ++i) {
    const std::string name = "s" + std::to_string(i) + ".bin";
    switch (pick(8)) {
      case 0: {  // a whole entry, stored or deflated
        locals.push_back(z.size());
        Entry e = Stored(name, content(pick(2000)));
        if (pick(2)) e = ShapeStreamedDeflated(name, e.data);
        const Bytes one = BuildZip({e});
        // Cutting at the directory's offset keeps header, data and, if streamed, the descriptor,
        // without directory or end record.
        z.insert(z.end(), one.begin(), one.begin() + static_cast<long>(DirectoryOffsetOf(one)));
        break;
      }
      case 1: {  // a stored streamed entry, its descriptor behind
        locals.push_back(z.size());
        const Bytes data = content(pick(3000));
        const Bytes one = BuildZip({ShapeStreamed(name, data)});
        z.insert(z.end(), one.begin(), one.begin() + static_cast<long>(DirectoryOffsetOf(one)));
        break;
      }
      case 2: {  // a directory record, pointing at a header made before
        records.push_back(z.size());
        Bytes r(46, 0);
        ShapePut32(r, 0, 0x02014B50);
        ShapePut16(r, 4, 20), ShapePut16(r, 6, 20);
        ShapePut16(r, 28, static_cast<uint16_t>(name.size()));
        // Any header so far may be chosen, so several records can share one. CRC and sizes stay
        // zero and the name is this record's own, so it need not agree with the header.
        ShapePut32(r, 42, locals.empty() ? 0 : static_cast<uint32_t>(locals[pick(static_cast<uint32_t>(locals.size()))]));
        r.insert(r.end(), name.begin(), name.end());
        z.insert(z.end(), r.begin(), r.end());
        break;
      }
      case 3: {  // an end record naming a record made before, in a comment
        Bytes r(46, 0);
        ShapePut32(r, 0, 0x02014B50);
        ShapePut16(r, 28, 1), ShapePut16(r, 32, 22);
        r.push_back('c');
        const size_t e = z.size() + r.size();
        // Chosen before this record is added to the list, so it never names itself; with no record
        // yet it names the start of the soup.
        const size_t dir = records.empty() ? 0 : records[pick(static_cast<uint32_t>(records.size()))];
        Bytes end(22, 0);
        ShapePut32(end, 0, 0x06054B50);
        ShapePut16(end, 8, 1), ShapePut16(end, 10, 1);
        ShapePut32(end, 12, static_cast<uint32_t>(e - dir));
        ShapePut32(end, 16, static_cast<uint32_t>(dir));
        r.insert(r.end(), end.begin(), end.end());
        records.push_back(z.size());
        z.insert(z.end(), r.begin(), r.end());
        break;
      }
      case 4: {  // a descriptor of the bytes behind the last header
        // Before the first header is made, the descriptor covers the whole soup so far.
        const size_t from = locals.empty() ? 0 : locals.back() + 30;
        const size_t from2 = std::min(from, z.size());
        const Bytes data(z.begin() + static_cast<long>(from2), z.end());
        ShapeAppend32(z, 0x08074B50);
        ShapeAppend32(z, Crc(data));
        ShapeAppend32(z, static_cast<uint32_t>(data.size()));
        ShapeAppend32(z, static_cast<uint32_t>(data.size()));
        break;
      }
      case 5: {  // a tiny whole archive
        const Bytes tiny = BuildZip({Stored(name, content(pick(50)))});
        z.insert(z.end(), tiny.begin(), tiny.end());
        break;
      }
      case 6: {  // a header alone, streamed, of either method
        const Bytes h = LocalHeader(name, 8, pick(2) ? 8 : 0);
        locals.push_back(z.size());
        z.insert(z.end(), h.begin(), h.end());
        break;
      }
      default: {
        const Bytes b = content(pick(500));
        z.insert(z.end(), b.begin(), b.end());
      }
    }
  }
  z.resize(z.size() + zeros, 0);
  return z;
}

// ---- Shrink: LZW with code growth and partial clearing ----------------------------

Bytes ShrinkEncode(const Bytes& d, int clearEvery) {
  // A negative clearEvery never clears the table, 0 clears only when it is full, and a positive
  // value also clears after each clearEvery codes sent.
  if (d.empty()) return {};
  // Codes have at most 13 bits. 0 to 255 are the single bytes, 256 introduces a command, and
  // strings start at 257.
  const int kCodes = 8192;
  // A string is its parent code plus one last byte; a parent of -1 marks a free slot. dict is the
  // reverse lookup and must be kept in step with both arrays.
  std::vector<int> parent(kCodes, -1);
  std::vector<uint8_t> value(kCodes, 0);
  std::map<std::pair<int, int>, int> dict;
  BitWriter w;
  int codeSize = 9, lastFree = 256, emitted = 0;
  auto emit = [&](int code) {
    // Code 512 does not fit in 9 bits: 256 and 1 are sent in 9 bits, then 512 itself in 10. The
    // command must use the old width, as the decoder widens only after reading it. The width never
    // shrinks, not even after a clear.
    while (code >= (1 << codeSize)) {
      w.Put(256, codeSize);
      w.Put(1, codeSize);
      ++codeSize;
    }
    w.Put(static_cast<uint32_t>(code), codeSize);
    ++emitted;
  };
  // A code whose parent is itself (made when the code just sent was freed
  // and then took its own slot) stands for no string: it is never sent and
  // never matched.
  auto rebuild = [&]() {
    dict.clear();
    for (int k = 257; k < kCodes; ++k)
      if (parent[k] != -1 && parent[k] != k) dict[{parent[k], value[k]}] = k;
  };
  auto partialClear = [&]() {
    w.Put(256, codeSize);
    w.Put(2, codeSize);
    // Children are noted before anything is freed, so one clear takes only the outermost strings.
    // If 257 is "ab" and 258 is 257 plus "c", this clear frees 258 and leaves 257 for the next. A
    // code that is its own parent counts as its own child and stays taken.
    std::vector<bool> hasChild(kCodes, false);
    for (int k = 257; k < kCodes; ++k)
      if (parent[k] > 256) hasChild[parent[k]] = true;
    for (int k = 257; k < kCodes; ++k)
      if (!hasChild[k]) parent[k] = -1;
    rebuild();
    // Freed slots may lie anywhere, so the search has to start over at 257.
    lastFree = 256;
  };
  auto nextSlot = [&]() {
    // Looking only beyond the last slot taken is enough, because slots come free only in
    // partialClear, which resets lastFree. A result of kCodes means the table is full.
    int s = lastFree + 1;
    while (s < kCodes && parent[s] != -1) ++s;
    return s;
  };
  // The rule the established decoders follow: after each code sent, the
  // string sent plus the next byte takes the lowest free slot, also when a
  // partial clear (sent when the table is full) has just freed the code
  // sent. The table is never allowed to run full without a clear.
  int cur = d[0];
  for (size_t i = 1; i < d.size(); ++i) {
    int c = d[i];
    auto it = dict.find({cur, c});
    if (it != dict.end()) {
      cur = it->second;
      continue;
    }
    emit(cur);
    // Comes after the code is sent and before a slot is taken, the order in which the decoder sees
    // the command. The clear may free cur itself, and the slot found next can then be cur.
    if (clearEvery >= 0 && (nextSlot() >= kCodes || (clearEvery && emitted % clearEvery == 0))) partialClear();
    int s = nextSlot();
    if (s >= kCodes) {
      cur = c;  // never clearing: the table stays full
      continue;
    }
    parent[s] = cur;
    value[s] = static_cast<uint8_t>(c);
    if (s != cur) dict[{cur, c}] = s;
    lastFree = s;
    cur = c;
  }
  // The last string has no byte after it, so it is sent without a new table entry.
  emit(cur);
  return w.Finish();
}

// ---- Reduce: escape-coded copies, then follower-set coding -------------------------

Bytes ReduceEncode(const Bytes& d, int factor, int maxFollowers) {
  // The factor (1 to 4) divides one byte between length and distance. Factor 1 gives 7 length bits
  // and distances up to 512; factor 4 gives 4 length bits and distances up to 4096. maxLen is what
  // the length bits plus one extra byte can express.
  const int lenMask = 0x7F >> (factor - 1);
  const int maxDist = ((1 << factor) - 1) * 256 + 256;
  const int maxLen = 3 + lenMask + 255;
  Bytes s;
  std::unordered_map<uint32_t, std::vector<size_t>> chains;
  size_t n = d.size();
  auto key = [&](size_t i) { return static_cast<uint32_t>(d[i] | d[i + 1] << 8 | d[i + 2] << 16); };
  size_t i = 0;
  while (i < n) {
    int bestLen = 0;
    size_t bestDist = 0;
    if (i + 3 <= n) {
      auto& v = chains[key(i)];
      int tries = 0;
      // Newest positions first, so at equal length the shortest distance wins, and once one is too
      // far the rest are too. The 32 tries bound the work on repetitive input.
      for (auto it = v.rbegin(); it != v.rend() && tries < 32; ++it, ++tries) {
        size_t dist = i - *it;
        if (dist > static_cast<size_t>(maxDist)) break;
        int len = 0;
        while (i + len < n && len < maxLen && d[*it + len] == d[i + len]) ++len;
        size_t D = dist - 1;
        int L = len - 3;
        // A 3-byte copy from a distance of 256 or less would give a V of 0, and 144 followed by 0
        // already stands for a literal 144.
        if (len >= 3 && !((D >> 8) == 0 && L == 0) && len > bestLen) {
          bestLen = len;
          bestDist = dist;
        }
      }
    }
    size_t step = bestLen >= 3 ? static_cast<size_t>(bestLen) : 1;
    if (bestLen >= 3) {
      size_t D = bestDist - 1;
      int L = bestLen - 3;
      // With factor 2, distance 301 and length 13, D is 300 and L is 10: V is 1 << 6 | 10 = 74,
      // and the copy becomes 144, 74, 44.
      int V = static_cast<int>((D >> 8) << (8 - factor)) | std::min(L, lenMask);
      s.push_back(144);
      s.push_back(static_cast<uint8_t>(V));
      // A full length field announces an extra byte, so that byte is needed even when it is 0.
      if (L >= lenMask) s.push_back(static_cast<uint8_t>(L - lenMask));
      s.push_back(static_cast<uint8_t>(D & 0xFF));
    } else if (d[i] == 144) {
      s.push_back(144);
      s.push_back(0);
    } else {
      s.push_back(d[i]);
    }
    // Positions inside a copy are entered too, so later matches can start in the middle of it.
    for (size_t k = i; k < i + step; ++k)
      if (k + 3 <= n) chains[key(k)].push_back(k);
    i += step;
  }
  // Follower sets: the most frequent successors of each byte.
  std::vector<std::vector<int>> freq(256, std::vector<int>(256, 0));
  // The byte before the first counts as 0. The coding loop below starts the same way, as the
  // decoder must.
  int last = 0;
  for (uint8_t c : s) {
    ++freq[last][c];
    last = c;
  }
  std::vector<std::vector<int>> sets(256);
  for (int j = 0; j < 256; ++j) {
    std::vector<int> cand;
    for (int c = 0; c < 256; ++c)
      if (freq[j][c]) cand.push_back(c);
    std::stable_sort(cand.begin(), cand.end(), [&](int a, int b) { return freq[j][a] > freq[j][b]; });
    // maxFollowers must be at most 63, since the set's size is written in 6 bits. On a tie the
    // lower byte value stays in front, because cand starts in ascending order and the sort is
    // stable.
    if (static_cast<int>(cand.size()) > maxFollowers) cand.resize(maxFollowers);
    sets[j] = cand;
  }
  BitWriter w;
  // The format stores the sets from byte 255 down to 0.
  for (int j = 255; j >= 0; --j) {
    w.Put(static_cast<uint32_t>(sets[j].size()), 6);
    for (int c : sets[j]) w.Put(static_cast<uint32_t>(c), 8);
  }
  auto bitsFor = [](int k) {
    // Bits for an index into k followers, at least one: 1 or 2 give 1, 3 gives 2, 5 gives 3.
    int b = 1;
    while ((1 << b) < k) ++b;
    return b;
  };
  last = 0;
  for (uint8_t c : s) {
    const auto& set = sets[last];
    // Each byte that has a successor gets a follower above, so this is reached only when
    // maxFollowers is 0. No flag bit is sent then.
    if (set.empty()) {
      w.Put(c, 8);
    } else {
      auto it = std::find(set.begin(), set.end(), c);
      if (it != set.end()) {
        w.Put(0, 1);
        w.Put(static_cast<uint32_t>(it - set.begin()), bitsFor(static_cast<int>(set.size())));
      } else {
        w.Put(1, 1);
        w.Put(c, 8);
      }
    }
    last = c;
  }
  return w.Finish();
}

// ---- Implode: Shannon-Fano coded literals, lengths and distances --------------------

namespace {

std::vector<int> CodeLengths(const std::vector<int>& freq, bool flat) {
  int n = static_cast<int>(freq.size());
  // 256 codes of 8 bits or 64 codes of 6 bits fill the code space exactly.
  int flatLen = n == 256 ? 8 : 6;
  std::vector<int> lens(n, flatLen);
  if (flat) return lens;
  // Huffman lengths over freq + 1, so every symbol has a code.
  struct Node {
    int64_t w;
    int left, right;
  };
  // The first n nodes are the leaves in symbol order, so a leaf's index is its symbol; joined
  // nodes come behind. Equal weights are ordered by index in the queue, which keeps the lengths
  // reproducible.
  std::vector<Node> nodes;
  using QE = std::pair<int64_t, int>;
  std::priority_queue<QE, std::vector<QE>, std::greater<QE>> q;
  for (int i = 0; i < n; ++i) {
    nodes.push_back({freq[i] + 1, -1, -1});
    q.push({freq[i] + 1, i});
  }
  while (q.size() > 1) {
    auto a = q.top();
    q.pop();
    auto b = q.top();
    q.pop();
    nodes.push_back({a.first + b.first, a.second, b.second});
    q.push({a.first + b.first, static_cast<int>(nodes.size()) - 1});
  }
  std::vector<std::pair<int, int>> stack{{q.top().second, 0}};
  while (!stack.empty()) {
    auto [id, depth] = stack.back();
    stack.pop_back();
    if (nodes[id].left < 0) {
      lens[id] = depth;
    } else {
      stack.push_back({nodes[id].left, depth + 1});
      stack.push_back({nodes[id].right, depth + 1});
    }
  }
  // WriteTree has 4 bits for a length less one, so 17 or more cannot be stored; very skewed counts
  // fall back to flat codes.
  if (*std::max_element(lens.begin(), lens.end()) > 16) return std::vector<int>(n, flatLen);
  return lens;
}

// Codes by symbol, with their bits reversed: BitWriter sends the low bit first, while the decoder
// needs a code's top bit first.
struct SFCode {
  std::vector<uint32_t> rev;
  std::vector<int> len;
};

SFCode MakeCodes(const std::vector<int>& lens) {
  int n = static_cast<int>(lens.size());
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lens[a] < lens[b]; });
  SFCode c;
  c.rev.assign(n, 0);
  c.len = lens;
  uint32_t code = 0, inc = 0;
  int lastLen = 0;
  // Codes are handed out from the longest to the shortest, and among equals from the highest
  // symbol down. Lengths {1, 2, 2} give symbol 2 the code 00, symbol 1 the code 01 and symbol 0
  // the code 1. They are held left-aligned in 16 bits, so the step for a length is 1 << (16 -
  // len).
  for (int i = n - 1; i >= 0; --i) {
    int sym = order[i], len = lens[sym];
    // Adds the step of the previous code, so it must come before inc changes to the new length.
    code += inc;
    if (len != lastLen) {
      lastLen = len;
      inc = 1u << (16 - len);
    }
    uint32_t r = 0;
    for (int b = 0; b < len; ++b)
      if (code & (1u << (15 - b))) r |= 1u << b;
    c.rev[sym] = r;
  }
  return c;
}

void WriteTree(BitWriter& w, const std::vector<int>& lens) {
  Bytes rle;
  size_t i = 0;
  while (i < lens.size()) {
    size_t j = i;
    while (j < lens.size() && lens[j] == lens[i] && j - i < 16) ++j;
    // The high half is the run less one, the low half the length less one, so lengths must be 1 to
    // 16. A flat tree of 64 sixes becomes four bytes of 0xF5.
    rle.push_back(static_cast<uint8_t>(((j - i - 1) << 4) | (lens[i] - 1)));
    i = j;
  }
  w.Put(static_cast<uint32_t>(rle.size() - 1), 8);
  for (uint8_t b : rle) w.Put(b, 8);
}

}  // namespace

Bytes ImplodeEncode(const Bytes& d, bool window8k, bool literalTree, bool flatTrees) {
  // The shortest length the format can express, which the length code counts from. Without a
  // literal tree it is 2, but matches are found by three-byte keys, so no copy shorter than 3 is
  // made.
  const int minMatch = literalTree ? 3 : 2;
  const int lowBits = window8k ? 7 : 6;
  const size_t window = window8k ? 8192 : 4096;
  const int maxLen = minMatch + 63 + 255;
  struct Tok {
    bool lit;
    uint8_t c;
    int len;
    size_t dist;
  };
  // The trees precede the data in the stream and depend on how often each symbol occurs, so all
  // tokens are gathered before a bit is written.
  std::vector<Tok> toks;
  std::unordered_map<uint32_t, std::vector<size_t>> chains;
  size_t n = d.size();
  auto key = [&](size_t i) { return static_cast<uint32_t>(d[i] | d[i + 1] << 8 | d[i + 2] << 16); };
  size_t i = 0;
  while (i < n) {
    int bestLen = 0;
    size_t bestDist = 0;
    if (i + 3 <= n) {
      auto& v = chains[key(i)];
      int tries = 0;
      for (auto it = v.rbegin(); it != v.rend() && tries < 32; ++it, ++tries) {
        size_t dist = i - *it;
        // The window bounds the upper distance part: 8191 >> 7 and 4095 >> 6 are both 63, the last
        // symbol of the distance tree.
        if (dist > window) break;
        int len = 0;
        while (i + len < n && len < maxLen && d[*it + len] == d[i + len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestDist = dist;
        }
      }
    }
    size_t step = 1;
    if (bestLen >= 3) {
      toks.push_back({false, 0, bestLen, bestDist});
      step = static_cast<size_t>(bestLen);
    } else {
      toks.push_back({true, d[i], 0, 0});
    }
    for (size_t k = i; k < i + step; ++k)
      if (k + 3 <= n) chains[key(k)].push_back(k);
    i += step;
  }
  std::vector<int> litF(256, 0), lenF(64, 0), distF(64, 0);
  for (const Tok& t : toks) {
    if (t.lit) {
      ++litF[t.c];
    } else {
      // 63 stands for all lengths from there on; the rest goes into an extra byte. This must match
      // the split in the writing loop below.
      ++lenF[std::min(t.len - minMatch, 63)];
      ++distF[(t.dist - 1) >> lowBits];
    }
  }
  auto litL = CodeLengths(litF, flatTrees), lenL = CodeLengths(lenF, flatTrees), distL = CodeLengths(distF, flatTrees);
  SFCode litC = MakeCodes(litL), lenC = MakeCodes(lenL), distC = MakeCodes(distL);
  BitWriter w;
  if (literalTree) WriteTree(w, litL);
  WriteTree(w, lenL);
  WriteTree(w, distL);
  for (const Tok& t : toks) {
    if (t.lit) {
      w.Put(1, 1);
      if (literalTree)
        w.Put(litC.rev[t.c], litC.len[t.c]);
      else
        w.Put(t.c, 8);
    } else {
      w.Put(0, 1);
      size_t D = t.dist - 1;
      // The low bits go out plain, the rest through the distance tree. With the 8K window,
      // distance 1000 gives D = 999: low bits 103, upper part 7.
      w.Put(static_cast<uint32_t>(D & ((1u << lowBits) - 1)), lowBits);
      int hi = static_cast<int>(D >> lowBits);
      w.Put(distC.rev[hi], distC.len[hi]);
      int L = t.len - minMatch;
      // At L = 63 the extra byte is sent as 0. maxLen keeps L at 318 or less, so the extra byte is
      // at most 255.
      if (L >= 63) {
        w.Put(lenC.rev[63], lenC.len[63]);
        w.Put(static_cast<uint32_t>(L - 63), 8);
      } else {
        w.Put(lenC.rev[L], lenC.len[L]);
      }
    }
  }
  return w.Finish();
}

}  // namespace ztest
