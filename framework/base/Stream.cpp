/*
 * Moves bytes between buffers and three kinds of storage: an open Windows handle, a growing block
 * of memory and a module's resource. Read and Write may move fewer bytes than asked; ReadBuffer,
 * WriteBuffer and CopyFrom turn that into an exception. The memory streams share one pointer, size
 * and position: the derived class supplies the block through SetPointer, and the common Read and
 * Seek work on it. The pointer must be set anew whenever the block moves.
 */
#include "Stream.h"

#include <algorithm>
#include <cstring>

#include "Files.h"
#include "SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TStream, TObject)
KELNOR_IMPLEMENT(THandleStream, TStream)
KELNOR_IMPLEMENT(TFileStream, THandleStream)
KELNOR_IMPLEMENT(TCustomMemoryStream, TStream)
KELNOR_IMPLEMENT(TMemoryStream, TCustomMemoryStream)
KELNOR_IMPLEMENT(EResNotFound, Exception)
KELNOR_IMPLEMENT(TResourceStream, TCustomMemoryStream)

// ---- TStream ---------------------------------------------------------------------------

int64_t TStream::Size() {
  // Found by seeking to the end and back, so the position is the same afterwards.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream* source, int64_t count) {
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  const int64_t result = count;
  // At most 61440 bytes go through the buffer at a time: 100000 bytes take one pass of 61440 and
  // one of 38560. What earlier passes wrote stays written if a later one throws.
  constexpr int64_t kMaxBuffer = 0xF000;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kMaxBuffer)));
  while (count > 0) {
    int64_t n = std::min(count, kMaxBuffer);
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return result;
}

// ---- THandleStream -----------------------------------------------------------------------

int64_t THandleStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (total < count) {
    // ReadFile counts in a 32-bit DWORD, so a larger request is split into chunks of 0x40000000
    // bytes; 3 GiB take three calls.
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - total, 0x40000000));
    DWORD done = 0;
    // Failure gives -1 only when nothing was read before it; after a good chunk the bytes so far
    // are returned.
    if (!ReadFile(handle_, p + total, chunk, &done, nullptr)) return total == 0 ? -1 : total;
    total += done;
    if (done < chunk) break;
  }
  return total;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  int64_t total = 0;
  while (total < count) {
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - total, 0x40000000));
    DWORD done = 0;
    if (!WriteFile(handle_, p + total, chunk, &done, nullptr)) return total == 0 ? -1 : total;
    total += done;
    if (done < chunk) break;
  }
  return total;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  DWORD method = origin == soBeginning ? FILE_BEGIN : origin == soCurrent ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(handle_, distance, &result, method)) return -1;
  return result.QuadPart;
}

void THandleStream::SetSize(int64_t size) {
  // SetEndOfFile cuts or extends the file at its current pointer, so the pointer moves first and
  // stays at the new end.
  Seek(size, soBeginning);
  if (!SetEndOfFile(handle_)) RaiseLastOSError();
}

// ---- TFileStream --------------------------------------------------------------------------

TFileStream::TFileStream(const AnsiString& fileName, unsigned mode)
    : THandleStream(INVALID_HANDLE_VALUE), fileName_(fileName) {
  // fmCreate is compared whole before the bits are taken apart: its low two bits give access 3,
  // for which the table below has no entry.
  if (mode == fmCreate) {
    handle_ = CreateFileW(WidePathOf(fileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
      throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(GetLastError()));
    return;
  }
  static const DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static const DWORD kShare[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  unsigned access = mode & 3;
  // fmOpenRead | fmShareDenyWrite is 0x20: access 0 and share 2, so GENERIC_READ with
  // FILE_SHARE_READ.
  unsigned share = (mode & 0xF0) >> 4;
  // A value outside the tables opens nothing; the error code set here supplies the message thrown
  // below.
  if (access <= 2 && share <= 4)
    handle_ = CreateFileW(WidePathOf(fileName).c_str(), kAccess[access], kShare[share], nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  else
    SetLastError(ERROR_INVALID_PARAMETER);
  if (handle_ == INVALID_HANDLE_VALUE)
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(GetLastError()));
}

TFileStream::~TFileStream() {
  // A plain THandleStream leaves its handle to the caller; this class opened its own and closes
  // it.
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// ---- TCustomMemoryStream --------------------------------------------------------------------

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
  if (position_ < 0 || count <= 0) return 0;
  // Seek does not check its result, so the position may lie past the end; nothing is read then.
  int64_t n = size_ - position_;
  if (n <= 0) return 0;
  n = std::min(n, count);
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: position_ = offset; break;
    case soCurrent: position_ += offset; break;
    case soEnd: position_ = size_ + offset; break;
  }
  return position_;
}

void TCustomMemoryStream::SaveToStream(TStream* s) {
  if (size_ != 0) s->WriteBuffer(memory_, size_);
}

void TCustomMemoryStream::SaveToFile(const AnsiString& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

// ---- TMemoryStream ------------------------------------------------------------------------

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (position_ < 0 || count <= 0) return 0;
  int64_t end = position_ + count;
  // Position 10 in a stream of size 4 and a count of 2 give a size of 12; resize fills bytes 4 to
  // 9 with zeros. It may also move the block, hence the new pointer.
  if (end > size_) {
    data_.resize(static_cast<size_t>(end));
    SetPointer(data_.data(), end);
  }
  std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  int64_t oldPosition = position_;
  data_.resize(static_cast<size_t>(size));
  SetPointer(data_.empty() ? nullptr : data_.data(), size);
  if (oldPosition > size) Seek(0, soEnd);
}

void TMemoryStream::Clear() {
  // The swap gives up the block, where data_.clear() would keep its capacity.
  std::vector<uint8_t>().swap(data_);
  SetPointer(nullptr, 0);
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* s) {
  s->SetPosition(0);
  int64_t count = s->Size();
  SetSize(count);
  if (count != 0) s->ReadBuffer(memory_, count);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

// ---- TResourceStream --------------------------------------------------------------------------

TResourceStream::TResourceStream(HINSTANCE instance, const AnsiString& name, const char* type) {
  Initialize(instance, name.c_str(), type, name);
}

TResourceStream::TResourceStream(HINSTANCE instance, int id, const char* type) {
  Initialize(instance, MAKEINTRESOURCEA(id), type, IntToStr(id));
}

// shown carries the name for the messages, since name may be an integer id packed into a pointer
// and not text.
void TResourceStream::Initialize(HINSTANCE instance, const char* name, const char* type, const AnsiString& shown) {
  if (!type) type = MAKEINTRESOURCEA(10);  // RT_RCDATA
  HRSRC info = FindResourceA(instance, name, type);
  if (!info) throw EResNotFound("Resource " + shown + " not found");
  HGLOBAL global = LoadResource(instance, info);
  void* data = global ? LockResource(global) : nullptr;
  if (!data) throw EResNotFound("Resource " + shown + " not found");
  // The stream points straight at the module's own bytes, without a copy; they last as long as the
  // module is loaded.
  SetPointer(data, SizeofResource(instance, info));
}

int64_t TResourceStream::Write(const void*, int64_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}

}  // namespace kelnor
