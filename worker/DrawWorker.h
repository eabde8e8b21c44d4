// Pictures are drawn in a worker process: the same executable started with
// DrawWorkerSwitch, kept running between pictures. Whatever the system's
// metafile playback or a decoder does with a file (loops for minutes,
// allocates without end, crashes), only the worker pays: the window keeps
// answering, and the worker is ended from outside when it passes its
// deadline or its memory cap.
//
// The protocol. The window makes two anonymous pipes and one file mapping,
// all inherited by the worker, whose command line names their handle values:
//   <exe> --preview-worker <requests> <replies> <pixels>
// The worker's first reply (sequence 0) says that it has started; a
// request (a header, then the path's bytes) asks for one picture of a kind
// (whose drawer the worker program registered), its encoded bytes, if any,
// at the start of the mapping; the worker copies those out, draws the
// picture, copies its pixels (32-bit, top-down, rows without gaps) to the
// start of the mapping and answers with a reply (a header, then the
// message's bytes) that carries the same sequence number. The worker waits
// for the next request after each reply; a closed request pipe ends it.
// The window never waits on the worker: it looks at the reply pipe, the
// worker's process and the clock when it polls, and a picture it no longer
// wants ends the worker, which the next request starts anew.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "framework/base/SysUtils.h"

namespace kelnor {

// The switch that starts a process as the drawing worker.
constexpr const wchar_t* DrawWorkerSwitch = L"--preview-worker";
// How long the worker may take for one picture before it is ended: real
// scans and drawings need well under a second on a machine at rest.
constexpr DWORD DrawWorkerDeadlineMs = 5000;
// The memory the worker may take (its working set or its private bytes,
// as the system counts them) before it is ended. The poll is the only
// bound: Wine accepts a job's process memory limit and enforces none.
constexpr uint64_t DrawWorkerMemoryCap = uint64_t(1) << 30;
// The most pixels a picture handed back may have (the mapping's size, and
// so also the most bytes of a picture handed over).
constexpr int64_t DrawWorkerMaxPixels = 40000000;
constexpr uint64_t DrawWorkerMaxBytes = uint64_t(DrawWorkerMaxPixels) * 4;

// How a drawing ended.
enum class TDrawStatus {
  Shown,        // the pixels are there
  TooLarge,     // refused for its size (Message says why)
  Refused,      // refused by the loader for a reason it tells (Message)
  Failed,       // the loader could not load it
  TimedOut,     // the worker passed the deadline and was ended
  OutOfMemory,  // the worker passed the memory cap and was ended
  Crashed,      // the worker ended without an answer
};

// Why the worker was ended before it drew the picture (TimedOut,
// OutOfMemory); empty for the other endings.
AnsiString DrawWorkerEndedBecause(TDrawStatus status);

struct TDrawResult {
  TDrawStatus Status = TDrawStatus::Failed;
  AnsiString Message;
  // Shown: the picture's own size (before any reduction while it decoded)
  // and, of a drawing, the records its playback left out and their kinds.
  int64_t PictureWidth = 0, PictureHeight = 0, LeftOut = 0;
  AnsiString LeftOutKinds;
};

struct TDrawWorkerLimits {
  DWORD DeadlineMs = DrawWorkerDeadlineMs;
  uint64_t MemoryCap = DrawWorkerMemoryCap;
};

// ---- The worker's side

// The kinds of picture the worker draws, each by the drawer its owner
// registers.
enum TDrawKind : uint32_t {
  dkPreviewPicture = 1,  // a file as the preview pane shows it
  dkListPicture = 2,     // a list cell's picture from its bytes
};

// One picture asked of the worker.
struct TDrawJob {
  uint32_t Kind = 0;
  int Width = 0, Height = 0;  // the size it is shown at (0: its own, or only its size)
  uint32_t Ground = 0;        // the view's colour, under transparent parts
  AnsiString Path;            // the file, or the name the bytes came from
  const uint8_t* Bytes = nullptr;
  size_t ByteCount = 0;
};

// What a drawer hands back: the status and message, the pixels' size (the
// pixels themselves written to Pixels, room for DrawWorkerMaxPixels) and
// what it tells of the picture.
struct TDrawOutput {
  uint32_t* Pixels = nullptr;
  int Width = 0, Height = 0;
  TDrawResult Result;
};

// A drawer catches its own errors into Result; whatever it lets through
// answers Failed.
using TDrawer = std::function<void(const TDrawJob& job, TDrawOutput& out)>;
void RegisterDrawer(uint32_t kind, TDrawer drawer);

// What the worker does before it draws a picture: empty in the program; a
// test program sets it in its worker so that a file's name makes the worker
// hang, crash or allocate without end.
std::function<void(const AnsiString& path)>& DrawWorkerBeforeDraw();

// Runs this process as the worker when its command line asks for it (and
// returns true when the worker has ended, with its exit code); false for
// any other command line. The caller has registered the drawers and
// started the units they need.
bool RunAsDrawWorker(int& exitCode);

// True in a program that answers DrawWorkerSwitch (set by the program at
// its start): only such a program can draw in a worker.
bool& DrawWorkerProgram();

// ---- The window's side: one worker process and the one picture asked of it.

class TDrawWorker {
 public:
  explicit TDrawWorker(const TDrawWorkerLimits& limits = {});
  virtual ~TDrawWorker();
  TDrawWorker(const TDrawWorker&) = delete;
  TDrawWorker& operator=(const TDrawWorker&) = delete;

  // Asks for the picture of a kind: of path, or of bytes (at most
  // DrawWorkerMaxBytes) named path, drawn for width x height on ground; a
  // picture still being drawn is dropped (its worker ended).
  void Draw(uint32_t kind, const AnsiString& path, const uint8_t* bytes, size_t byteCount, int width, int height,
            uint32_t ground);
  // Drops the picture being drawn, if any.
  void Cancel();
  bool Busy() const { return busy_; }
  const TDrawWorkerLimits& Limits() const { return limits_; }
  void SetLimits(const TDrawWorkerLimits& limits) { limits_ = limits; }
  // Receives the pixels of a picture shown (width x height, top-down).
  using TPixelSink = std::function<void(int width, int height, const uint32_t* pixels)>;
  // Looks once at the worker, never waiting: true when the picture asked
  // for has ended, with the result (and on Shown its pixels handed to
  // sink); a worker past its deadline or its memory cap is ended here. The
  // deadline runs on the clock seam's tick count.
  bool Poll(TDrawResult& result, const TPixelSink& sink);
  // The worker's process id (0 when none runs), and how many were started.
  DWORD ProcessId() const { return processId_; }
  int Starts() const { return starts_; }

 private:
  bool Start();
  void Stop();
  bool Send(uint32_t kind, const AnsiString& path, size_t byteCount, int width, int height, uint32_t ground);
  bool ReadReply(TDrawResult& result, const TPixelSink& sink);

  TDrawWorkerLimits limits_;
  HANDLE job_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  HANDLE requests_ = nullptr;  // our end of the request pipe
  HANDLE replies_ = nullptr;   // our end of the reply pipe
  HANDLE mapping_ = nullptr;
  uint8_t* shared_ = nullptr;  // the mapping: bytes handed over, pixels back
  uint32_t sequence_ = 0;
  bool busy_ = false;
  bool ready_ = false;  // the worker said it has started
  DWORD startedAt_ = 0;
  int starts_ = 0;
};

}  // namespace kelnor
