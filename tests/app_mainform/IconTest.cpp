// The main window's icon set: read from the program's resources into one
// PNG image list that the actions and menus share.
#include <windows.h>

#include "MainFormFixture.h"
#include "framework/base/Stream.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

using IconTest = MainFormTest;

TEST_F(IconTest, EveryIconOfTheSetReachesItsActionOrMenuEntry) {
  TMainForm& f = Open();
  // This program carries the icon set, as Kelnor.exe does.
  ASSERT_EQ(f.Icons->PngImages()->Count(), kIconEntryCount);
  EXPECT_EQ(f.Icons->Count(), kIconEntryCount);
  EXPECT_EQ(f.Icons->Width(), 16);
  EXPECT_EQ(f.Icons->Height(), 16);
  // The count assertion above stops the test on a mismatch, so each index up to kIconEntryCount is
  // valid for Items(i) here.
  for (int i = 0; i < kIconEntryCount; ++i) {
    TPNGObject* png = f.Icons->PngImages()->Items(i)->PngImage();
    // The next line dereferences the pointer, so a null picture has to end the test. The streamed
    // name tells which table entry failed.
    ASSERT_NE(png, nullptr) << kIconEntries[i].Name;
    EXPECT_EQ(png->TransparencyKind(), ptmPartial) << kIconEntries[i].Name;
  }
  // These checks compare pointers: the action list and the menus must refer to the very same list
  // object, not to another list with equal pictures.
  EXPECT_EQ(f.ActionList1->Images(), f.Icons);
  for (TSbSubmenuItem* menu : {f.mnBestand, f.mnBeeld, f.mnBewerken, f.mnMode, f.mnSkins, f.mnHelp})
    EXPECT_EQ(menu->SubMenuImages(), f.Icons) << menu->Caption();
  EXPECT_EQ(f.PopupListBoxDocs->Images(), f.Icons);

  const struct {
    const char* name;
    int index;
  } cases[] = {
      {"Act_VindBestanden", f.Act_VindBestanden->ImageIndex()},
      {"Act_OpenGekoppeldeBestanden", f.Act_OpenGekoppeldeBestandenAct->ImageIndex()},
      {"Act_OpenBackupBestand", f.Act_OpenBackup->ImageIndex()},
      {"Act_SluitProgramma", f.Act_SluitProgramma->ImageIndex()},
      {"Act_DeleteSelectedFile", f.Act_DeleteSelectedFile->ImageIndex()},
      // Menu entries take their action's icon, or their own without one.
      {"Act_Close_Docs", f.SbItem6->ImageIndex()},
      {"Act_DeleteSelectedFile", f.mnVerwijder->ImageIndex()},
      {"FrisseStart", f.mnFrisseStart->ImageIndex()},
      {"EenvoudigeMode", f.setSimpleMode->ImageIndex()},
      {"Hernoem", f.mnHernoem->ImageIndex()},
  };
  for (const auto& c : cases) {
    // PngIconIndex gives -1 for an unknown name. Without this check, a control with no icon and a
    // name absent from the list would compare as -1 == -1 and pass.
    EXPECT_GE(c.index, 0) << c.name;
    EXPECT_EQ(c.index, PngIconIndex(f.Icons, c.name)) << c.name;
  }
}

// A PNG of the given size, written by the test.
std::string PngBytes(int size) {
  // No pixel data is passed, so the contents are undefined; only the size and the 32-bit depth
  // matter to the callers.
  HBITMAP bitmap = CreateBitmap(size, size, 1, 32, nullptr);
  TPNGObject png;
  png.AssignFromBitmapHandle(bitmap, false, clBlack);
  // The handle was created here and must be deleted here. Saving comes afterwards, so it must not
  // need the bitmap any more.
  DeleteObject(bitmap);
  TMemoryStream stream;
  png.SaveToStream(&stream);
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  // Writing leaves the position at the end; without the rewind there would be nothing left to
  // read.
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), stream.Size());
  return bytes;
}

// One list serves the whole test, so whatever a rejected icon left behind would show up in the
// counts and in the index of the good one.
TEST(IconLoader, AddsReadablePngsOfTheListSizeAndSkipsTheRest) {
  TPngImageList list;
  list.SetSize(16, 16);
  const struct {
    const char* name;
    std::string bytes;
  } unreadable[] = {
      {"leeg", ""},
      {"geen png", "dit is geen plaatje"},
      {"te groot", PngBytes(32)},
  };
  for (const auto& u : unreadable) {
    TMemoryStream stream;
    // The empty row skips the write and hands over a stream of length zero.
    if (!u.bytes.empty()) stream.WriteBuffer(u.bytes.data(), static_cast<int64_t>(u.bytes.size()));
    stream.SetPosition(0);
    EXPECT_EQ(AddPngIcon(&list, u.name, &stream), -1) << u.name;
  }
  EXPECT_EQ(AddPngIconResource(&list, GetModuleHandleA(nullptr), "Ontbreekt", "ICON_BESTAAT_NIET"), -1);
  // Both counts are checked because a rejected icon may leave neither a PNG item nor an image
  // slot.
  EXPECT_EQ(list.PngImages()->Count(), 0);
  EXPECT_EQ(list.Count(), 0);

  const std::string good = PngBytes(16);
  TMemoryStream stream;
  stream.WriteBuffer(good.data(), static_cast<int64_t>(good.size()));
  stream.SetPosition(0);
  // The earlier rejections used no slot, so the first accepted picture gets index 0.
  EXPECT_EQ(AddPngIcon(&list, "Goed", &stream), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(PngIconIndex(&list, "Goed"), 0);
  EXPECT_EQ(PngIconIndex(&list, "Ontbreekt"), -1);
}

}  // namespace
}  // namespace kelnor_test
