/*
 * Saves a tree of components to a binary stream and builds it up again. The writer puts out a
 * signature and then, for a component, an optional prefix byte, class name, name, a property list
 * and a child list, both closed by vaNull; the reader walks the same layout. Both look properties
 * up in a table kept per class, and DefineProperties handles what the tables do not hold.
 * References between components are read as names and resolved only when the whole tree exists.
 * Loaded() runs after that, and a read that fails frees the components it made.
 */
#include "Filer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <typeindex>

#include "Collection.h"
#include "Strings.h"
#include "SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TFiler, TObject)
KELNOR_IMPLEMENT(TReader, TFiler)
KELNOR_IMPLEMENT(TWriter, TFiler)
KELNOR_IMPLEMENT(EParserError, Exception)

namespace {
// Exactly four characters with no closing zero, so it is written and compared by length and never
// as a C string.
const char kSignature[4] = {'T', 'P', 'F', '0'};

// Frees what a failed read made, unless the read completed.
template <class F>
class OnFailure {
 public:
  explicit OnFailure(F f) : f_(std::move(f)) {}
  // Runs on normal exit too, unless Dismiss was called. ReadCollection and ReadData rely on that
  // and use it as plain cleanup, while ReadComponent and ReadRootComponent dismiss it on success.
  // f_ must not throw, because a destructor is noexcept by default and the program would
  // terminate.
  ~OnFailure() {
    if (armed_) f_();
  }
  void Dismiss() { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

// Tells an integer tag from other values. Collections use it to spot the optional position before
// an item, and ReadFloat uses it to accept whole numbers.
bool IsOrdinalNumber(TValueType t) { return t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64; }
}  // namespace

// ---- Property tables --------------------------------------------------------------

TPropInfo& TPropTable::Add(const char* name, TPropKind kind) {
  // A descendant may redeclare a property (a new default): it replaces the
  // inherited entry in place, so the written order stays the ancestor's.
  for (TPropInfo& p : items_)
    if (SameText(p.Name, name)) {
      // Starts from a blank entry, so no accessor or default from the ancestor's declaration
      // lingers in the new one.
      p = TPropInfo();
      p.Name = name;
      p.Kind = kind;
      return p;
    }
  items_.emplace_back();
  items_.back().Name = name;
  items_.back().Kind = kind;
  return items_.back();
}

// A null result is not an error in itself: ReadProperty then turns to DefineProperties, and
// WriteProperty counts the property as different from the ancestor's.
const TPropInfo* TPropTable::Find(const AnsiString& name) const {
  for (const TPropInfo& p : items_)
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

// The table is built once per dynamic type, by whichever instance comes first, and then shared, so
// DeclareProperties must depend on the class and not on the instance's state. Tables are never
// removed, which lets a fixup keep a pointer to an entry. The instance must not be null, since
// typeid reads its real type.
const TPropTable& PropertiesOf(TPersistent* instance) {
  static std::mutex lock;
  static std::map<std::type_index, std::unique_ptr<TPropTable>> tables;
  std::type_index key(typeid(*instance));
  std::lock_guard<std::mutex> hold(lock);
  auto it = tables.find(key);
  if (it == tables.end()) {
    auto table = std::make_unique<TPropTable>();
    // The lock is held during this call, and std::mutex is not recursive, so a DeclareProperties
    // must not call PropertiesOf.
    instance->DeclareProperties(*table);
    it = tables.emplace(key, std::move(table)).first;
  }
  return *it->second;
}

// ---- TComponent and TStrings stream support ----------------------------------------

void TComponent::DeclareProperties(TPropTable& table) {
  table.Int("Tag", &TComponent::Tag, &TComponent::SetTag, 0);
}

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
  // Only the root reports the components it owns. Without this test, a nested component would add
  // its own owned components to the stream as children.
  if (root != this) return;
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    // A sub-component is written with the component whose part it is.
    if (c->ComponentStyle() & csSubComponent) continue;
    // A component that has a parent is passed over here, as it belongs below that parent and not
    // directly under the root.
    if (!c->HasParent() || !c->GetParentComponent()) proc(c);
  }
}

// Serves both directions, but hasData matters only to the writer. With an ancestor, the lines are
// written when the count or one line differs. For example, an emptied list whose ancestor has two
// lines is written as an empty list, and reading it back clears the inherited lines.
void TStrings::DefineProperties(TFiler* filer) {
  bool hasData = Count() > 0;
  if (auto* ancestor = dynamic_cast<TStrings*>(filer->Ancestor())) {
    hasData = ancestor->Count() != Count();
    for (int i = 0; !hasData && i < Count(); ++i) hasData = ancestor->Get(i) != Get(i);
  } else if (filer->Ancestor()) {
    // An ancestor that is no string list offers nothing to compare with, so the lines are written
    // even when there are none.
    hasData = true;
  }
  filer->DefineProperty(
      "Strings",
      [this](TReader* r) {
        BeginUpdate();
        // EndUpdate has to match BeginUpdate even when ReadString raises halfway through the list.
        OnFailure done([this] { EndUpdate(); });
        Clear();
        r->ReadListBegin();
        while (!r->EndOfList()) Add(r->ReadString());
        r->ReadListEnd();
      },
      [this](TWriter* w) {
        w->WriteListBegin();
        for (int i = 0; i < Count(); ++i) w->WriteString(Get(i));
        w->WriteListEnd();
      },
      hasData);
}

// ---- TReader: values -------------------------------------------------------------

void TReader::ReadError(const AnsiString& message) {
  // The position is taken at the moment of the throw. That is why callers first step back over a
  // tag they reject: the message then points at the tag itself. Methods such as ReadInt64 have no
  // return after this call and depend on it not coming back.
  throw EReadError(message + " at position " + std::to_string(stream_->Position()));
}

void TReader::PropValueError() { ReadError("Invalid property value"); }

void TReader::Read(void* buf, int64_t count) {
  // A short read is an error, so callers may use the buffer without checking how much arrived.
  if (count < 0 || stream_->Read(buf, count) != count) ReadError("Stream read error");
}

uint8_t TReader::ReadByte() {
  uint8_t b;
  Read(&b, 1);
  return b;
}

TValueType TReader::ReadValue() {
  uint8_t b = ReadByte();
  // Past this test the byte lies in the range of known tags, so the cast is meaningful.
  if (b > kLastValueType) {
    stream_->Seek(-1, soCurrent);
    ReadError("Invalid value type " + std::to_string(b));
  }
  return static_cast<TValueType>(b);
}

// Leaves the tag in place for the typed read that follows. This needs a stream that can seek
// backwards.
TValueType TReader::NextValue() {
  TValueType v = ReadValue();
  stream_->Seek(-1, soCurrent);
  return v;
}

// Does not consume the terminator, so a loop on it is followed by ReadListEnd. A stream that
// breaks off inside a list raises in ReadByte, so such a loop cannot run on forever.
bool TReader::EndOfList() {
  // Peeks one byte: a component's prefix byte is no value type.
  uint8_t b = ReadByte();
  stream_->Seek(-1, soCurrent);
  return b == vaNull;
}

void TReader::CheckValue(TValueType expected) {
  if (ReadValue() != expected) {
    stream_->Seek(-1, soCurrent);
    PropValueError();
  }
}

void TReader::ReadListBegin() { CheckValue(vaList); }
void TReader::ReadListEnd() { CheckValue(vaNull); }

void TReader::ReadSignature() {
  char sig[4];
  int64_t at = stream_->Position();
  // Reads from the stream directly and not through Read, so that a stream shorter than four bytes
  // gives the same format error as a wrong signature, with the position put back to the start.
  if (stream_->Read(sig, 4) != 4 || std::memcmp(sig, kSignature, 4) != 0) {
    stream_->SetPosition(at);
    ReadError("Invalid stream format");
  }
}

void TReader::ReadPrefix(unsigned& flags, int& childPos) {
  flags = 0;
  childPos = 0;
  uint8_t b = ReadByte();
  // A high half of 0xF marks a prefix, and the low half holds the flags. Otherwise the byte is
  // already the length of the class name and goes back. A class name therefore has to stay shorter
  // than 240 characters, or its length would pass for a prefix.
  if ((b & 0xF0) == 0xF0) {
    flags = b & 0x0F;
    if (flags & ffChildPos) childPos = ReadInteger();
  } else {
    stream_->Seek(-1, soCurrent);
  }
}

// One length byte and then the text, so 0 to 255 characters with no value tag. An empty string is
// a single zero byte, which sets also use as their end mark.
AnsiString TReader::ReadStr() {
  uint8_t n = ReadByte();
  AnsiString s(n, '\0');
  if (n) Read(s.data(), n);
  return s;
}

// Accepts each of the four widths WriteInteger can choose. Reading into a signed type of the same
// width keeps the sign: a vaInt8 byte of 0xFF comes back as -1.
int64_t TReader::ReadInt64() {
  switch (ReadValue()) {
    case vaInt8: {
      int8_t v;
      Read(&v, 1);
      return v;
    }
    case vaInt16: {
      int16_t v;
      Read(&v, 2);
      return v;
    }
    case vaInt32: {
      int32_t v;
      Read(&v, 4);
      return v;
    }
    case vaInt64: {
      int64_t v;
      Read(&v, 8);
      return v;
    }
    default:
      stream_->Seek(-1, soCurrent);
      PropValueError();
  }
}

int32_t TReader::ReadInteger() {
  // Judges by the tag and not by the value, so even a small number stored as vaInt64 is refused.
  // The other three widths fit into 32 bits, and the cast below loses nothing.
  if (NextValue() == vaInt64) PropValueError();
  return static_cast<int32_t>(ReadInt64());
}

bool TReader::ReadBoolean() {
  TValueType v = ReadValue();
  if (v != vaTrue && v != vaFalse) {
    stream_->Seek(-1, soCurrent);
    PropValueError();
  }
  return v == vaTrue;
}

// Takes the number in whatever form it was stored, so a property may change its type between
// writing and reading. A currency value of 12345, for example, gives 1.2345.
long double TReader::ReadFloat() {
  TValueType v = ReadValue();
  if (v == vaExtended) {
    unsigned char b[10];
    Read(b, 10);
    // Cleared first, because a long double can be wider than the ten bytes that are copied into
    // it.
    long double d = 0;
    static_assert(sizeof(long double) >= 10, "80-bit extended expected");
    std::memcpy(&d, b, 10);
    return d;
  }
  // The typed readers below check the tag themselves, so it has to be back in the stream.
  stream_->Seek(-1, soCurrent);
  if (v == vaSingle) return ReadSingle();
  if (v == vaCurrency) return static_cast<long double>(ReadCurrency()) / 10000;
  if (v == vaDate) return ReadDate();
  if (IsOrdinalNumber(v)) return static_cast<long double>(ReadInt64());
  PropValueError();
}

float TReader::ReadSingle() {
  CheckValue(vaSingle);
  float f;
  Read(&f, 4);
  return f;
}

// Returns the stored integer in ten-thousandths; ReadFloat does the division.
int64_t TReader::ReadCurrency() {
  CheckValue(vaCurrency);
  int64_t c;
  Read(&c, 8);
  return c;
}

double TReader::ReadDate() {
  CheckValue(vaDate);
  double d;
  Read(&d, 8);
  return d;
}

// Undoes WriteIdent: the four constants are stored as a bare tag without text, and their names are
// supplied here.
AnsiString TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent:
      return ReadStr();
    case vaFalse:
      return "False";
    case vaTrue:
      return "True";
    case vaNil:
      return "nil";
    case vaNull:
      return "Null";
    default:
      stream_->Seek(-1, soCurrent);
      PropValueError();
  }
}

WideString TReader::ReadWideString() {
  TValueType v = ReadValue();
  auto length = [&]() {
    int32_t n;
    Read(&n, 4);
    // The length is checked against what is left in the stream before memory is allocated, so a
    // damaged count gives a read error and not a huge allocation.
    if (n < 0 || n > stream_->Size() - stream_->Position()) ReadError("Stream read error");
    return n;
  };
  switch (v) {
    case vaWString: {
      int32_t n = length();
      // The count is in characters of two bytes. With 10 bytes left, a count of 8 passes the check
      // in length() but needs 16 bytes and is refused here. The widening to 64 bits keeps the
      // product from overflowing.
      if (static_cast<int64_t>(n) * 2 > stream_->Size() - stream_->Position()) ReadError("Stream read error");
      WideString w(static_cast<size_t>(n), L'\0');
      if (n) Read(w.data(), static_cast<int64_t>(n) * 2);
      return w;
    }
    case vaUTF8String: {
      int32_t n = length();
      std::string s(static_cast<size_t>(n), '\0');
      if (n) Read(s.data(), n);
      return Utf8ToWide(s);
    }
    case vaString:
    case vaLString:
      // ReadString takes these two tags itself and sends only the wide and UTF-8 tags here, so the
      // two methods cannot call each other in circles.
      stream_->Seek(-1, soCurrent);
      return AnsiToWide(ReadString());
    default:
      stream_->Seek(-1, soCurrent);
      PropValueError();
  }
}

AnsiString TReader::ReadString() {
  TValueType v = ReadValue();
  if (v == vaString) return ReadStr();
  if (v == vaLString) {
    int32_t n;
    Read(&n, 4);
    if (n < 0 || n > stream_->Size() - stream_->Position()) ReadError("Stream read error");
    AnsiString s(static_cast<size_t>(n), '\0');
    if (n) Read(s.data(), n);
    return s;
  }
  stream_->Seek(-1, soCurrent);
  if (v == vaWString || v == vaUTF8String) return WideToAnsi(ReadWideString());
  PropValueError();
}

char TReader::ReadChar() {
  AnsiString s = ReadString();
  if (s.size() != 1) PropValueError();
  return s[0];
}

// Unlike ReadChar, accepts an empty string and returns the zero character for it.
wchar_t TReader::ReadWideChar() {
  WideString s = ReadWideString();
  if (s.size() > 1) PropValueError();
  return s.empty() ? L'\0' : s[0];
}

// A name's index in the list is its bit number. With the names a, b, c, the stored a and c give 1
// + 4 = 5. The list must therefore hold no more than 64 names. An unknown name is an error, not a
// bit to be dropped.
uint64_t TReader::ReadSet(const std::vector<AnsiString>& names) {
  CheckValue(vaSet);
  uint64_t bits = 0;
  for (;;) {
    AnsiString ident = ReadStr();
    if (ident.empty()) break;
    auto it = std::find_if(names.begin(), names.end(), [&](const AnsiString& n) { return SameText(n, ident); });
    if (it == names.end()) PropValueError();
    bits |= uint64_t(1) << (it - names.begin());
  }
  return bits;
}

std::string TReader::ReadBinary() {
  CheckValue(vaBinary);
  int32_t n;
  Read(&n, 4);
  if (n < 0 || n > stream_->Size() - stream_->Position()) ReadError("Stream read error");
  std::string data(static_cast<size_t>(n), '\0');
  if (n) Read(data.data(), n);
  return data;
}

void TReader::SkipSetBody() {
  while (!ReadStr().empty()) {
  }
}

void TReader::SkipValue() {
  auto nest = Nest();
  TValueType v = ReadValue();
  // Checks the distance first, so that a damaged length cannot move the stream backwards or past
  // its end.
  auto skip = [&](int64_t n) {
    if (n < 0 || n > stream_->Size() - stream_->Position()) ReadError("Stream read error");
    stream_->Seek(n, soCurrent);
  };
  int32_t n = 0;
  switch (v) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      break;
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      break;
    case vaInt8:
      skip(1);
      break;
    case vaInt16:
      skip(2);
      break;
    case vaInt32:
    case vaSingle:
      skip(4);
      break;
    case vaInt64:
    case vaCurrency:
    case vaDate:
      skip(8);
      break;
    case vaExtended:
      skip(10);
      break;
    case vaString:
    case vaIdent:
      skip(ReadByte());
      break;
    case vaBinary:
    case vaLString:
    case vaUTF8String:
      Read(&n, 4);
      skip(n);
      break;
    case vaWString:
      Read(&n, 4);
      // Widened before doubling: a count of 1500000000 would overflow 32 bits. A negative count
      // stays negative and is refused by skip.
      skip(static_cast<int64_t>(n) * 2);
      break;
    case vaSet:
      SkipSetBody();
      break;
    case vaCollection:
      // An item is an optional integer followed by a list of name and value pairs, the same form
      // ReadCollection accepts. Names carry no tag, so they are read by ReadStr and only the value
      // is skipped.
      while (!EndOfList()) {
        if (IsOrdinalNumber(NextValue())) SkipValue();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      break;
  }
}

// ---- TReader: properties and components -----------------------------------------------

void TReader::DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc&, bool) {
  // A class offers all its extra properties in turn, and only the one whose name is pending gets
  // to read.
  if (propDone_ || !readData || !SameText(name, propName_)) return;
  readData(this);
  // Set after readData, not before: data that itself holds properties passes through ReadProperty
  // again, which leaves propDone_ false.
  propDone_ = true;
}

void TReader::DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc&, bool) {
  if (propDone_ || !readData || !SameText(name, propName_)) return;
  // The block is taken from the main stream in full first. However much or little readData
  // consumes of its own copy, the reader stands right behind the value afterwards.
  std::string data = ReadBinary();
  TMemoryStream ms;
  ms.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  ms.SetPosition(0);
  readData(&ms);
  propDone_ = true;
}

void TReader::ReadProperty(TPersistent* instance) {
  AnsiString path = ReadStr();
  if (path.empty()) ReadError("Invalid property name");
  TPersistent* target = instance;
  size_t start = 0;
  bool resolved = true;
  // Walks a dotted name one part at a time. For Font.Size, it finds Font in the instance's table,
  // moves to that sub-object, and leaves Size to be looked up there. A part that is not an object
  // property, or whose object is null, ends the walk.
  for (size_t dot; (dot = path.find('.', start)) != AnsiString::npos; start = dot + 1) {
    const TPropInfo* p = PropertiesOf(target).Find(path.substr(start, dot - start));
    TPersistent* sub = p && p->Kind == TPropKind::Object ? p->GetObj(target) : nullptr;
    if (!sub) {
      resolved = false;
      break;
    }
    target = sub;
  }
  // A dotted name without such a sub-object goes whole to the instance's
  // own definitions, which may take it (a property a class once had).
  AnsiString name = resolved ? path.substr(start) : path;
  // The walk may have gone some parts deep before it failed, so it returns to the instance for the
  // whole name.
  if (!resolved) target = instance;
  if (const TPropInfo* p = resolved ? PropertiesOf(target).Find(name) : nullptr) {
    ReadPropValue(target, *p);
    return;
  }
  // This call may come from within a DefineProperty callback that reads nested properties, so the
  // outer pending name is kept and put back.
  AnsiString savedName = propName_;
  propName_ = name;
  propDone_ = false;
  target->DefineProperties(this);
  // Copied before the state is reset, as the error below is raised only after the outer name is
  // back in place.
  bool done = propDone_;
  propName_ = savedName;
  propDone_ = false;
  if (!done) ReadError("Property " + path + " does not exist");
}

void TReader::ReadPropValue(TPersistent* instance, const TPropInfo& prop) {
  switch (prop.Kind) {
    case TPropKind::Integer:
      prop.SetOrd(instance, ReadInteger());
      break;
    case TPropKind::Int64:
      prop.SetOrd(instance, ReadInt64());
      break;
    case TPropKind::Boolean:
      prop.SetOrd(instance, ReadBoolean());
      break;
    case TPropKind::Enum: {
      AnsiString ident = ReadIdent();
      // The ordinal that gets stored is the name's position in the list, so the order of Names has
      // to match the values of the enumeration.
      auto it = std::find_if(prop.Names.begin(), prop.Names.end(),
                             [&](const AnsiString& n) { return SameText(n, ident); });
      if (it == prop.Names.end()) PropValueError();
      prop.SetOrd(instance, it - prop.Names.begin());
      break;
    }
    case TPropKind::Set:
      prop.SetOrd(instance, static_cast<int64_t>(ReadSet(prop.Names)));
      break;
    case TPropKind::Float:
      prop.SetFloat(instance, static_cast<double>(ReadFloat()));
      break;
    case TPropKind::String:
      prop.SetStr(instance, ReadString());
      break;
    case TPropKind::WideString:
      prop.SetWStr(instance, ReadWideString());
      break;
    case TPropKind::WideChar:
      prop.SetOrd(instance, ReadWideChar());
      break;
    case TPropKind::Object: {
      TPersistent* sub = prop.GetObj(instance);
      // A collection is the only object kind with a value of its own. The properties of other
      // sub-objects arrive under dotted names and never reach this case.
      if (auto* coll = dynamic_cast<TCollection*>(sub)) {
        ReadCollection(coll);
      } else {
        PropValueError();
      }
      break;
    }
    case TPropKind::Component: {
      // Nil can be set at once. A name may refer to a component further on in the stream, so it
      // waits in fixups_ until ResolveFixups.
      if (NextValue() == vaNil) {
        ReadValue();
        prop.SetObj(instance, nullptr);
      } else {
        fixups_.push_back({instance, &prop, ReadIdent()});
      }
      break;
    }
  }
}

void TReader::ReadCollection(TCollection* collection) {
  auto nest = Nest();
  CheckValue(vaCollection);
  collection->BeginUpdate();
  OnFailure done([collection] { collection->EndUpdate(); });
  // The stored items replace the present ones; nothing is merged. This is also how an empty stored
  // collection clears inherited items.
  collection->Clear();
  while (!EndOfList()) {
    if (IsOrdinalNumber(NextValue())) ReadInteger();  // the item's position, informative only
    TCollectionItem* item = collection->Add();
    ReadListBegin();
    while (!EndOfList()) ReadProperty(item);
    ReadListEnd();
  }
  ReadListEnd();
}

// Expects the two lists in the order they were written: properties first, then children.
void TReader::ReadData(TComponent* instance) {
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
  TComponent* savedParent = parent_;
  // Children go under the parent this instance names for them, which need not be the instance
  // itself. The old value returns on exit, also after an exception, so that the next sibling gets
  // the right parent.
  parent_ = instance->GetChildParent();
  OnFailure restore([&] { parent_ = savedParent; });
  while (!EndOfList()) ReadComponent(nullptr);
  ReadListEnd();
}

class TReader::TMadeWatch : public TComponent {
 public:
  explicit TMadeWatch(TReader* reader) : reader_(reader) {}

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    // Keeps the reader's lists free of dead pointers when a component is freed during the read,
    // for example along with another one.
    if (op == opRemove) reader_->Forget(c);
  }

 private:
  TReader* reader_;
};

// The watch is created with the first component made, so a read that only fills existing
// components has none. ReadRootComponent checks for that.
void TReader::Watch(TComponent* made) {
  if (!watch_) watch_ = std::make_unique<TMadeWatch>(this);
  watch_->FreeNotification(made);
}

void TReader::Forget(TComponent* gone) {
  created_.erase(std::remove(created_.begin(), created_.end(), gone), created_.end());
  loaded_.erase(std::remove(loaded_.begin(), loaded_.end(), gone), loaded_.end());
  // A fixup left behind would set a property on a freed instance.
  fixups_.erase(std::remove_if(fixups_.begin(), fixups_.end(), [&](const Fixup& f) { return f.instance == gone; }),
                fixups_.end());
}

// The component is either passed in, found by name when the stream marks it as inherited, or
// created from its class name. Only a created one is deleted if the rest of the read fails.
TComponent* TReader::ReadComponent(TComponent* component) {
  auto nest = Nest();
  unsigned flags;
  int childPos;
  ReadPrefix(flags, childPos);
  // Noted before the names are read, so the error for an unknown class points at the class name.
  int64_t classAt = Position();
  AnsiString className = ReadStr();
  AnsiString name = ReadStr();
  bool made = false;
  if (!component && (flags & ffInherited) && owner_) component = owner_->FindComponent(name);
  if (!component) {
    if (className.empty()) ReadError("Invalid class name");
    TClass cls = GetClass(className);
    if (!cls) throw EClassNotFound("Class " + className + " not found (at position " + std::to_string(classAt) + ")");
    if (!cls->InheritsFrom(TComponent::StaticClass()) || !cls->CanCreate())
      ReadError("Invalid class type " + className);
    // The root becomes the owner at whatever depth the component sits; the parent is set
    // separately below.
    TObject* obj = cls->Create(owner_);
    component = dynamic_cast<TComponent*>(obj);
    made = true;
    created_.push_back(component);
    Watch(component);
  }
  // Nothing half-read stays with its owner or parent. The watch takes a
  // freed component off the lists, also one that another took with it.
  OnFailure undo([&] {
    // The list is searched before the delete because the component may already be gone, and Forget
    // has then removed it.
    if (made && std::find(created_.begin(), created_.end(), component) != created_.end()) delete component;
  });
  // Has to precede the name, the parent and the properties, so that their setters run with the
  // component marked as loading.
  component->IncludeState(csLoading | csReading);
  // Listed only once, so that Loaded() is not called twice for the same component.
  if (std::find(loaded_.begin(), loaded_.end(), component) == loaded_.end()) loaded_.push_back(component);
  if (!name.empty() && component->Name() != name) component->SetName(name);
  if (parent_ && component->HasParent() && component->GetParentComponent() != parent_) {
    // A component that cannot go where the stream put it (an item on a
    // form) is a fault of the stream: the reader's own error says so.
    try {
      component->SetParentComponent(parent_);
    } catch (const EStreamError&) {
      throw;
    } catch (const Exception& e) {
      ReadError(e.Message());
    }
  }
  // Comes after the parent is set, because the order is one among that parent's children.
  if ((flags & ffChildPos) && parent_) parent_->SetChildOrder(component, childPos);
  ReadData(component);
  undo.Dismiss();
  return component;
}

// With a root named Form1, the name Form1 gives the root itself, while Edit1 and Form1.Edit1 both
// look for Edit1 among the root's components. With another first part, as in Data.Table1, nothing
// is found.
void TReader::ResolveFixups() {
  for (const Fixup& f : fixups_) {
    TComponent* target = nullptr;
    size_t dot = f.name.find('.');
    if (dot == AnsiString::npos) {
      target = root_ && SameText(root_->Name(), f.name) ? root_ : (root_ ? root_->FindComponent(f.name) : nullptr);
    } else if (root_ && SameText(root_->Name(), f.name.substr(0, dot))) {
      target = root_->FindComponent(f.name.substr(dot + 1));
    }
    // A reference to a component outside this tree stays unset.
    if (target) f.prop->SetObj(f.instance, target);
  }
  fixups_.clear();
}

// Reads the whole tree into the given root, or into a new one made from the stored class name when
// root is null. A new root has no owner, so it belongs to the caller.
TComponent* TReader::ReadRootComponent(TComponent* root) {
  ReadSignature();
  unsigned flags;
  int childPos;
  ReadPrefix(flags, childPos);
  int64_t classAt = Position();
  AnsiString className = ReadStr();
  AnsiString name = ReadStr();
  bool made = false;
  if (!root) {
    TClass cls = GetClass(className);
    if (!cls) throw EClassNotFound("Class " + className + " not found (at position " + std::to_string(classAt) + ")");
    if (!cls->InheritsFrom(TComponent::StaticClass()) || !cls->CanCreate())
      ReadError("Invalid class type " + className);
    root = dynamic_cast<TComponent*>(cls->Create(nullptr));
    made = true;
  }
  root_ = root;
  owner_ = root;
  parent_ = nullptr;
  OnFailure undo([&] {
    // Children first (last made first), then the root when we made it.
    // Freeing one may free others, which the watch takes off the list.
    while (!created_.empty()) {
      const size_t before = created_.size();
      TComponent* c = created_.back();
      delete c;
      // The watch normally takes a deleted component off the list. If the list did not shrink, the
      // entry is removed here, so that the loop ends and nothing is deleted twice.
      if (created_.size() == before) created_.pop_back();
    }
    for (TComponent* c : loaded_)
      if (c == root) c->ExcludeState(csLoading | csReading);
    loaded_.clear();
    fixups_.clear();
    if (made) delete root;
  });
  root->IncludeState(csLoading | csReading);
  loaded_.push_back(root);
  if (!name.empty() && root->Name() != name) root->SetName(name);
  ReadData(root);
  // Only now do all the components exist, so references that point forward in the stream can be
  // found too.
  ResolveFixups();
  undo.Dismiss();
  if (watch_)
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) watch_->RemoveFreeNotification(*it);
  created_.clear();
  std::vector<TComponent*> loaded;
  loaded.swap(loaded_);
  // Two passes, so that no component is still marked as being read when the first Loaded() runs
  // and looks at its neighbours.
  for (TComponent* c : loaded) c->ExcludeState(csReading);
  for (TComponent* c : loaded) c->Loaded();
  return root;
}

// ---- TWriter ---------------------------------------------------------------------

void TWriter::WriteValue(TValueType v) {
  uint8_t b = v;
  Write(&b, 1);
}

void TWriter::WriteSignature() { Write(kSignature, 4); }

void TWriter::WritePrefix(unsigned flags, int childPos) {
  // Without flags no byte is written, and the component begins directly with its class name, which
  // ReadPrefix recognises.
  if (!flags) return;
  uint8_t b = static_cast<uint8_t>(0xF0 | flags);
  Write(&b, 1);
  if (flags & ffChildPos) WriteInteger(childPos);
}

void TWriter::WriteStr(const AnsiString& s) {
  // The length has to fit one byte, so text beyond 255 characters is cut off. WriteString switches
  // to vaLString before that happens.
  uint8_t n = static_cast<uint8_t>(std::min<size_t>(s.size(), 255));
  Write(&n, 1);
  Write(s.data(), n);
}

// Picks the narrowest form that holds the value: 127 takes a tag and one byte, 128 a tag and two.
void TWriter::WriteInteger(int64_t v) {
  if (v >= INT8_MIN && v <= INT8_MAX) {
    WriteValue(vaInt8);
    int8_t x = static_cast<int8_t>(v);
    Write(&x, 1);
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    WriteValue(vaInt16);
    int16_t x = static_cast<int16_t>(v);
    Write(&x, 2);
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    WriteValue(vaInt32);
    int32_t x = static_cast<int32_t>(v);
    Write(&x, 4);
  } else {
    WriteValue(vaInt64);
    Write(&v, 8);
  }
}

void TWriter::WriteFloat(long double v) {
  WriteValue(vaExtended);
  // Sized for the whole long double, of which only the first ten bytes go to the stream; ReadFloat
  // takes back the same ten.
  unsigned char b[sizeof(long double)] = {};
  std::memcpy(b, &v, sizeof v);
  Write(b, 10);
}

void TWriter::WriteSingle(float v) {
  WriteValue(vaSingle);
  Write(&v, 4);
}

// Expects the amount already multiplied by 10000, so 1.25 is passed as 12500.
void TWriter::WriteCurrency(int64_t scaled) {
  WriteValue(vaCurrency);
  Write(&scaled, 8);
}

void TWriter::WriteDate(double v) {
  WriteValue(vaDate);
  Write(&v, 8);
}

// The four constants shrink to a single tag. They come back in the spelling ReadIdent uses, not
// necessarily the one given here.
void TWriter::WriteIdent(const AnsiString& ident) {
  if (SameText(ident, "False")) {
    WriteValue(vaFalse);
  } else if (SameText(ident, "True")) {
    WriteValue(vaTrue);
  } else if (SameText(ident, "nil")) {
    WriteValue(vaNil);
  } else if (SameText(ident, "Null")) {
    WriteValue(vaNull);
  } else {
    WriteValue(vaIdent);
    WriteStr(ident);
  }
}

void TWriter::WriteString(const AnsiString& s) {
  // The limit is what one length byte can hold: 255 characters use vaString, while 256 use
  // vaLString with a four-byte length.
  if (s.size() <= 255) {
    WriteValue(vaString);
    WriteStr(s);
  } else {
    WriteValue(vaLString);
    int32_t n = static_cast<int32_t>(s.size());
    Write(&n, 4);
    Write(s.data(), n);
  }
}

void TWriter::WriteWideString(const WideString& s) {
  WriteValue(vaWString);
  int32_t n = static_cast<int32_t>(s.size());
  // The count is in characters and the data is twice as long: two characters give a count of 2 and
  // four bytes.
  Write(&n, 4);
  Write(s.data(), static_cast<int64_t>(n) * 2);
}

void TWriter::WriteUTF8Str(const std::string& utf8) {
  WriteValue(vaUTF8String);
  int32_t n = static_cast<int32_t>(utf8.size());
  Write(&n, 4);
  Write(utf8.data(), n);
}

// Bits without a name in the list are left out. The closing empty name is written for an empty set
// too, and for the same reason no entry in names may be empty.
void TWriter::WriteSet(uint64_t bits, const std::vector<AnsiString>& names) {
  WriteValue(vaSet);
  for (size_t i = 0; i < names.size() && i < 64; ++i)
    if (bits & (uint64_t(1) << i)) WriteStr(names[i]);
  WriteStr("");
}

void TWriter::WriteBinary(const void* data, int64_t size) {
  WriteValue(vaBinary);
  int32_t n = static_cast<int32_t>(size);
  Write(&n, 4);
  Write(data, n);
}

// Inside a sub-object the path holds a prefix such as Font., so Size is stored as Font.Size, which
// ReadProperty takes apart again.
void TWriter::WritePropName(const AnsiString& name) { WriteStr(propPath_ + name); }

void TWriter::DefineProperty(const AnsiString& name, const TReaderProc&, const TWriterProc& writeData, bool hasData) {
  if (!hasData || !writeData) return;
  WritePropName(name);
  writeData(this);
}

void TWriter::DefineBinaryProperty(const AnsiString& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData) {
  if (!hasData || !writeData) return;
  WritePropName(name);
  // Collected in memory first, because the size has to stand before the data.
  TMemoryStream ms;
  writeData(&ms);
  WriteBinary(ms.Memory(), ms.Size());
}

void TWriter::WriteCollection(TCollection* collection) {
  WriteValue(vaCollection);
  AnsiString savedPath = propPath_;
  TPersistent* savedAncestor = ancestor_;
  // The reader applies an item's properties to the item itself, so their names must not carry the
  // outer path. Without an ancestor, items are written against their declared defaults.
  propPath_.clear();
  ancestor_ = nullptr;
  for (int i = 0; i < collection->Count(); ++i) {
    WriteListBegin();
    WriteProperties(collection->Items(i));
    WriteListEnd();
  }
  propPath_ = savedPath;
  ancestor_ = savedAncestor;
  WriteListEnd();
}

// A component owned by the root, or by nobody, goes by its bare name. One with another named owner
// is written as owner, dot, name.
AnsiString TWriter::ComponentRefName(TComponent* c) const {
  if (c == root_) return c->Name();
  if (c->Owner() && c->Owner() != root_ && !c->Owner()->Name().empty())
    return c->Owner()->Name() + "." + c->Name();
  return c->Name();
}

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo& prop) {
  if (prop.IsStored && !prop.IsStored(instance)) return;
  // With an ancestor, its value of the same property is the default; a
  // property the ancestor lacks always differs.
  TPersistent* anc = ancestor_;
  const TPropInfo* ancProp = anc ? PropertiesOf(anc).Find(prop.Name) : nullptr;
  bool ancUsable = ancProp && ancProp->Kind == prop.Kind;
  switch (prop.Kind) {
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Boolean:
    case TPropKind::Enum:
    case TPropKind::Set: {
      int64_t v = prop.GetOrd(instance);
      // With an ancestor the declared default no longer counts. If the default is 0 and the
      // ancestor has 5, a value of 0 is written and a value of 5 is not. Without an ancestor, only
      // a value equal to a declared default is left out.
      if (anc ? ancUsable && v == ancProp->GetOrd(anc) : (prop.HasDefault && v == prop.DefaultOrd)) return;
      WritePropName(prop.Name);
      if (prop.Kind == TPropKind::Boolean)
        WriteBoolean(v != 0);
      else if (prop.Kind == TPropKind::Enum)
        WriteIdent(v >= 0 && v < static_cast<int64_t>(prop.Names.size()) ? prop.Names[v] : AnsiString("?"));
      else if (prop.Kind == TPropKind::Set)
        WriteSet(static_cast<uint64_t>(v), prop.Names);
      else
        WriteInteger(v);
      break;
    }
    case TPropKind::Float: {
      double v = prop.GetFloat(instance);
      if (anc ? ancUsable && v == ancProp->GetFloat(anc) : (prop.HasDefault && v == prop.DefaultFloat)) return;
      WritePropName(prop.Name);
      WriteFloat(v);
      break;
    }
    case TPropKind::String: {
      AnsiString v = prop.GetStr(instance);
      if (anc ? ancUsable && v == ancProp->GetStr(anc) : (prop.HasDefault && v == prop.DefaultStr)) return;
      WritePropName(prop.Name);
      WriteString(v);
      break;
    }
    case TPropKind::WideString: {
      WideString v = prop.GetWStr(instance);
      if (anc ? ancUsable && v == ancProp->GetWStr(anc) : (prop.HasDefault && v == prop.DefaultWStr)) return;
      WritePropName(prop.Name);
      WriteWideString(v);
      break;
    }
    case TPropKind::WideChar:
      return;  // written by its owner's DefineProperties
    case TPropKind::Component: {
      auto* v = dynamic_cast<TComponent*>(prop.GetObj(instance));
      if (anc) {
        auto* a = ancUsable ? dynamic_cast<TComponent*>(ancProp->GetObj(anc)) : nullptr;
        // References into the ancestor's own tree count as equal by name.
        if (v == a || (v && a && SameText(v->Name(), a->Name()))) return;
      } else if (!v) {
        return;
      }
      WritePropName(prop.Name);
      if (v)
        WriteIdent(ComponentRefName(v));
      else
        WriteValue(vaNil);
      break;
    }
    case TPropKind::Object: {
      TPersistent* sub = prop.GetObj(instance);
      if (!sub) return;
      TPersistent* ancSub = ancUsable ? ancProp->GetObj(anc) : nullptr;
      if (auto* coll = dynamic_cast<TCollection*>(sub)) {
        // Holds when the ancestor has no such collection: an empty one then needs no entry.
        bool differs = coll->Count() > 0;
        if (auto* ancColl = dynamic_cast<TCollection*>(ancSub)) {
          // Collections are compared as a whole: by their written bytes.
          TMemoryStream a, b;
          TWriter wa(&a), wb(&b);
          // References are written relative to the root, so both trial writers need the real one
          // to produce comparable names.
          wa.root_ = wb.root_ = root_;
          wa.WriteCollection(ancColl);
          wb.WriteCollection(coll);
          // The sizes are compared first, since memcmp reads as many bytes from b as a holds.
          differs = a.Size() != b.Size() || std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.Size())) != 0;
        }
        if (!differs) return;
        WritePropName(prop.Name);
        WriteCollection(coll);
        return;
      }
      AnsiString savedPath = propPath_;
      TPersistent* savedAncestor = ancestor_;
      propPath_ += prop.Name + ".";
      // The sub-object is compared with its counterpart in the ancestor. Where there is none, this
      // is null and its declared defaults apply again.
      ancestor_ = ancSub;
      OnFailure restore([&] {
        propPath_ = savedPath;
        ancestor_ = savedAncestor;
      });
      WriteProperties(sub);
      break;
    }
  }
}

void TWriter::WriteProperties(TPersistent* instance) {
  for (const TPropInfo& p : PropertiesOf(instance).Items()) WriteProperty(instance, p);
  instance->DefineProperties(this);
}

void TWriter::WriteComponentWithAncestor(TComponent* component, TComponent* ancestor, int childPos) {
  bool isRoot = component == root_;
  // The mark makes ReadComponent look for an existing component before creating one. The root
  // never gets it, because it is handed to the reader or created there.
  unsigned flags = ancestor && !isRoot ? unsigned(ffInherited) : 0u;
  if (childPos >= 0) flags |= ffChildPos;
  component->IncludeState(csWriting);
  OnFailure done([component] { component->ExcludeState(csWriting); });
  WritePrefix(flags, childPos);
  WriteStr(component->ClassName());
  WriteStr(component->Name());
  TPersistent* savedAncestor = ancestor_;
  AnsiString savedPath = propPath_;
  // The properties are compared with this component's own ancestor and start with an empty path;
  // the caller's values return before the children are written.
  ancestor_ = ancestor;
  propPath_.clear();
  WriteProperties(component);
  ancestor_ = savedAncestor;
  propPath_ = savedPath;
  // Closes the property list; the WriteListEnd at the bottom closes the child list.
  WriteListEnd();
  // Children of an ancestor are matched by name; one that moved gets its
  // position written.
  std::vector<TComponent*> ancestorChildren;
  // Takes rootAncestor_ as the root, because the ancestor's tree has its own root and GetChildren
  // compares against it.
  if (ancestor) ancestor->GetChildren([&](TComponent* c) { ancestorChildren.push_back(c); }, rootAncestor_);
  int index = 0;
  component->GetChildren(
      [&](TComponent* child) {
        TComponent* ancChild = nullptr;
        int ancIndex = -1;
        for (size_t i = 0; i < ancestorChildren.size(); ++i)
          if (!child->Name().empty() && SameText(ancestorChildren[i]->Name(), child->Name())) {
            ancChild = ancestorChildren[i];
            ancIndex = static_cast<int>(i);
          }
        // With ancestor children A, B, C and the present order B, A, C, B is written with position
        // 0 and A with position 1, while C needs none. A child without a counterpart gets -1,
        // meaning no position, and is created at its turn in the stream.
        WriteComponentWithAncestor(child, ancChild, ancChild && ancIndex != index ? index : -1);
        ++index;
      },
      root_);
  WriteListEnd();
}

void TWriter::WriteComponent(TComponent* component) { WriteComponentWithAncestor(component, nullptr, -1); }

void TWriter::WriteDescendent(TComponent* root, TComponent* ancestor) {
  // The root must be set before anything is written: the inherited mark, the child lists and the
  // reference names all depend on it.
  root_ = root;
  rootAncestor_ = ancestor;
  propPath_.clear();
  WriteSignature();
  WriteComponentWithAncestor(root, ancestor, -1);
}

void WriteComponentToStream(TStream* stream, TComponent* instance) {
  TWriter w(stream);
  w.WriteRootComponent(instance);
}

// With a null instance the result is a new component without an owner, which the caller has to
// free. Otherwise the given instance is filled and returned.
TComponent* ReadComponentFromStream(TStream* stream, TComponent* instance) {
  TReader r(stream);
  return r.ReadRootComponent(instance);
}

}  // namespace kelnor
