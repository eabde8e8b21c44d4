// Wide lists and wide-character properties in component streams: what is
// written, the round trip, and the legacy property names of older streams.
#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "framework/base/Filer.h"
#include "unicode/UniClasses.h"
#include "unicode/UniStringList.h"
#include "unicode/UniSystem.h"

using namespace kelnor;
using namespace kelnor::testing_support;

namespace {

// A component with a wide list, a wide character (default '*') and a wide text.
class TWideHolder : public TComponent {
  KELNOR_CLASS(TWideHolder, TComponent)
 public:
  // The holder owns the list for its whole life. Items() hands out the bare pointer and there is
  // no setter, so callers fill or change the list but never replace it.
  explicit TWideHolder(TComponent* owner = nullptr) : TComponent(owner), items_(new TUniStringList()) {}
  ~TWideHolder() override { delete items_; }
  TUniStringList* Items() const { return items_; }
  wchar_t Marker() const { return marker_; }
  void SetMarker(wchar_t c) { marker_ = c; }
  WideString Caption() const { return caption_; }
  void SetCaption(const WideString& s) { caption_ = s; }

  void DeclareProperties(TPropTable& t) override {
    TComponent::DeclareProperties(t);
    // Only a getter is registered, so loading has to fill the list that already exists.
    t.Object("Items", &TWideHolder::Items);
    // The last argument must stay equal to the initial value of marker_. A fresh holder then sits
    // at its default and its marker is left out of the stream, which
    // DefaultsAndEmptyListsAreNotWritten relies on.
    t.WChar("Marker", &TWideHolder::Marker, &TWideHolder::SetMarker, L'*');
    t.Wide("Caption", &TWideHolder::Caption, &TWideHolder::SetCaption);
  }
  void DefineProperties(TFiler* filer) override {
    TComponent::DefineProperties(filer);
    DefineWideProperties(filer, this);
  }

 private:
  TUniStringList* items_;
  wchar_t marker_ = L'*';
  WideString caption_;
};
KELNOR_IMPLEMENT(TWideHolder, TComponent)

std::string Written(TWideHolder* h) {
  TMemoryStream ms;
  WriteComponentToStream(&ms, h);
  // The copy goes by Size() because the stream is binary and may hold zero bytes, which would cut
  // a plain C string short.
  return std::string(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

// The holder is not reset first, so a test can preset values and see which of them the stream
// replaces.
void ReadInto(TWideHolder* h, const std::string& bytes) {
  TMemoryStream ms;
  ms.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing leaves the position at the end; without the rewind the reader would find nothing.
  ms.SetPosition(0);
  ReadComponentFromStream(&ms, h);
}

// A stream of one TWideHolder whose properties the writer function puts in.
std::string HandMade(const std::function<void(TWriter&)>& properties) {
  TMemoryStream ms;
  {
    // The inner block ends the writer's life before the bytes are copied out of ms, so anything it
    // still holds back is in the stream by then.
    TWriter w(&ms);
    w.WriteSignature();
    w.WriteStr("TWideHolder");
    w.WriteStr("Holder");
    // The function must write complete pairs of name and value, since the end marker of the
    // property list follows directly.
    properties(w);
    w.WriteListEnd();  // properties
    w.WriteListEnd();  // children
  }
  return std::string(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

// A plain byte search that also matches part of a longer name: "Strings" is found inside
// "Items.Strings".
bool Has(const std::string& bytes, const std::string& name) { return bytes.find(name) != std::string::npos; }

}  // namespace

TEST(WideStreams, RoundTripKeepsWideItemsAndCharacters) {
  TWideHolder a;
  a.Items()->Add(L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC");
  a.Items()->Add(L"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430");
  // The empty item stands last on purpose: a reader that dropped it would give a count of 2
  // instead of 3.
  a.Items()->Add(L"");
  a.SetMarker(L'\u0416');
  a.SetCaption(L"Zo\u00EB \u20AC");
  std::string bytes = Written(&a);
  EXPECT_TRUE(Has(bytes, "Items.Strings"));
  EXPECT_TRUE(Has(bytes, "MarkerW"));
  EXPECT_FALSE(Has(bytes, "_UTF7"));

  TWideHolder b;
  ReadInto(&b, bytes);
  ASSERT_EQ(b.Items()->Count(), 3);
  EXPECT_TRUE(b.Items()->Equals(a.Items()));
  EXPECT_EQ(b.Marker(), L'\u0416');
  EXPECT_EQ(Show(b.Caption()), Show(a.Caption()));
}

TEST(WideStreams, DefaultsAndEmptyListsAreNotWritten) {
  TWideHolder a;
  std::string bytes = Written(&a);
  // The short name rules out "Items.Strings" and the older "WideStrings" spellings in one check.
  EXPECT_FALSE(Has(bytes, "Strings"));
  EXPECT_FALSE(Has(bytes, "MarkerW"));
  // Reading a stream without them leaves what the component holds.
  TWideHolder b;
  // Both presets differ from a fresh holder, so a reader that cleared the list or put '*' back
  // would be noticed.
  b.Items()->Add(L"kept");
  b.SetMarker(L'#');
  ReadInto(&b, bytes);
  EXPECT_EQ(b.Items()->Count(), 1);
  EXPECT_EQ(b.Marker(), L'#');
}

TEST(WideStreams, StringsValueForms) {
  // One long string with CR LF between lines, one wide string, a list of
  // short and wide items.
  struct Case {
    const char* what;
    std::function<void(TWriter&)> write;
    std::vector<WideString> expected;
  } cases[] = {
      {"long string", [](TWriter& w) {
         // The long form is built by hand: the type tag, a four-byte count, then the bytes. The
         // text has 300 + 2 + 1 = 303 bytes, more than a one-byte count can hold.
         w.WriteValue(vaLString);
         std::string s = std::string(300, 'x') + "\r\nB";
         int32_t n = static_cast<int32_t>(s.size());
         w.Write(&n, 4);
         w.Write(s.data(), n);
       }, {WideString(300, L'x'), L"B"}},
      {"wide string", [](TWriter& w) { w.WriteWideString(L"\u0416\r\n\u0436"); }, {L"\u0416", L"\u0436"}},
      {"list", [](TWriter& w) {
         w.WriteListBegin();
         w.WriteString("plain");
         w.WriteWideString(L"\u03A9");
         w.WriteListEnd();
       }, {L"plain", L"\u03A9"}},
  };
  for (const auto& c : cases) {
    TWideHolder h;
    // Reading must replace this item. If it were kept, the two-line cases would end with three
    // items.
    h.Items()->Add(L"old");
    ReadInto(&h, HandMade([&](TWriter& w) {
      w.WriteStr("Items.Strings");
      c.write(w);
    }));
    // A wrong count stops the test here, before the loop asks for an item that does not exist.
    ASSERT_EQ(h.Items()->Count(), static_cast<int>(c.expected.size())) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(Show(h.Items()->Get(int(i))), Show(c.expected[i])) << c.what;
  }
}

TEST(WideStreams, LegacyNamesLoad) {
  auto utf8List = [](TWriter& w) {
    w.WriteListBegin();
    // The UTF-8 bytes go out as an ordinary string, so only the property name tells the reader how
    // to decode them.
    w.WriteString(WideToUTF8(L"\u0416uk"));
    w.WriteString(WideToUTF8(L"\u00EB"));
    w.WriteListEnd();
  };
  // "WideStringsW" alone: the UTF-8 items are loaded.
  {
    TWideHolder h;
    ReadInto(&h, HandMade([&](TWriter& w) {
      w.WriteStr("Items.WideStringsW");
      utf8List(w);
    }));
    ASSERT_EQ(h.Items()->Count(), 2);
    // U+0416 is the two bytes D0 96 in UTF-8; read as ANSI it would become two characters and this
    // comparison would fail.
    EXPECT_EQ(Show(h.Items()->Get(0)), Show(L"\u0416uk"));
  }
  // After "Strings" (two items) the UTF-8 copy adds nothing; "WideStrings"
  // reads like "Strings"; "WideStrings_UTF7" is passed over.
  {
    TWideHolder h;
    ReadInto(&h, HandMade([&](TWriter& w) {
      w.WriteStr("Items.WideStrings");
      w.WriteListBegin();
      w.WriteWideString(L"a");
      w.WriteWideString(L"b");
      w.WriteListEnd();
      w.WriteStr("Items.WideStringsW");
      utf8List(w);
      w.WriteStr("Items.WideStrings_UTF7");
      w.WriteListBegin();
      w.WriteString("+BBY-");
      w.WriteListEnd();
    }));
    ASSERT_EQ(h.Items()->Count(), 2);
    // The UTF-8 list also has two items, so the count alone could not show whether it had replaced
    // "a" and "b". The text of the second item does.
    EXPECT_EQ(Show(h.Items()->Get(1)), "b");
  }
  // A wide text's old second copies change nothing; a character's UTF-7
  // copy sets it; an empty "W" value sets character 0.
  {
    TWideHolder h;
    h.SetCaption(L"now");
    ReadInto(&h, HandMade([&](TWriter& w) {
      w.WriteStr("CaptionW");
      w.WriteString("older");
      w.WriteStr("Caption_UTF7");
      w.WriteString("+BBY-");
      w.WriteStr("Marker_UTF7");
      // The same bytes that leave the caption alone must turn the marker into U+0416.
      w.WriteString("+BBY-");
    }));
    EXPECT_EQ(Show(h.Caption()), "now");
    EXPECT_EQ(h.Marker(), L'\u0416');
    // The same holder is read into again, so the marker starts from U+0416 and a zero afterwards
    // can only come from this stream.
    ReadInto(&h, HandMade([&](TWriter& w) {
      w.WriteStr("MarkerW");
      w.WriteWideString(L"");
    }));
    EXPECT_EQ(h.Marker(), L'\0');
  }
}

TEST(WideStreams, BadWideCharacterValuesFail) {
  struct Case {
    const char* what;
    std::function<void(TWriter&)> write;
    // Just a part of the expected message, because the reader may put more text around it.
    const char* message;
  } cases[] = {
      {"two characters", [](TWriter& w) { w.WriteStr("MarkerW"); w.WriteWideString(L"ab"); }, "Invalid property value"},
      {"an integer", [](TWriter& w) { w.WriteStr("MarkerW"); w.WriteInteger(65); }, "Invalid property value"},
      {"bad UTF-7", [](TWriter& w) { w.WriteStr("Marker_UTF7"); w.WriteString("+\xff-"); }, "Invalid UTF7"},
  };
  for (const auto& c : cases) {
    TWideHolder h;
    try {
      ReadInto(&h, HandMade(c.write));
      // Records the failure and lets the remaining cases run.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message), AnsiString::npos) << c.what << ": " << e.Message();
    }
  }
}
