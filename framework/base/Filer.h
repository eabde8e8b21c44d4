// Component streams: the binary format that stores a tree of components
// (forms and what they own), its reader and writer, and the conversion to
// and from the readable text form.
//
// Binary layout: the signature "TPF0", then one component: an optional
// prefix byte 0xF0 | flags (ffInherited, ffChildPos, ffInline; with
// ffChildPos an integer value follows), the class name and the component
// name as short strings, the properties (short-string name, then a value)
// up to a 0 byte, the child components up to a 0 byte.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Component.h"
#include "Guards.h"
#include "Properties.h"
#include "Stream.h"

namespace kelnor {

class TCollection;

enum TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
};
constexpr uint8_t kLastValueType = vaUTF8String;

enum TFilerFlag : unsigned { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// How deeply components, lists and collections may nest in a stream. The
// readers and converters recurse once a level, so a stream nested deeper
// is refused with the read (or parser) error instead of running out of
// stack; forms nest a few dozen levels at most.
constexpr int kMaxStreamNesting = 128;

using TReaderProc = std::function<void(TReader*)>;
using TWriterProc = std::function<void(TWriter*)>;
using TStreamProc = std::function<void(TStream*)>;

class TFiler : public TObject {
  KELNOR_CLASS(TFiler, TObject)
 public:
  explicit TFiler(TStream* stream) : stream_(stream) {}
  TStream* Stream() const { return stream_; }
  TComponent* Root() const { return root_; }
  void SetRoot(TComponent* r) { root_ = r; }
  // While writing a descendant: the object whose values count as
  // defaults, and the root it belongs to. Null without an ancestor.
  TPersistent* Ancestor() const { return ancestor_; }
  void SetAncestor(TPersistent* a) { ancestor_ = a; }
  TComponent* RootAncestor() const { return rootAncestor_; }
  // Defines a property the object reads and writes itself. hasData says
  // whether the writer writes it.
  virtual void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                              bool hasData) = 0;
  // Same, for a block of bytes the object reads from and writes to a stream.
  virtual void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData,
                                    const TStreamProc& writeData, bool hasData) = 0;
  // Lets the object define its own properties with this filer.
  void DefinePropertiesOf(TPersistent* object) { object->DefineProperties(this); }

 protected:
  TStream* stream_;
  TComponent* root_ = nullptr;
  TPersistent* ancestor_ = nullptr;
  TComponent* rootAncestor_ = nullptr;
};

class TReader : public TFiler {
  KELNOR_CLASS(TReader, TFiler)
 public:
  explicit TReader(TStream* stream) : TFiler(stream) {}

  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

  // Reads the signature and one component tree. With root null the root
  // is made from the class named in the stream (FindClass). Every
  // component read is in csLoading/csReading until the whole tree and its
  // references are read; then each gets Loaded, in reading order. On a
  // failure the components made by this read are freed and the error
  // passes on; a given root keeps what it had.
  TComponent* ReadRootComponent(TComponent* root);
  // Reads one component (without signature) as a child of Parent(), owned
  // by Owner(); with component given, reads into it.
  TComponent* ReadComponent(TComponent* component);
  TComponent* Owner() const { return owner_; }
  void SetOwner(TComponent* o) { owner_ = o; }
  TComponent* Parent() const { return parent_; }
  void SetParent(TComponent* p) { parent_ = p; }

  // ---- Values ----
  TValueType ReadValue();
  TValueType NextValue();
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  void ReadSignature();
  void ReadPrefix(unsigned& flags, int& childPos);
  AnsiString ReadStr();  // a short string without value type
  int32_t ReadInteger();
  int64_t ReadInt64();
  bool ReadBoolean();
  long double ReadFloat();
  float ReadSingle();
  int64_t ReadCurrency();  // scaled by 10000
  double ReadDate();
  AnsiString ReadIdent();
  // Any string value; wide and UTF-8 text is converted to the ANSI code page.
  AnsiString ReadString();
  // Any string value; ANSI text is widened in the ANSI code page.
  WideString ReadWideString();
  char ReadChar();
  wchar_t ReadWideChar();
  // Bit i set for each identifier equal (without case) to names[i];
  // an unknown identifier fails.
  uint64_t ReadSet(const std::vector<AnsiString>& names);
  // A binary value's bytes.
  std::string ReadBinary();
  // Reads the items of a collection value into collection (cleared first).
  void ReadCollection(TCollection* collection);
  // Passes over one value of any type.
  void SkipValue();
  // Reads one property record (name and value) into instance.
  void ReadProperty(TPersistent* instance);
  // The name of the property being read (for DefineProperty).
  const AnsiString& PropName() const { return propName_; }

  int64_t Position() { return stream_->Position(); }
  // Raw bytes (a read short of count fails with the read error).
  void Read(void* buf, int64_t count);
  // Raises EReadError with message and the stream position.
  [[noreturn]] void ReadError(const AnsiString& message);
  [[noreturn]] void PropValueError();

 private:
  uint8_t ReadByte();
  void CheckValue(TValueType expected);
  void ReadData(TComponent* instance);
  void ReadPropValue(TPersistent* instance, const TPropInfo& prop);
  void SkipSetBody();
  void ResolveFixups();
  // One level deeper for the rest of the block; beyond kMaxStreamNesting a
  // read error.
  [[nodiscard]] auto Nest() {
    if (++depth_ > kMaxStreamNesting) {
      --depth_;
      ReadError("Stream nested too deeply");
    }
    return ScopeExit([this] { --depth_; });
  }

  struct Fixup {
    TPersistent* instance;
    const TPropInfo* prop;
    AnsiString name;
  };
  TComponent* owner_ = nullptr;
  TComponent* parent_ = nullptr;
  AnsiString propName_;
  bool propDone_ = false;
  std::vector<TComponent*> loaded_;
  std::vector<TComponent*> created_;
  std::vector<Fixup> fixups_;
  int depth_ = 0;
  // Hears of the end of every component this reader made: freeing one may
  // free others (a tab sheet takes its tab with it), and an undo must free
  // each only once.
  class TMadeWatch;
  friend class TMadeWatch;
  std::unique_ptr<TComponent> watch_;
  void Watch(TComponent* made);
  void Forget(TComponent* gone);
};

class TWriter : public TFiler {
  KELNOR_CLASS(TWriter, TFiler)
 public:
  explicit TWriter(TStream* stream) : TFiler(stream) {}

  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

  // Writes the signature and root with its children. With ancestor given
  // (an instance of the root's class or an ancestor class, as a
  // descendant form inherits its ancestor), only values that differ from
  // the ancestor's are written and components the ancestor has are
  // flagged as inherited.
  void WriteDescendent(TComponent* root, TComponent* ancestor);
  void WriteRootComponent(TComponent* root) { WriteDescendent(root, nullptr); }
  void WriteComponent(TComponent* component);
  // Writes the property records of instance (table, then DefineProperties).
  void WriteProperties(TPersistent* instance);

  // ---- Values ----
  void WriteValue(TValueType v);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteSignature();
  void WritePrefix(unsigned flags, int childPos);
  void WriteStr(const AnsiString& s);  // a short string without value type
  void WriteInteger(int64_t v);        // smallest integer type that holds v
  void WriteBoolean(bool v) { WriteValue(v ? vaTrue : vaFalse); }
  void WriteFloat(long double v);
  void WriteSingle(float v);
  void WriteCurrency(int64_t scaled);
  void WriteDate(double v);
  void WriteIdent(const AnsiString& ident);  // nil, False and True get their own types
  void WriteString(const AnsiString& s);     // short or long string
  void WriteWideString(const WideString& s);
  void WriteUTF8Str(const std::string& utf8);
  void WriteChar(char c) { WriteString(AnsiString(1, c)); }
  void WriteWideChar(wchar_t c) { WriteWideString(WideString(1, c)); }
  void WriteSet(uint64_t bits, const std::vector<AnsiString>& names);
  void WriteBinary(const void* data, int64_t size);
  void WriteCollection(TCollection* collection);
  void WritePropName(const AnsiString& name);
  // The prefix ("Font.") of the property names being written. Objects
  // that write nested objects with their own names clear it and restore it.
  const AnsiString& PropPath() const { return propPath_; }
  void SetPropPath(const AnsiString& p) { propPath_ = p; }
  // Raw bytes, for values written by hand after WriteValue.
  void Write(const void* buf, int64_t count) { stream_->WriteBuffer(buf, count); }

 private:
  void WriteProperty(TPersistent* instance, const TPropInfo& prop);
  void WriteComponentWithAncestor(TComponent* component, TComponent* ancestor, int childPos);
  AnsiString ComponentRefName(TComponent* c) const;

  AnsiString propPath_;
};

// Writes instance as a root component (signature and tree).
void WriteComponentToStream(TStream* stream, TComponent* instance);
// Reads a root component; with instance null, makes it by class name.
TComponent* ReadComponentFromStream(TStream* stream, TComponent* instance);

// The readable text form ("object Name: TClass ... end") and back. Both
// raise EReadError (EParserError for text) at the first fault, with its
// position (or line).
void ObjectBinaryToText(TStream* input, TStream* output);
void ObjectTextToBinary(TStream* input, TStream* output);

KELNOR_EXCEPTION(EParserError, Exception)

}  // namespace kelnor
