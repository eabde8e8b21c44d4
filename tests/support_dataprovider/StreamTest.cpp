// Items, sub-lists and extensions written to a component stream and read
// back, and the three errors of a malformed stream.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/base/Filer.h"
#include "framework/base/Stream.h"
#include "support/SxDataProvider.h"
#include "tests/support_dataprovider/ProviderFixture.h"

using namespace kelnor;

namespace {

// The property names written for an object, in order.
std::vector<AnsiString> WrittenNames(TPersistent* obj) {
  // Only the outermost names are collected: SkipValue passes over a whole value, nested
  // collections included, so names inside "Extensions" or "SubItems" do not appear.
  TMemoryStream ms;
  {
    // The inner block destroys the writer before the stream is rewound, so reading starts only
    // when writing is finished.
    TWriter w(&ms);
    w.WriteProperties(obj);
    // WriteProperties does not close the list itself. This end mark is what stops the EndOfList
    // loops here and in ReadInto.
    w.WriteListEnd();
  }
  ms.SetPosition(0);
  TReader r(&ms);
  std::vector<AnsiString> names;
  while (!r.EndOfList()) {
    names.push_back(r.ReadStr());
    r.SkipValue();
  }
  return names;
}

// Reads properties into an existing object up to the end mark, then consumes the mark. An
// EReadError passes through to the caller, which MalformedStreams relies on.
void ReadInto(TMemoryStream& ms, TPersistent* obj) {
  ms.SetPosition(0);
  TReader r(&ms);
  while (!r.EndOfList()) r.ReadProperty(obj);
  r.ReadListEnd();
}

AnsiString TextOf(ISxDataItem* item) {
  TIntf<ISxDataItemText> t = Supports<ISxDataItemText>(item);
  return t ? t->GetText() : AnsiString("<none>");
}

}  // namespace

TEST_F(ProviderFixture, ItemsRoundTrip) {
  // The stream names classes as strings, so they have to be registered before anything can be read
  // back.
  RegisterDataProviderClasses();
  TSxBaseDataItem* een = AddItem(Root(), "een");
  TAggregatedPersistentEx::Create<TSxDataItemTextImpl>(een)->SetText("Eerste regel");
  ISxDataItems* sub = AddSubList(een);
  TSxBaseDataItem* twee = AddItem(sub, "twee");
  // A second text class with a property of its own: if the reader made a plain text instead, the
  // ReadOnly check below would fail.
  auto* locked = TAggregatedPersistentEx::Create<TSxDataItemBlockableTextImpl>(twee);
  locked->SetText("vast");
  locked->SetReadOnly(true);
  AddItem(Root(), "drie");

  TMemoryStream ms;
  {
    TWriter w(&ms);
    w.WriteProperties(provider->root);
    w.WriteListEnd();
  }
  // The copy shares the provider but is not part of its root list, so reading it leaves the
  // originals untouched.
  auto* copy = TExtensibleInterfacedPersistent::Create<TSxDataItemsList>(hold.Get());
  TIntf<ISxDataItems> copyRef(copy);
  ReadInto(ms, copy);

  ASSERT_EQ(copy->ItemCount(), 2);
  EXPECT_EQ(copy->ItemAt(0)->ItemIdent(), "een");
  EXPECT_EQ(copy->ItemAt(1)->ItemIdent(), "drie");
  EXPECT_EQ(TextOf(copy->ItemAt(0).Get()), "Eerste regel");
  EXPECT_EQ(TextOf(copy->ItemAt(1).Get()), "<none>");
  // The path descends by ID: "een" is found in the copy, then "twee" in the sub-list of "een".
  // This also proves that the sub-list was read under the right item.
  TIntf<ISxDataItem> copiedTwee = copy->ItemByIDPath("een/twee");
  ASSERT_TRUE(copiedTwee);
  EXPECT_EQ(TextOf(copiedTwee.Get()), "vast");
  TIntf<ISxDataItemText> t = Supports<ISxDataItemText>(copiedTwee.Get());
  EXPECT_FALSE(t->IsEditable()) << "ReadOnly came back";
  EXPECT_EQ(copiedTwee->ItemList()->ParentItem()->ItemIdent(), "een");
  // The copy was created bare, without the management extension that Build gives the root, so its
  // editing can only have come from the stream.
  EXPECT_TRUE(Supports<ISxDataItemsEditing>(copyRef.Get())) << "the list's own extension came back";
  EXPECT_EQ(copy->Implementer()->ClassName(), "TSxDataItemsList");
}

TEST_F(ProviderFixture, WrittenPropertyNames) {
  RegisterDataProviderClasses();
  TSxBaseDataItem* plain = AddItem(Root(), "kaal");
  EXPECT_EQ(WrittenNames(plain), (std::vector<AnsiString>{"ID"})) << "no streamable extension: no Extensions";
  TAggregatedPersistentEx::Create<TSxDataItemTextImpl>(plain);
  // Even an empty sub-list is written, as this one has no items and "SubItems" is still expected.
  AddSubList(plain);
  EXPECT_EQ(WrittenNames(plain), (std::vector<AnsiString>{"ID", "Extensions", "SubItems"}));
  EXPECT_EQ(WrittenNames(provider->root), (std::vector<AnsiString>{"Extensions", "Items"}));
}

TEST_F(ProviderFixture, MalformedStreams) {
  RegisterDataProviderClasses();
  // The writers stop right after the faulty part and add no end marks, because the reader must
  // throw before it gets that far.
  struct Case {
    const char* what;
    std::function<void(TWriter&)> write;
    const char* message;
  } cases[] = {
      {"not a collection",
       [](TWriter& w) {
         w.WritePropName("Extensions");
         w.WriteString("x");
       },
       "Expected collection"},
      {"no class name",
       [](TWriter& w) {
         // The value is a usable extension class, so only the property's name, "Naam" where
         // "ClassName" must come first, can cause the error.
         w.WritePropName("Extensions");
         w.WriteValue(vaCollection);
         w.WriteListBegin();
         w.WritePropName("Naam");
         w.WriteString("TSxDataItemTextImpl");
       },
       "Missing ClassName property"},
      {"not an extension",
       [](TWriter& w) {
         w.WritePropName("Extensions");
         w.WriteValue(vaCollection);
         w.WriteListBegin();
         // The lower-case name is accepted, as the error expected is the later one about the
         // class: names are compared without regard to case. The class exists but is a list, not
         // an extension.
         w.WritePropName("classname");
         w.WriteString("TSxDataItemsList");
       },
       "Invalid class type"},
      {"unknown class",
       [](TWriter& w) {
         w.WritePropName("Items");
         w.WriteValue(vaCollection);
         w.WriteListBegin();
         w.WritePropName("ClassName");
         // A name that matches no class gives the same message as a class of the wrong kind.
         w.WriteString("TBestaatNiet");
       },
       "Invalid class type"},
      {"items not a collection",
       [](TWriter& w) {
         w.WritePropName("Items");
         w.WriteInteger(3);
       },
       "Expected collection"},
  };
  for (const Case& c : cases) {
    TMemoryStream ms;
    {
      TWriter w(&ms);
      c.write(w);
    }
    // A fresh list for each case, so that a half-finished read cannot affect the next count.
    auto* list = TExtensibleInterfacedPersistent::Create<TSxDataItemsList>(hold.Get());
    TIntf<ISxDataItems> ref(list);
    try {
      ReadInto(ms, list);
      ADD_FAILURE() << c.what;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    // One is the reference held by ref. A reader that kept its own reference when the exception
    // passed would leave two.
    EXPECT_EQ(list->RefCount(), 1) << "the pin is let go after a failure";
  }
}

namespace {

// An item that keeps its texts out of streams, whatever their class.
class TTextlessStreamItem : public TSxBaseDataItem {
 public:
  using TSxBaseDataItem::TSxBaseDataItem;

 protected:
  // Refuses the base text class and its descendants, and leaves the rest to the inherited rule, so
  // that what the base class keeps out stays out.
  bool CanStreamExtension(TAggregatedPersistentEx* extension) override {
    return !extension->InheritsFrom(TSxBaseDataItemTextImpl::StaticClass()) &&
           TSxBaseDataItem::CanStreamExtension(extension);
  }
};

}  // namespace

// A descendant decides which of its extensions are written: a refused one
// leaves no "Extensions" property when it is the only one, and is missing
// from the copy read back, while the others travel as before.
TEST_F(ProviderFixture, AnObjectChoosesWhichExtensionsAreStreamed) {
  RegisterDataProviderClasses();
  // Built by hand because AddItem can only make a plain TSxBaseDataItem.
  auto* item = TExtensibleInterfacedPersistent::Create<TTextlessStreamItem>(Root());
  item->SetID("apart");
  Supports<ISxDataItemsEditing>(Root())->AppendItem(item);
  TAggregatedPersistentEx::Create<TSxDataItemTextImpl>(item)->SetText("geheim");
  EXPECT_EQ(TextOf(item), "geheim");
  EXPECT_EQ(WrittenNames(item), (std::vector<AnsiString>{"ID"})) << "its only extension is kept out";
  // The image brings "Extensions" back, though the text is still refused. The names alone cannot
  // show that, so the copy below is checked for both.
  TAggregatedPersistentEx::Create<TSxDataItemImageImpl>(item)->SetImageIndex(4);
  EXPECT_EQ(WrittenNames(item), (std::vector<AnsiString>{"ID", "Extensions"}));

  TMemoryStream ms;
  {
    TWriter w(&ms);
    w.WriteProperties(item);
    w.WriteListEnd();
  }
  // The copy is a plain item, which would accept a text. Its missing text therefore shows that
  // none was written, not that the reader refused it. The target sits in a sub-list of its own,
  // under "map".
  TSxBaseDataItem* copy = AddItem(AddSubList(AddItem(Root(), "map")), "kopie");
  ReadInto(ms, copy);
  // The ID in the stream replaces "kopie", the one the copy was made with.
  EXPECT_EQ(copy->ItemIdent(), "apart");
  EXPECT_EQ(TextOf(copy), "<none>");
  TIntf<ISxDataItemPicture> picture = Supports<ISxDataItemPicture>(static_cast<ISxDataItem*>(copy));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetImageIndex(), 4);
}
