// Exceptions: Exception carries a message; the common classes below are
// the ones engines and forms raise and catch by kind.
#pragma once

#include <exception>
#include <string>

#include "Object.h"

namespace kelnor {

class Exception : public TObject, public std::exception {
  KELNOR_CLASS(Exception, TObject)
 public:
  Exception() = default;
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  const AnsiString& Message() const { return message_; }
  void SetMessage(const AnsiString& m) { message_ = m; }
  const char* what() const noexcept override { return message_.c_str(); }
  int HelpContext = 0;

 private:
  AnsiString message_;
};

// Declares an exception class with the usual message constructor.
#define KELNOR_EXCEPTION(Cls, Parent)              \
  class Cls : public Parent {                      \
    KELNOR_CLASS(Cls, Parent)                      \
   public:                                         \
    Cls() = default;                               \
    explicit Cls(AnsiString m) : Parent(std::move(m)) {} \
  };

KELNOR_EXCEPTION(EAbort, Exception)
KELNOR_EXCEPTION(EConvertError, Exception)
KELNOR_EXCEPTION(EListError, Exception)
KELNOR_EXCEPTION(EStringListError, Exception)
KELNOR_EXCEPTION(EStreamError, Exception)
KELNOR_EXCEPTION(EFileStreamError, EStreamError)
KELNOR_EXCEPTION(EFOpenError, EFileStreamError)
KELNOR_EXCEPTION(EFCreateError, EFileStreamError)
KELNOR_EXCEPTION(EReadError, EStreamError)
KELNOR_EXCEPTION(EWriteError, EStreamError)
KELNOR_EXCEPTION(EFilerError, EStreamError)
KELNOR_EXCEPTION(EClassNotFound, EFilerError)
KELNOR_EXCEPTION(EInvalidOperation, Exception)
KELNOR_EXCEPTION(EInvalidCast, Exception)
KELNOR_EXCEPTION(EInvalidPointer, Exception)
KELNOR_EXCEPTION(EAssertionFailed, Exception)
KELNOR_EXCEPTION(EOutOfResources, Exception)
KELNOR_EXCEPTION(EOutOfMemory, Exception)
KELNOR_EXCEPTION(EComponentError, Exception)
KELNOR_EXCEPTION(ERegistryException, Exception)
KELNOR_EXCEPTION(EIniFileException, Exception)
KELNOR_EXCEPTION(EVariantError, Exception)
KELNOR_EXCEPTION(EIntError, Exception)
KELNOR_EXCEPTION(EDivByZero, EIntError)
KELNOR_EXCEPTION(ERangeError, EIntError)
KELNOR_EXCEPTION(EMathError, Exception)
KELNOR_EXCEPTION(EOleError, Exception)

class EOSError : public Exception {
  KELNOR_CLASS(EOSError, Exception)
 public:
  EOSError() = default;
  EOSError(AnsiString m, DWORD code) : Exception(std::move(m)), ErrorCode(code) {}
  DWORD ErrorCode = 0;
};

// The system's text for an error code, without trailing line breaks.
AnsiString SysErrorMessage(DWORD code);
// Raises EOSError for GetLastError() (or for code when given).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(DWORD code);
// Raises EAbort, the silent exception that the message loop does not show.
[[noreturn]] void Abort();

}  // namespace kelnor
