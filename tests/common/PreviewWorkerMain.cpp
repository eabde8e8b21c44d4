// The entry point of the test programs that link the application: started
// with the preview worker's switch, the program is a real preview worker
// (the pane's and the list view's tests end, time and restart it);
// otherwise it runs its tests.
// In the worker a file whose name starts with one of the fault words below
// makes the worker hang, crash, assert or allocate without end before it
// draws, as the system's playback or a decoder might, or hang in every
// thread that reads a scan.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/PreviewWorker.h"
#include "app/TiffReader.h"
#include "framework/base/Files.h"
#include "framework/base/Startup.h"
#include "imaging/ImagingUnits.h"
#include "imaging/PngImage.h"

namespace {

void PreviewWorkerFaults(const kelnor::AnsiString& path) {
  const kelnor::AnsiString name = kelnor::ExtractFileName(path);
  auto startsWith = [&](const char* word) { return name.rfind(word, 0) == 0; };
  if (startsWith("werker-hangt")) {
    // Stuck halfway through reading it, as a decoder might be: the file
    // stays open.
    CreateFileW(kelnor::WidePathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    for (;;) Sleep(1000);
  }
  if (startsWith("werker-stukken")) {
    // Every thread that reads the scan's strips is held at its first one,
    // and leaves a mark beside the file (<file>.<thread>.stuk) first.
    kelnor::TiffPieceHook() = [path](uint32_t) {
      const kelnor::AnsiString mark = path + "." + std::to_string(GetCurrentThreadId()) + ".stuk";
      CloseHandle(CreateFileW(kelnor::WidePathOf(mark).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      for (;;) Sleep(1000);
    };
  }
  if (startsWith("werker-crasht")) *static_cast<volatile int*>(nullptr) = 1;
  if (startsWith("werker-assert")) std::abort();  // what a failed assertion ends in
  if (startsWith("werker-geheugen")) {
    std::vector<char*> kept;
    for (;;) {
      char* block = new char[16 << 20];
      std::memset(block, 1, 16 << 20);
      kept.push_back(block);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--preview-worker") == 0) {
    kelnor::RegisterImagingUnits();
    kelnor::RegisterPngUnit();
    kelnor::StartUnits();
    kelnor::PreviewWorkerBeforeDraw() = PreviewWorkerFaults;
    int exitCode = 2;
    kelnor::RunAsPreviewWorker(exitCode);
    kelnor::StopUnits();
    return exitCode;
  }
  // The program answers the worker's switch: its pictures are drawn in workers.
  kelnor::DrawWorkerProgram() = true;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
