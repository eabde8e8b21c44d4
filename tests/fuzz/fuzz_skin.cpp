// Seeded mutations of skin files: the description text packed with its
// pictures from a folder, the packed stream (pictures, counts and text)
// compressed into a store, the compressed bytes themselves and the skin
// file's container. Each input ends in a loaded skin or in the error of
// its step (a malformed description, a stream read, the decompression, a
// picture that is not there or no bitmap), within its time and memory; a
// failed load leaves no half-read skin and closes the change.
#include <gtest/gtest.h>

#include <zlib.h>

#include "FuzzSupport.h"
#include "skin/data/SkinData.h"
#include "tests/common/SkinFixture.h"

using namespace kelnor;
using namespace kelnor::fuzz;

namespace {

bool SkinDocumented(const Exception& e) {
  return dynamic_cast<const EConvertError*>(&e) || dynamic_cast<const EStreamError*>(&e) ||
         dynamic_cast<const EInvalidGraphic*>(&e);
}

std::string DeflateRaw(const std::string& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 6);
  out.resize(size);
  return out;
}

std::string StreamBytes(TMemoryStream& m) { return std::string(static_cast<const char*>(m.Memory()), size_t(m.Size())); }

// A description with a record of every control and object kind, areas,
// lines and name lists, and pictures to go with it.
test::SkinDescription EveryKind() {
  test::SkinDescription d;
  d.Version("skinname", "Proef")
      .Picture("picture", "frame.bmp")
      .Picture("mask", "mask.bmp")
      .Picture("inactivepicture", "frame.bmp")
      .ActivePicture("buttons.bmp")
      .ActivePicture("glyphs.bmp")
      .FormInfo("clientrect", "4,20,36,26")
      .FormInfo("bgpictureindex", "1")
      .FormInfo("mainmenupopupitemname", "item")
      .Area("statusarea", "0,26,40,30")
      .Section("SKINCOLORS", {{"cbtnface", "255"}, {"cwindow", "$FF00FF"}})
      .Section("HINTWINDOW", {{"windowpictureindex", "0"}, {"fontname", "Tahoma"}, {"fontstyle", "fsbold,fsitalic"}})
      .Section("POPUPWINDOW", {{"windowpictureindex", "1"}, {"lefttoprect", "0,0,4,4"}})
      .Section("LAYERFRAME", {{"pictureindex", "0"}, {"maskpictureindex", "-1"}, {"borderrect", "1,1,1,1"}});
  for (const char* kind : SkinControlKinds())
    d.Control(AnsiString("c_") + kind, kind,
              {{"pictureindex", "0"}, {"skinrect", "0,0,20,10"}, {"stretcheffect", "1"}, {"leftoffset", "2"},
               {"symbolslinecount", "2"}, {"symbolsline0", "abc"}, {"symbolsline1", "def"}, {"alignment", "tacenter"}});
  for (const char* kind : SkinObjectKinds())
    d.Object(AnsiString("o_") + kind, kind,
             {{"skinrect", "30,2,38,10"}, {"activepictureindex", "1"}, {"morphkind", "mkgradient"},
              {"command", "cmclose"}, {"framecount", "3"}, {"symbolslinecount", "1"}, {"symbolsline0", "x"}});
  return d;
}

std::unique_ptr<test::TestSkin> EveryKindSkin() {
  auto skin = std::make_unique<test::TestSkin>(EveryKind().Text());
  skin->AddPicture("frame.bmp", 40, 30, test::Checker(clNavy, clSilver, 5));
  skin->AddPicture("mask.bmp", 40, 30, test::Solid(clBlack));
  skin->AddPicture("buttons.bmp", 20, 10, test::Solid(clLime));
  skin->AddPicture("glyphs.bmp", 6, 3, test::Solid(clRed));
  return skin;
}

const std::vector<std::string> kSkinTokens = {
    "[SKINCONTROLS]\r\n", "[SKINOBJECTS]\r\n", "[SKINAREAS]\r\n", "[PICTURES]\r\n", "[FORMINFO]\r\n",
    "count=", "activepicturescount=", "symbolslinecount=", "linecount=", "pictureindex=", "skinrect=",
    "0=c:bitlabel\r\n", "0=o:caption\r\n", "=", "\r\n", ",", "$", "0x", "-", ";", "[", "]", "picture=mask.bmp\r\n",
    "mkpush", "stvert", "fsbold"};

// Counts a loaded skin's records, touching each.
size_t Touch(TskSkinData& data) {
  size_t n = 0;
  for (int i = 0; i < data.SkinControls->Count(); ++i) n += data.SkinControl(i)->ClassName().size();
  for (int i = 0; i < data.SkinObjects->Count(); ++i) n += data.SkinObject(i)->ClassName().size();
  for (int i = 0; i < data.ActivePictures->Count(); ++i) n += size_t(data.ActivePicture(i)->Width());
  return n;
}

enum class TSkinPath { Description, Packed, Compressed, Container };

}  // namespace

TEST(FuzzSkin, MutatedSkinFilesEndInASkinOrTheirError) {
  auto skin = EveryKindSkin();
  const std::string description = skin->Text();
  std::string packed;
  {
    auto store = skin->Pack();
    TMemoryStream m;
    DecompressStoredSkin(store.get(), &m);
    packed = StreamBytes(m);
  }
  ASSERT_GT(packed.size(), description.size());
  const std::string container = skin->Container();
  // The packed stream also in the older layouts: the same pictures read
  // in other places.
  std::vector<Bytes> packedSeeds = {ToBytes(packed)};
  for (int32_t version : {0, 1, 3, -5}) {
    std::string v = packed;
    std::memcpy(v.data(), &version, 4);
    packedSeeds.push_back(ToBytes(v));
  }
  TMutator textMutator({ToBytes(description)}, kSkinTokens, true, 90210);
  TMutator packedMutator(packedSeeds, kSkinTokens, false, 1234);
  TMutator compressedMutator({ToBytes(DeflateRaw(packed))}, {}, false, 77);
  TMutator containerMutator({ToBytes(container)}, {}, false, 78);

  TskSkinData data(nullptr);
  TInputWatch watch("skin");
  TTally tally;
  const int count = InputCount(300);
  TFailures fail(watch);
  for (int n = 0; n < count && !fail.Enough(); ++n) {
    const TSkinPath path = TSkinPath(n % 4);
    Bytes input;
    switch (path) {
      case TSkinPath::Description: input = n < 4 ? ToBytes(description) : textMutator.Next(); break;
      case TSkinPath::Packed: input = n < 4 ? ToBytes(packed) : packedMutator.Next(); break;
      case TSkinPath::Compressed: input = compressedMutator.Next(); break;
      case TSkinPath::Container: input = containerMutator.Next(); break;
    }
    if (Replay()) input = *Replay();
    watch.Begin(input);
    ++tally.inputs;
    try {
      auto store = std::make_unique<TskCompressedStoredSkin>();
      bool stored = true;
      try {
        switch (path) {
          case TSkinPath::Description: {
            // The description beside its pictures, packed as a designer does.
            TFileStream f(skin->IniPath(), fmCreate);
            f.WriteBuffer(input.data(), int64_t(input.size()));
          }
            store->PackSkinFromIni(skin->IniPath());
            break;
          case TSkinPath::Packed: {
            TMemoryStream m;
            m.WriteString(DeflateRaw(ToString(input)));
            store->ReadCompressedData(&m);
            break;
          }
          case TSkinPath::Compressed: {
            TMemoryStream m;
            m.WriteBuffer(input.data(), int64_t(input.size()));
            store->ReadCompressedData(&m);
            break;
          }
          case TSkinPath::Container: {
            TMemoryStream m;
            m.WriteBuffer(input.data(), int64_t(input.size()));
            store->LoadFromCompressedStream(&m);
            break;
          }
        }
      } catch (const Exception& e) {
        stored = false;
        ++tally.refused;
        if (!SkinDocumented(e)) fail(input, std::string("packing: undocumented ") + e.ClassName() + ": " + e.Message());
      }
      if (stored) {
        try {
          data.LoadPackedSkin(store.get());
          (void)Touch(data);
          ++tally.accepted;
        } catch (const Exception& e) {
          ++tally.refused;
          if (!SkinDocumented(e)) fail(input, std::string("undocumented ") + e.ClassName() + ": " + e.Message());
          // Refused before the skin is touched, or cleared after a failure part way.
          if (!dynamic_cast<const ESkinDecompressionError*>(&e) &&
              (!data.EmptySkin || data.SkinControls->Count() || data.ActivePictures->Count()))
            fail(input, "a half-read skin stayed");
        }
        if (data.SkinChangeInProgress) fail(input, "the skin change stayed open");
      }
    } catch (const Exception& e) {
      fail(input, std::string("outside the load: ") + e.ClassName() + ": " + e.Message());
    } catch (const std::exception& e) {
      fail(input, std::string("C++ exception: ") + e.what());
    }
    const std::string problem = watch.End();
    if (!problem.empty()) fail(input, problem);
  }
  tally.Print("skin", watch.SlowestMs());
  tally.ExpectBothKinds();
}
