/*
 * Gives the zip code its common ground: object lists that can own and stream their items, buffered
 * file streams, wildcard matching and folder search, and helpers for names, DOS times, moves,
 * copies and messages. A file's bytes pass from TLFNFileStream through the buffer of
 * TS_BufferStream to the Inner calls, which keep count of the position in the file below. The
 * buffer holds either bytes read ahead or bytes not yet written, and state_ says which, so a
 * change of direction first flushes or moves back. TDirSearch walks folders by their wide names
 * and tests the narrow ones with WildcardMatch. The registry of stream classes and the read
 * counters are shared by the whole process, and a class must be registered before a list holding
 * it is saved or loaded.
 */
#include "zip/ZipSupport.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <map>
#include <memory>

#include "framework/base/MessageQueue.h"
#include "framework/base/Seams.h"
#include "zip/ZipMeter.h"

namespace kelnor {

KELNOR_IMPLEMENT(EZipKitException, Exception)
KELNOR_IMPLEMENT(EBadZipFile, EZipKitException)
KELNOR_IMPLEMENT(EIncompleteZip, EZipKitException)
KELNOR_IMPLEMENT(ENotAZipFile, EZipKitException)
KELNOR_IMPLEMENT(EFatalUnzipError, EZipKitException)
KELNOR_IMPLEMENT(EUserCanceled, EZipKitException)
KELNOR_IMPLEMENT(EBiggerThanUncompressed, EZipKitException)
KELNOR_IMPLEMENT(ENotEnoughRoom, EZipKitException)
KELNOR_IMPLEMENT(ECantWriteUCF, EZipKitException)
KELNOR_IMPLEMENT(ECanceledUnzipToBuffer, EZipKitException)
KELNOR_IMPLEMENT(EConfigFileSaveError, EZipKitException)
KELNOR_IMPLEMENT(EZipPartMissing, EZipKitException)
KELNOR_IMPLEMENT(EZLibError, Exception)
KELNOR_IMPLEMENT(EZCompressionError, EZLibError)
KELNOR_IMPLEMENT(EZDecompressionError, EZLibError)

EZipPartMissing::EZipPartMissing(int part, const AnsiString& fileName)
    : EZipKitException(Format(LoadZipStr(IDS_PARTMISSING), {part, fileName})), Part(part), FileName(fileName) {}

namespace zipkit {

KELNOR_IMPLEMENT(TObjectList, TPersistent)
KELNOR_IMPLEMENT(TSortedObjectList, TObjectList)

TObjectList::~TObjectList() { Clear(); }

// Ends in a throw, so the callers use it as a guard and go on to touch items_ without an else
// branch.
void TObjectList::IndexError(int index) const {
  throw EListError(Format("List index out of bounds (%d)", {index}));
}

// Small lists grow in fixed steps, larger ones by about the square root of their capacity. From an
// empty list the capacities run 4, 8, 16, 20, 24: at 16 the root is 4, at 20 it is 4.47 and rounds
// to 4.
void TObjectList::Grow() {
  int cap = Capacity();
  int delta;
  if (cap > 8)
    delta = static_cast<int>(std::lround(std::sqrt(static_cast<double>(cap))));
  else if (cap > 4)
    delta = 8;
  else
    delta = 4;
  SetCapacity(cap + delta);
}

void TObjectList::SetCapacity(int capacity) {
  // A capacity below the count is refused rather than cutting the list, since the resize would
  // drop pointers that had not been through FreeItem.
  if (capacity < count_ || capacity > MaxListSize) IndexError(capacity);
  items_.resize(static_cast<size_t>(capacity), nullptr);
}

// A smaller count frees the items cut off, where the list owns them; a larger one adds null slots.
// Such a slot must be filled before the list is saved, as SaveToStream throws on a null item.
void TObjectList::SetCount(int count) {
  if (count < 0 || count > MaxListSize) IndexError(count);
  if (count > Capacity()) SetCapacity(count);
  for (int i = count; i < count_; ++i) {
    TObject* o = items_[i];
    // The slot is emptied before the item goes, so that a destructor that looks into the list does
    // not find the pointer being deleted.
    items_[i] = nullptr;
    FreeItem(o);
  }
  for (int i = count_; i < count; ++i) items_[i] = nullptr;
  count_ = count;
}

TObject* TObjectList::Get(int index) const {
  if (index < 0 || index >= count_) IndexError(index);
  return items_[index];
}

void TObjectList::Put(int index, TObject* item) {
  if (index < 0 || index >= count_) IndexError(index);
  TObject* old = items_[index];
  items_[index] = item;
  // Storing the item that already stands there must not delete it, hence the comparison. The old
  // item goes last, when the slot already holds its successor.
  if (old != item) FreeItem(old);
}

void TObjectList::FreeItem(TObject* item) {
  if (owns_) delete item;
}

// Each way of adding ends here. An index equal to the count appends; a larger one throws before
// the list has taken the item, which then still belongs to the caller.
void TObjectList::InsertAt(int index, TObject* item) {
  if (index < 0 || index > count_) IndexError(index);
  if (count_ == Capacity()) Grow();
  // Needs the spare slot made just above, because the last item moves to index count_. With three
  // items and index 1, items 1 and 2 move to 2 and 3, from the back so that none is overwritten.
  std::move_backward(items_.begin() + index, items_.begin() + count_, items_.begin() + count_ + 1);
  items_[index] = item;
  ++count_;
}

int TObjectList::Add(TObject* item) {
  InsertAt(count_, item);
  return count_ - 1;
}

void TObjectList::Insert(int index, TObject* item) { InsertAt(index, item); }

// Takes the item out without freeing it, so ownership passes to the caller even where the list
// owns its items. Delete is this followed by FreeItem.
TObject* TObjectList::ExtractAt(int index) {
  if (index < 0 || index >= count_) IndexError(index);
  TObject* o = items_[index];
  std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
  --count_;
  items_[count_] = nullptr;
  return o;
}

void TObjectList::Delete(int index) { FreeItem(ExtractAt(index)); }

void TObjectList::Clear() {
  for (int i = count_ - 1; i >= 0; --i) {
    TObject* o = items_[i];
    items_[i] = nullptr;
    // The count drops with each item before that item is freed, so the list is whole at every
    // step, should a destructor look at it.
    count_ = i;
    FreeItem(o);
  }
  count_ = 0;
  items_.clear();
  items_.shrink_to_fit();
}

int TObjectList::IndexOf(TObject* item) const {
  for (int i = 0; i < count_; ++i)
    if (items_[i] == item) return i;
  return -1;
}

TObject* TObjectList::First() const { return count_ ? items_[0] : nullptr; }
TObject* TObjectList::Last() const { return count_ ? items_[count_ - 1] : nullptr; }

// A null item means a start from outside the list: the first item going forward, the last going
// back. Null comes back past either end, so a loop can feed each result in again until then. The
// place is looked up by a linear search every time.
TObject* TObjectList::RelativeItem(TObject* item, bool forward) const {
  if (!item) return forward ? First() : Last();
  int i = IndexOf(item);
  if (i < 0) throw EListError(Format("tObject %s not in item list", {item->ClassName()}));
  i += forward ? 1 : -1;
  return (i >= 0 && i < count_) ? items_[i] : nullptr;
}

namespace {
// The map is made on first use, so a class can be registered from another file's static
// initialiser, whatever order those run in.
std::map<AnsiString, std::pair<TClass, TStreamObjectProc>>& StreamClasses() {
  static std::map<AnsiString, std::pair<TClass, TStreamObjectProc>> m;
  return m;
}
}  // namespace

// The first registration of a class name stays: emplace leaves an entry that exists alone, so a
// second call with another proc changes nothing.
void RegisterStreamClass(TClass cls, TStreamObjectProc proc) {
  StreamClasses().emplace(cls->ClassName(), std::make_pair(cls, std::move(proc)));
}
void ClearStreamClasses() { StreamClasses().clear(); }

// Writes one byte for ownership, four for the count, then for each item a length byte, the class
// name and whatever the registered proc adds. LoadFromStream reads the same order, so the two must
// change together. A null or unregistered item throws midway, with the bytes before it already
// written.
void TObjectList::SaveToStream(TStream* stream) {
  uint8_t owns = owns_ ? 1 : 0;
  stream->WriteBuffer(&owns, 1);
  int32_t n = count_;
  stream->WriteBuffer(&n, 4);
  for (int i = 0; i < count_; ++i) {
    TObject* o = items_[i];
    if (!o) throw EClassNotFound("Nil Source Class!");
    auto it = StreamClasses().find(o->ClassName());
    if (it == StreamClasses().end())
      throw EClassNotFound(Format("Source Class <%s> not registered", {o->ClassName()}));
    AnsiString name = o->ClassName().substr(0, 63);
    uint8_t len = static_cast<uint8_t>(name.size());
    stream->WriteBuffer(&len, 1);
    stream->WriteBuffer(name.data(), len);
    // The last argument tells the proc its direction: true to write the object, false, as in
    // LoadFromStream, to fill it.
    it->second.second(o, stream, true);
  }
}

void TObjectList::LoadFromStream(TStream* stream) {
  // Must come before owns_ is read from the stream: the old items have to be freed, or left, by
  // the ownership they were held under.
  Clear();
  uint8_t owns = 0;
  stream->ReadBuffer(&owns, 1);
  owns_ = owns != 0;
  int32_t n = 0;
  stream->ReadBuffer(&n, 4);
  for (int i = 0; i < n; ++i) {
    uint8_t len = 0;
    stream->ReadBuffer(&len, 1);
    AnsiString name(len, '\0');
    stream->ReadBuffer(name.data(), len);
    auto it = StreamClasses().find(name);
    if (it == StreamClasses().end()) throw EClassNotFound(Format("Class <%s> not registered", {name}));
    std::unique_ptr<TObject> o(it->second.first->Create(nullptr));
    it->second.second(o.get(), stream, false);
    // The pointer is released only after Add has returned. If Add throws, for instance on a
    // duplicate in a sorted list, the unique_ptr still deletes the object.
    Add(o.get());
    o.release();
  }
}

void TObjectList::DefineProperties(TFiler* filer) {
  TPersistent::DefineProperties(filer);
  filer->DefineBinaryProperty(
      "ObjectContainer", [this](TStream* s) { LoadFromStream(s); }, [this](TStream* s) { SaveToStream(s); },
      Count() > 0);
}

// A binary search that does not stop at a hit but narrows to the left, so index ends at the first
// equal item, or where the key would have to go. In 3 5 5 5 9 the key 5 gives index 1 and true,
// the key 7 gives index 4 and false. It relies on the items standing in the order of Compare.
bool TSortedObjectList::Find(const void* key, int& index) const {
  int lo = 0, hi = count_ - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(items_[mid], key);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;  // keep going left to the first equal key
    }
  }
  index = lo;
  return found;
}

// A duplicate is dropped with -1, refused with an exception that leaves the item with the caller,
// or, in any other mode, put in front of its equals. InsertAt is called directly because Insert of
// this class leads back to Add.
int TSortedObjectList::Add(TObject* item) {
  int index;
  if (Find(KeyOf(item), index)) {
    if (duplicates_ == dupModeIgnore) {
      FreeItem(item);
      return -1;
    }
    if (duplicates_ == dupModeError) throw EListError("Duplicate Object index");
  }
  InsertAt(index, item);
  return index;
}

// The index asked for is ignored, since the key alone decides the place.
void TSortedObjectList::Insert(int /*index*/, TObject* item) { Add(item); }

void TSortedObjectList::Put(int, TObject*) {
  throw EListError("Cannot <Put> an Object in a sorted list!");
}

void TSortedObjectList::SaveToStream(TStream* stream) {
  uint8_t d = static_cast<uint8_t>(duplicates_);
  stream->WriteBuffer(&d, 1);
  TObjectList::SaveToStream(stream);
}

void TSortedObjectList::LoadFromStream(TStream* stream) {
  // The mode stands in front of the base list's bytes, as SaveToStream wrote it, and is set before
  // the items arrive.
  uint8_t d = 0;
  stream->ReadBuffer(&d, 1);
  duplicates_ = d;
  TObjectList::LoadFromStream(stream);
}

}  // namespace zipkit

// ---- Buffered streams --------------------------------------------------------

KELNOR_IMPLEMENT(TS_BufferStream, TStream)
KELNOR_IMPLEMENT(TLFNFileStream, TS_BufferStream)

TS_BufferStream::TS_BufferStream(TStream* inner, int bufferSize)
    : inner_(inner), buf_(static_cast<size_t>(std::max(bufferSize, 16))) {}

// A derived class that has already flushed and let go of its file sets the inner stream to null
// first, and then nothing is written here.
TS_BufferStream::~TS_BufferStream() {
  if (inner_) Flush();
}

// Does something only in state 2, where bytes wait to be written; 0 is an idle buffer and 1 one
// that holds data read ahead. False means that part of the bytes is still held, so the caller must
// not reuse the buffer.
bool TS_BufferStream::Flush() {
  if (state_ != 2) return true;
  int held = ptr_;
  int64_t w = held > 0 ? InnerWrite(buf_.data(), held) : 0;
  if (w > 0) written_ = true;
  if (w < held) {
    // Keep what was not taken at the front of the buffer.
    std::move(buf_.begin() + w, buf_.begin() + held, buf_.begin());
    // State 2 stays, so a later Flush tries the rest again. With 100 bytes held and 60 taken, the
    // last 40 now lie at the front and ptr_ is 40.
    ptr_ = held - static_cast<int>(w);
    return false;
  }
  ptr_ = end_ = 0;
  state_ = 0;
  return true;
}

// Overwrites the whole buffer, so it may be called only once all bytes in it have been handed out.
// The inner stream then stands end_ bytes past the start of the buffer, on which the position sums
// in Seek and Write rest.
bool TS_BufferStream::Fill() {
  int64_t r = InnerRead(buf_.data(), static_cast<int64_t>(buf_.size()));
  ptr_ = 0;
  end_ = r > 0 ? static_cast<int>(r) : 0;
  state_ = 1;
  return end_ > 0;
}

int64_t TS_BufferStream::Read(void* buffer, int64_t count) {
  if (lost_) return 0;
  // The inner stream is still in front of the held bytes. Reading before they are written would
  // give old data and put them in the wrong place afterwards.
  if (state_ == 2 && !Flush()) return 0;
  if (state_ == 0) {
    state_ = 1;
    ptr_ = end_ = 0;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (ptr_ >= end_) {
      if (count - done >= static_cast<int64_t>(buf_.size())) {
        // Large reads go straight through.
        ptr_ = end_ = 0;
        int64_t r = InnerRead(out + done, count - done);
        if (r <= 0) break;
        done += r;
        continue;
      }
      // The end of the file is not an error here: the loop ends and the caller gets the shorter
      // count.
      if (!Fill()) break;
    }
    int64_t n = std::min<int64_t>(end_ - ptr_, count - done);
    std::memcpy(out + done, buf_.data() + ptr_, static_cast<size_t>(n));
    ptr_ += static_cast<int>(n);
    done += n;
  }
  // A reading of an archive counts every read of it on its meter.
  zipscan::ChargeCurrent(done + zipscan::TMeter::kStep);
  return done;
}

// Returns the bytes accepted, which for small writes may lie only in the buffer. A full disk can
// therefore show as late as the next Flush, so code that must know calls Flush and looks at its
// result, as ZipCopyFile does.
int64_t TS_BufferStream::Write(const void* buffer, int64_t count) {
  if (lost_) return 0;
  if (state_ == 1) {
    // The inner stream stands at the end of the read data: move it back to
    // the logical position first.
    int64_t logical = InnerPos() - end_ + ptr_;
    // With 4096 bytes read from the start of the file and 100 of them handed out, the inner stream
    // is at 4096 and goes back to 100, where the caller believes it stands.
    InnerSeek(logical);
    ptr_ = end_ = 0;
    state_ = 0;
  }
  if (state_ == 0) {
    state_ = 2;
    ptr_ = end_ = 0;
  }
  auto* in = static_cast<const uint8_t*>(buffer);
  if (count >= static_cast<int64_t>(buf_.size())) {
    // Large writes go straight through, after what is held: copying them
    // through the buffer would only cut them into small system calls.
    if (!Flush()) return 0;
    int64_t w = InnerWrite(in, count);
    if (w > 0) written_ = true;
    return std::max<int64_t>(w, 0);
  }
  int64_t done = 0;
  while (done < count) {
    if (ptr_ >= static_cast<int>(buf_.size())) {
      if (!Flush()) return done;
      // Flush has just set the state to idle. Without this line the bytes copied next would not
      // count as waiting, and the next Flush would skip them.
      state_ = 2;
    }
    int64_t n = std::min<int64_t>(static_cast<int64_t>(buf_.size()) - ptr_, count - done);
    std::memcpy(buf_.data() + ptr_, in + done, static_cast<size_t>(n));
    ptr_ += static_cast<int>(n);
    end_ = ptr_;
    done += n;
  }
  return done;
}

// Works in the caller's position, which differs from the inner one while the buffer is in use.
// With data read ahead it is the inner position less the unread bytes; with writes held it is the
// inner position plus them, so 500 with 20 held is 520.
int64_t TS_BufferStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (origin != soBeginning && origin != soCurrent && origin != soEnd)
    throw EStreamError(Format(LoadZipStr(IDS_SEEKORIGINERROR), {static_cast<int>(origin)}));
  int64_t innerPos = InnerPos();
  int64_t current = innerPos;
  if (state_ == 1) current = innerPos - end_ + ptr_;
  if (state_ == 2) current = innerPos + ptr_;
  int64_t target = offset;
  if (origin == soCurrent) target = current + offset;
  if (origin == soEnd) target = Size() + offset;
  // After a failed seek there is no current position to count from. Reads and writes give 0 until
  // a seek from the beginning or the end lands at a valid place.
  if (lost_ && origin == soCurrent) return -1;
  if (target < 0) {
    // The inner stream would stay where it was; reading on from there
    // would hand out bytes of some other place.
    if (state_ == 2 && !Flush()) throw EStreamError(LoadZipStr(IDS_SEEKERROR));
    ptr_ = end_ = 0;
    state_ = 0;
    lost_ = true;
    return -1;
  }
  lost_ = false;
  // A question for the position comes through here as a move by 0, and must leave the buffer and
  // the held writes as they are.
  if (target == current) return current;
  if (state_ == 1) {
    // Inside the data read already: just move the pointer.
    int64_t bufStart = innerPos - end_;
    // The end of the buffered data counts as inside: ptr_ then equals end_ and the next read
    // refills. Going back and forth within the buffer thus costs no call to the inner stream.
    if (target >= bufStart && target <= innerPos) {
      ptr_ = static_cast<int>(target - bufStart);
      return target;
    }
  }
  if (state_ == 2 && !Flush()) throw EStreamError(LoadZipStr(IDS_SEEKERROR));
  ptr_ = end_ = 0;
  state_ = 0;
  return InnerSeek(target);
}

int64_t TS_BufferStream::Size() {
  int64_t s = InnerSize();
  // Held bytes may reach past the end of the file below. With 1000 bytes there, the inner position
  // at 990 and 50 held, the size is 1040.
  if (state_ == 2) s = std::max(s, InnerPos() + ptr_);
  return s;
}

// The inner stream moves only through these, so its position is known
// without asking it (a system call per question for a file).
int64_t TS_BufferStream::InnerPos() {
  // A negative value means the position is not known, as after a failed read or write, and the
  // inner stream is asked again.
  if (innerPos_ < 0) innerPos_ = inner_->Seek(0, soCurrent);
  return innerPos_;
}

int64_t TS_BufferStream::InnerSeek(int64_t target) {
  innerPos_ = inner_->Seek(target, soBeginning);
  return innerPos_;
}

namespace {
std::atomic<int64_t> readCalls{0}, readBytes{0};
}

// The totals cover all buffered streams of the process since its start, so a caller measures one
// job by the difference of two calls.
TZipReads ZipReadsDone() { return {readCalls.load(), readBytes.load()}; }

// Each call counts, also one that fails or finds the end; bytes count only where some came. After
// a failure the place of the inner stream is uncertain, so it is marked unknown instead of
// guessed.
int64_t TS_BufferStream::InnerRead(void* p, int64_t n) {
  int64_t r = inner_->Read(p, n);
  ++readCalls;
  if (r > 0) readBytes += r;
  if (r < 0)
    innerPos_ = -1;
  else if (innerPos_ >= 0)
    innerPos_ += r;
  return r;
}

int64_t TS_BufferStream::InnerWrite(const void* p, int64_t n) {
  int64_t w = inner_->Write(p, n);
  if (w < 0)
    innerPos_ = -1;
  else if (innerPos_ >= 0)
    innerPos_ += w;
  return w;
}

int64_t TS_BufferStream::InnerSize() { return inner_->Size(); }

// Steps back over a byte already handed out and puts b in its place, in the buffer only; the file
// is not changed. It works as far back as the buffer reaches: right after a refill or a large
// direct read ptr_ is 0 and it throws.
void TS_BufferStream::Putback(uint8_t b) {
  if (state_ != 1 || ptr_ == 0) throw EStreamError(LoadZipStr(IDS_PUTBACKOVERFLOW));
  buf_[--ptr_] = b;
}

// The base starts with no inner stream because file_ is a member and exists only after the base is
// built; SetInner joins them once the file is open. A file opened for reading alone is not flushed
// to the disk at the end, whatever the caller asked.
TLFNFileStream::TLFNFileStream(const AnsiString& fileName, unsigned mode, bool flushOnClose, int bufferSize)
    : TS_BufferStream(nullptr, bufferSize) {
  file_ = std::make_unique<TFileStream>(fileName, mode);
  SetInner(file_.get());
  unsigned access = mode == fmCreate ? fmOpenReadWrite : (mode & 3);
  flushOnDestroy_ = flushOnClose && access != fmOpenRead;
}

namespace {
// A handle stream that closes its handle, for a file made by hand.
class TOwnedHandleStream : public THandleStream {
 public:
  using THandleStream::THandleStream;
  ~TOwnedHandleStream() override { CloseHandle(handle_); }
};
}  // namespace

TLFNFileStream::TLFNFileStream(std::unique_ptr<THandleStream> file, bool flushOnClose, int bufferSize)
    : TS_BufferStream(nullptr, bufferSize), file_(std::move(file)) {
  SetInner(file_.get());
  flushOnDestroy_ = flushOnClose;
}

std::unique_ptr<TLFNFileStream> TLFNFileStream::CreateNew(const AnsiString& fileName, bool flushOnClose,
                                                          int bufferSize) {
  // The wide form of a path text names the same file.
  return CreateNew(WidePathOf(fileName), flushOnClose, bufferSize);
}

// Returns null on any failure, an existing file being one, so a caller can try the next name
// without an exception. The file is opened with no sharing and stays locked to others while the
// stream lives.
std::unique_ptr<TLFNFileStream> TLFNFileStream::CreateNew(const WideString& fileName, bool flushOnClose,
                                                          int bufferSize) {
  // As the fmCreate mode of the file stream makes a file, but not over one.
  HANDLE h = CreateFileW(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  auto file = std::make_unique<TOwnedHandleStream>(h);
  return std::unique_ptr<TLFNFileStream>(new TLFNFileStream(std::move(file), flushOnClose, bufferSize));
}

TLFNFileStream::TLFNFileStream(const WideString& fileName, unsigned mode, bool flushOnClose, int bufferSize)
    : TS_BufferStream(nullptr, bufferSize) {
  // The modes of the file stream, by the wide call.
  HANDLE h = INVALID_HANDLE_VALUE;
  if (mode == fmCreate) {
    h = CreateFileW(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw EFCreateError("Cannot create file \"" + ZipNarrowName(fileName) + "\". " +
                          SysErrorMessage(GetLastError()));
  } else {
    static const DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static const DWORD kShare[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // The low two bits pick the access and the next digit the sharing. For fmOpenRead with
    // fmShareDenyWrite that is access 0 and share 2: read access, with others let in to read.
    // Values outside the tables leave the handle invalid and end in the open error below.
    const unsigned access = mode & 3, share = (mode & 0xF0) >> 4;
    if (access <= 2 && share <= 4)
      h = CreateFileW(fileName.c_str(), kAccess[access], kShare[share], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw EFOpenError("Cannot open file \"" + ZipNarrowName(fileName) + "\". " + SysErrorMessage(GetLastError()));
  }
  file_ = std::make_unique<TOwnedHandleStream>(h);
  SetInner(file_.get());
  const unsigned access = mode == fmCreate ? fmOpenReadWrite : (mode & 3);
  flushOnDestroy_ = flushOnClose && access != fmOpenRead;
}

// The flush must happen here: file_ is destroyed before the base destructor runs, and a flush
// there would write through a dead stream. Setting the inner stream to null keeps the base from
// trying.
TLFNFileStream::~TLFNFileStream() {
  Flush();
  // Asked after Flush, which sets written_ when it brings the first bytes out. A stream that wrote
  // nothing is spared the slow wait for the disk.
  if (flushOnDestroy_ && written_) FlushFileBuffers(file_->Handle());
  SetInner(nullptr);
}

void TLFNFileStream::SetSize(int64_t size) {
  int64_t pos = Position();
  // Held bytes have to reach the file before its size changes; written afterwards they could make
  // a file just cut short grow again.
  if (!Flush()) throw EStreamError(LoadZipStr(IDS_SEEKERROR));
  Seek(pos, soBeginning);
  file_->SetSize(size);
  ForgetInnerPos();
  InnerSeek(std::min(pos, size));
}

int64_t TLFNFileStream::InnerSize() {
  // One query of the size instead of three moves of the file pointer.
  LARGE_INTEGER size;
  if (GetFileSizeEx(file_->Handle(), &size)) return size.QuadPart;
  return TS_BufferStream::InnerSize();
}

// ---- Wildcards ---------------------------------------------------------------

namespace {

AnsiString LowerAnsi(const AnsiString& s) {
  AnsiString r = s;
  if (!r.empty()) CharLowerBuffA(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

// Parses a set at p[i] == '<'; returns the index after '>' or npos.
size_t ParseSet(const AnsiString& p, size_t i, bool& negated, AnsiString& items) {
  size_t k = i + 1;
  negated = false;
  // A leading ! or ^ turns the set round. The set ends at the first closing sign after that, so
  // this sign cannot itself be a member.
  if (k < p.size() && (p[k] == '!' || p[k] == '^')) {
    negated = true;
    ++k;
  }
  size_t close = p.find('>', k);
  if (close == AnsiString::npos) return AnsiString::npos;
  items = p.substr(k, close - k);
  return close + 1;
}

// Takes the items one by one or as ranges: in 0-9_ the first three characters form a range and _
// stands alone. A dash with nothing behind it is an ordinary character. An empty set takes no
// character, and an empty negated one takes any.
bool InSet(unsigned char c, bool negated, const AnsiString& items) {
  bool hit = false;
  for (size_t k = 0; k < items.size(); ++k) {
    unsigned char a = static_cast<unsigned char>(items[k]);
    if (k + 2 < items.size() && items[k + 1] == '-') {
      unsigned char b = static_cast<unsigned char>(items[k + 2]);
      if (c >= a && c <= b) hit = true;
      k += 2;
    } else if (c == a) {
      hit = true;
    }
  }
  return hit != negated;
}

// A pattern as a row of tokens.
struct TWildToken {
  // Star takes any run of characters, the empty one included, and StarSet a run made up only of
  // characters of its set. The other three take exactly one character each.
  enum Kind { Literal, AnyOne, Set, Star, StarSet } kind;
  unsigned char c = 0;
  bool negated = false;
  AnsiString items;
};

// False when a set lacks its closing sign (the pattern then matches nothing).
bool Tokenize(const AnsiString& p, std::vector<TWildToken>& tokens) {
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    TWildToken t{TWildToken::Literal};
    if (c == '*') {
      if (i + 1 < p.size() && p[i + 1] == '<') {
        t.kind = TWildToken::StarSet;
        size_t after = ParseSet(p, i + 1, t.negated, t.items);
        if (after == AnsiString::npos) return false;
        i = after;
      } else {
        t.kind = TWildToken::Star;
        ++i;
        // A run of stars is one star.
        if (!tokens.empty() && tokens.back().kind == TWildToken::Star) continue;
      }
    } else if (c == '?') {
      t.kind = TWildToken::AnyOne;
      ++i;
    } else if (c == '<') {
      t.kind = TWildToken::Set;
      size_t after = ParseSet(p, i, t.negated, t.items);
      if (after == AnsiString::npos) return false;
      i = after;
    } else {
      // A closing sign outside a set ends up here too and stands for itself.
      t.c = static_cast<unsigned char>(c);
      ++i;
    }
    tokens.push_back(std::move(t));
  }
  return true;
}

bool TokenTakes(const TWildToken& t, unsigned char c) {
  switch (t.kind) {
    case TWildToken::Literal: return t.c == c;
    case TWildToken::AnyOne: return true;
    case TWildToken::Set:
    case TWildToken::StarSet: return InSet(c, t.negated, t.items);
    case TWildToken::Star: return true;
  }
  return false;
}

// Whether the tokens match the whole text. One row of the table of
// "tokens from k on match the text from j on" at a time, from the last
// token back: time tokens x text, never the backtracking blow-up of a
// recursive matcher on patterns such as *a*a*a*a*b.
bool MatchTokens(const std::vector<TWildToken>& tokens, const AnsiString& t) {
  const size_t n = t.size();
  size_t fixed = 0;
  bool hasStar = false;
  for (const TWildToken& k : tokens) {
    if (k.kind == TWildToken::Star || k.kind == TWildToken::StarSet)
      hasStar = true;
    else
      ++fixed;
  }
  // Each token that is no star needs a character of its own, so a?c cannot match ab, and without a
  // star the lengths must be equal. This settles many names before the table is built.
  if (fixed > n || (!hasStar && fixed != n)) return false;
  std::vector<char> next(n + 1, 0), row(n + 1, 0);
  next[n] = 1;  // no tokens left: only the end of the text matches
  for (size_t k = tokens.size(); k-- > 0;) {
    const TWildToken& tok = tokens[k];
    const bool star = tok.kind == TWildToken::Star || tok.kind == TWildToken::StarSet;
    // Runs from the end of the text because a star looks at row[j + 1], the entry just made in the
    // same row: it either ends here (next[j]) or takes one more character. For a* and abc the star
    // fills its row with ones, and the a then gives 1 at place 0, a match.
    for (size_t j = n + 1; j-- > 0;) {
      bool m;
      if (star)
        m = next[j] || (j < n && row[j + 1] && TokenTakes(tok, static_cast<unsigned char>(t[j])));
      else
        m = j < n && next[j + 1] && TokenTakes(tok, static_cast<unsigned char>(t[j]));
      row[j] = m ? 1 : 0;
    }
    // From here next holds the row of the token just done. The old row is written anew from end to
    // end in the next round, so it needs no clearing.
    std::swap(row, next);
  }
  return next[0] != 0;
}

}  // namespace

AnsiString ZipLowerCase(const AnsiString& s) { return LowerAnsi(s); }

// Pattern and text are both lowered, which makes the match blind to case, ranges in sets included.
// An empty pattern matches only an empty text, and a set left open matches nothing.
bool WildcardMatch(const AnsiString& pattern, const AnsiString& text) {
  if (pattern == "*") return true;
  std::vector<TWildToken> tokens;
  if (!Tokenize(LowerAnsi(pattern), tokens)) return false;
  return MatchTokens(tokens, LowerAnsi(text));
}

// Wraps each sign that would act as a wildcard in a set of its own, so that a*b becomes a<*>b and
// matches just that name.
AnsiString WildcardLiteral(const AnsiString& name) {
  AnsiString r;
  r.reserve(name.size());
  for (char c : name) {
    if (c == '*' || c == '?' || c == '<') {
      r += '<';
      r += c;
      r += '>';
    } else {
      r += c;
    }
  }
  return r;
}

// Undoes WildcardLiteral: a<*>b gives a*b again. False means the pattern can match more than one
// text or is malformed; literal then holds only the part read so far and must not be used.
bool WildcardLiteralText(const AnsiString& pattern, AnsiString& literal) {
  literal.clear();
  literal.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*' || c == '?') return false;
    if (c == '<') {
      // Only a set of exactly one character, not negated, stands for itself.
      if (i + 2 < pattern.size() && pattern[i + 2] == '>' && pattern[i + 1] != '!' && pattern[i + 1] != '^') {
        literal += pattern[i + 1];
        i += 2;
        continue;
      }
      return false;
    }
    literal += c;
  }
  return true;
}

namespace {

// The names Windows keeps for devices, in any folder, with any extension
// and in any case: a file of such a name opens the device.
bool IsDeviceComponent(const AnsiString& part) {
  // Only what stands before the first dot counts, less blanks at its end: nul.tar.gz gives nul,
  // and "con .txt" gives con.
  AnsiString base = part.substr(0, part.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  if (base.size() == 3) {
    const AnsiString u = UpperCase(base);
    return u == "NUL" || u == "AUX" || u == "CON" || u == "PRN";
  }
  if (base.size() == 4) {
    const AnsiString u = UpperCase(base.substr(0, 3));
    return (u == "COM" || u == "LPT") && base[3] >= '1' && base[3] <= '9';
  }
  return false;
}

}  // namespace

bool HasDeviceName(const AnsiString& path) {
  // The system ends a name at a NUL: "nul" + NUL + "first.txt" opens the
  // device "nul". A name holding a NUL is never a file's name.
  if (path.find('\0') != AnsiString::npos) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == AnsiString::npos) end = path.size();
    // Every part of the path is tested, folders too, so a\nul.txt\b counts. Doubled separators
    // leave empty parts, which are passed over.
    if (end > start && IsDeviceComponent(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// ---- Directory search --------------------------------------------------------

namespace {
AnsiString WithBackslash(const AnsiString& s) {
  return (!s.empty() && s.back() == '\\') ? s : s + "\\";
}
}  // namespace

TDirSearch::TDirSearch(const AnsiString& folder, int attrMask, bool recurse, const AnsiString& filePattern)
    : filePattern_(filePattern), recurse_(recurse), attr_(attrMask) {
  AnsiString f = WithBackslash(folder);
  size_t wild = f.find_first_of("*?<>|");
  if (wild != AnsiString::npos) {
    size_t cut = f.rfind('\\', wild);
    AnsiString rest = cut == AnsiString::npos ? f : f.substr(cut + 1);
    f = cut == AnsiString::npos ? AnsiString() : f.substr(0, cut + 1);
    size_t start = 0;
    while (start < rest.size()) {
      size_t bs = rest.find('\\', start);
      if (bs == AnsiString::npos) bs = rest.size();
      if (bs > start) wildDirs_.push_back(rest.substr(start, bs - start));
      start = bs + 1;
    }
  }
  PushLevel(f, AnsiToWide(f), wildDirs_.empty() ? -1 : 0);
}

TDirSearch::~TDirSearch() {
  while (!levels_.empty()) PopLevel();
}

// Adds a level that has not been searched yet; Next starts it when it gets there. A wildIndex of 0
// or more means its folders are matched against that part of the path, -1 that files are matched
// against the file pattern.
void TDirSearch::PushLevel(const AnsiString& folder, const WideString& wideFolder, int wildIndex) {
  auto d = std::make_unique<TSearchData>();
  d->Folder = folder;
  d->WideFolder = wideFolder;
  d->FolderExact = ZipNarrowName(wideFolder) == folder && AnsiToWide(folder) == wideFolder;
  d->WildIndex = wildIndex;
  d->Pattern = wildIndex >= 0 ? wildDirs_[wildIndex] : filePattern_;
  // The vector may move when it grows, but each level lives on the heap, so the reference Next
  // holds to the level below stays good.
  levels_.push_back(std::move(d));
}

void TDirSearch::PopLevel() {
  FindClose(levels_.back()->Rec);
  levels_.pop_back();
}

// Each call goes on where the last one stopped and returns one path, or an empty string when no
// level is left. Folders come back with a backslash at the end, which tells them from files, and
// ahead of their contents. Folders met while matching the wildcard part of the path are entered
// but not returned.
AnsiString TDirSearch::Next(TSearchRec* rec, WideString* widePath, bool* exact) {
  // Hidden, system and volume entries the mask leaves out are not found;
  // folders always are, to be gone into.
  const int findAttr = attr_ | faDirectory;
  while (!levels_.empty()) {
    TSearchData& d = *levels_.back();
    int got;
    if (!d.Started) {
      d.Started = true;
      // A folder deep in the tree is searched by the long form of its path.
      got = FindFirst(ZipLongPathForm(d.WideFolder + L"*"), findAttr, d.Rec);
    } else {
      got = FindNext(d.Rec);
    }
    if (got != 0) {
      // A folder that cannot be opened ends here like one that is used up: its level is dropped
      // and the search goes on in the one above.
      PopLevel();
      continue;
    }
    const WideString wideName = d.Rec.FindData.cFileName;
    bool isDir = (d.Rec.Attr & faDirectory) != 0;
    if (isDir && (wideName == L"." || wideName == L"..")) continue;
    bool nameExact = true;
    const AnsiString name = ZipNarrowName(wideName, &nameExact);
    d.Rec.Name = name;
    // A path is exact when its folder and its own name are.
    const bool folderExact = d.FolderExact;
    auto give = [&](const AnsiString& path, const WideString& wide) {
      if (rec) {
        rec->Time = d.Rec.Time;
        rec->Size = d.Rec.Size;
        rec->Attr = d.Rec.Attr;
        rec->Name = name;
      }
      if (widePath) *widePath = wide;
      if (exact) *exact = nameExact && folderExact;
      return path;
    };
    if (d.WildIndex >= 0) {
      if (isDir && WildcardMatch(d.Pattern, name)) {
        // After the last wildcard part the index turns to -1, and from that level down the file
        // pattern applies.
        int next = d.WildIndex + 1 < static_cast<int>(wildDirs_.size()) ? d.WildIndex + 1 : -1;
        PushLevel(d.Folder + name + "\\", d.WideFolder + wideName + L"\\", next);
      }
      continue;
    }
    if (isDir) {
      if (!recurse_) continue;
      AnsiString path = d.Folder + name + "\\";
      WideString wide = d.WideFolder + wideName + L"\\";
      AnsiString result = give(path, wide);
      PushLevel(path, wide, -1);
      return result;
    }
    // A name without a dot is tested with one added, so that *.* finds readme as well.
    AnsiString test = name.find('.') == AnsiString::npos ? name + "." : name;
    if (WildcardMatch(d.Pattern, test)) return give(d.Folder + name, d.WideFolder + wideName);
  }
  return AnsiString();
}

// ---- Names outside the code page --------------------------------------------

AnsiString ZipNarrowName(const WideString& s, bool* exact) {
  if (exact) *exact = true;
  if (s.empty()) return AnsiString();
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0, "?",
                              &usedDefault);
  AnsiString r(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, s.data(), static_cast<int>(s.size()), r.data(), n, "?",
                        &usedDefault);
  if (r.size() != s.size()) {
    // One character for each of the wide name's (a pair of surrogates
    // makes two), so that a part of the one is a part of the other.
    r.clear();
    for (wchar_t c : s) {
      char b = '?';
      BOOL def = FALSE;
      // Half of a surrogate pair has no meaning alone, so it becomes ? without asking the system;
      // a pair gives two of them, and the lengths stay equal.
      if (c < 0xD800 || c > 0xDFFF)
        if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &c, 1, &b, 1, "?", &def) != 1 || def) b = '?';
      // A question mark that stands in the wide name itself is no loss and must not make the
      // result inexact.
      if (b == '?' && c != L'?') usedDefault = TRUE;
      r += b;
    }
  }
  // Exact means the narrow name leads back to this very wide name. Callers may then use it in
  // place of the wide one; otherwise two files could share one narrow name.
  if (exact) *exact = !usedDefault && AnsiToWide(r) == s;
  return r;
}

WideString ZipWideLower(const WideString& s) {
  WideString r = s;
  if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

namespace {
// A marker no ANSI file name begins with: the byte order mark of UTF-8.
const char kWideLineMark[] = "\xEF\xBB\xBF";
}  // namespace

AnsiString ZipWideNameLine(const WideString& name) { return AnsiString(kWideLineMark) + WideToUtf8(name); }

// A line without the mark returns false and leaves name untouched; the caller then reads it as an
// ordinary ANSI name.
bool ZipIsWideNameLine(const AnsiString& line, WideString& name) {
  if (line.compare(0, 3, kWideLineMark) != 0) return false;
  name = Utf8ToWide(line.substr(3));
  return true;
}

bool ZipDirExistsW(const WideString& folder) {
  WideString f = folder;
  while (f.size() > 3 && f.back() == L'\\') f.pop_back();
  DWORD a = GetFileAttributesW(f.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes the parents first by calling itself: for C:\a\b it tries C:\a, then C:\a\b, and stops at
// C: or at a folder that exists. No result comes back, so a caller who must know checks with
// ZipDirExistsW.
void ZipForceDirsW(const WideString& folder) {
  WideString f = folder;
  if (!f.empty() && f.back() == L'\\') f.pop_back();
  if (f.size() <= 2 || ZipDirExistsW(f)) return;
  size_t bs = f.rfind(L'\\');
  if (bs != WideString::npos && bs > 0) ZipForceDirsW(f.substr(0, bs));
  CreateDirectoryW(f.c_str(), nullptr);
}

WideString ZipLongPathForm(const WideString& path) {
  // Short paths and those that already carry a prefix go through unchanged; the rest of the work
  // is for paths of MAX_PATH characters or more.
  if (path.size() < MAX_PATH || path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0) return path;
  // Behind the prefix the system takes the path as it stands: no relative
  // part, no "." or "..", no forward slash.
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  WideString full(n, L'\0');
  // The first call gives the length with the closing zero, this one without it, so success means
  // got is below n. Anything else means the path no longer fits, and it is returned as it came.
  const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return path;
  full.resize(got);
  // A network path loses its two backslashes and gets the UNC prefix: \\server\share\x becomes
  // \\?\UNC\server\share\x. A drive path is put behind the prefix whole.
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return path;
}

uint32_t ZipFileDosDateTimeW(const WideString& path) {
  WideString p = path;
  while (p.size() > 3 && p.back() == L'\\') p.pop_back();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return 0xFFFFFFFF;
  int32_t t = DosTimeOf(data.ftLastWriteTime);
  return t == -1 ? 0xFFFFFFFF : NormalizeDosDateTime(static_cast<uint32_t>(t));
}

// ---- Routines ------------------------------------------------------------------

uint32_t NormalizeDosDateTime(uint32_t dt) {
  uint32_t time = dt & 0xFFFF, date = dt >> 16;
  uint32_t sec2 = time & 0x1F, min = (time >> 5) & 0x3F, hour = (time >> 11) & 0x1F;
  uint32_t day = date & 0x1F, month = (date >> 5) & 0x0F, year = (date >> 9) & 0x7F;
  // Pulls each field into its range by itself, so a zero value becomes 1 January 1980, or
  // 0x00210000. The day is not held against the month: 31 February stays, and
  // DosDateTimeToDateTime then refuses it.
  if (day == 0) day = 1;
  if (month == 0) month = 1;
  if (month > 12) month = 12;
  if (year > 2099 - 1980) year = 2099 - 1980;
  if (hour > 23) hour = 23;
  if (min > 59) min = 59;
  // Seconds are stored in steps of two, so 29 stands for 58.
  if (sec2 > 29) sec2 = 29;
  return ((year << 9 | month << 5 | day) << 16) | (hour << 11 | min << 5 | sec2);
}

// Refuses a value that is no real date instead of mending it, and leaves out unset then. The
// result is in days, with the time as a fraction: noon adds 0.5.
bool DosDateTimeToDateTime(uint32_t dt, TDateTime& out) {
  uint32_t time = dt & 0xFFFF, date = dt >> 16;
  int sec = static_cast<int>(time & 0x1F) * 2, min = (time >> 5) & 0x3F, hour = (time >> 11) & 0x1F;
  int day = date & 0x1F, month = (date >> 5) & 0x0F, year = static_cast<int>((date >> 9) & 0x7F) + 1980;
  if (month < 1 || month > 12 || day < 1 || hour > 23 || min > 59 || sec > 59) return false;
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int dim = mdays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > dim) return false;
  // Days since 1899-12-30.
  int y = year - 1;
  // Counts the days of the full years before this one, leap days included. For 1 January 1980 that
  // is 722814; with the day added and 693594 taken off it gives 29221.
  int64_t days = static_cast<int64_t>(y) * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += mdays[m - 1] + (m == 2 && leap ? 1 : 0);
  days += day - 693594;  // 693594 = days from 0001-01-01 to 1899-12-30, plus one
  out = static_cast<double>(days) + (hour * 3600 + min * 60 + sec) / 86400.0;
  return true;
}

// Counts the processors this process may run on, which can be fewer than the machine has. The
// machine's number is the fallback, and the result is at least 1, so it can be used as a thread
// count or a divisor.
int ZipProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  int n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    n = std::popcount(static_cast<uint64_t>(process));
  if (n <= 0) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    n = static_cast<int>(si.dwNumberOfProcessors);
  }
  return std::max(n, 1);
}

bool ZipDirExists(const AnsiString& folder) {
  AnsiString f = folder;
  if (f.size() > 3 && f.back() == '\\') f.pop_back();
  DWORD a = GetFileAttributesW(WidePathOf(f).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void ZipForceDirs(const AnsiString& folder) {
  AnsiString f = folder;
  if (!f.empty() && f.back() == '\\') f.pop_back();
  if (f.size() <= 2 || ZipDirExists(f)) return;
  size_t bs = f.rfind('\\');
  if (bs != AnsiString::npos && bs > 0) ZipForceDirs(f.substr(0, bs));
  CreateDirectoryW(WidePathOf(f).c_str(), nullptr);
}

// Gives the last write time as local time, the way DOS times are kept, or 0xFFFFFFFF where the
// file cannot be read or its time has no DOS form. Callers must test for that value before they
// take the fields apart.
uint32_t ZipFileDosDateTime(const AnsiString& path) {
  AnsiString p = path;
  if (p.size() > 3 && p.back() == '\\') p.pop_back();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePathOf(p).c_str(), GetFileExInfoStandard, &data)) return 0xFFFFFFFF;
  FILETIME local;
  WORD d, t;
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &d, &t))
    return 0xFFFFFFFF;
  return NormalizeDosDateTime(static_cast<uint32_t>(d) << 16 | t);
}

// Falls back to the present time, so a missing file cannot be told from one just written.
TDateTime ZipFileDate(const AnsiString& path) {
  uint32_t dt = ZipFileDosDateTime(path);
  TDateTime r;
  if (dt != 0xFFFFFFFF && DosDateTimeToDateTime(dt, r)) return r;
  return Now();
}

namespace {
// Gives what two paths must share for a rename to do: c:\x gives C:, \\srv\share\x gives
// \\SRV\SHARE, and a relative path is expanded first.
AnsiString DriveOf(const AnsiString& p) {
  if (p.size() >= 2 && p[1] == ':') return UpperCase(p.substr(0, 2));
  if (p.size() > 2 && p[0] == '\\' && p[1] == '\\') {
    size_t a = p.find('\\', 2);
    size_t b = a == AnsiString::npos ? a : p.find('\\', a + 1);
    return UpperCase(p.substr(0, b));
  }
  return UpperCase(ExtractFileDrive(ExpandFileName(p)));
}
}  // namespace

// Tries a.zip$$$, then a.zip1$$$, a.zip2$$$ and so on until no file answers to the name. It
// creates nothing.
AnsiString ZipFreeSideName(const AnsiString& stem) {
  for (int i = 0;; ++i) {
    AnsiString name = stem + (i ? IntToStr(i) : AnsiString()) + "$$$";
    if (GetFileAttributesW(WidePathOf(name).c_str()) == INVALID_FILE_ATTRIBUTES) return name;
  }
}

// Puts source in the place of target by renaming. False for different drives comes before anything
// is touched, so the caller can still copy instead.
bool ZipMoveSameDrive(const AnsiString& source, const AnsiString& target) {
  if (DriveOf(source) != DriveOf(target)) return false;
  // The error mode belongs to the process, so it has to be put back at the end; an early return
  // added between the two calls would leave it changed.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  bool hadTarget = GetFileAttributesW(WidePathOf(target).c_str()) != INVALID_FILE_ATTRIBUTES;
  // The old target steps aside under a name no file has: a file that
  // already carries the usual side name is someone's, and stays.
  AnsiString saved = hadTarget ? ZipFreeSideName(target) : AnsiString();
  bool ok = true;
  // If the old target cannot step aside, the source is not moved and both files stay where they
  // were.
  if (hadTarget) ok = MoveFileW(WidePathOf(target).c_str(), WidePathOf(saved).c_str()) != 0;
  if (ok) {
    ok = MoveFileW(WidePathOf(source).c_str(), WidePathOf(target).c_str()) != 0;
    if (hadTarget) {
      if (ok)
        DeleteFile(saved);
      else
        MoveFileW(WidePathOf(saved).c_str(), WidePathOf(target).c_str());  // put the old target back under its name
    }
  }
  SetErrorMode(oldMode);
  return ok;
}

// Returns true only if as many bytes were written and flushed as the source held at the start. On
// failure the target may remain, cut short, and removing it is left to the caller.
bool ZipCopyFile(const AnsiString& source, const AnsiString& target) {
  try {
    int64_t copied = 0, expected = 0;
    {
      TLFNFileStream in(source, fmOpenRead | fmShareDenyWrite);
      expected = in.Size();
      TLFNFileStream out(target, fmCreate);
      std::vector<uint8_t> buf(32768);
      for (;;) {
        int64_t r = in.Read(buf.data(), static_cast<int64_t>(buf.size()));
        if (r <= 0) break;
        int64_t w = out.Write(buf.data(), r);
        copied += w;
        if (w < r) break;
      }
      // Write counts bytes that may still lie in the buffer, so only this shows whether the last
      // of them fitted on the disk. The -1 cannot equal any size and makes the copy fail.
      if (!out.Flush()) copied = -1;
    }
    // A copy that stopped short (disk full) is a failure, not a smaller file.
    return copied == expected;
  } catch (Exception&) {
    return false;
  }
}

AnsiString ZipTempFileName(const AnsiString& folder) {
  wchar_t buf[MAX_PATH + 1];
  // With 0 as the number the system picks a free name and also creates the empty file. The caller
  // therefore owns a real file and has to replace or delete it.
  if (GetTempFileNameW(WidePathOf(folder).c_str(), L"QBZ", 0, buf) == 0) return AnsiString();
  return PathTextOf(buf);
}

AnsiString AnsiToOemText(const AnsiString& s) {
  AnsiString r = s;
  if (!r.empty()) CharToOemBuffA(s.c_str(), r.data(), static_cast<DWORD>(r.size()));
  return r;
}

AnsiString OemToAnsiText(const AnsiString& s) {
  AnsiString r = s;
  if (!r.empty()) OemToCharBuffA(s.c_str(), r.data(), static_cast<DWORD>(r.size()));
  return r;
}

// The result equals s just where each character survives the way to the OEM code page and back, so
// comparing the two tells whether a name can be stored in OEM form.
AnsiString OemRoundTrip(const AnsiString& s) { return OemToAnsiText(AnsiToOemText(s)); }

AnsiString ZipShortOrLongPath(const AnsiString& path, bool toLong) {
  wchar_t buf[MAX_PATH * 2];
  const WideString wide = WidePathOf(path);
  DWORD n =
      toLong ? GetLongPathNameW(wide.c_str(), buf, MAX_PATH * 2) : GetShortPathNameW(wide.c_str(), buf, MAX_PATH * 2);
  // A result of the buffer's size or more is the length that would be needed, not a path. Then, as
  // when the file does not exist, the path comes back as given.
  if (n == 0 || n >= MAX_PATH * 2) return path;
  AnsiString r = PathTextOf(WideString(buf, n));
  if (!path.empty() && path.back() == '\\' && (r.empty() || r.back() != '\\')) r += '\\';
  return r;
}

// An unknown or empty whole gives 0 instead of a division by zero, and a part beyond the whole
// gives 100. Halves go to the even number in the usual rounding mode: 1 of 200 gives 0, 3 of 200
// gives 2.
int ZipPercentage(int64_t part, int64_t whole) {
  if (whole <= 0) return 0;
  double v = std::nearbyint(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
  return v > 100 ? 100 : static_cast<int>(v);
}

AnsiString BackslashToSlash(const AnsiString& s) {
  AnsiString r = s;
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

AnsiString SlashToBackslash(const AnsiString& s) {
  AnsiString r = s;
  std::replace(r.begin(), r.end(), '/', '\\');
  return r;
}

void ZipProcessMessages() {
  MSG msg;
  bool wide = false;
  while (TakeMessage(msg, PM_REMOVE, wide)) {
    if (msg.message == WM_QUIT) {
      // The quit message has been taken off the queue, so it is posted again for the program's
      // main loop. The break matters: going on would take the same message out again without end.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchTakenMessage(msg, wide);
  }
}

// An id not in the list gives an empty string, not an error. Texts with placeholders go through
// Format, so a changed text must keep them in the order in which the callers pass their values.
AnsiString LoadZipStr(int id) {
  switch (id) {
    case 176: return "Open a Zip File";
    case 177: return "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*";
    case 178: return "User canceled Set Desination Directory";
    case 179: return "Index %d is out of range";
    case 180: return "User canceled loading new disk";
    case 181: return "User Aborted Operation";
    case 182: return "Incomplete Zip File";
    case 183: return "Not a valid zip file!";
    case 184: return "Please insert disk ";
    case 185: return " of the multi-disk set.";
    case 186: return "User canceled setting zip file name.";
    case 187: return "User canceled Zip operation";
    case 188: return "Select a new name for the fixed file.";
    case 189: return "Zip Files (*.ZIP)";
    case 190: return "Seek error";
    case 191: return "Invalid seek origin (%d)";
    case 192: return "Putback overflow";
    case 193: return "*** inflate out of memory ***";
    case 194: return "Premature end of file reached";
    case 195: return "Replace existing file ";
    case 196: return "File Exists Alert";
    case 197: return "Unknown Compression Method";
    case 198: return "Zip Error";
    case 199: return "File is larger than uncompressed size!";
    case 201: return "Warning!";
    case 202: return "Could not copy from ";
    case 203: return "Error";
    case 204: return "Not enough room to write archive";
    case 205: return "Cant create zip configuration file";
    case 206: return "Error writing zip configuration file";
    case 207: return "Cant write uncompressed file";
    case 209: return "Encrypted entries are not extracted";
    case 210: return "Part %d of the split archive is missing: %s";
    default: return AnsiString();
  }
}

bool ReadFileSignature(const AnsiString& path, uint32_t& signature) {
  // A path text: a name outside the code page must reach the file itself.
  HANDLE h = CreateFileW(WidePathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  uint8_t b[4] = {};
  DWORD got = 0;
  const BOOL ok = ReadFile(h, b, 4, &got, nullptr);
  CloseHandle(h);
  if (!ok || got < 4) return false;
  // The bytes are put together lowest first, as the zip format stores them: 50 4B 03 04 gives
  // 0x04034B50. For a file of fewer than four bytes the function has already returned false, with
  // signature left alone.
  signature = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

bool RemovableDriveRoot(const AnsiString& root) {
  if (root.empty()) return false;
  // A drive type function set in Seams takes the place of the system's answer, so the result can
  // be steered without such a drive at hand.
  const UINT t = Seams().DriveType ? Seams().DriveType(WidePathOf(root)) : GetDriveTypeW(WidePathOf(root).c_str());
  return t == DRIVE_REMOVABLE || t == DRIVE_CDROM;
}

}  // namespace kelnor
