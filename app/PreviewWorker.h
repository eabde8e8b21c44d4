// The preview draws its pictures in the drawing worker (worker/DrawWorker.h):
// the same executable started with PreviewWorkerSwitch, kept running
// between pictures, ended from outside past its deadline or memory cap.
// This is the pane's side of it: a file asked for at the size it is shown,
// its pixels into the view's bitmap.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "framework/base/SysUtils.h"
#include "imaging/LowLevel.h"
#include "worker/DrawWorker.h"

namespace kelnor {

class TBitmap32;

constexpr const wchar_t* PreviewWorkerSwitch = DrawWorkerSwitch;
constexpr DWORD PreviewDrawDeadlineMs = DrawWorkerDeadlineMs;
constexpr uint64_t PreviewWorkerMemoryCap = DrawWorkerMemoryCap;
constexpr int64_t PreviewWorkerMaxPixels = DrawWorkerMaxPixels;

using TPreviewDrawStatus = TDrawStatus;
using TPreviewDrawResult = TDrawResult;
using TPreviewWorkerLimits = TDrawWorkerLimits;

// Runs this process as the drawing worker when its command line asks for
// it, with the preview's and the list view's drawers (and returns true when
// the worker has ended, with its exit code); false for any other command
// line, and from then on the program draws its pictures in workers. The
// caller has started the units the picture formats need.
bool RunAsPreviewWorker(int& exitCode);

// What the worker does before it draws a picture (see DrawWorkerBeforeDraw).
inline std::function<void(const AnsiString& path)>& PreviewWorkerBeforeDraw() { return DrawWorkerBeforeDraw(); }

// Ends the drawing of every picture still under way (each pane asks again
// when it previews next): a worker holds the file it draws open, and the
// program is about to rename or delete a file.
void DropPreviewDrawings();

// The window's side: one worker process and the one picture asked of it.
class TPreviewWorker : public TDrawWorker {
 public:
  explicit TPreviewWorker(const TPreviewWorkerLimits& limits = {});
  ~TPreviewWorker() override;

  // Asks for the picture of path, drawn for a view of width x height on
  // ground; a picture still being drawn is dropped (its worker ended).
  void Draw(const AnsiString& path, int width, int height, TColor32 ground);
  // Looks once at the worker, never waiting: true when the picture asked
  // for has ended, with the result (and on Shown its pixels in target).
  bool Poll(TPreviewDrawResult& result, TBitmap32* target);
};

}  // namespace kelnor
