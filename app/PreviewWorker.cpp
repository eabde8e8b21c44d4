#include "app/PreviewWorker.h"

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/PreviewPane.h"
#include "app/TiffReader.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"

namespace kelnor {

namespace {

constexpr uint32_t kRequestMagic = 0x4B505251;  // "QRPK"
constexpr uint32_t kReplyMagic = 0x4B505241;    // "ARPK"
constexpr uint64_t kPixelBytes = uint64_t(PreviewWorkerMaxPixels) * 4;
// A reply's message is a short Dutch reason: longer ones are cut.
constexpr uint32_t kMaxMessage = 1024;
constexpr uint32_t kMaxPath = 32768;
// How long a worker may take to start on a loaded machine.
constexpr DWORD kStartDeadlineMs = 30000;

struct TPreviewWorkerRequest {
  uint32_t Magic;
  uint32_t Sequence;
  int32_t Width, Height;  // the view the picture is drawn for
  uint32_t Ground;        // the view's colour, under transparent parts
  uint32_t PathBytes;     // the path text follows
};

struct TPreviewWorkerReply {
  uint32_t Magic;
  uint32_t Sequence;
  int32_t Status;         // TPreviewDrawStatus
  int32_t Width, Height;  // of the pixels in the mapping (Shown)
  uint32_t MessageBytes;  // the message follows (Shown: the kinds left out)
  // Shown: the picture's own size and the records a drawing left out.
  int64_t PictureWidth, PictureHeight, LeftOut;
};

// ---- The worker's side ------------------------------------------------------------------

// The one place the worker calls the picture loader: at the size it is
// shown (width x height, 0 for its own size), with what the loader tells of
// the picture.
void DrawPreviewPicture(const AnsiString& path, int width, int height, TColor32 ground, TBitmap32& target,
                        TPreviewPictureInfo& info) {
  LoadPreviewPicture(path, &target, ground, width, height, &info);
}

bool ReadAll(HANDLE pipe, void* buffer, DWORD size) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, at, size, &got, nullptr) || got == 0) return false;
    at += got;
    size -= got;
  }
  return true;
}

bool WriteAll(HANDLE pipe, const void* buffer, DWORD size) {
  auto* at = static_cast<const uint8_t*>(buffer);
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(pipe, at, size, &put, nullptr) || put == 0) return false;
    at += put;
    size -= put;
  }
  return true;
}

// A fault ends the worker at once, without the system's crash dialog or a
// debugger, which would hold it until its deadline: the window sees a
// worker that ended without an answer.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* info) {
  TerminateProcess(GetCurrentProcess(), info ? info->ExceptionRecord->ExceptionCode : 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

void EndOnAbort(int) { TerminateProcess(GetCurrentProcess(), 3); }

int ServeRequests(HANDLE requests, HANDLE replies, uint32_t* pixels) {
  // The first reply, sequence 0, says the worker is ready: its start-up,
  // slow on a loaded machine, does not count against a picture's deadline.
  const TPreviewWorkerReply ready{kReplyMagic, 0, int32_t(TPreviewDrawStatus::Shown), 0, 0, 0, 0, 0, 0};
  if (!WriteAll(replies, &ready, sizeof ready)) return 0;
  for (;;) {
    TPreviewWorkerRequest request{};
    if (!ReadAll(requests, &request, sizeof request)) return 0;  // the window let go
    if (request.Magic != kRequestMagic || request.PathBytes > kMaxPath) return 2;
    AnsiString path(request.PathBytes, '\0');
    if (!ReadAll(requests, path.data(), request.PathBytes)) return 0;

    TPreviewWorkerReply reply{kReplyMagic, request.Sequence, int32_t(TPreviewDrawStatus::Failed), 0, 0, 0, 0, 0, 0};
    AnsiString message;
    try {
      if (auto& hook = PreviewWorkerBeforeDraw()) hook(path);
      TBitmap32 bitmap;
      TPreviewPictureInfo info;
      DrawPreviewPicture(path, request.Width, request.Height, TColor32(request.Ground), bitmap, info);
      const int64_t w = bitmap.Width(), h = bitmap.Height();
      if (w * h > PreviewWorkerMaxPixels) throw EPictureTooLarge(PictureTooLargeText(w, h));
      if (w > 0 && h > 0) std::memcpy(pixels, bitmap.Bits(), size_t(w * h) * 4);
      reply.Status = int32_t(TPreviewDrawStatus::Shown);
      reply.Width = int32_t(w);
      reply.Height = int32_t(h);
      reply.PictureWidth = info.width;
      reply.PictureHeight = info.height;
      reply.LeftOut = info.leftOut;
      message = info.leftOutKinds;
    } catch (const EPictureTooLarge& e) {
      reply.Status = int32_t(TPreviewDrawStatus::TooLarge);
      message = e.Message();
    } catch (const EGraphicRefused& e) {
      reply.Status = int32_t(TPreviewDrawStatus::Refused);
      message = e.Message();
    } catch (...) {
      reply.Status = int32_t(TPreviewDrawStatus::Failed);
    }
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);
    reply.MessageBytes = uint32_t(message.size());
    // One write: the window reads a reply only once all of it is there.
    std::string out(reinterpret_cast<const char*>(&reply), sizeof reply);
    out += message;
    if (!WriteAll(replies, out.data(), DWORD(out.size()))) return 0;
  }
}

HANDLE HandleFrom(const wchar_t* text) {
  wchar_t* end = nullptr;
  const unsigned long long value = wcstoull(text, &end, 10);
  if (!end || *end || value == 0) return nullptr;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

}  // namespace

std::function<void(const AnsiString& path)>& PreviewWorkerBeforeDraw() {
  static std::function<void(const AnsiString& path)> hook;
  return hook;
}

bool RunAsPreviewWorker(int& exitCode) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  auto freeArgs = std::unique_ptr<LPWSTR, decltype(&LocalFree)>(argv, &LocalFree);
  if (argc != 5 || std::wcscmp(argv[1], PreviewWorkerSwitch) != 0) return false;
  HANDLE requests = HandleFrom(argv[2]), replies = HandleFrom(argv[3]), mapping = HandleFrom(argv[4]);
  exitCode = 2;
  if (!requests || !replies || !mapping) return true;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  _set_error_mode(_OUT_TO_STDERR);  // a failed assertion shows no message box
  SetUnhandledExceptionFilter(EndOnFault);
  std::signal(SIGABRT, EndOnAbort);
  auto* pixels = static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  if (!pixels) return true;
  exitCode = ServeRequests(requests, replies, pixels);
  UnmapViewOfFile(pixels);
  return true;
}

// ---- The window's side ------------------------------------------------------------------

namespace {
std::vector<TPreviewWorker*>& LiveWorkers() {
  static std::vector<TPreviewWorker*> workers;
  return workers;
}
}  // namespace

void DropPreviewDrawings() {
  for (TPreviewWorker* worker : LiveWorkers()) worker->Cancel();
}

TPreviewWorker::TPreviewWorker(const TPreviewWorkerLimits& limits) : limits_(limits) { LiveWorkers().push_back(this); }

TPreviewWorker::~TPreviewWorker() {
  auto& live = LiveWorkers();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  Stop();
  if (pixels_) UnmapViewOfFile(pixels_);
  if (mapping_) CloseHandle(mapping_);
  if (job_) CloseHandle(job_);
}

bool TPreviewWorker::Start() {
  if (process_) return true;
  if (!mapping_) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, DWORD(kPixelBytes >> 32),
                                  DWORD(kPixelBytes), nullptr);
    if (!mapping_) return false;
    pixels_ = static_cast<const uint32_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    if (!pixels_) {
      CloseHandle(mapping_);
      mapping_ = nullptr;
      return false;
    }
  }
  if (!job_) {
    // A worker ends with the window's process, also when that one is ended.
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
      info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &info, sizeof info);
    }
  }
  // The worker's ends of the pipes are inherited; ours are not.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE requestRead = nullptr, requestWrite = nullptr, replyRead = nullptr, replyWrite = nullptr;
  if (!CreatePipe(&requestRead, &requestWrite, &inherit, 0)) return false;
  if (!CreatePipe(&replyRead, &replyWrite, &inherit, 64 << 10)) {
    CloseHandle(requestRead);
    CloseHandle(requestWrite);
    return false;
  }
  SetHandleInformation(requestWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(replyRead, HANDLE_FLAG_INHERIT, 0);
  wchar_t exe[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, exe, DWORD(std::size(exe)));
  auto number = [](HANDLE h) {
    return std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
  };
  std::wstring command = L"\"" + std::wstring(exe) + L"\" " + PreviewWorkerSwitch + L" " + number(requestRead) + L" " +
                         number(replyWrite) + L" " + number(mapping_);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &info);
  CloseHandle(requestRead);
  CloseHandle(replyWrite);
  if (!started) {
    CloseHandle(requestWrite);
    CloseHandle(replyRead);
    return false;
  }
  if (job_) AssignProcessToJobObject(job_, info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  requests_ = requestWrite;
  replies_ = replyRead;
  ++starts_;
  return true;
}

void TPreviewWorker::Stop() {
  // The worker holds nothing of the user's: it is ended, not asked.
  if (process_) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  if (requests_) CloseHandle(requests_);
  if (replies_) CloseHandle(replies_);
  process_ = requests_ = replies_ = nullptr;
  processId_ = 0;
  busy_ = false;
  ready_ = false;
}

bool TPreviewWorker::Send(const AnsiString& path, int width, int height, TColor32 ground) {
  if (path.size() > kMaxPath) return false;
  TPreviewWorkerRequest request{kRequestMagic, ++sequence_, width, height, uint32_t(ground), uint32_t(path.size())};
  std::string out(reinterpret_cast<const char*>(&request), sizeof request);
  out += path;
  return WriteAll(requests_, out.data(), DWORD(out.size()));
}

void TPreviewWorker::Draw(const AnsiString& path, int width, int height, TColor32 ground) {
  Cancel();
  busy_ = true;
  startedAt_ = Seams().TickCount();
  // A worker that ended since its last picture is started anew; a pipe
  // that fails means the same.
  if (process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) Stop();
  busy_ = true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Start()) break;
    if (Send(path, width, height, ground)) return;
    Stop();
    busy_ = true;
  }
  // No worker could be had: Poll answers that the picture cannot be shown.
}

void TPreviewWorker::Cancel() {
  if (busy_) Stop();
}

bool TPreviewWorker::ReadReply(TPreviewDrawResult& result, TBitmap32* target) {
  if (!replies_) return false;
  TPreviewWorkerReply reply{};
  DWORD available = 0, peeked = 0;
  if (!PeekNamedPipe(replies_, &reply, sizeof reply, &peeked, &available, nullptr)) return false;
  if (peeked < sizeof reply || available < sizeof reply + std::min(reply.MessageBytes, kMaxMessage)) return false;
  if (reply.Magic != kReplyMagic || reply.MessageBytes > kMaxMessage) {
    Stop();
    result = {TPreviewDrawStatus::Crashed, {}};
    return true;
  }
  ReadAll(replies_, &reply, sizeof reply);
  AnsiString message(reply.MessageBytes, '\0');
  ReadAll(replies_, message.data(), reply.MessageBytes);
  if (reply.Sequence == 0) {
    ready_ = true;
    startedAt_ = Seams().TickCount();  // the deadline counts from here
    return ReadReply(result, target);
  }
  if (reply.Sequence != sequence_) return false;  // an answer to a picture dropped
  busy_ = false;
  result = {TPreviewDrawStatus(reply.Status), message};
  if (result.Status == TPreviewDrawStatus::Shown) {
    result.Message.clear();
    result.PictureWidth = reply.PictureWidth;
    result.PictureHeight = reply.PictureHeight;
    result.LeftOut = reply.LeftOut;
    result.LeftOutKinds = message;
    const int64_t w = reply.Width, h = reply.Height;
    if (w < 0 || h < 0 || w * h > PreviewWorkerMaxPixels) {
      result = {TPreviewDrawStatus::Failed, {}};
      return true;
    }
    if (target) {
      target->BeginUpdate();
      target->SetDimensions(int(w), int(h));
      if (!target->Empty()) std::memcpy(target->Bits(), pixels_, size_t(w * h) * 4);
      target->EndUpdate();
      target->Changed();
    }
  }
  return true;
}

bool TPreviewWorker::Poll(TPreviewDrawResult& result, TBitmap32* target) {
  if (!busy_) return false;
  if (!process_) {
    busy_ = false;
    result = {TPreviewDrawStatus::Failed, {}};
    return true;
  }
  if (ReadReply(result, target)) return true;
  if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
    // It may have answered just before it ended.
    if (ReadReply(result, target)) return true;
    Stop();
    result = {TPreviewDrawStatus::Crashed, {}};
    return true;
  }
  using MemoryInfoFn = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
  static const auto memoryInfo = reinterpret_cast<MemoryInfoFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo")));
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (memoryInfo && memoryInfo(process_, reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&counters), sizeof counters) &&
      std::max<uint64_t>(counters.WorkingSetSize, counters.PrivateUsage) > limits_.MemoryCap) {
    Stop();
    result = {TPreviewDrawStatus::OutOfMemory, {}};
    return true;
  }
  // A worker that does not even start is ended after a bound of its own.
  const DWORD deadline = ready_ ? limits_.DeadlineMs : std::max(limits_.DeadlineMs, kStartDeadlineMs);
  if (Seams().TickCount() - startedAt_ > deadline) {
    Stop();
    result = {TPreviewDrawStatus::TimedOut, {}};
    return true;
  }
  return false;
}

}  // namespace kelnor
