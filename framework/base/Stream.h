// Streams with 64-bit positions.
#pragma once

#include <cstdint>
#include <vector>

#include "Exception.h"

namespace kelnor {

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
  KELNOR_CLASS(TStream, TObject)
 public:
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t size);
  // Raise EReadError "Stream read error" / EWriteError "Stream write error"
  // when fewer bytes move than asked.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (all of it from the start when 0).
  int64_t CopyFrom(TStream* source, int64_t count);

  void WriteString(const AnsiString& s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }
};

class THandleStream : public TStream {
  KELNOR_CLASS(THandleStream, TStream)
 public:
  explicit THandleStream(HANDLE h) : handle_(h) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  HANDLE Handle() const { return handle_; }

 protected:
  HANDLE handle_;
};

// Open modes and share modes, combined with |.
enum : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFFFF,
};

class TFileStream : public THandleStream {
  KELNOR_CLASS(TFileStream, THandleStream)
 public:
  // Raises EFOpenError "Cannot open file "X". <system message>" or
  // EFCreateError "Cannot create file "X". <system message>".
  TFileStream(const AnsiString& fileName, unsigned mode);
  ~TFileStream() override;
  const AnsiString& FileName() const { return fileName_; }

 private:
  AnsiString fileName_;
};

class TCustomMemoryStream : public TStream {
  KELNOR_CLASS(TCustomMemoryStream, TStream)
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void* Memory() { return memory_; }
  const void* Memory() const { return memory_; }
  void SaveToStream(TStream* s);
  void SaveToFile(const AnsiString& fileName);

 protected:
  void SetPointer(void* p, int64_t size) { memory_ = static_cast<uint8_t*>(p); size_ = size; }
  uint8_t* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

class TMemoryStream : public TCustomMemoryStream {
  KELNOR_CLASS(TMemoryStream, TCustomMemoryStream)
 public:
  TMemoryStream() = default;
  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;
  void Clear();
  void LoadFromStream(TStream* s);
  void LoadFromFile(const AnsiString& fileName);

 private:
  std::vector<uint8_t> data_;
};

// A read-only stream over a resource of a module (RT_RCDATA by default).
// Raises EResNotFound "Resource X not found".
KELNOR_EXCEPTION(EResNotFound, Exception)
class TResourceStream : public TCustomMemoryStream {
  KELNOR_CLASS(TResourceStream, TCustomMemoryStream)
 public:
  TResourceStream(HINSTANCE instance, const AnsiString& name, const char* type);
  TResourceStream(HINSTANCE instance, int id, const char* type);
  int64_t Write(const void* buffer, int64_t count) override;  // raises EStreamError

 private:
  void Initialize(HINSTANCE instance, const char* name, const char* type, const AnsiString& shown);
};

}  // namespace kelnor
