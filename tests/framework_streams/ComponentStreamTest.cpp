#include <gtest/gtest.h>

#include <cstring>

#include "TestComponents.h"

namespace kelnor::test {
namespace {

std::string Bytes(TMemoryStream& s) {
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

void Load(TMemoryStream& s, const std::string& bytes) {
  s.Clear();
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
}

std::string ToText(const std::string& binary) {
  TMemoryStream in, out;
  Load(in, binary);
  ObjectBinaryToText(&in, &out);
  return Bytes(out);
}

std::string ToBinary(const std::string& text) {
  TMemoryStream in, out;
  Load(in, text);
  ObjectTextToBinary(&in, &out);
  return Bytes(out);
}

class ComponentStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClass(TTestThing::StaticClass());
    RegisterClass(TFailingThing::StaticClass());
    LoadedLog().clear();
  }

  // Root with children A (holding B) and C; every value type set.
  std::unique_ptr<TTestThing> MakeTree() {
    auto root = std::make_unique<TTestThing>();
    root->SetName("Root");
    root->SetSmall(-5);
    root->SetMedium(1000);
    root->SetLarge(-100000);
    root->SetHuge(int64_t(1) << 40);
    root->SetRatio(2.75);
    root->SetFlag(true);
    root->SetShown(false);
    root->SetKind(tkThird);
    root->SetOptions(toA | toC);
    root->SetCaption("It's \"quoted\"\r\nand \xE9");  // é in the ANSI code page
    root->SetTitle(L"Wide \x0416\x4E2D");
    root->SetTag(42);
    root->Lines()->Add("one");
    root->Lines()->Add("");
    root->Lines()->Add(std::string(300, 'x'));
    auto* item = static_cast<TTestItem*>(root->Items()->Add());
    item->SetCaption("first");
    item->SetValue(7);  // the default: not written
    item = static_cast<TTestItem*>(root->Items()->Add());
    item->SetCaption("second");
    item->SetValue(-1);
    root->blob = std::string("\x00\x01\xFF\x7F", 4);
    root->hasMisc = true;
    root->single = 1.5f;
    root->currency = 123456;  // 12.3456
    root->date = 45000.25;
    root->utf8 = "caf\xC3\xA9";
    auto* a = new TTestThing(root.get());
    a->SetName("A");
    a->SetParentComponent(root.get());
    auto* b = new TTestThing(root.get());
    b->SetName("B");
    b->SetParentComponent(a);
    b->SetCaption("inner");
    auto* c = new TTestThing(root.get());
    c->SetName("C");
    c->SetParentComponent(root.get());
    a->SetBuddy(b);          // reference forward, to a later component
    b->SetBuddy(root.get());  // reference to the root
    root->SetBuddy(c);
    return root;
  }

  static std::string Write(TTestThing* root, TTestThing* ancestor = nullptr) {
    TMemoryStream s;
    TWriter w(&s);
    w.WriteDescendent(root, ancestor);
    return Bytes(s);
  }
};

TEST_F(ComponentStreamTest, TreeRoundTripsThroughBinaryAndText) {
  auto root = MakeTree();
  std::string binary = Write(root.get());
  ASSERT_EQ(binary.substr(0, 4), "TPF0");

  // The text form, and back to exactly the same bytes.
  std::string text = ToText(binary);
  for (const char* line :
       {"object Root: TTestThing\r\n", "  Small = -5\r\n", "  Huge = 1099511627776\r\n", "  Ratio = 2.75\r\n",
        "  Shown = False\r\n", "  Kind = tkThird\r\n", "  Options = [toA, toC]\r\n",
        "  Caption = 'It''s \"quoted\"'#13#10'and \xE9'\r\n", "  Title = 'Wide '#1046#20013\r\n",
        "  Lines.Strings = (\r\n    'one'\r\n    ''\r\n", "      Caption = 'first'\r\n    end\r\n",
        "  Buddy = C\r\n", "  Blob = {\r\n    0001FF7F}\r\n", "  object A: TTestThing\r\n",
        "    object B: TTestThing\r\n", "      Buddy = Root\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The text is stable; the binary made from it differs only in the
  // UTF-8 string, which the text form gives back as a wide string.
  EXPECT_EQ(ToText(ToBinary(text)), text);
  EXPECT_EQ(ToBinary(text).size(), binary.size() + 3);  // "caf\xC3\xA9": 5 bytes, 4 wide chars

  // Reading makes the root by class name and restores everything, from
  // the written stream and from the one made from the text.
  for (const std::string& bytes : {binary, ToBinary(text)}) {
  TMemoryStream s;
  Load(s, bytes);
  std::unique_ptr<TTestThing> back(dynamic_cast<TTestThing*>(ReadComponentFromStream(&s, nullptr)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Name(), "Root");
  EXPECT_EQ(back->Small(), -5);
  EXPECT_EQ(back->Medium(), 1000);
  EXPECT_EQ(back->Large(), -100000);
  EXPECT_EQ(back->Huge(), int64_t(1) << 40);
  EXPECT_EQ(back->Ratio(), 2.75);
  EXPECT_TRUE(back->Flag());
  EXPECT_FALSE(back->Shown());
  EXPECT_EQ(back->Kind(), tkThird);
  EXPECT_EQ(back->Options(), unsigned(toA | toC));
  EXPECT_EQ(back->Caption(), root->Caption());
  EXPECT_EQ(back->Title(), root->Title());
  EXPECT_EQ(back->Tag(), 42);
  EXPECT_EQ(back->Lines()->Text(), root->Lines()->Text());
  ASSERT_EQ(back->Items()->Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(back->Items()->Items(1))->Caption(), "second");
  EXPECT_EQ(static_cast<TTestItem*>(back->Items()->Items(1))->Value(), -1);
  EXPECT_EQ(static_cast<TTestItem*>(back->Items()->Items(0))->Value(), 7);
  EXPECT_EQ(back->blob, root->blob);
  EXPECT_EQ(back->single, 1.5f);
  EXPECT_EQ(back->currency, 123456);
  EXPECT_EQ(back->date, 45000.25);
  EXPECT_EQ(back->utf8, root->utf8);

  // The tree: owner, parents, order and references by name.
  ASSERT_EQ(back->ComponentCount(), 3);
  auto* a = dynamic_cast<TTestThing*>(back->FindComponent("A"));
  auto* b = dynamic_cast<TTestThing*>(back->FindComponent("B"));
  auto* c = dynamic_cast<TTestThing*>(back->FindComponent("C"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(back->Children(), (std::vector<TTestThing*>{a, c}));
  EXPECT_EQ(a->Children(), (std::vector<TTestThing*>{b}));
  EXPECT_EQ(b->Caption(), "inner");
  EXPECT_EQ(a->Buddy(), b);
  EXPECT_EQ(b->Buddy(), back.get());
  EXPECT_EQ(back->Buddy(), c);
  for (TComponent* x : {static_cast<TComponent*>(back.get()), static_cast<TComponent*>(a)})
    EXPECT_EQ(x->ComponentState() & (csLoading | csReading), 0u);
  }
}

TEST_F(ComponentStreamTest, LoadedRunsAfterTheWholeTreeInReadingOrder) {
  auto root = MakeTree();
  std::string binary = Write(root.get());
  TMemoryStream s;
  Load(s, binary);
  std::unique_ptr<TComponent> back(ReadComponentFromStream(&s, nullptr));
  // Every component has its references (even forward ones) when Loaded
  // runs, and is still loading at that moment; C has no reference.
  EXPECT_EQ(LoadedLog(), (std::vector<std::string>{"Root*", "A*", "B*", "C"}));
}

TEST_F(ComponentStreamTest, DefaultsAndAncestorValuesAreLeftOut) {
  TTestThing plain;
  plain.SetName("Plain");
  EXPECT_EQ(ToText(Write(&plain)), "object Plain: TTestThing\r\nend\r\n");

  // A descendant writes only what differs from its ancestor; children the
  // ancestor has are inherited, and one that moved gets its position.
  auto ancestor = MakeTree();
  auto root = MakeTree();
  root->SetSmall(6);
  root->Lines()->Add("four");
  auto* extra = new TTestThing(root.get());
  extra->SetName("D");
  extra->SetParentComponent(root.get());
  root->SetChildOrder(root->FindComponent("C"), 0);
  std::string text = ToText(Write(root.get(), ancestor.get()));
  EXPECT_EQ(text,
            "object Root: TTestThing\r\n"
            "  Small = 6\r\n"
            "  Lines.Strings = (\r\n    'one'\r\n    ''\r\n    '" + std::string(300, 'x') +
                "'\r\n    'four')\r\n"
            "  inherited C: TTestThing [0]\r\n"
            "  end\r\n"
            "  inherited A: TTestThing [1]\r\n"
            "    inherited B: TTestThing\r\n"
            "    end\r\n"
            "  end\r\n"
            "  object D: TTestThing\r\n"
            "  end\r\n"
            "end\r\n");

  // Read over a copy of the ancestor, the descendant's stream gives the
  // descendant: inherited children are found, not made again.
  auto target = MakeTree();
  TMemoryStream s;
  Load(s, ToBinary(text));
  TReader r(&s);
  r.ReadRootComponent(target.get());
  EXPECT_EQ(target->Small(), 6);
  EXPECT_EQ(target->Lines()->Count(), 4);
  EXPECT_EQ(target->ComponentCount(), 4);
  EXPECT_EQ(target->Children().front()->Name(), "C");
  EXPECT_EQ(target->Caption(), ancestor->Caption());
}

// Truncating a good stream anywhere, or damaging it, fails with the read
// error and its position, and leaves nothing attached to the root.
TEST_F(ComponentStreamTest, DamagedStreamsFailWithPositionAndLeaveNothingBehind) {
  auto root = MakeTree();
  std::string good = Write(root.get());
  for (size_t n = 0; n < good.size(); ++n) {
    TTestThing target;
    TMemoryStream s;
    Load(s, good.substr(0, n));
    TReader r(&s);
    try {
      r.ReadRootComponent(&target);
      ADD_FAILURE() << "read " << n << " bytes without error";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.Message()).find("at position "), std::string::npos) << e.Message();
    }
    EXPECT_EQ(target.ComponentCount(), 0) << n;
    EXPECT_TRUE(target.Children().empty()) << n;
    EXPECT_EQ(target.ComponentState() & (csLoading | csReading), 0u);
  }

  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  auto patch = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  std::string aPos = std::to_string(good.find("\x0A" "TTestThing\x01" "A"));
  const Case cases[] = {
      {"signature", "TPF1" + good.substr(4), "Invalid stream format at position 0"},
      {"value type", patch(std::string("\x05" "Small\x02", 7), std::string("\x05" "Small\x63", 7)),
       "Invalid value type 99 at position"},
      {"enum identifier", patch("tkThird", "tkFifth"), "Invalid property value at position"},
      {"set identifier", patch("toC", "toX"), "Invalid property value at position"},
      {"property", patch("\x05Small", "\x05Smell"), "Property Smell does not exist at position"},
      {"kind of value", patch(std::string("\x04" "Flag\x09", 6), std::string("\x04" "Flag\x06", 6)),
       "Invalid property value at position"},
      {"string length", patch(std::string("\x05" "Title\x12", 7), std::string("\x05" "Title\x12\xFF\xFF\xFF\x7F", 11)),
       "Stream read error at position"},
      {"unknown class in a child",
       patch("\x0ATTestThing\x01" "A", "\x0BTMissingOne\x01" "A"), "Class TMissingOne not found (at position " + aPos},
  };
  for (const Case& c : cases) {
    TTestThing target;
    TMemoryStream s;
    Load(s, c.bytes);
    TReader r(&s);
    try {
      r.ReadRootComponent(&target);
      ADD_FAILURE() << c.what;
    } catch (const EFilerError& e) {
      EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << c.what << ": " << e.Message();
      if (std::string(c.what).find("class") != std::string::npos) {
        EXPECT_TRUE(dynamic_cast<const EClassNotFound*>(&e)) << c.what;
      }
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << c.what << ": " << e.Message();
    }
    EXPECT_EQ(target.ComponentCount(), 0) << c.what;
    EXPECT_TRUE(target.Children().empty()) << c.what;
  }

  // An unknown root class names the class; a failure deep in a tree frees
  // every component made so far.
  TMemoryStream s;
  Load(s, patch("\x0ATTestThing\x04Root", "\x0BTUnknownOne\x04Root"));
  try {
    ReadComponentFromStream(&s, nullptr);
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_NE(std::string(e.Message()).find("TUnknownOne"), std::string::npos);
  }
  std::string failing = patch("\x0ATTestThing\x01" "C", "\x0DTFailingThing\x01" "C");
  failing = failing.substr(0, failing.size() - 6);  // cut inside C's end
  Load(s, failing);
  EXPECT_THROW(ReadComponentFromStream(&s, nullptr), EReadError);
  EXPECT_EQ(TFailingThing::Alive(), 0);
}

TEST_F(ComponentStreamTest, TextFormReadsContinuationsAndReportsFaultsByLine) {
  std::string bin = ToBinary(
      "object X: TTestThing\r\n"
      "  Caption = 'ab' +\r\n    'cd'#9'e'\r\n"
      "  Ratio = -1.25E2\r\n"
      "  Items = <\r\n    item [3]\r\n      Value = 1\r\n    end>\r\n"
      "end\r\n");
  TMemoryStream s;
  Load(s, bin);
  std::unique_ptr<TTestThing> x(dynamic_cast<TTestThing*>(ReadComponentFromStream(&s, nullptr)));
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Caption(), "abcd\te");
  EXPECT_EQ(x->Ratio(), -125);
  ASSERT_EQ(x->Items()->Count(), 1);
  EXPECT_EQ(static_cast<TTestItem*>(x->Items()->Items(0))->Value(), 1);

  const std::pair<const char*, const char*> bad[] = {
      {"object X: TTestThing\r\n  Caption = 'open\r\nend\r\n", "Unterminated string on line 2"},
      {"object X: TTestThing\r\n  Small = \r\n", "Value expected on line 3"},
      {"thing X: TTestThing\r\nend\r\n", "'object' expected on line 1"},
      {"object X: TTestThing\r\n  Data = {0A1}\r\nend\r\n", "Invalid binary value on line 2"},
      {"object X: TTestThing\r\n  Small = 1\r\n", "'end' expected on line 3"},
  };
  for (const auto& [text, message] : bad) {
    try {
      ToBinary(text);
      ADD_FAILURE() << text;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

}  // namespace
}  // namespace kelnor::test

namespace kelnor::test {
namespace {

// A root with children nested depth levels deep, and a list nested
// listDepth levels deep as the innermost child's Tag.
std::string NestedStream(int depth, int listDepth) {
  TMemoryStream s;
  {
    TWriter w(&s);
    w.WriteSignature();
    for (int i = 0; i <= depth; ++i) {
      w.WriteStr("TTestThing");
      w.WriteStr("N" + std::to_string(i));
      if (i == depth && listDepth > 0) {
        w.WriteStr("Tag");
        for (int k = 0; k < listDepth; ++k) w.WriteListBegin();
        for (int k = 0; k < listDepth; ++k) w.WriteListEnd();
      }
      w.WriteListEnd();
    }
    for (int i = 0; i <= depth; ++i) w.WriteListEnd();
  }
  return Bytes(s);
}

std::string NestedText(int depth, int listDepth) {
  std::string t;
  for (int i = 0; i <= depth; ++i) t += "object N" + std::to_string(i) + ": TTestThing\n";
  if (listDepth > 0) t += "Tag = " + std::string(size_t(listDepth), '(') + std::string(size_t(listDepth), ')') + "\n";
  for (int i = 0; i <= depth; ++i) t += "end\n";
  return t;
}

}  // namespace

// Streams nested far deeper than any form, in binary and in text: 5,000
// and 9,000 components deep, lists 5,000 deep. Each ends in the read or
// parser error with nothing it made left behind, instead of running out
// of stack; a tree 100 deep still reads and converts.
TEST_F(ComponentStreamTest, NestingBeyondTheLimitIsAnErrorNotACrash) {
  struct Case {
    const char* what;
    int depth, listDepth;
  } cases[] = {{"components", 5000, 0}, {"more components", 9000, 0}, {"lists", 2, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string binary = NestedStream(c.depth, c.listDepth);
    TTestThing target;
    TMemoryStream s;
    Load(s, binary);
    TReader r(&s);
    try {
      r.ReadRootComponent(&target);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      // A list is no value of Tag: the reader refuses it before descending.
      if (c.listDepth == 0) {
        EXPECT_NE(std::string(e.Message()).find("nested too deeply"), std::string::npos) << e.Message();
      }
    }
    EXPECT_EQ(target.ComponentCount(), 0);
    EXPECT_TRUE(target.Children().empty());
    EXPECT_THROW(ToText(binary), EReadError);
    try {
      ToBinary(NestedText(c.depth, c.listDepth));
      ADD_FAILURE() << "converted";
    } catch (const EParserError& e) {
      EXPECT_NE(std::string(e.Message()).find("Nested too deeply"), std::string::npos) << e.Message();
    }
  }
  EXPECT_EQ(ToBinary(ToText(NestedStream(100, 5))), NestedStream(100, 5));
  const std::string fine = NestedStream(100, 0);
  TTestThing target;
  TMemoryStream s;
  Load(s, fine);
  TReader r(&s);
  r.ReadRootComponent(&target);
  TTestThing* deepest = &target;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(deepest->Children().size(), 1u) << i;
    deepest = deepest->Children()[0];
  }
  EXPECT_EQ(deepest->Name(), "N100");
}

}  // namespace kelnor::test
