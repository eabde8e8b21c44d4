// Skin stores and the skin data component: a synthetic skin packed,
// compressed, saved as a container, loaded back into TskSkinData and
// announced to every form; versions, damaged stores and failures part way.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Filer.h"
#include "framework/ui/Forms.h"
#include "skin/data/SkinData.h"
#include "tests/common/SkinFixture.h"

namespace kelnor {
namespace {

using test::SkinDescription;
using test::TestSkin;

// The synthetic skin of these tests: a frame picture, no inactive picture,
// a mask, two active pictures and a few records of each list.
std::unique_ptr<TestSkin> MakeSkin(const AnsiString& name = "Proef") {
  // Names and pictures have to agree: a picture named here needs its AddPicture below, or packing
  // raises. The positions of the entries matter too, because
  // LoadsAPackedSkinWithItsPicturesAndRecords checks the indexes they lead to, with the unknown
  // kind "panels" placed between two good controls on purpose of that check.
  SkinDescription d;
  d.Version("skinname", name)
      .Version("skinauthor", "Kelnor")
      .Picture("picture", "frame.bmp")
      .Picture("mask", "mask.bmp")
      .ActivePicture("buttons.bmp")
      .ActivePicture("glyphs.bmp")
      .FormInfo("clientrect", "4,20,36,26")
      .FormInfo("bgpictureindex", "1")
      .Area("statusarea", "0,26,40,30")
      .Area("", "1,1,2,2")
      .Control("combobox", "combobox", {{"pictureindex", "0"}, {"skinrect", "0,0,20,10"}})
      .Control("oldpanel", "panels")
      .Control("panel", "panel", {{"pictureindex", "1"}, {"skinrect", "1,2,3,4"}})
      .Object("close", "stdbutton", {{"command", "cmclose"}, {"skinrect", "30,2,38,10"}})
      .Object("caption", "caption", {{"skinrect", "0,0,30,20"}})
      .Section("SKINCOLORS", {{"cbtnface", "255"}})
      .Section("HINTWINDOW", {{"windowpictureindex", "0"}});
  auto skin = std::make_unique<TestSkin>(d.Text());
  // Squares of 5 pixels put navy at (0, 0) and silver at (5, 0), the two pixels that are checked
  // after loading.
  skin->AddPicture("frame.bmp", 40, 30, test::Checker(clNavy, clSilver, 5));
  skin->AddPicture("mask.bmp", 40, 30, test::Solid(clBlack));
  skin->AddPicture("buttons.bmp", 20, 10, test::Solid(clLime));
  skin->AddPicture("glyphs.bmp", 12, 6, test::Solid(clRed));
  return skin;
}

// Copies the whole buffer whatever the stream's position is, and leaves that position alone.
std::string Bytes(TMemoryStream& m) { return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())); }

// The output buffer is 1 MiB, so anything that inflates to more fails the check. zlib takes size
// as the room available and returns the bytes written, to which the string is then cut.
std::string Inflate(const std::string& z) {
  std::string out(1 << 20, '\0');
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(z.data()),
                             static_cast<uLong>(z.size())));
  out.resize(size);
  return out;
}

std::string Deflate(const std::string& raw) {
  // compressBound gives the worst case, so the compression cannot run out of room; the string is
  // cut to the real size afterwards.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

// The four bytes in memory order, low byte first on Windows, as the store formats have them:
// Int32(4) is 04 00 00 00.
std::string Int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A complete BMP file with its headers, so the results can be strung together to build the picture
// part of a packed skin.
std::string Bmp(int w, int h, TColor c) {
  TMemoryStream m;
  test::MakePicture(w, h, test::Solid(c))->SaveToStream(&m);
  return Bytes(m);
}

// A store holding exactly these compressed bytes.
std::unique_ptr<TskCompressedStoredSkin> StoreOf(const std::string& compressed) {
  // Neither a container header nor the packer is involved, so the bytes may be damaged or cut
  // short. Nothing is checked here; errors surface when the store is loaded.
  auto store = std::make_unique<TskCompressedStoredSkin>();
  TMemoryStream m;
  m.WriteString(compressed);
  store->ReadCompressedData(&m);
  return store;
}

// The smallest description these tests load: a name to recognise and one control at index 0. It
// ends after the control list, so a test can append a section of its own.
const char* kMinimalText = "[VERSION]\r\nskinname=Hand\r\n[SKINCONTROLS]\r\ncount=1\r\n0=combobox:combobox\r\n";

// Walks the inflated stream by hand, front to back, with pos as the shared cursor. The order is
// version, five picture flags with the images they announce, the number of active pictures, their
// images, and the description text.
TEST(SkinStore, PacksPicturesFlagsAndDescription) {
  auto skin = MakeSkin();
  auto store = skin->Pack();
  ASSERT_FALSE(store->Empty());
  const std::string packed = Inflate(Bytes(*store->CompressedStream()));
  size_t pos = 0;
  auto int32 = [&] {
    int32_t v;
    // Copied with memcpy because the value may start at any byte position after the images.
    std::memcpy(&v, packed.data() + pos, 4);
    pos += 4;
    return v;
  };
  // Skips one BMP image by its header's sizes.
  auto bmp = [&] {
    // The file header keeps the size of the whole BMP file at byte 2, which is enough to find
    // where the next item starts.
    EXPECT_EQ("BM", packed.substr(pos, 2));
    uint32_t fileSize;
    std::memcpy(&fileSize, packed.data() + pos + 2, 4);
    pos += fileSize;
  };
  EXPECT_EQ(2, int32());
  // A flag of 0 says that an image follows, 1 that the picture is empty and takes no more bytes.
  // The skin has a frame picture and a mask, hence zeros in the first and third place.
  const int expectedFlags[] = {0, 1, 0, 1, 1};  // picture, inactive, mask, roll-up picture and mask
  for (int f : expectedFlags) {
    EXPECT_EQ(f, packed[pos++]);
    if (f == 0) bmp();
  }
  // Active pictures have a count in front and no flags of their own.
  EXPECT_EQ(2, int32());
  bmp();
  bmp();
  // The text has no length field: it is whatever remains of the stream.
  EXPECT_EQ(skin->Text(), packed.substr(pos));

  // The container gives back the same compressed bytes.
  TMemoryStream container;
  store->SaveToCompressedStream(&container);
  const std::string c = Bytes(container);
  // A container is a version and a length of four bytes each, followed by the compressed bytes
  // untouched.
  EXPECT_EQ(Int32(2) + Int32(static_cast<int32_t>(store->CompressedStream()->Size())), c.substr(0, 8));
  TskCompressedStoredSkin again;
  again.LoadFromCompressedStream(&container);
  EXPECT_EQ(Bytes(*store->CompressedStream()), Bytes(*again.CompressedStream()));
  // For the shell check with Linux tools.
  test::WriteBytes("synthetic_skin.skn", c);
}

// Two refusals with opposite results: a file that is no skin description leaves the store as it
// was, a missing picture clears it.
TEST(SkinStore, PackingNeedsADescriptionAndItsPictures) {
  auto skin = MakeSkin();
  auto store = skin->Pack();
  const std::string before = Bytes(*store->CompressedStream());
  // Not a skin description: the store keeps its content.
  test::TempTree tree("kelnor_notskin_");
  tree.Write("other.ini", "[VERSION]\r\nskinname=x\r\n");
  store->PackSkinFromIni(tree.Root() + "other.ini");
  EXPECT_EQ(before, Bytes(*store->CompressedStream()));
  // A missing picture raises and leaves the store empty.
  SkinDescription d;
  d.Picture("picture", "missing.bmp");
  TestSkin broken(d.Text());
  // The store still holds the first skin at this point, so finding it empty afterwards shows that
  // the failure cleared it.
  EXPECT_THROW(store->PackSkinFromIni(broken.IniPath()), Exception);
  EXPECT_TRUE(store->Empty());
  // Without active pictures the count is 0.
  SkinDescription plain;
  TestSkin none(plain.Text());
  const std::string packed = Inflate(Bytes(*none.Pack()->CompressedStream()));
  // Byte 4 is the first after the version. Nine bytes are compared: five flags of 1 for five empty
  // pictures, and a four-byte count of 0.
  EXPECT_EQ(std::string("\x01\x01\x01\x01\x01", 5) + Int32(0), packed.substr(4, 9));
}

// An unknown version is passed over quietly, while a known version with an impossible length
// raises. Either way the store must end up empty.
TEST(SkinStore, ContainersOfUnknownVersionOrBadLengthLeaveTheStoreEmpty) {
  auto store = MakeSkin()->Pack();
  const std::string body = Bytes(*store->CompressedStream());
  struct Case {
    std::string bytes;
    bool raises;
  };
  // The second length is one byte more than what follows, the nearest miss; the others are far
  // off, negative or absent.
  const Case cases[] = {
      {Int32(4) + Int32(static_cast<int32_t>(body.size())) + body, false},  // unknown version
      {Int32(2) + Int32(static_cast<int32_t>(body.size()) + 1) + body, true},  // runs past the end
      {Int32(2) + Int32(-5) + body, true},                                     // negative
      {Int32(2) + Int32(0x7FFFFFFF) + body, true},                             // oversized
      {Int32(2), true},                                                        // no length at all
  };
  for (const Case& c : cases) {
    TskCompressedStoredSkin s;
    TMemoryStream m;
    m.WriteString(c.bytes);
    if (c.raises)
      EXPECT_THROW(s.LoadFromCompressedStream(&m), EReadError);
    else
      s.LoadFromCompressedStream(&m);
    EXPECT_TRUE(s.Empty());
  }
  // Version 3 is still read.
  TskCompressedStoredSkin s;
  TMemoryStream m;
  // Version 3 has the same container layout as version 2, so the same body serves.
  m.WriteString(Int32(3) + Int32(static_cast<int32_t>(body.size())) + body);
  s.LoadFromCompressedStream(&m);
  EXPECT_EQ(body, Bytes(*s.CompressedStream()));
}

TEST(SkinStore, SkinListItemsAndAssignment) {
  TskCompressedSkinList list;
  list.Skins()->Add();
  list.Skins()->Add();
  // Default names are skSkin and the item's index, so the third item is number 2.
  EXPECT_EQ("skSkin2", list.Skins()->Add()->Name());
  EXPECT_EQ("skSkin2", list.Skins()->Items(2)->DisplayName());
  // Outside the designer a file name is only stored.
  list.Skins()->Items(0)->SetFileName("C:\\skins\\a.ini");
  // The path need not exist: it is kept as text, and the item's store stays empty.
  EXPECT_EQ("C:\\skins\\a.ini", list.Skins()->Items(0)->FileName());
  EXPECT_TRUE(list.Skins()->Items(0)->StoredSkin()->Empty());
  TskCompressedSkinList other;
  // Assigning a list that has items raises; an empty one, below, is accepted and clears the
  // target.
  EXPECT_THROW(other.SetSkins(list.Skins()), EConvertError);
  TskCompressedSkinList empty;
  list.SetSkins(empty.Skins());
  EXPECT_EQ(0, list.Skins()->Count());
}

// ---- The skin data component ------------------------------------------------------------

struct Received {
  // The last two fields are taken while the message is being delivered. Read afterwards they would
  // show the final state and say nothing about the steps of a load.
  AnsiString form;
  UINT msg;
  bool sender, param, inProgress, empty;
};

// Forms that record the skin messages they get.
class SkinData : public ::testing::Test {
 protected:
  void SetUp() override {
    // The forms framework has to be set up before the first form is made. The component is left to
    // the test, which decides on its owner.
    InitForms();
    first = MakeForm("first");
    second = MakeForm("second");
  }
  void TearDown() override {
    // The component goes before the forms because one test gives it a form as owner. Freed first,
    // it is no longer there for that form to free a second time.
    delete data;
    delete second;
    delete first;
  }
  TForm* MakeForm(const AnsiString& name) {
    // Without an owner the form belongs to the fixture, and TearDown deletes it.
    auto* f = new TForm(nullptr);
    f->SetName(name);
    // The recorder stands in front of the form's own procedure and passes each message on, so the
    // form still behaves normally.
    f->SetWindowProc(TWndMethod([this, f](TMessage& m) {
      // A load sends 1225 to 1227. The others follow single setters, as the owner test shows: 1274
      // the resource strings, 1294 the skinnable form, 1427 the layered borders and 1428 the aero
      // blur.
      if ((m.Msg >= 1225 && m.Msg <= 1227) || m.Msg == 1274 || m.Msg == 1294 || m.Msg == 1427 || m.Msg == 1428) {
        // data is null until a test has assigned it, hence the checks on sd below.
        auto* sd = data;
        log.push_back({f->Name(), m.Msg, reinterpret_cast<TskSkinData*>(m.WParam) == sd, m.LParam == 1000,
                       sd && sd->SkinChangeInProgress, sd && sd->EmptySkin});
      }
      f->WndProc(m);
    }));
    // The window is created once the recorder is in place, before a test can broadcast.
    f->HandleNeeded();
    return f;
  }
  std::vector<UINT> Messages(const AnsiString& form) const {
    // Keeps the order of arrival, so the result can be compared with an expected sequence.
    std::vector<UINT> v;
    for (const auto& r : log)
      if (r.form == form) v.push_back(r.msg);
    return v;
  }
  // The forms in the order the screen lists them.
  std::vector<AnsiString> ScreenOrder() const {
    // Asks the screen, so the tests need not assume that forms are listed in the order they were
    // made; other forms are left out.
    std::vector<AnsiString> v;
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i) == first || Screen->Forms(i) == second) v.push_back(Screen->Forms(i)->Name());
    return v;
  }
  TForm* first = nullptr;
  TForm* second = nullptr;
  TskSkinData* data = nullptr;
  std::vector<Received> log;
};

// Follows one packed skin into the component and checks that pictures, names and records land
// where the description put them.
TEST_F(SkinData, LoadsAPackedSkinWithItsPicturesAndRecords) {
  auto skin = MakeSkin();
  auto store = skin->Pack();
  data = new TskSkinData(nullptr);
  int loadEvents = 0;
  // The handler runs in the middle of the load: the new skin is already in, 1225 has been sent,
  // and 1226 has not.
  data->OnLoadData = TNotifyEvent([&](TObject* sender) {
    ++loadEvents;
    EXPECT_EQ(data, sender);
    EXPECT_FALSE(data->EmptySkin);
    EXPECT_TRUE(Messages("first") == std::vector<UINT>{1225});  // before 1226
  });
  // The load happens inside this call, so everything can be checked directly after it.
  data->SetCompressedStoredSkin(store.get());
  EXPECT_EQ(1, loadEvents);
  EXPECT_FALSE(data->EmptySkin);
  EXPECT_FALSE(data->SkinChangeInProgress);
  EXPECT_EQ("Proef", data->SkinName);
  EXPECT_EQ("Kelnor", data->SkinAuthor);
  EXPECT_EQ("frame.bmp", data->PictureName);
  EXPECT_EQ("mask.bmp", data->MaskName);
  EXPECT_EQ(40, data->Picture->Width());
  EXPECT_EQ(30, data->Picture->Height());
  EXPECT_EQ(static_cast<TColor>(clNavy), data->Picture->Canvas()->Pixels(0, 0));
  EXPECT_EQ(static_cast<TColor>(clSilver), data->Picture->Canvas()->Pixels(5, 0));
  EXPECT_TRUE(data->InactivePicture->Empty());
  EXPECT_FALSE(data->Mask->Empty());
  EXPECT_TRUE(data->RollUpPicture->Empty());
  ASSERT_EQ(2, data->ActivePictures->Count());
  // The widths differ, 20 and 12, so this also shows that the active pictures kept their order.
  EXPECT_EQ(12, data->ActivePicture(1)->Width());
  EXPECT_EQ(static_cast<TColor>(clLime), data->ActivePicture(0)->Canvas()->Pixels(3, 3));
  EXPECT_EQ("glyphs.bmp", data->ActivePictureNames->Get(1));
  // Records: exact names; the unknown kind "panels" is skipped.
  EXPECT_EQ(0, data->FindSkinControlIndex("combobox"));
  EXPECT_EQ(-1, data->FindSkinControlIndex("ComboBox"));
  EXPECT_EQ(-1, data->FindSkinControlIndex("oldpanel"));
  // The panel is the third entry in the description but has index 1: a skipped kind takes no place
  // in the list.
  ASSERT_EQ(1, data->FindSkinControlIndex("panel"));
  EXPECT_EQ(1, data->SkinControl(1)->PictureIndex);
  // The rect "1,2,3,4" is left, top, right, bottom, so right is 3.
  EXPECT_EQ(3, data->SkinControl(1)->SkinRect.right);
  EXPECT_EQ("TskDataSkinPanelControl", data->SkinControl(1)->ClassName());
  ASSERT_EQ(0, data->FindSkinObjectIndex("close"));
  EXPECT_EQ(cmClose, static_cast<TskDataSkinStdButton*>(data->SkinObject(0))->Command);
  EXPECT_EQ(1, data->FindSkinObjectIndex("caption"));
  EXPECT_EQ(0, data->FindSkinAreaIndex("statusarea"));
  EXPECT_EQ(1, data->FindSkinAreaIndex(""));  // an entry with an empty name still adds an area
  EXPECT_EQ(26, data->SkinArea(0)->AreaRect.top);
  EXPECT_EQ(20, data->FormInfo->ClientRect.top);
  EXPECT_EQ(1, data->FormInfo->BgPictureIndex);
  EXPECT_EQ(255, data->SkinColors->cBtnFace);
  EXPECT_EQ(0, data->HintWindow->WindowPictureIndex);
  // The description has no section for this record, so the index stays at its default.
  EXPECT_EQ(-1, data->PopupWindow->WindowPictureIndex);

  // Freeing the store clears the reference; the skin stays.
  store.reset();
  // The skin was taken over during the load, which is why the control is still found without the
  // store. It also means that a store local to a test may be freed before the component.
  EXPECT_EQ(nullptr, data->CompressedStoredSkin());
  EXPECT_EQ(0, data->FindSkinControlIndex("combobox"));
}

TEST_F(SkinData, EveryFormGetsTheMessagesInOrder) {
  auto store = MakeSkin()->Pack();
  data = new TskSkinData(nullptr);
  data->SetCompressedStoredSkin(store.get());
  const std::vector<UINT> expected{1225, 1226, 1227};
  EXPECT_EQ(expected, Messages("first"));
  EXPECT_EQ(expected, Messages("second"));
  // The three messages mark the steps of a load: at 1225 the old skin is gone and the change is
  // open, at 1226 the new skin is in, and at 1227 the change is closed.
  for (const Received& r : log) {
    EXPECT_TRUE(r.sender);
    EXPECT_TRUE(r.param);
    if (r.msg == 1225) {
      EXPECT_TRUE(r.inProgress && r.empty);
    } else if (r.msg == 1226) {
      EXPECT_TRUE(r.inProgress && !r.empty);
    } else {
      EXPECT_TRUE(!r.inProgress && !r.empty);
    }
  }
  // Each message reaches both forms, in the screen's order, before the next one.
  const auto order = ScreenOrder();
  ASSERT_EQ(2u, order.size());
  ASSERT_EQ(6u, log.size());
  // Entries 0 and 1 are 1225 at both forms, 2 and 3 are 1226, 4 and 5 are 1227; i % 2 is therefore
  // the place in the screen's order.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(order[i % 2], log[i].form) << i;
}

TEST_F(SkinData, OwnerFormComesFirstWithoutLayeredBorders) {
  const auto order = ScreenOrder();
  // The owner is the form the screen lists last.
  TForm* owner = order.back() == "first" ? first : second;
  data = new TskSkinData(owner);
  data->SetShowLayeredBorders(false);  // itself a broadcast: owner first
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(1427u, log[0].msg);
  EXPECT_EQ(owner->Name(), log[0].form);
  // Drops the two entries of the first broadcast, so the indexes below start at 0 again.
  log.clear();
  data->SetAeroBlurEnabled(false);
  data->SetSkinnableForm(false);
  data->SetSkinnableForm(false);  // unchanged: nothing
  data->SetResourceStrData(nullptr);  // sent even for none
  // Three broadcasts to two forms make 6; the repeated SetSkinnableForm adds none.
  ASSERT_EQ(6u, log.size());
  // Even entries are the first delivery of each broadcast, the one the owner should get.
  for (int i = 0; i < 6; i += 2) EXPECT_EQ(owner->Name(), log[i].form);
  EXPECT_EQ(1428u, log[0].msg);
  EXPECT_EQ(1294u, log[2].msg);
  EXPECT_EQ(1274u, log[4].msg);
}

TEST_F(SkinData, LayerFrameSkinsAnnounceInReverseScreenOrder) {
  SkinDescription d;
  // A picture index in this section is enough to make it a layer frame skin; no picture is packed.
  d.Section("LAYERFRAME", {{"pictureindex", "0"}});
  TestSkin skin(d.Text());
  auto store = skin.Pack();
  data = new TskSkinData(nullptr);
  data->SetCompressedStoredSkin(store.get());
  // 1225 went out before the layer frame was read; 1226 and 1227 after it.
  const auto order = ScreenOrder();
  // Entry 0 is the first delivery of 1225, still in screen order. Entries 2 and 3 are 1226,
  // delivered the other way round.
  ASSERT_EQ(6u, log.size());
  EXPECT_EQ(order[0], log[0].form);
  EXPECT_EQ(order[1], log[2].form);
  EXPECT_EQ(order[0], log[3].form);
}

TEST_F(SkinData, PackedVersionsHaveTheirOwnPictureLayouts) {
  // The widths run from 3 to 7 without a repeat, so a width identifies the picture wherever the
  // loader put it.
  const std::string red = Bmp(4, 3, clRed), blue = Bmp(5, 2, clBlue), lime = Bmp(6, 1, clLime), navy = Bmp(7, 2, clNavy),
                    teal = Bmp(3, 3, clTeal);
  // The length has to be given, since a plain literal would end at the zero byte and yield an
  // empty string.
  const std::string f0("\0", 1), f1("\1", 1);
  struct Case {
    int version;
    std::string pictures;
    // Widths of picture, inactive picture, mask, roll-up picture, roll-up mask (0: empty).
    int widths[5];
  };
  // Version 0 holds picture and mask; version 1 adds the roll-up picture and its mask; version 2
  // also has the inactive picture in second place; version 3 has picture, inactive picture and
  // mask. In the version 1 row blue (5) is thus the mask, lime (6) the roll-up picture and navy
  // (7) its mask.
  const Case cases[] = {
      {0, f0 + red + f0 + blue, {4, 0, 5, 0, 0}},
      {-7, f0 + red + f1, {4, 0, 0, 0, 0}},  // negative: read as 0
      {1, f0 + red + f0 + blue + f0 + lime + f0 + navy, {4, 0, 5, 6, 7}},
      {2, f0 + red + f0 + teal + f0 + blue + f1 + f0 + navy, {4, 3, 5, 0, 7}},
      {3, f0 + red + f0 + teal + f0 + blue, {4, 3, 5, 0, 0}},
  };
  data = new TskSkinData(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // After the pictures the versions are alike: a count, the active pictures and the text.
    // Finding these intact shows that the loader read neither too much nor too little before them.
    auto store = StoreOf(Deflate(Int32(c.version) + c.pictures + Int32(1) + lime + kMinimalText));
    // The same component loads each row in turn, so a picture left over from the row before would
    // show: the mask goes from width 5 to 0 in the second row.
    data->LoadPackedSkin(store.get());
    EXPECT_FALSE(data->EmptySkin);
    TBitmap* pics[] = {data->Picture, data->InactivePicture, data->Mask, data->RollUpPicture, data->RollUpMask};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.widths[i], pics[i]->Width()) << i;
    ASSERT_EQ(1, data->ActivePictures->Count());
    EXPECT_EQ(6, data->ActivePicture(0)->Width());
    EXPECT_EQ("Hand", data->SkinName);
    EXPECT_EQ(0, data->FindSkinControlIndex("combobox"));
  }
}

// The version is stored twice, and the place matters. In the container it stops the store from
// being filled; in the packed stream it is found during the load, when the old skin has already
// been given up.
TEST_F(SkinData, UnknownVersionsAreIgnored) {
  auto good = MakeSkin()->Pack();
  data = new TskSkinData(nullptr);
  data->SetCompressedStoredSkin(good.get());
  log.clear();
  // A container of version 4 leaves its store empty: nothing is loaded or sent.
  auto container = MakeSkin("Andere")->Container();
  // Overwrites the first four bytes, the container's version, and leaves length and body as they
  // were.
  std::memcpy(container.data(), "\x04\0\0\0", 4);
  TskCompressedStoredSkin v4;
  TMemoryStream m;
  m.WriteString(container);
  v4.LoadFromCompressedStream(&m);
  // An empty store starts no load, so the skin from before stays and no form hears of it.
  data->SetCompressedStoredSkin(&v4);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ("Proef", data->SkinName);
  EXPECT_FALSE(data->EmptySkin);
  // A packed stream of version 4 empties the skin and closes the change.
  auto packed4 = StoreOf(Deflate(Int32(4) + "anything"));
  data->LoadPackedSkin(packed4.get());
  EXPECT_TRUE(data->EmptySkin);
  EXPECT_FALSE(data->SkinChangeInProgress);
  EXPECT_EQ(-1, data->FindSkinControlIndex("combobox"));
  // The forms still get all three messages, so what they began at 1225 is also ended.
  EXPECT_EQ((std::vector<UINT>{1225, 1226, 1227}), Messages("first"));
}

TEST_F(SkinData, DamagedOrTruncatedStoresRaiseAndKeepThePreviousSkin) {
  auto good = MakeSkin()->Pack();
  data = new TskSkinData(nullptr);
  data->SetCompressedStoredSkin(good.get());
  // The bytes come from a skin with another name, so finding "Proef" afterwards proves that the
  // earlier skin was kept.
  const std::string body = Bytes(*MakeSkin("Andere")->Pack()->CompressedStream());
  std::string damaged = body;
  // Inverting the bits changes each of these 16 bytes for certain, which overwriting with a fixed
  // value would not.
  for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 16; ++i) damaged[i] = static_cast<char>(~damaged[i]);
  for (const std::string& bytes : {damaged, body.substr(0, body.size() / 2), body.substr(0, 1)}) {
    log.clear();
    auto store = StoreOf(bytes);
    // The data fails to inflate before the change is opened, which is why no message goes out and
    // the old skin remains.
    EXPECT_THROW(data->SetCompressedStoredSkin(store.get()), EReadError);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ("Proef", data->SkinName);
    EXPECT_FALSE(data->EmptySkin);
    EXPECT_FALSE(data->SkinChangeInProgress);
    EXPECT_EQ(0, data->FindSkinControlIndex("combobox"));
    // Lets go of the store, so the next round starts with none set.
    data->SetCompressedStoredSkin(nullptr);
  }
}

// These streams inflate properly and are wrong inside. The failure then comes after the old skin
// has been dropped, so the result is an empty skin, not the previous one.
TEST_F(SkinData, AFailurePartWayClearsTheSkinAndClosesTheChange) {
  auto good = MakeSkin()->Pack();
  data = new TskSkinData(nullptr);
  data->SetCompressedStoredSkin(good.get());
  std::string bmp = Bmp(4, 3, clRed);
  // All three start from the same good picture, and each spoils one thing: the header size, the
  // width, or the end of the pixel data.
  std::string hugeHeader = bmp, hugeImage = bmp, shortImage = bmp;
  std::memcpy(hugeHeader.data() + 14, "\xFF\xFF\xFF\x7F", 4);  // information header size
  std::memcpy(hugeImage.data() + 18, "\xFF\xFF\0\0", 4);        // a width whose pixels are not there
  // Five bytes less makes the last row of pixels incomplete.
  shortImage.resize(shortImage.size() - 5);
  const std::string f0("\0", 1);
  struct Case {
    std::string packed;
    bool convertError;
  };
  // The rows fail later and later: at the first picture, at the second with one already read, at
  // the active pictures, and at last in a record, where letters in a rect raise the conversion
  // error.
  const Case cases[] = {
      {Int32(3) + f0 + hugeHeader, false},
      {Int32(3) + f0 + hugeImage, false},
      {Int32(0) + f0 + bmp + f0 + shortImage, false},
      {Int32(0) + f0 + bmp + f0 + bmp + Int32(1000), false},  // more active pictures than there are
      {Int32(0) + f0 + bmp + f0 + bmp + Int32(0) + kMinimalText + "[combobox]\r\nskinrect=a,b,c,d\r\n", true},
  };
  for (const Case& c : cases) {
    log.clear();
    auto store = StoreOf(Deflate(c.packed));
    if (c.convertError)
      EXPECT_THROW(data->LoadPackedSkin(store.get()), EConvertError);
    else
      EXPECT_THROW(data->LoadPackedSkin(store.get()), EReadError);
    EXPECT_TRUE(data->EmptySkin);
    EXPECT_FALSE(data->SkinChangeInProgress);
    // Nothing read before the failure may remain, neither records nor pictures.
    EXPECT_EQ(0, data->SkinControls->Count());
    EXPECT_EQ(0, data->ActivePictures->Count());
    EXPECT_TRUE(data->Picture->Empty());
    EXPECT_EQ((std::vector<UINT>{1225, 1226, 1227}), Messages("second"));
    // The next good load works as ever.
    data->LoadPackedSkin(good.get());
    EXPECT_EQ(0, data->FindSkinControlIndex("combobox"));
  }
}

// An index is kept while there is no list, and attaching a list loads the skin at that index. With
// a list, a change of index loads at once.
TEST_F(SkinData, SkinListAndIndex) {
  TskCompressedSkinList list;
  for (const char* name : {"Een", "Twee", "Drie"}) {
    // The items are filled from containers, so each skin can be told by its name after loading.
    TMemoryStream m;
    m.WriteString(MakeSkin(name)->Container());
    list.Skins()->Add()->ReadSkin(&m);
  }
  data = new TskSkinData(nullptr);
  data->SetSkinIndex(1);  // without a list: only stored
  EXPECT_TRUE(log.empty());
  data->SetSkinList(&list);
  EXPECT_EQ("Twee", data->SkinName);
  log.clear();
  data->SetSkinIndex(5);
  // The list has three skins, so 5 is out of range and the index stays at 1. Setting 1 again is no
  // change and loads nothing either.
  EXPECT_EQ(1, data->SkinIndex());
  data->SetSkinIndex(1);
  EXPECT_TRUE(log.empty());
  data->SetSkinIndex(2);
  EXPECT_EQ("Drie", data->SkinName);
  // Three messages are exactly one load.
  EXPECT_EQ(3u, Messages("first").size());
}

// The bytes that follow a binary property of this name in a component
// stream, found by the stream's own layout: the name as a short string,
// the binary value type (10) and a 32-bit length.
std::string BinaryPropertyBytes(const std::string& stream, const std::string& name) {
  // For "Skin" the key is 04, the four letters and 0A. The length byte in front keeps it from
  // matching inside a longer property name.
  const std::string key = std::string(1, static_cast<char>(name.size())) + name + '\x0a';
  const size_t at = stream.find(key);
  // A text that equals no expected content, so a missing property fails the caller's comparison
  // with a readable message.
  if (at == std::string::npos) return "<missing>";
  int32_t n;
  std::memcpy(&n, stream.data() + at + key.size(), 4);
  // The data starts after the key and the four bytes of its length.
  return stream.substr(at + key.size() + 4, static_cast<size_t>(n));
}

// Writes a store as a component and reads it into a new one: names, description, file names and
// compressed bytes must all return, and the result must load.
TEST_F(SkinData, StoresTravelThroughComponentStreams) {
  auto skin = MakeSkin("Gelezen");
  auto store = skin->Pack();
  store->SetName("Opgeslagen");
  store->SetDescription("Een proefhuid");
  store->SetFileName("skin.ini");
  store->SetCompressedFileName("proef.skn");
  const std::string compressed = Bytes(*store->CompressedStream());

  TMemoryStream written;
  WriteComponentToStream(&written, store.get());
  const std::string raw = Bytes(written);
  // The stored bytes are the compressed skin itself: zlib inflates them to
  // the packed stream, which ends with the description text.
  const std::string stored = BinaryPropertyBytes(raw, "CompressedData");
  EXPECT_EQ(compressed, stored);
  const std::string packed = Inflate(stored);
  // Stops here if the packed stream is shorter than the text, as the subtraction below is unsigned
  // and would wrap.
  ASSERT_GE(packed.size(), skin->Text().size());
  EXPECT_EQ(skin->Text(), packed.substr(packed.size() - skin->Text().size()));

  // Reading starts at the stream's position, which writing left at the end.
  written.SetPosition(0);
  TskCompressedStoredSkin read;
  ReadComponentFromStream(&written, &read);
  EXPECT_EQ("Opgeslagen", read.Name());
  EXPECT_EQ("Een proefhuid", read.Description());
  EXPECT_EQ("skin.ini", read.FileName());
  EXPECT_EQ("proef.skn", read.CompressedFileName());
  EXPECT_EQ(compressed, Bytes(*read.CompressedStream()));
  data = new TskSkinData(nullptr);
  data->SetCompressedStoredSkin(&read);
  EXPECT_EQ("Gelezen", data->SkinName);
  EXPECT_GE(data->FindSkinControlIndex("combobox"), 0);
  // read is local to this test while the component lives until TearDown, so the link is cut first.
  data->SetCompressedStoredSkin(nullptr);

  // An empty store comes back empty.
  TskCompressedStoredSkin empty, emptyRead;
  TMemoryStream emptyStream;
  WriteComponentToStream(&emptyStream, &empty);
  emptyStream.SetPosition(0);
  ReadComponentFromStream(&emptyStream, &emptyRead);
  EXPECT_TRUE(emptyRead.Empty());
}

TEST_F(SkinData, SkinListItemsTravelThroughComponentStreams) {
  TskCompressedSkinList list;
  list.SetName("Huiden");
  std::vector<std::string> containers;
  for (const char* name : {"Een", "Twee"}) {
    // Kept aside to be compared with what the component stream holds for the item.
    containers.push_back(MakeSkin(name)->Container());
    TMemoryStream m;
    m.WriteString(containers.back());
    TskSkinListItem* item = list.Skins()->Add();
    item->ReadSkin(&m);
    item->SetDescription(AnsiString("huid ") + name);
    item->SetFileName(AnsiString(name) + ".ini");
  }
  // The third item has a file name but no skin, so the stream also has to carry an item with an
  // empty store.
  list.Skins()->Add()->SetCompressedFileName("leeg.skn");  // no skin
  list.Skins()->Items(1)->SetName("Tweede");

  TMemoryStream written;
  WriteComponentToStream(&written, &list);
  // Each item keeps a whole container: the version 2, the length, the skin.
  EXPECT_EQ(containers[0], BinaryPropertyBytes(Bytes(written), "Skin"));

  written.SetPosition(0);
  TskCompressedSkinList read;
  // An item left over from this call would make the count below 4 instead of 3.
  read.Skins()->Add();  // reading replaces what the list held
  ReadComponentFromStream(&written, &read);
  ASSERT_EQ(3, read.Skins()->Count());
  // The first and third names are the defaults made from the index; the second was set by hand and
  // must come back as set.
  const char* names[] = {"skSkin0", "Tweede", "skSkin2"};
  const char* descriptions[] = {"huid Een", "huid Twee", ""};
  const char* files[] = {"Een.ini", "Twee.ini", ""};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TskSkinListItem* item = read.Skins()->Items(i);
    EXPECT_EQ(names[i], item->Name());
    EXPECT_EQ(descriptions[i], item->Description());
    EXPECT_EQ(files[i], item->FileName());
    EXPECT_EQ(Bytes(*list.Skins()->Items(i)->StoredSkin()->CompressedStream()),
              Bytes(*item->StoredSkin()->CompressedStream()));
  }
  EXPECT_EQ("leeg.skn", read.Skins()->Items(2)->CompressedFileName());
  EXPECT_TRUE(read.Skins()->Items(2)->StoredSkin()->Empty());
  data = new TskSkinData(nullptr);
  data->SetSkinList(&read);
  // Loading from the list that was read shows that its stores are usable, beyond having equal
  // bytes.
  data->SetSkinIndex(1);
  EXPECT_EQ("Twee", data->SkinName);
  data->SetSkinList(nullptr);
}

TEST(SkinDataSplit, NameAndKind) {
  // The start values differ from the expected results, so an output left untouched would be
  // noticed.
  AnsiString name = "x", kind = "y";
  TskSkinData::SplitNameKind("close:stdbutton:extra", name, kind);
  // The split is at the first colon; later ones stay in the kind.
  EXPECT_EQ("close", name);
  EXPECT_EQ("stdbutton:extra", kind);
  TskSkinData::SplitNameKind("nocolon", name, kind);
  // A text without a colon is not taken as a name: both outputs are emptied.
  EXPECT_EQ("", name);
  EXPECT_EQ("", kind);
}


// ---- Hostile skin files -----------------------------------------------------

// The memory this process has in use, and the most it had so far.
std::pair<size_t, size_t> WorkingSet() {
  using Fn = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
  // The function is looked up once while running and kept. If it is not there, the caller gets two
  // zeros, which the memory test refuses as a result.
  static auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo")));
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  if (!fn || !fn(GetCurrentProcess(), &c, sizeof c)) return {0, 0};
  return {c.WorkingSetSize, c.PeakWorkingSetSize};
}

// zlib data that inflates to n zero bytes, made without holding them.
std::string DeflatedZeros(int64_t n) {
  z_stream z{};
  deflateInit(&z, 9);
  // The same block of 1 MiB is fed again and again, so memory use does not grow with n.
  std::vector<uint8_t> zeros(1 << 20, 0);
  std::string out;
  uint8_t buf[1 << 16];
  for (int64_t left = n;;) {
    // For n of 2.5 MiB the rounds take 1, 1 and 0.5 MiB; the last one empties left and so switches
    // the flush to Z_FINISH.
    const uInt take = static_cast<uInt>(std::min<int64_t>(left, int64_t(zeros.size())));
    z.next_in = zeros.data();
    z.avail_in = take;
    left -= take;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    // A full output buffer means that zlib may have more to give, so it is called again. Room left
    // over means that this round's input is used up.
    do {
      z.next_out = buf;
      z.avail_out = sizeof buf;
      rc = deflate(&z, flush);
      out.append(reinterpret_cast<const char*>(buf), sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END || left == 0) break;
  }
  // Frees zlib's internal state; the output has been copied by then.
  deflateEnd(&z);
  return out;
}

// Skin files built to hang the loader or exhaust memory: counts far beyond
// what the description holds, truncated sections, and stores that inflate
// past their bound. Each ends in the error of a malformed description
// (EConvertError), a stream read error or the decompression error, leaves
// no half-read skin and closes the change; the next good skin loads.
TEST_F(SkinData, HostileSkinFilesEndInTheirErrors) {
  // Taken before anything else is built, so the figure reported at the end covers the test data as
  // well as the loads.
  const size_t startSet = WorkingSet().first;
  auto good = MakeSkin()->Pack();
  data = new TskSkinData(nullptr);
  const std::string f0("\0", 1), f1("\1", 1);
  // Version 3, three empty pictures and no active ones: what is appended next is read as the
  // description.
  const std::string head = Int32(3) + f1 + f1 + f1 + Int32(0);  // no pictures
  // 2000 controls all name the same section, which has 2000 lines. The text is only about 4000
  // lines long, but reading it in full would make 2000 x 2000 = 4,000,000 lines in the records.
  std::string sharedLines = "[SKINCONTROLS]\r\ncount=2000\r\n";
  for (int i = 0; i < 2000; ++i) sharedLines += std::to_string(i) + "=b:bitlabel\r\n";
  sharedLines += "[b]\r\nsymbolslinecount=2000\r\n";
  for (int i = 0; i < 2000; ++i) sharedLines += "symbolsline" + std::to_string(i) + "=x\r\n";
  // A hundred thousand pictures of one pixel: a few kilobytes compressed,
  // once a bitmap and its handle each.
  std::string manyPictures = Int32(3) + f1 + f1 + f1 + Int32(100000);
  const std::string tiny = Bmp(1, 1, clRed);
  // Reserving once spares the string from growing over and over while the pictures are appended.
  manyPictures.reserve(manyPictures.size() + 100000 * tiny.size());
  for (int i = 0; i < 100000; ++i) manyPictures += tiny;
  // Filled with ini comment lines until it is just past the limit. They hold no key, so the length
  // alone is what is wrong with this description.
  std::string bigText;
  while (bigText.size() <= size_t(kMaxSkinDescriptionBytes)) bigText += "; filler line of a description\r\n";
  enum Error { Convert, Read, Decompress };
  struct Case {
    const char* what;
    std::string compressed;
    Error error;
  };
  // Counts that the description cannot back end in Convert, a packed stream that breaks off or
  // exceeds a limit in Read, and data that does not inflate within bounds in Decompress.
  const Case cases[] = {
      {"objects count", Deflate(head + "[SKINOBJECTS]\r\ncount=2147483647\r\n"), Convert},
      {"controls count", Deflate(head + "[SKINCONTROLS]\r\ncount=2147483647\r\n"), Convert},
      {"areas count", Deflate(head + "[SKINAREAS]\r\ncount=10000000\r\n"), Convert},
      {"picture names", Deflate(head + "[PICTURES]\r\nactivepicturescount=2147483647\r\n"), Convert},
      {"line count", Deflate(head + "[SKINCONTROLS]\r\ncount=1\r\n0=b:bitlabel\r\n[b]\r\nsymbolslinecount=99999\r\n"),
       Convert},
      {"count beyond the lines", Deflate(head + "[SKINOBJECTS]\r\ncount=9000\r\n"), Convert},
      {"records sharing a long section", Deflate(head + sharedLines), Convert},
      {"description too long", Deflate(head + bigText), Read},
      {"no flag byte", Deflate(Int32(2)), Read},
      {"truncated picture", Deflate(Int32(0) + f0 + Bmp(8, 8, clRed).substr(0, 60)), Read},
      {"no picture count", Deflate(Int32(3) + f1 + f1 + f1 + "\1\0"), Read},
      {"a hundred thousand pictures", Deflate(manyPictures + kMinimalText), Read},
      {"truncated zlib data", Deflate(head + kMinimalText).substr(0, 12), Decompress},
      {"inflates past its bound", DeflatedZeros(kMaxPackedSkinBytes + (1 << 20)), Decompress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps the cases honest: each is below 1 MiB as a file, whatever it claims or unpacks to.
    ASSERT_LT(c.compressed.size(), size_t(1) << 20);
    // Each case starts with a loaded skin, so that "kept" and "cleared" can be told apart below.
    data->LoadPackedSkin(good.get());
    log.clear();
    auto store = StoreOf(c.compressed);
    // The order of the handlers matters: DamagedOrTruncatedStoresRaiseAndKeepThePreviousSkin sees
    // failed decompression as an EReadError, so the more specific class has to be caught first.
    try {
      data->LoadPackedSkin(store.get());
      ADD_FAILURE() << "loaded";
    } catch (const ESkinDecompressionError&) {
      EXPECT_EQ(c.error, Decompress);
    } catch (const EReadError&) {
      EXPECT_EQ(c.error, Read);
    } catch (const EConvertError& e) {
      EXPECT_EQ(c.error, Convert);
      // A malformed rect raises the same class, so the message is needed to show that the count
      // was refused.
      EXPECT_NE(e.Message().find("is not a valid count"), AnsiString::npos) << e.Message();
    }
    if (c.error == Decompress) {
      // Refused before the skin is touched: the previous one stays.
      EXPECT_FALSE(data->EmptySkin);
      EXPECT_TRUE(log.empty());
    } else {
      EXPECT_TRUE(data->EmptySkin);
      EXPECT_EQ(0, data->SkinControls->Count());
      EXPECT_EQ(0, data->SkinObjects->Count());
      EXPECT_EQ(0, data->ActivePictureNames->Count());
      EXPECT_EQ((std::vector<UINT>{1225, 1226, 1227}), Messages("first"));
    }
    // Holds in both branches: a refused load never opened the change, and a failed one closed it.
    EXPECT_FALSE(data->SkinChangeInProgress);
  }
  // A count the description does hold, with entries missing, still loads.
  auto fine = StoreOf(Deflate(head + "[SKINCONTROLS]\r\ncount=1\r\n0=b:bitlabel\r\n[b]\r\nsymbolslinecount=3\r\n"
                                     "symbolsline0=x\r\n"));
  // Three lines are announced and one is present. This is accepted, and the two others become
  // empty lines; missing entries alone are no error.
  data->LoadPackedSkin(fine.get());
  ASSERT_EQ(0, data->FindSkinControlIndex("b"));
  EXPECT_EQ("x\r\n\r\n\r\n", static_cast<TskDataSkinBitLabelControl*>(data->SkinControls->Items(0))->Symbols->Text());

  // Run on its own (below), the memory this took is reported.
  if (const char* report = std::getenv("KELNOR_PEAK_REPORT")) {
    if (FILE* f = std::fopen(report, "w")) {
      // The smaller of the two values is subtracted, so the unsigned difference cannot fall below
      // zero.
      std::fprintf(f, "%zu\n", WorkingSet().second - std::min(startSet, WorkingSet().second));
      std::fclose(f);
    }
  }
}

// Two BMP layouts that the packed skin once framed differently from the
// bitmap reader: masks for alpha after a short header (16 bytes, not 12)
// and a gap before the pixels that the file header's offset names. Both
// load in the bitmap reader and, followed by another picture, in a
// packed skin.
TEST_F(SkinData, BmpVariantsLoadInBothReaders) {
  // The headers take 14 + 40 bytes and the four masks 16, which puts the pixels at byte 70. A 2 x
  // 2 picture of four bytes per pixel adds 16 more, 86 in all.
  std::string alpha = "BM" + Int32(70 + 16) + Int32(0) + Int32(70) + Int32(40) + Int32(2) + Int32(2);
  alpha += std::string("\x01\x00\x20\x00", 4) + Int32(6) + Int32(16) + Int32(0) + Int32(0) + Int32(0) + Int32(0);
  // The masks pick out red, green, blue and alpha in that order. The pixel FF0000FF thus has full
  // alpha and full blue and nothing else.
  alpha += Int32(0x00FF0000) + Int32(0x0000FF00) + Int32(0x000000FF) + Int32(int32_t(0xFF000000u));
  for (int i = 0; i < 4; ++i) alpha += Int32(int32_t(0xFF0000FFu));  // blue
  std::string gap = Bmp(4, 3, clRed);
  // The pixel offset is stored low byte first from byte 10; two bytes are enough for a file this
  // small.
  const uint32_t off = uint32_t(uint8_t(gap[10])) | uint32_t(uint8_t(gap[11])) << 8;
  gap.insert(off, 16, '\x55');
  // The size is taken after the insertion and so includes the 16 filler bytes, while the offset
  // has them added by hand.
  const std::string newOff = Int32(int32_t(off + 16)), newSize = Int32(int32_t(gap.size()));
  // Both fields are replaced by the same number of bytes, so nothing behind them moves.
  gap.replace(10, 4, newOff);
  gap.replace(2, 4, newSize);
  struct Case {
    const char* what;
    std::string bmp;
    int width;
    TColor color;
  } cases[] = {{"alpha masks", alpha, 2, clBlue}, {"pixel offset", gap, 4, clRed}};
  data = new TskSkinData(nullptr);
  const std::string f1("\1", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream m;
    m.WriteString(c.bmp);
    // The bitmap reads from the stream's position, which the writing has moved.
    m.SetPosition(0);
    TBitmap direct;
    direct.LoadFromStream(&m);
    EXPECT_EQ(direct.Width(), c.width);
    EXPECT_EQ(direct.Canvas()->Pixels(0, 0), c.color);
    // The lime picture behind the variant is the real check: it reads correctly only if the loader
    // found the exact end of the picture before it.
    auto store = StoreOf(Deflate(Int32(3) + f1 + f1 + f1 + Int32(2) + c.bmp + Bmp(5, 2, clLime) + kMinimalText));
    data->LoadPackedSkin(store.get());
    ASSERT_EQ(data->ActivePictures->Count(), 2);
    // These two names hide the fixture's forms of the same name within the loop.
    auto* first = static_cast<TBitmap*>(data->ActivePictures->Items(0));
    auto* second = static_cast<TBitmap*>(data->ActivePictures->Items(1));
    EXPECT_EQ(first->Width(), c.width);
    EXPECT_EQ(first->Canvas()->Pixels(0, 0), c.color);
    EXPECT_EQ(second->Width(), 5);
    EXPECT_EQ(second->Canvas()->Pixels(0, 0), clLime);
    EXPECT_EQ(0, data->FindSkinControlIndex("combobox"));
  }
}

// The hostile files above, loaded by a fresh run of this program, take
// less than 100 MB over what the program had before.
TEST(SkinDataMemory, HostileSkinFilesStayWithinAHundredMegabytes) {
  if (std::getenv("KELNOR_PEAK_REPORT")) GTEST_SKIP() << "the child run itself";
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps two runs at the same time from sharing a report.
  const std::wstring report = std::wstring(temp) + L"kelnor_skin_peak_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  // A file left behind by an earlier process with this id must not be taken for the new result.
  DeleteFileW(report.c_str());
  // The child gets the name by inheriting this environment, as CreateProcessW is given none of its
  // own.
  SetEnvironmentVariableW(L"KELNOR_PEAK_REPORT", report.c_str());
  // The quotes keep a path with spaces in one piece. The text is a modifiable string because
  // CreateProcessW may write to its command line.
  std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_filter=SkinData.HostileSkinFilesEndInTheirErrors";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  // Removed at once, since a later test in this process would otherwise take itself for the child.
  SetEnvironmentVariableW(L"KELNOR_PEAK_REPORT", nullptr);
  ASSERT_TRUE(started);
  WaitForSingleObject(pi.hProcess, INFINITE);
  // Starts as a failure, so an exit code that cannot be fetched does not pass as success.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The child returns 0 if its test passed. A filter that matched no test would give 0 too, but
  // then there would be no report to open below.
  EXPECT_EQ(code, 0u);
  FILE* f = _wfopen(report.c_str(), L"r");
  ASSERT_NE(f, nullptr);
  size_t peak = 0;
  EXPECT_EQ(std::fscanf(f, "%zu", &peak), 1);
  std::fclose(f);
  DeleteFileW(report.c_str());
  // A peak of 0 means that the memory could not be measured, which must not count as staying
  // within the limit.
  EXPECT_GT(peak, 0u);
  // The limit is 100 x 1,048,576 = 104,857,600 bytes.
  EXPECT_LT(peak, size_t(100) << 20);
}

}  // namespace
}  // namespace kelnor
