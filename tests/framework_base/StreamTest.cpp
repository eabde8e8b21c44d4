/*
 * Checks streams over memory, files and module resources through the operations they share:
 * reading, writing, seeking and resizing. Read may return fewer bytes than asked, while ReadBuffer
 * and WriteBuffer either do all of it or raise, and the tests pin down both the exception types
 * and the messages. The file tests open one path several times in nested scopes, because a stream
 * holds its handle until it is destroyed and the next open depends on that handle being closed.
 * Contents are compared byte by byte, zeros included.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/base/Stream.h"

using namespace kelnor;

namespace {
AnsiString TempStreamPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return AnsiString(dir) + "kelnor_st_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// Takes the whole buffer by its size, not from the current position and not up to a zero byte, so
// gaps filled with zeros can be compared.
std::string Contents(TCustomMemoryStream& m) {
  return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

// E is named by the caller and F is deduced. E and types derived from it are caught; any other
// exception leaves the helper and fails the test.
template <class E, class F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "(no error)";
}

// Above 2^32 = 4,294,967,296, so a position cut to 32 bits would come back as 705,032,827 and fail
// the comparison.
constexpr int64_t kBeyond4G = 5'000'000'123LL;
}  // namespace

TEST(MemoryStream, WriteReadSeekAndGrow) {
  TMemoryStream m;
  EXPECT_EQ(m.Size(), 0);
  m.WriteString("hello");
  m.WriteString(" world");
  EXPECT_EQ(m.Position(), 11);
  EXPECT_EQ(Contents(m), "hello world");

  // An offset from the end is negative to go back: 11 - 5 = 6, where "world" starts.
  EXPECT_EQ(m.Seek(-5, soEnd), 6);
  char buf[16] = {};
  EXPECT_EQ(m.Read(buf, 100), 5);  // short read at the end
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(m.Read(buf, 1), 0);
  // The reads have moved the position back to 11, so 11 - 6 = 5.
  EXPECT_EQ(m.Seek(-6, soCurrent), 5);

  // Writing past the end fills the gap with zeros.
  m.SetPosition(13);
  m.WriteString("!");
  // The text ended at 11 and the write started at 13: bytes 11 and 12 become zero, "!" lands at 13
  // and the size is 14.
  EXPECT_EQ(m.Size(), 14);
  EXPECT_EQ(Contents(m), std::string("hello world\0\0!", 14));

  // 64-bit positions are kept without allocating.
  EXPECT_EQ(m.Seek(kBeyond4G, soBeginning), kBeyond4G);
  EXPECT_EQ(m.Position(), kBeyond4G);
  EXPECT_EQ(m.Read(buf, 1), 0);
  // Seeking and reading far past the end leave the size alone; only a write or SetSize changes it.
  EXPECT_EQ(m.Size(), 14);

  m.SetSize(5);  // shrinking moves a position past the end back to it
  EXPECT_EQ(m.Position(), 5);
  EXPECT_EQ(Contents(m), "hello");
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

TEST(MemoryStream, BufferErrors) {
  TMemoryStream m;
  m.WriteString("abc");
  m.SetPosition(0);
  char buf[8];
  // Only 3 of the 4 bytes are there. Read would return the short count, ReadBuffer raises instead.
  EXPECT_EQ(MessageOf<EReadError>([&] { m.ReadBuffer(buf, 4); }), "Stream read error");
  m.ReadBuffer(buf, 0);  // nothing asked, nothing wrong
  // Puts the position before the start of the data, which the write below must refuse.
  m.Seek(-10, soBeginning);
  EXPECT_EQ(MessageOf<EWriteError>([&] { m.WriteBuffer("x", 1); }), "Stream write error");
}

TEST(MemoryStream, CopyFromWholeSourceOrPart) {
  TMemoryStream source;
  source.WriteString("0123456789");
  TMemoryStream all;
  EXPECT_EQ(all.CopyFrom(&source, 0), 10);  // from the start, whatever the position
  EXPECT_EQ(Contents(all), "0123456789");

  source.SetPosition(3);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(&source, 4), 4);
  EXPECT_EQ(Contents(part), "3456");
  // The copy starts at the source's own position and moves it: 3 + 4 = 7.
  EXPECT_EQ(source.Position(), 7);
  // Three bytes are left after position 7, so asking for four raises and is not reported as a
  // shorter copy.
  EXPECT_THROW(part.CopyFrom(&source, 4), EReadError);

  // Larger than one copy buffer.
  TMemoryStream big;
  std::string data(200000, '\0');
  // Since 7 is odd, i * 7 runs through all 256 byte values, so zeros and high bytes are copied
  // too.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  big.WriteString(data);
  TMemoryStream copy;
  copy.CopyFrom(&big, 0);
  EXPECT_EQ(Contents(copy), data);
}

TEST(FileStream, RoundTripAndPositions) {
  AnsiString path = TempStreamPath("data.bin");
  {
    TFileStream f(path, fmCreate);
    EXPECT_EQ(f.FileName(), path);
    f.WriteString("abcdef");
    EXPECT_EQ(f.Position(), 6);
    EXPECT_EQ(f.Size(), 6);
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4);
    // Positions beyond 4 GB are carried as 64-bit values.
    EXPECT_EQ(f.Seek(kBeyond4G, soBeginning), kBeyond4G);
    EXPECT_EQ(f.Position(), kBeyond4G);
    // Starting from the far position, the relative step comes to 5,000,000,123 - 5,000,000,123 + 1
    // = 1. The seeks do not lengthen the file: it is still 4 bytes when reopened below.
    EXPECT_EQ(f.Seek(-kBeyond4G + 1, soCurrent), 1);
  }
  {
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.Size(), 4);
    char buf[8] = {};
    f.ReadBuffer(buf, 4);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_THROW(f.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);  // opened for reading only
  }
  {
    TFileStream f(path, fmOpenReadWrite);
    // This mode keeps the content and does not start at the end; without the seek "XY" would
    // overwrite "ab".
    f.Seek(0, soEnd);
    f.WriteString("XY");
  }
  TMemoryStream m;
  m.LoadFromFile(path);
  EXPECT_EQ(Contents(m), "abcdXY");
  EXPECT_EQ(m.Position(), 0);
  m.SetPosition(2);
  AnsiString copy = TempStreamPath("copy.bin");
  m.SaveToFile(copy);  // all of it, whatever the position
  TMemoryStream back;
  back.LoadFromFile(copy);
  EXPECT_EQ(Contents(back), "abcdXY");
  DeleteFileA(path.c_str());
  DeleteFileA(copy.c_str());
}

TEST(FileStream, OpenAndCreateErrorsNameTheFile) {
  AnsiString missing = TempStreamPath("missing.bin");
  std::string open = MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); });
  // rfind with start 0 can match only at the front, so a result of 0 means that the message starts
  // with this text.
  EXPECT_EQ(open.rfind("Cannot open file \"" + missing + "\". ", 0), 0u) << open;
  // The fixed text around the path is 21 characters, so more than 22 means that at least two
  // characters of explanation follow.
  EXPECT_GT(open.size(), missing.size() + 22);  // the system's reason follows

  AnsiString badDir = TempStreamPath("no_such_folder\\x.bin");
  std::string create = MessageOf<EFCreateError>([&] { TFileStream f(badDir, fmCreate); });
  EXPECT_EQ(create.rfind("Cannot create file \"" + badDir + "\". ", 0), 0u) << create;
  // Both are file stream errors.
  EXPECT_THROW(TFileStream(missing, fmOpenReadWrite), EFileStreamError);
}

TEST(FileStream, ShareModesAreHonoured) {
  AnsiString path = TempStreamPath("share.bin");
  { TFileStream f(path, fmCreate); }
  {
    TFileStream exclusive(path, fmOpenRead | fmShareExclusive);
    // The second open denies nothing itself; it fails because of what the first stream refuses to
    // share.
    EXPECT_THROW(TFileStream(path, fmOpenRead | fmShareDenyNone), EFOpenError);
  }
  {
    TFileStream denyWrite(path, fmOpenRead | fmShareDenyWrite);
    TFileStream reader(path, fmOpenRead | fmShareDenyNone);  // reading is allowed
    EXPECT_THROW(TFileStream(path, fmOpenWrite | fmShareDenyNone), EFOpenError);
  }
  {
    // Both streams ask for write access and both allow it to others, so neither open raises.
    TFileStream a(path, fmOpenReadWrite | fmShareDenyNone);
    TFileStream b(path, fmOpenReadWrite | fmShareDenyNone);
  }
  DeleteFileA(path.c_str());
}

TEST(ResourceStream, ReadsAModuleResource) {
  // Every system module carries a version resource (type 16, id 1).
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  TResourceStream r(kernel, 1, MAKEINTRESOURCEA(16));
  ASSERT_GT(r.Size(), 40);
  // VS_VERSIONINFO: length, value length, type, then the key in UTF-16.
  char header[6 + 32] = {};
  // The three 16-bit fields take 6 bytes. The key is 15 characters, 30 bytes in UTF-16, plus a
  // 2-byte terminator; the comparison leaves out the terminator.
  r.ReadBuffer(header, sizeof header);
  EXPECT_EQ(std::memcmp(header + 6, L"VS_VERSION_INFO", 30), 0);
  EXPECT_EQ(MessageOf<EStreamError>([&] { r.Write("x", 1); }), "Can't write to a read-only resource stream");

  // A resource given by number appears in the message as that number, one given by name as its
  // text.
  EXPECT_EQ(MessageOf<EResNotFound>([&] { TResourceStream(kernel, 4242, MAKEINTRESOURCEA(10)); }),
            "Resource 4242 not found");
  EXPECT_EQ(MessageOf<EResNotFound>([&] { TResourceStream(kernel, AnsiString("NOPE"), nullptr); }),
            "Resource NOPE not found");
}
