// Seeded mutations of component streams, binary and text, read into a
// form as the program's stored forms are: panels within panels, standard
// controls with their lists, an image list's pictures, a popup menu's
// item tree, skinned tabs with their sheets (one without a tab) and a
// stored skin's compressed bytes. Each input ends in a form or in the
// reader's, the parser's or a property's error, within its time and
// memory; a failed read frees what it made once, and a form that read
// is written again and reads back alike. Also run under Wine's heap
// checks (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "FuzzSupport.h"
#include "framework/base/Filer.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/Menus.h"
#include "framework/ui/StdCtrls.h"
#include "skin/data/SkinData.h"
#include "skinned_toolbar/SbTabs.h"
#include "toolbar/TBItem.h"

using namespace kelnor;
using namespace kelnor::fuzz;

namespace {

// The reader's and parser's errors (an item placed where items cannot go
// among them), and those of a property that refuses the value it is given
// (a name used twice, an index out of its list, a picture that is none, a
// number that is none).
bool StreamDocumented(const Exception& e) {
  return dynamic_cast<const EStreamError*>(&e) || dynamic_cast<const EParserError*>(&e) ||
         dynamic_cast<const EComponentError*>(&e) || dynamic_cast<const EConvertError*>(&e) ||
         dynamic_cast<const EInvalidOperation*>(&e) || dynamic_cast<const EListError*>(&e) ||
         dynamic_cast<const EInvalidGraphic*>(&e);
}

// The names of a form's components, in order.
std::vector<AnsiString> StreamedComponentNames(TComponent* root) {
  std::vector<AnsiString> names;
  for (int i = 0; i < root->ComponentCount(); ++i)
    names.push_back(AnsiString(root->Components(i)->ClassName()) + " " + root->Components(i)->Name());
  return names;
}

std::string StreamContent(TMemoryStream& m) {
  return std::string(static_cast<const char*>(m.Memory()), size_t(m.Size()));
}

void Load(TMemoryStream& s, const Bytes& b) {
  s.Clear();
  s.WriteBuffer(b.data(), int64_t(b.size()));
  s.SetPosition(0);
}

void RegisterStreamedClasses() {
  for (TClass c : {TForm::StaticClass(), TPanel::StaticClass(), TEdit::StaticClass(), TLabel::StaticClass(),
                   TCheckBox::StaticClass(), TComboBox::StaticClass(), TListBox::StaticClass(), TMemo::StaticClass(),
                   TButton::StaticClass(), TRadioGroup::StaticClass(), TImageList::StaticClass(),
                   TPopupMenu::StaticClass(), TMenuItem::StaticClass(), TTimer::StaticClass(),
                   TSbTabControl::StaticClass(), TSbTabItem::StaticClass(), TSbTabSheet::StaticClass(),
                   TskCompressedStoredSkin::StaticClass()})
    RegisterClass(c);
}

const char* kTabsText =
    "object Vorm: TForm\n"
    "  object Tabs: TSbTabControl\n"
    "    object TabA: TSbTabItem\n"
    "      Caption = 'Een'\n"
    "    end\n"
    "    object TabB: TSbTabItem\n"
    "      Caption = 'Twee'\n"
    "    end\n"
    "    object SheetA: TSbTabSheet\n"
    "      TabItem = 'TabA'\n"
    "      object OpBlad: TEdit\n"
    "      end\n"
    "    end\n"
    "    object SheetB: TSbTabSheet\n"
    "      TabItem = 'TabB'\n"
    "    end\n"
    "    object Los: TSbTabSheet\n"
    "      TabItem = 'Weg'\n"
    "    end\n"
    "  end\n"
    "end\n";

// The seed form, written as a stream.
std::string SeedForm() {
  TMemoryStream text, binary;
  text.WriteString(kTabsText);
  text.SetPosition(0);
  ObjectTextToBinary(&text, &binary);
  binary.SetPosition(0);
  auto form = std::make_unique<TForm>(nullptr);
  ReadComponentFromStream(&binary, form.get());
  auto* outer = new TPanel(form.get());
  outer->SetName("Buiten");
  outer->SetParent(form.get());
  auto* inner = new TPanel(form.get());
  inner->SetName("Binnen");
  inner->SetParent(outer);
  auto* edit = new TEdit(form.get());
  edit->SetName("Invoer");
  edit->SetParent(inner);
  edit->SetText("Jansen");
  auto* check = new TCheckBox(form.get());
  check->SetName("Vink");
  check->SetParent(inner);
  check->SetChecked(true);
  auto* label = new TLabel(form.get());
  label->SetName("Opschrift");
  label->SetParent(outer);
  label->SetCaption("Bestanden:");
  auto* combo = new TComboBox(form.get());
  combo->SetName("Keuze");
  combo->SetParent(form.get());
  for (const char* s : {"*.jpg", "*.tif", "scan ?"}) combo->Items()->Add(s);
  auto* list = new TListBox(form.get());
  list->SetName("Lijst");
  list->SetParent(form.get());
  for (const char* s : {"a.txt", "b.txt"}) list->Items()->Add(s);
  auto* memo = new TMemo(form.get());
  memo->SetName("Notitie");
  memo->SetParent(form.get());
  memo->Lines()->Add("regel 1");
  memo->Lines()->Add("regel 2");
  auto* group = new TRadioGroup(form.get());
  group->SetName("Selecteer");
  group->SetParent(form.get());
  group->Items()->Add("Alles");
  group->Items()->Add("Niets");
  group->SetItemIndex(1);
  auto* button = new TButton(form.get());
  button->SetName("Knop");
  button->SetParent(form.get());
  button->SetCaption("&Zoeken");
  auto* images = new TImageList(form.get());
  images->SetName("Plaatjes");
  images->SetSize(4, 4);
  for (TColor c : {clRed, clBlue}) {
    TBitmap b;
    b.SetSize(4, 4);
    b.Canvas()->Brush()->SetColor(c);
    RECT all{0, 0, 4, 4};
    b.Canvas()->FillRect(all);
    images->Add(&b, nullptr);
  }
  auto* popup = new TPopupMenu(form.get());
  popup->SetName("Menu");
  auto* item = new TMenuItem(form.get());
  item->SetName("Openen");
  item->SetCaption("&Openen");
  popup->Items()->Add(item);
  auto* sub = new TMenuItem(form.get());
  sub->SetName("Onder");
  sub->SetCaption("Onder");
  item->Add(sub);
  auto* timer = new TTimer(form.get());
  timer->SetName("Klok");
  timer->SetEnabled(false);
  auto* skin = new TskCompressedStoredSkin(form.get());
  skin->SetName("Huid");
  skin->CompressedStream()->WriteString(std::string("\x78\x9C\x63\x60\x00\x00\x00\x02\x00\x01", 10));
  TMemoryStream out;
  WriteComponentToStream(&out, form.get());
  return StreamContent(out);
}

const std::vector<std::string> kTextTokens = {
    "object X: TPanel\n", "object Y: TSbTabSheet\n  TabItem = 'TabA'\n", "object Z: TSbTabItem\n", "end\n",
    "inherited ", "inline ", "item\n", "end>\n", "<\n", "(\n", ")\n", "{", "}", "'", "''", "#0", "#65535", " + ",
    "[", "]", "= ", "Items.Strings = (\n", "Caption = ", "Tag = ", "Left = ", "TabItem = ", "CompressedData = {",
    "Bitmap = {", "\n"};
const std::vector<std::string> kBinaryTokens = {"TPF0", std::string("\x0BTSbTabSheet", 12),
                                                std::string("\x08TSbTabItem", 9), std::string("\x06TPanel", 7),
                                                std::string("\x00\x00", 2), std::string("\x01\x01\x01", 3)};

}  // namespace

TEST(FuzzStream, MutatedFormStreamsEndInAFormOrTheirError) {
  RegisterStreamedClasses();
  const std::string binary = SeedForm();
  std::string text;
  {
    TMemoryStream in, out;
    in.WriteString(binary);
    in.SetPosition(0);
    ObjectBinaryToText(&in, &out);
    text = StreamContent(out);
  }
  TMutator binaryMutator({ToBytes(binary)}, kBinaryTokens, false, 31337);
  TMutator textMutator({ToBytes(text)}, kTextTokens, true, 31338);
  TInputWatch watch("stream");
  TTally tally;
  const int count = InputCount(500);
  TFailures fail(watch);
  for (int n = 0; n < count && !fail.Enough(); ++n) {
    const bool asText = n % 2 == 1;
    const Bytes input = InputOf([&] { return n < 2 ? ToBytes(asText ? text : binary) : (asText ? textMutator : binaryMutator).Next(); });
    watch.Begin(input);
    ++tally.inputs;
    try {
      TMemoryStream s;
      bool read = false;
      auto form = std::make_unique<TForm>(nullptr);
      try {
        if (asText) {
          TMemoryStream in;
          Load(in, input);
          ObjectTextToBinary(&in, &s);
          s.SetPosition(0);
        } else {
          Load(s, input);
          // The conversion to text reads the stream the same way.
          TMemoryStream asTextOut;
          try {
            ObjectBinaryToText(&s, &asTextOut);
          } catch (const Exception& e) {
            if (!StreamDocumented(e)) fail(input, std::string("to text: ") + e.ClassName() + ": " + e.Message());
          }
          s.SetPosition(0);
        }
        ReadComponentFromStream(&s, form.get());
        read = true;
        ++tally.accepted;
      } catch (const Exception& e) {
        ++tally.refused;
        if (!StreamDocumented(e)) fail(input, std::string("undocumented ") + e.ClassName() + ": " + e.Message());
        if (form->ComponentCount() != 0) fail(input, "a failed read left components on the form");
      }
      // The read's time and memory; the round trip below is the test's.
      const std::string problem = watch.End();
      if (!problem.empty()) fail(input, problem);
      if (read) {
        // Written again and read back, the form gives the same stream.
        TMemoryStream once, twice;
        WriteComponentToStream(&once, form.get());
        once.SetPosition(0);
        auto copy = std::make_unique<TForm>(nullptr);
        ReadComponentFromStream(&once, copy.get());
        WriteComponentToStream(&twice, copy.get());
        if (StreamContent(once) != StreamContent(twice)) fail(input, "a round trip changed the form");
        // A component the writing passed over would be missing from both.
        std::vector<AnsiString> before = StreamedComponentNames(form.get()), after = StreamedComponentNames(copy.get());
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        if (before != after) fail(input, "a round trip lost or added components");
      }
    } catch (const Exception& e) {
      fail(input, std::string("outside the read: ") + e.ClassName() + ": " + e.Message());
    } catch (const std::exception& e) {
      fail(input, std::string("C++ exception: ") + e.what());
    }
    const std::string problem = watch.End();
    if (!problem.empty()) fail(input, problem);
  }
  tally.Print("stream", watch.SlowestMs());
  tally.ExpectBothKinds();
}
