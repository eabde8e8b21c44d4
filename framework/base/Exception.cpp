/*
 * Defines the runtime class entries of the exception family and the helpers that throw some of
 * them. The operating system helpers turn an error code into readable text and throw it as
 * EOSError together with the code.
 */
#include "Exception.h"

namespace kelnor {

KELNOR_IMPLEMENT(Exception, TObject)
KELNOR_IMPLEMENT(EAbort, Exception)
KELNOR_IMPLEMENT(EConvertError, Exception)
KELNOR_IMPLEMENT(EListError, Exception)
KELNOR_IMPLEMENT(EStringListError, Exception)
KELNOR_IMPLEMENT(EStreamError, Exception)
KELNOR_IMPLEMENT(EFileStreamError, EStreamError)
KELNOR_IMPLEMENT(EFOpenError, EFileStreamError)
KELNOR_IMPLEMENT(EFCreateError, EFileStreamError)
KELNOR_IMPLEMENT(EReadError, EStreamError)
KELNOR_IMPLEMENT(EWriteError, EStreamError)
KELNOR_IMPLEMENT(EFilerError, EStreamError)
KELNOR_IMPLEMENT(EClassNotFound, EFilerError)
KELNOR_IMPLEMENT(EInvalidOperation, Exception)
KELNOR_IMPLEMENT(EInvalidCast, Exception)
KELNOR_IMPLEMENT(EInvalidPointer, Exception)
KELNOR_IMPLEMENT(EAssertionFailed, Exception)
KELNOR_IMPLEMENT(EOutOfResources, Exception)
KELNOR_IMPLEMENT(EOutOfMemory, Exception)
KELNOR_IMPLEMENT(EComponentError, Exception)
KELNOR_IMPLEMENT(ERegistryException, Exception)
KELNOR_IMPLEMENT(EIniFileException, Exception)
KELNOR_IMPLEMENT(EVariantError, Exception)
KELNOR_IMPLEMENT(EIntError, Exception)
KELNOR_IMPLEMENT(EDivByZero, EIntError)
KELNOR_IMPLEMENT(ERangeError, EIntError)
KELNOR_IMPLEMENT(EMathError, Exception)
KELNOR_IMPLEMENT(EOleError, Exception)
KELNOR_IMPLEMENT(EOSError, Exception)

AnsiString SysErrorMessage(DWORD code) {
  char* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the buffer argument, hence the cast and the LocalFree. Inserts are ignored because no
  // arguments are supplied for them. If no text is found, the result is empty.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  AnsiString s(buffer ? buffer : "", n);
  if (buffer) LocalFree(buffer);
  // System texts end in a full stop and a line break: "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s;
}

// Call this straight after the failed function, since another API call in between may replace the
// thread's last error.
void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void RaiseLastOSError(DWORD code) {
  if (code != 0)
    throw EOSError("System Error.  Code: " + std::to_string(code) + ".\r\n" + SysErrorMessage(code), code);
  throw EOSError("A call to an OS function failed", 0);
}

void Abort() { throw EAbort("Operation aborted"); }

}  // namespace kelnor
