#include "worker/DrawWorker.h"

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Seams.h"

namespace kelnor {

namespace {

constexpr uint32_t kRequestMagic = 0x4B505251;  // "QRPK"
constexpr uint32_t kReplyMagic = 0x4B505241;    // "ARPK"
// A reply's message is a short Dutch reason: longer ones are cut.
constexpr uint32_t kMaxMessage = 1024;
constexpr uint32_t kMaxPath = 32768;
// How long a worker may take to start on a loaded machine.
constexpr DWORD kStartDeadlineMs = 30000;

struct TDrawRequest {
  uint32_t Magic;
  uint32_t Sequence;
  uint32_t Kind;
  int32_t Width, Height;  // the view the picture is drawn for
  uint32_t Ground;        // the view's colour, under transparent parts
  uint32_t PathBytes;     // the path text follows
  uint64_t ByteCount;     // the picture's bytes at the start of the mapping
};

struct TDrawReply {
  uint32_t Magic;
  uint32_t Sequence;
  int32_t Status;         // TDrawStatus
  int32_t Width, Height;  // of the pixels in the mapping (Shown)
  uint32_t MessageBytes;  // the message follows (Shown: the kinds left out)
  // Shown: the picture's own size and the records a drawing left out.
  int64_t PictureWidth, PictureHeight, LeftOut;
};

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

std::map<uint32_t, TDrawer>& Drawers() {
  static std::map<uint32_t, TDrawer> drawers;
  return drawers;
}

// ---- The worker's side ------------------------------------------------------------------

// A fault ends the worker at once, without the system's crash dialog or a
// debugger, which would hold it until its deadline: the window sees a
// worker that ended without an answer.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* info) {
  TerminateProcess(GetCurrentProcess(), info ? info->ExceptionRecord->ExceptionCode : 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

void EndOnAbort(int) { TerminateProcess(GetCurrentProcess(), 3); }

int ServeRequests(HANDLE requests, HANDLE replies, uint8_t* shared) {
  // The first reply, sequence 0, says the worker is ready: its start-up,
  // slow on a loaded machine, does not count against a picture's deadline.
  const TDrawReply ready{kReplyMagic, 0, int32_t(TDrawStatus::Shown), 0, 0, 0, 0, 0, 0};
  if (!WriteAll(replies, &ready, sizeof ready)) return 0;
  for (;;) {
    TDrawRequest request{};
    if (!ReadAll(requests, &request, sizeof request)) return 0;  // the window let go
    if (request.Magic != kRequestMagic || request.PathBytes > kMaxPath || request.ByteCount > DrawWorkerMaxBytes)
      return 2;
    AnsiString path(request.PathBytes, '\0');
    if (!ReadAll(requests, path.data(), request.PathBytes)) return 0;

    TDrawReply reply{kReplyMagic, request.Sequence, int32_t(TDrawStatus::Failed), 0, 0, 0, 0, 0, 0};
    TDrawOutput out;
    out.Pixels = reinterpret_cast<uint32_t*>(shared);
    try {
      // The pixels go where the bytes came: the drawer reads a copy.
      const std::vector<uint8_t> bytes(shared, shared + request.ByteCount);
      TDrawJob job;
      job.Kind = request.Kind;
      job.Width = request.Width;
      job.Height = request.Height;
      job.Ground = request.Ground;
      job.Path = path;
      job.Bytes = bytes.data();
      job.ByteCount = bytes.size();
      if (auto& hook = DrawWorkerBeforeDraw()) hook(path);
      const auto drawer = Drawers().find(request.Kind);
      if (drawer != Drawers().end()) drawer->second(job, out);
    } catch (...) {
      out.Result = {TDrawStatus::Failed, {}};
    }
    const int64_t w = out.Width, h = out.Height;
    if (out.Result.Status == TDrawStatus::Shown && (w < 0 || h < 0 || w * h > DrawWorkerMaxPixels))
      out.Result = {TDrawStatus::Failed, {}};
    reply.Status = int32_t(out.Result.Status);
    AnsiString message = out.Result.Message;
    if (out.Result.Status == TDrawStatus::Shown) {
      reply.Width = int32_t(w);
      reply.Height = int32_t(h);
      reply.PictureWidth = out.Result.PictureWidth;
      reply.PictureHeight = out.Result.PictureHeight;
      reply.LeftOut = out.Result.LeftOut;
      message = out.Result.LeftOutKinds;
    }
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);
    reply.MessageBytes = uint32_t(message.size());
    // One write: the window reads a reply only once all of it is there.
    std::string wire(reinterpret_cast<const char*>(&reply), sizeof reply);
    wire += message;
    if (!WriteAll(replies, wire.data(), DWORD(wire.size()))) return 0;
  }
}

HANDLE HandleFrom(const wchar_t* text) {
  wchar_t* end = nullptr;
  const unsigned long long value = wcstoull(text, &end, 10);
  if (!end || *end || value == 0) return nullptr;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

}  // namespace

AnsiString DrawWorkerEndedBecause(TDrawStatus status) {
  switch (status) {
    case TDrawStatus::TimedOut: return "het tekenen duurde te lang";
    case TDrawStatus::OutOfMemory: return "vraagt te veel geheugen";
    default: return "";
  }
}

void RegisterDrawer(uint32_t kind, TDrawer drawer) { Drawers()[kind] = std::move(drawer); }

std::function<void(const AnsiString& path)>& DrawWorkerBeforeDraw() {
  static std::function<void(const AnsiString& path)> hook;
  return hook;
}

bool& DrawWorkerProgram() {
  static bool answers = false;
  return answers;
}

bool RunAsDrawWorker(int& exitCode) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  auto freeArgs = std::unique_ptr<LPWSTR, decltype(&LocalFree)>(argv, &LocalFree);
  if (argc != 5 || std::wcscmp(argv[1], DrawWorkerSwitch) != 0) return false;
  HANDLE requests = HandleFrom(argv[2]), replies = HandleFrom(argv[3]), mapping = HandleFrom(argv[4]);
  exitCode = 2;
  if (!requests || !replies || !mapping) return true;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  _set_error_mode(_OUT_TO_STDERR);  // a failed assertion shows no message box
  SetUnhandledExceptionFilter(EndOnFault);
  std::signal(SIGABRT, EndOnAbort);
  auto* shared = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  if (!shared) return true;
  exitCode = ServeRequests(requests, replies, shared);
  UnmapViewOfFile(shared);
  return true;
}

// ---- The window's side ------------------------------------------------------------------

TDrawWorker::TDrawWorker(const TDrawWorkerLimits& limits) : limits_(limits) {}

TDrawWorker::~TDrawWorker() {
  Stop();
  if (shared_) UnmapViewOfFile(shared_);
  if (mapping_) CloseHandle(mapping_);
  if (job_) CloseHandle(job_);
}

bool TDrawWorker::Start() {
  if (process_) return true;
  if (!mapping_) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, DWORD(DrawWorkerMaxBytes >> 32),
                                  DWORD(DrawWorkerMaxBytes), nullptr);
    if (!mapping_) return false;
    shared_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0));
    if (!shared_) {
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
  std::wstring command = L"\"" + std::wstring(exe) + L"\" " + DrawWorkerSwitch + L" " + number(requestRead) + L" " +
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

void TDrawWorker::Stop() {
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

bool TDrawWorker::Send(uint32_t kind, const AnsiString& path, size_t byteCount, int width, int height,
                       uint32_t ground) {
  if (path.size() > kMaxPath) return false;
  TDrawRequest request{kRequestMagic, ++sequence_, kind, width, height, ground, uint32_t(path.size()), byteCount};
  std::string out(reinterpret_cast<const char*>(&request), sizeof request);
  out += path;
  return WriteAll(requests_, out.data(), DWORD(out.size()));
}

void TDrawWorker::Draw(uint32_t kind, const AnsiString& path, const uint8_t* bytes, size_t byteCount, int width,
                       int height, uint32_t ground) {
  Cancel();
  busy_ = true;
  startedAt_ = Seams().TickCount();
  // A worker that ended since its last picture is started anew; a pipe
  // that fails means the same.
  if (process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) Stop();
  busy_ = true;
  // Bytes beyond the mapping are never handed over: Poll answers that the
  // picture cannot be shown.
  if (byteCount > DrawWorkerMaxBytes) {
    Stop();
    busy_ = true;
    return;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Start()) break;
    // The worker that read the last bytes has answered or was ended: the
    // mapping is the window's to fill.
    if (byteCount > 0) std::memcpy(shared_, bytes, byteCount);
    if (Send(kind, path, byteCount, width, height, ground)) return;
    Stop();
    busy_ = true;
  }
  // No worker could be had: Poll answers that the picture cannot be shown.
}

void TDrawWorker::Cancel() {
  if (busy_) Stop();
}

bool TDrawWorker::ReadReply(TDrawResult& result, const TPixelSink& sink) {
  if (!replies_) return false;
  TDrawReply reply{};
  DWORD available = 0, peeked = 0;
  if (!PeekNamedPipe(replies_, &reply, sizeof reply, &peeked, &available, nullptr)) return false;
  if (peeked < sizeof reply || available < sizeof reply + std::min(reply.MessageBytes, kMaxMessage)) return false;
  if (reply.Magic != kReplyMagic || reply.MessageBytes > kMaxMessage) {
    Stop();
    result = {TDrawStatus::Crashed, {}};
    return true;
  }
  ReadAll(replies_, &reply, sizeof reply);
  AnsiString message(reply.MessageBytes, '\0');
  ReadAll(replies_, message.data(), reply.MessageBytes);
  if (reply.Sequence == 0) {
    ready_ = true;
    startedAt_ = Seams().TickCount();  // the deadline counts from here
    return ReadReply(result, sink);
  }
  if (reply.Sequence != sequence_) return false;  // an answer to a picture dropped
  busy_ = false;
  result = {TDrawStatus(reply.Status), message};
  if (result.Status == TDrawStatus::Shown) {
    result.Message.clear();
    result.PictureWidth = reply.PictureWidth;
    result.PictureHeight = reply.PictureHeight;
    result.LeftOut = reply.LeftOut;
    result.LeftOutKinds = message;
    const int64_t w = reply.Width, h = reply.Height;
    if (w < 0 || h < 0 || w * h > DrawWorkerMaxPixels) {
      result = {TDrawStatus::Failed, {}};
      return true;
    }
    if (sink) sink(int(w), int(h), reinterpret_cast<const uint32_t*>(shared_));
  }
  return true;
}

bool TDrawWorker::Poll(TDrawResult& result, const TPixelSink& sink) {
  if (!busy_) return false;
  if (!process_) {
    busy_ = false;
    result = {TDrawStatus::Failed, {}};
    return true;
  }
  if (ReadReply(result, sink)) return true;
  if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
    // It may have answered just before it ended.
    if (ReadReply(result, sink)) return true;
    Stop();
    result = {TDrawStatus::Crashed, {}};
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
    result = {TDrawStatus::OutOfMemory, {}};
    return true;
  }
  // A worker that does not even start is ended after a bound of its own.
  const DWORD deadline = ready_ ? limits_.DeadlineMs : std::max(limits_.DeadlineMs, kStartDeadlineMs);
  if (Seams().TickCount() - startedAt_ > deadline) {
    Stop();
    result = {TDrawStatus::TimedOut, {}};
    return true;
  }
  return false;
}

}  // namespace kelnor
