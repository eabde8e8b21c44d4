// The walk over a metafile's records that comes before any system call
// sees them: the system's playback trusts every count, offset and size a
// record declares, and a record that lies makes it read (or write) far
// beyond the record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelnor {

// What a walk over a metafile found.
struct TMetafileWalk {
  int64_t records = 0;  // walked, the end record included
  // Records that paint (lines, shapes, fills, text, pictures): each can
  // cover the whole picture when played.
  int64_t paints = 0;
  // Of those, flood fills: the system follows the colour pixel by pixel,
  // several times slower than a fill of the same area.
  int64_t floodFills = 0;
};

// Walks an enhanced metafile (data from its header record to the end):
// every record's size within the file and a multiple of four, the first a
// header and the last an end record, and every count, offset, size and
// object index a record declares within the record (and the header's
// object table). Raises EInvalidGraphic with a Dutch message naming the
// record where one does not hold.
TMetafileWalk WalkEnhMetafile(const uint8_t* data, size_t size);

// The same for a Windows metafile (from its 18-byte header on, without the
// placeable header some files start with).
TMetafileWalk WalkWinMetafile(const uint8_t* data, size_t size);

}  // namespace kelnor
