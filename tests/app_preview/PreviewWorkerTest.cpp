// The preview's worker process: a picture is drawn outside the window's
// process, the window answers while it is drawn, and a worker that hangs,
// crashes, asserts or allocates without end is ended from outside, the
// caption says why, and the next file shows. The test program is a real
// worker (tests/common/PreviewWorkerMain.cpp): a file whose name starts
// with a fault word makes it misbehave before it draws.
#include <tiffio.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "PreviewFixture.h"
#include "WorkerWatch.h"
#include "app/MarkerTools.h"
#include "framework/base/Files.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/graphics/Graphics.h"

using namespace kelnor;

namespace kelnor_test {

namespace {

const AnsiString kWorkerCannotLoad = "  kan bestand niet laden, niet zichtbaar in viewer";

class PreviewWorkerTest : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    // The deadline runs on a clock the test turns.
    Seams().TickCount = [this] { return Clock; };
    Pane->Worker().SetLimits({PreviewDrawDeadlineMs, 256u << 20});
  }
  DWORD Clock = 1000;
};

TEST_F(PreviewWorkerTest, AWorkerThatMisbehavesIsEndedTheCaptionSaysWhyAndTheNextFileShows) {
  WriteBmp("goed.bmp", 40, 20);
  struct Case {
    const char* file;
    bool turnTheClock;  // the worker hangs: only the deadline ends it
    const char* caption;
  } cases[] = {
      {"werker-hangt.bmp", true, "  kan bestand niet laden, niet zichtbaar in viewer - het tekenen duurde te lang"},
      {"werker-crasht.bmp", false, "  kan bestand niet laden, niet zichtbaar in viewer"},
      {"werker-assert.bmp", false, "  kan bestand niet laden, niet zichtbaar in viewer"},
      {"werker-geheugen.bmp", false, "  kan bestand niet laden, niet zichtbaar in viewer - vraagt te veel geheugen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBmp(c.file, 8, 8);
    MaterialRows({"goed.bmp", c.file});
    SelectMaterial(0);
    ShowMaterial();
    ASSERT_EQ(Pane->Image()->Bitmap()->Width(), 40);
    const int startsBefore = Pane->Worker().Starts();

    TLoopTicks loop;
    SelectMaterial(1);
    Pane->ShowImage();
    EXPECT_TRUE(Pane->PicturePending());
    EXPECT_EQ(Pane->NaamLabel()->Caption(), AnsiString("  ") + c.file + "  [wordt geladen...]");
    EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 0) << "the picture before is gone";
    const DWORD worker = Pane->Worker().ProcessId();
    ASSERT_NE(worker, 0u);
    if (c.turnTheClock) {
      // While the worker hangs the window keeps dispatching, and the
      // picture waits on the clock alone.
      ASSERT_TRUE(PumpFor([&] { return loop.ticks >= 20; }));
      EXPECT_TRUE(Pane->PicturePending());
      Clock += PreviewDrawDeadlineMs / 2;
      const int ticks = loop.ticks;
      ASSERT_TRUE(PumpFor([&] { return loop.ticks >= ticks + 5; }));
      EXPECT_TRUE(Pane->PicturePending()) << "not before the deadline";
      Clock += PreviewDrawDeadlineMs;
    }
    ASSERT_TRUE(WaitForPicture());
    EXPECT_GE(loop.ticks, c.turnTheClock ? 25 : 0);
    EXPECT_EQ(Pane->NaamLabel()->Caption(), c.caption);
    EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 0);
    EXPECT_TRUE(ProcessEnded(worker)) << "the worker was ended";

    // The next file shows, drawn by a worker started again.
    SelectMaterial(0);
    ShowMaterial();
    EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 40);
    EXPECT_EQ(Pane->Image()->Bitmap()->Bits()[0] & 0xFFFFFF, 0xFF0000u) << "red";
    EXPECT_EQ(Pane->NaamLabel()->Caption().rfind("  goed.bmp  [", 0), 0u) << Pane->NaamLabel()->Caption();
    EXPECT_EQ(Pane->Worker().Starts(), startsBefore + 1);
  }
}

TEST_F(PreviewWorkerTest, OneWorkerDrawsPictureAfterPicture) {
  WriteBmp("a.bmp", 10, 10);
  WriteBmp("b.bmp", 30, 10);
  MaterialRows({"a.bmp", "b.bmp"});
  for (int round = 0; round < 3; ++round) {
    SelectMaterial(round % 2);
    ShowMaterial();
    EXPECT_EQ(Pane->Image()->Bitmap()->Width(), round % 2 ? 30 : 10);
  }
  EXPECT_EQ(Pane->Worker().Starts(), 1) << "kept running between pictures";
}

TEST_F(PreviewWorkerTest, ThreeFilesChosenInQuickSuccessionShowTheLast) {
  WriteBmp("werker-hangt-een.bmp", 8, 8);
  WriteBmp("twee.bmp", 20, 20);
  WriteBmp("drie.bmp", 50, 25);
  MaterialRows({"werker-hangt-een.bmp", "twee.bmp", "drie.bmp"});
  TLoopTicks loop;
  for (int row = 0; row < 3; ++row) {
    SelectMaterial(row);
    Pane->ShowImage();
  }
  ASSERT_TRUE(WaitForPicture());
  EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 50);
  EXPECT_EQ(Pane->Image()->Bitmap()->Height(), 25);
  EXPECT_EQ(Pane->NaamLabel()->Caption().rfind("  drie.bmp  [", 0), 0u) << Pane->NaamLabel()->Caption();
  // Nothing stays behind that shows later: the window goes on and the view
  // keeps the last file's picture.
  const int ticks = loop.ticks;
  ASSERT_TRUE(PumpFor([&] { return loop.ticks >= ticks + 10; }));
  EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 50);
  EXPECT_EQ(Pane->NaamLabel()->Caption().rfind("  drie.bmp  [", 0), 0u);
}

TEST_F(PreviewWorkerTest, ATextChosenWhileAPictureIsDrawnDropsThePicture) {
  WriteBmp("werker-hangt.bmp", 8, 8);
  TempFolder::WriteBytes(Temp.File("brief.txt"), "Beste familie,\r\n");
  MaterialRows({"werker-hangt.bmp", "brief.txt"});
  SelectMaterial(0);
  Pane->ShowImage();
  ASSERT_TRUE(Pane->PicturePending());
  const DWORD worker = Pane->Worker().ProcessId();
  SelectMaterial(1);
  Pane->ShowImage();
  EXPECT_FALSE(Pane->PicturePending());
  EXPECT_TRUE(ProcessEnded(worker));
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Text);
  EXPECT_EQ(Pane->NaamLabel()->Caption().rfind("  brief.txt  [", 0), 0u) << Pane->NaamLabel()->Caption();
}

// A scan read on several threads, each of them held in the worker: the
// deadline ends the worker, and with it every thread that reads.
TEST_F(PreviewWorkerTest, AScanReadOnSeveralThreadsEndsAtTheDeadline) {
  const AnsiString path = Temp.File("werker-stukken.tif");
  {
    TIFF* t = TIFFOpenW(WidePathOf(path).c_str(), "w");
    ASSERT_NE(t, nullptr);
    const uint32_t w = 64, h = 256;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<uint8_t> row(w * 3, 0x80);
    for (uint32_t y = 0; y < h; ++y) TIFFWriteScanline(t, row.data(), y, 0);
    TIFFClose(t);
  }
  MaterialRows({"werker-stukken.tif"});
  SelectMaterial(0);
  Pane->ShowImage();
  ASSERT_TRUE(Pane->PicturePending());
  const DWORD worker = Pane->Worker().ProcessId();
  ASSERT_NE(worker, 0u);
  // The marks of the threads held: as many as the reading takes.
  auto held = [&] {
    size_t n = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(WidePathOf(path + ".*.stuk").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return n;
    do ++n;
    while (FindNextFileW(find, &found));
    FindClose(find);
    return n;
  };
  const size_t threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  ASSERT_TRUE(PumpFor([&] { return held() >= threads; })) << held() << " of " << threads;
  EXPECT_TRUE(Pane->PicturePending());
  Clock += PreviewDrawDeadlineMs + 1;
  ASSERT_TRUE(WaitForPicture());
  EXPECT_EQ(Pane->NaamLabel()->Caption(), kWorkerCannotLoad + " - het tekenen duurde te lang");
  EXPECT_TRUE(ProcessEnded(worker));
}

// A worker stuck on a file holds it open: renaming or deleting it ends
// the drawing first, so the file is free.
TEST_F(PreviewWorkerTest, RenamingTheFileBeingDrawnEndsTheDrawing) {
  WriteBmp("werker-hangt.bmp", 8, 8);
  MaterialRows({"werker-hangt.bmp"});
  SelectMaterial(0);
  Pane->ShowImage();
  const DWORD worker = Pane->Worker().ProcessId();
  // Once the worker has the file open, the system refuses to move it.
  const std::string held = Temp.File("werker-hangt.bmp");
  ASSERT_TRUE(PumpFor([&] {
    HANDLE h = CreateFileA(held.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return true;
    CloseHandle(h);
    return false;
  }));
  AnsiString reason;
  EXPECT_TRUE(RenameMaterialFile(Temp.File("werker-hangt.bmp"), Temp.File("hernoemd.bmp"), reason)) << reason;
  EXPECT_TRUE(ProcessEnded(worker));
  EXPECT_FALSE(Pane->PicturePending());
  EXPECT_TRUE(FileExists(Temp.File("hernoemd.bmp")));
}

}  // namespace

}  // namespace kelnor_test
