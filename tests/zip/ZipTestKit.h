// Test helpers: a small archive builder for crafted archives, and encoders
// for the old methods (shrink, reduce, implode) whose output the engine's
// decoders must turn back into the original bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztest {

using Bytes = std::vector<uint8_t>;

struct Entry {
  std::string name;          // stored name, "/" separators
  uint16_t method = 0;
  uint16_t flags = 0;
  Bytes data;                // the bytes as stored (compressed)
  uint32_t crc = 0;
  uint64_t size = 0;         // uncompressed size
  uint32_t dosTime = (40u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5);
  uint32_t externalAttr = 0x20;
  uint16_t madeBy = 0x0B14;  // keeps names from code-page conversion
  // When set, the compressed size recorded in the headers (to fake damage).
  int64_t claimedCompressed = -1;
  // Written with a data descriptor (flag bit 3, zeros in the local header).
  bool descriptor = false;
  // Extra field of the central header.
  Bytes centralExtra;
  // Bytes that stand behind the entry (its data and descriptor), in no
  // entry: a writer's stray bytes.
  Bytes after;
};

uint32_t Crc(const Bytes& b);
Bytes ToBytes(const std::string& s);
// A stored entry of the given content.
Entry Stored(const std::string& name, const Bytes& content);
Bytes BuildZip(const std::vector<Entry>& entries, const std::string& comment = std::string());
// A local header alone: flag bit 3 set gives zeros for CRC and sizes.
Bytes LocalHeader(const std::string& name, uint16_t flags, uint16_t method, uint32_t crc = 0, uint32_t size = 0);
// Every directory record's signature damaged: none can be read.
void LoseDirectory(Bytes& z);
// Raw deflate (no zlib header), as archives store it.
Bytes RawDeflate(const Bytes& in, int level = 9);

// One whole stored entry "a.txt" holding "a", followed by false streamed
// headers: stored ones with 40 bytes of data each and no descriptor behind
// any, up to `bytes` in all; or `deflated` deflated ones, each in a stored
// block of the one before, over one deflate stream of 16 MB of zeros.
Bytes FalseStoredStreamed(size_t bytes);
Bytes FalseDeflatedStreamed(int deflated);

// Damaged backups whose reading does much work between two turns of the
// window, each of a kind: a hundred thousand small stored files whose
// directory records lost their signatures; 30 MB of stored streamed
// headers with no descriptor behind any; a hundred deflated streamed
// headers, each in a stored block of the one before, over 16 MB of zeros.
// With how many of their first entries a restore takes.
struct SlowBackup {
  std::string name;
  Bytes bytes;
  int restore;
};
std::vector<SlowBackup> SlowBackups();

// Crafted shapes whose reading once cost more than their bytes (the
// meter's growth test reads each at two sizes; bench_recovery prints the
// meter's peak on each at a size a user met):
// - one stored entry, then n directory records one behind the other, the
//   k-th holding in its comment an end record that names the (k/2)-th as
//   its directory's start (no end record in the last 64 KB);
// - a stored entry written to a stream whose data hold n tiny whole
//   archives, each followed by a descriptor of the data so far;
// - a deflated entry written to a stream of `blocks` empty fixed-code
//   blocks and a last one, and its descriptor; no directory;
// - a soup of structures at random, about `bytes` long: whole and
//   streamed entries stored and deflated, directory records chained and
//   lone, end records in comments, descriptors of the bytes in front,
//   tiny whole archives and plain bytes, a tenth zeros at the end (the
//   same seed gives the same soup).
Bytes EndRecordsInRecordComments(int n);
Bytes StoredEndsBeforeTinyArchives(int n);
Bytes EmptyDeflateBlocks(size_t blocks);
Bytes StructureSoup(uint32_t seed, size_t bytes);

// Shapes of honest backups whose reading once grew faster than the file:
// - an intact backup of n one-line files with 3 stray bytes behind each
//   entry (the account of the loose bytes reads every header);
// - n entries whose names are 4,000 bytes long, whole or cut short in the
//   middle of the directory;
// - n entries in folders of realistic paths of 190 characters, cut short
//   in the middle of the directory.
Bytes StrayBytesBetweenEntries(int n);
Bytes LongNames(int n, bool cut);
Bytes LongPathsCut(int n);

// clearEvery > 0 sends a partial clear after that many codes as well;
// clearEvery < 0 never clears and stops adding codes when the table is full
// (a stream the established decoders reject).
Bytes ShrinkEncode(const Bytes& data, int clearEvery = 0);
Bytes ReduceEncode(const Bytes& data, int factor, int maxFollowers);
Bytes ImplodeEncode(const Bytes& data, bool window8k, bool literalTree, bool flatTrees);

}  // namespace ztest
