// Round trips of the parts that forms store: the PNG image list (each PNG
// as "PngImage.Data") and the memo caret's bitmap ("CaretBitmap").
#include <gtest/gtest.h>

#include "framework/base/Filer.h"
#include "framework/ui/Forms.h"
#include "imaging/PngImageList.h"
#include "support/SxCaret.h"
#include "tests/png/PngFixtures.h"

namespace kelnor {
namespace {

// The size is passed along with the pointer, so zero bytes in binary data stay in the string and
// comparing two results compares their whole content.
std::string StoredBytes(TMemoryStream& s) {
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// Encodes the image afresh, so two images count as equal here only when they save to identical PNG
// streams.
std::string PngBytes(TPNGObject* png) {
  TMemoryStream s;
  png->SaveToStream(&s);
  return StoredBytes(s);
}

std::string TextOf(TComponent* root) {
  TMemoryStream bin, text;
  WriteComponentToStream(&bin, root);
  // Writing leaves the position at the end of the stream, and the converter reads from the current
  // position.
  bin.SetPosition(0);
  ObjectBinaryToText(&bin, &text);
  return StoredBytes(text);
}

TEST(StoredParts, PngImageListRoundTripsWithItsImages) {
  // The reader finds a class by the name in the stream, so it has to be registered before anything
  // is read back.
  RegisterClass(TPngImageList::StaticClass());
  TComponent form;
  form.SetName("Form1");
  // The form owns the list and frees it, which is why the test has no delete. Ownership also makes
  // the list part of what is written for the form.
  auto* list = new TPngImageList(&form);
  list->SetName("PngImageList1");
  list->SetPngOptions(pngBlendOnDisabled | pngGrayscaleOnDisabled);
  list->BeginPngUpdate();
  for (int i = 0; i < 3; ++i) {
    TPNGObject png;
    TMemoryStream s;
    // The last argument runs 0, 1, 0, so items 0 and 2 are made with the same arguments and item 1
    // with different ones.
    pngtest::Bytes b = pngtest::MakePng(16, 16, 8, 6, i % 2);
    s.Write(b.data(), int64_t(b.size()));
    s.SetPosition(0);
    png.LoadFromStream(&s);
    // The local png dies at the end of each pass, so its content is handed over with Assign, not
    // its pointer.
    list->PngImages()->Add()->PngImage()->Assign(&png);
  }
  list->EndPngUpdate();
  // Only item 1 gets a name and only item 2 a background, so item 0 covers the case where both
  // keep their defaults.
  list->PngImages()->Items(1)->SetName("Open");
  list->PngImages()->Items(2)->SetBackground(clRed);

  std::string text;
  ASSERT_NO_THROW(text = TextOf(&form));
  // The indentation is part of each expected line and checks the nesting: two spaces for the list
  // in the form, four for its properties, eight for those of an item. Background = 255 is clRed,
  // whose red sits in the lowest byte.
  for (const char* line : {"  object PngImageList1: TPngImageList\r\n", "    Bitmap = {}\r\n",
                           "    PngOptions = [pngBlendOnDisabled, pngGrayscaleOnDisabled]\r\n",
                           "    PngImages = <\r\n      item\r\n        PngImage.Data = {\r\n          89504E470D0A1A0A",
                           "        Name = 'Open'\r\n", "        Background = 255\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("Name = 'PngImage"), std::string::npos);  // default names are left out
  EXPECT_EQ(text.find("Width ="), std::string::npos);

  // Read into a fresh form: same images, names, colours and options, and
  // the system image list rebuilt from them.
  TMemoryStream bin;
  WriteComponentToStream(&bin, &form);
  bin.SetPosition(0);
  // An existing root is given to the reader, which fills it. The list read becomes owned by it, so
  // FindComponent finds it and it is freed with the form.
  TComponent copy;
  ASSERT_NO_THROW(ReadComponentFromStream(&bin, &copy));
  auto* back = dynamic_cast<TPngImageList*>(copy.FindComponent("PngImageList1"));
  ASSERT_TRUE(back);
  // This must be an ASSERT, because the loop below indexes three items.
  ASSERT_EQ(back->PngImages()->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(PngBytes(back->PngImages()->Items(i)->PngImage()), PngBytes(list->PngImages()->Items(i)->PngImage()));
    EXPECT_EQ(back->PngImages()->Items(i)->Name(), list->PngImages()->Items(i)->Name());
    EXPECT_EQ(back->PngImages()->Items(i)->Background(), list->PngImages()->Items(i)->Background());
  }
  EXPECT_EQ(back->PngOptions(), list->PngOptions());
  // Asks the native image list, not the collection, so it fails if the items were read but their
  // images never reached the handle.
  EXPECT_EQ(ImageList_GetImageCount(back->Handle()), 3);
}

TEST(StoredParts, PlainImageListStoresItsIcons) {
  RegisterClass(TImageList::StaticClass());
  TComponent form;
  auto* list = new TImageList(&form);
  list->SetName("Images");
  TBitmap bmp;
  // The strip is cut at the icon width: 32 pixels give two icons of 16, blue from x 0 to 15 and
  // lime from 16 to 31. No pixel is fuchsia, so the mask colour hides nothing.
  bmp.SetSize(32, 16);
  bmp.Canvas()->Brush()->SetColor(clBlue);
  bmp.Canvas()->FillRect(RECT{0, 0, 16, 16});
  bmp.Canvas()->Brush()->SetColor(clLime);
  bmp.Canvas()->FillRect(RECT{16, 0, 32, 16});
  list->AddMasked(&bmp, clFuchsia);
  ASSERT_EQ(list->Count(), 2);
  TMemoryStream bin;
  WriteComponentToStream(&bin, &form);
  bin.SetPosition(0);
  TComponent copy;
  ReadComponentFromStream(&bin, &copy);
  auto* back = dynamic_cast<TImageList*>(copy.FindComponent("Images"));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Count(), 2);
  TBitmap got;
  // Pixel (8, 8) of icon 1 was x 24 in the strip, inside the lime half. Swapped or repeated icons
  // would give blue.
  back->GetBitmap(1, &got);
  EXPECT_EQ(ColorToRGB(got.Canvas()->Pixels(8, 8)) & 0xFFFFFF, 0x00FF00u);
}

// A test holder for a caret: the caret needs a window control as owner.
class TCaretHolder : public TComponent {
  KELNOR_CLASS(TCaretHolder, TComponent)
 public:
  explicit TCaretHolder(TComponent* owner = nullptr)
      : TComponent(owner), control_(new TWinControl(nullptr)), caret_(new TSxCaret(control_)) {}
  // The caret was built on control_, so it goes first while its owner still exists.
  ~TCaretHolder() override {
    delete caret_;
    delete control_;
  }
  TSxCaret* Caret() const { return caret_; }
  void DeclareProperties(TPropTable& t) override {
    inherited::DeclareProperties(t);
    // There is no setter: the reader goes into the caret that the constructor made, and its
    // properties are stored with the prefix "Caret.".
    t.Object("Caret", &TCaretHolder::Caret);
  }

 private:
  // Members are initialised in the order of declaration, so control_ must stay above caret_, whose
  // construction uses it.
  TWinControl* control_;
  TSxCaret* caret_;
};
KELNOR_IMPLEMENT(TCaretHolder, TComponent)

TEST(StoredParts, CaretBitmapRoundTrips) {
  RegisterClass(TCaretHolder::StaticClass());
  TCaretHolder plain;
  plain.SetName("Plain");
  // The whole text is compared, so any property stored needlessly fails the test.
  EXPECT_EQ(TextOf(&plain), "object Plain: TCaretHolder\r\nend\r\n");  // no bitmap: nothing stored

  TCaretHolder holder;
  holder.SetName("Holder");
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(3, 12);
  bmp.Canvas()->Brush()->SetColor(clBlack);
  bmp.Canvas()->FillRect(RECT{0, 0, 3, 12});
  // One white pixel off the middle shows a wrong row order: turned upside down, row 5 of 12 would
  // land in row 6, which is checked to be black below.
  bmp.Canvas()->SetPixels(1, 5, clWhite);
  holder.Caret()->SetBitmap(&bmp);
  holder.Caret()->SetGray(true);
  std::string text = TextOf(&holder);
  // One search string spans three lines, so Gray has to come directly before the bitmap, as the
  // read check further down relies on.
  EXPECT_NE(text.find("  Caret.Gray = True\r\n  Caret.CaretBitmap = {\r\n    424D"), std::string::npos) << text;
  EXPECT_EQ(text.find("Caret.Bitmap.Data"), std::string::npos);

  TMemoryStream bin;
  WriteComponentToStream(&bin, &holder);
  bin.SetPosition(0);
  // With no root given, the reader creates one from the stored class name, and the caller has to
  // free it.
  std::unique_ptr<TComponent> back(ReadComponentFromStream(&bin, nullptr));
  auto* h = dynamic_cast<TCaretHolder*>(back.get());
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->Caret()->Gray());  // read before the bitmap and kept
  ASSERT_EQ(h->Caret()->Bitmap()->Width(), 3);
  ASSERT_EQ(h->Caret()->Bitmap()->Height(), 12);
  EXPECT_EQ(ColorToRGB(h->Caret()->Bitmap()->Canvas()->Pixels(1, 5)) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(ColorToRGB(h->Caret()->Bitmap()->Canvas()->Pixels(1, 6)) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace kelnor
