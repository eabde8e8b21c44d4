// The preview draws its pictures in a worker process: the same executable
// started with PreviewWorkerSwitch, kept running between pictures. Whatever
// the system's metafile playback or a decoder does with a file (loops for
// minutes, allocates without end, crashes), only the worker pays: the window
// keeps answering, and the worker is ended from outside when it passes its
// deadline or its memory cap.
//
// The protocol. The window makes two anonymous pipes and one file mapping,
// all inherited by the worker, whose command line names their handle values:
//   <exe> --preview-worker <requests> <replies> <pixels>
// The worker's first reply (sequence 0) says that it has started; a
// request (TPreviewWorkerRequest, then the path's bytes) asks for one
// picture; the worker draws it into a bitmap, copies its pixels (32-bit,
// top-down, rows without gaps) to the start of the mapping and answers with
// a reply (TPreviewWorkerReply, then the message's bytes) that carries the
// same sequence number. The worker waits for the next request after each
// reply; a closed request pipe ends it. The window never waits on the
// worker: it looks at the reply pipe, the worker's process and the clock
// from its timer, and a picture it no longer wants (another file chosen)
// ends the worker, which the next request starts anew.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "framework/base/SysUtils.h"
#include "imaging/LowLevel.h"

namespace kelnor {

class TBitmap32;

// The switch that starts a process as the preview's worker.
constexpr const wchar_t* PreviewWorkerSwitch = L"--preview-worker";
// How long the worker may take for one picture before it is ended: real
// scans and drawings need well under a second on a machine at rest.
constexpr DWORD PreviewDrawDeadlineMs = 5000;
// The memory the worker may take (its working set or its private bytes,
// as the system counts them) before it is ended.
constexpr uint64_t PreviewWorkerMemoryCap = uint64_t(1) << 30;
// The most pixels a picture handed back may have (the mapping's size).
constexpr int64_t PreviewWorkerMaxPixels = 40000000;

// Runs this process as the preview's worker when its command line asks for
// it (and returns true when the worker has ended, with its exit code);
// false for any other command line. The caller has started the units the
// picture formats need.
bool RunAsPreviewWorker(int& exitCode);

// What the worker does before it draws a picture: empty in the program; a
// test program sets it in its worker so that a file's name makes the worker
// hang, crash or allocate without end.
std::function<void(const AnsiString& path)>& PreviewWorkerBeforeDraw();

// Ends the drawing of every picture still under way (each pane asks again
// when it previews next): a worker holds the file it draws open, and the
// program is about to rename or delete a file.
void DropPreviewDrawings();

// How a drawing ended.
enum class TPreviewDrawStatus {
  Shown,        // the pixels are in the target
  TooLarge,     // refused for its size (Message says why)
  Refused,      // refused by the loader for a reason it tells (Message)
  Failed,       // the loader could not load it
  TimedOut,     // the worker passed the deadline and was ended
  OutOfMemory,  // the worker passed the memory cap and was ended
  Crashed,      // the worker ended without an answer
};

struct TPreviewDrawResult {
  TPreviewDrawStatus Status = TPreviewDrawStatus::Failed;
  AnsiString Message;
  // Shown: the picture's own size (before any reduction while it decoded)
  // and, of a drawing, the records its playback left out and their kinds.
  int64_t PictureWidth = 0, PictureHeight = 0, LeftOut = 0;
  AnsiString LeftOutKinds;
};

struct TPreviewWorkerLimits {
  DWORD DeadlineMs = PreviewDrawDeadlineMs;
  uint64_t MemoryCap = PreviewWorkerMemoryCap;
};

// The window's side: one worker process and the one picture asked of it.
class TPreviewWorker {
 public:
  explicit TPreviewWorker(const TPreviewWorkerLimits& limits = {});
  ~TPreviewWorker();
  TPreviewWorker(const TPreviewWorker&) = delete;
  TPreviewWorker& operator=(const TPreviewWorker&) = delete;

  // Asks for the picture of path, drawn for a view of width x height on
  // ground; a picture still being drawn is dropped (its worker ended).
  void Draw(const AnsiString& path, int width, int height, TColor32 ground);
  // Drops the picture being drawn, if any.
  void Cancel();
  bool Busy() const { return busy_; }
  const TPreviewWorkerLimits& Limits() const { return limits_; }
  void SetLimits(const TPreviewWorkerLimits& limits) { limits_ = limits; }
  // Looks once at the worker, never waiting: true when the picture asked
  // for has ended, with the result (and on Shown its pixels in target); a
  // worker past its deadline or its memory cap is ended here. The deadline
  // runs on the clock seam's tick count.
  bool Poll(TPreviewDrawResult& result, TBitmap32* target);
  // The worker's process id (0 when none runs), and how many were started.
  DWORD ProcessId() const { return processId_; }
  int Starts() const { return starts_; }

 private:
  bool Start();
  void Stop();
  bool Send(const AnsiString& path, int width, int height, TColor32 ground);
  bool ReadReply(TPreviewDrawResult& result, TBitmap32* target);

  TPreviewWorkerLimits limits_;
  HANDLE job_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  HANDLE requests_ = nullptr;  // our end of the request pipe
  HANDLE replies_ = nullptr;   // our end of the reply pipe
  HANDLE mapping_ = nullptr;
  const uint32_t* pixels_ = nullptr;
  uint32_t sequence_ = 0;
  bool busy_ = false;
  bool ready_ = false;  // the worker said it has started
  DWORD startedAt_ = 0;
  int starts_ = 0;
};

}  // namespace kelnor
