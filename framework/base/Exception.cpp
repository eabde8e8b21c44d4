#include "Exception.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(Exception, TObject)
KELNOR_IMPLEMENT_SIMPLE(EAbort, Exception)
KELNOR_IMPLEMENT_SIMPLE(EConvertError, Exception)
KELNOR_IMPLEMENT_SIMPLE(EListError, Exception)
KELNOR_IMPLEMENT_SIMPLE(EStringListError, Exception)
KELNOR_IMPLEMENT_SIMPLE(EStreamError, Exception)
KELNOR_IMPLEMENT_SIMPLE(EFileStreamError, EStreamError)
KELNOR_IMPLEMENT_SIMPLE(EFOpenError, EFileStreamError)
KELNOR_IMPLEMENT_SIMPLE(EFCreateError, EFileStreamError)
KELNOR_IMPLEMENT_SIMPLE(EReadError, EStreamError)
KELNOR_IMPLEMENT_SIMPLE(EWriteError, EStreamError)
KELNOR_IMPLEMENT_SIMPLE(EFilerError, EStreamError)
KELNOR_IMPLEMENT_SIMPLE(EClassNotFound, EFilerError)
KELNOR_IMPLEMENT_SIMPLE(EInvalidOperation, Exception)
KELNOR_IMPLEMENT_SIMPLE(EInvalidCast, Exception)
KELNOR_IMPLEMENT_SIMPLE(EInvalidPointer, Exception)
KELNOR_IMPLEMENT_SIMPLE(EAssertionFailed, Exception)
KELNOR_IMPLEMENT_SIMPLE(EOutOfResources, Exception)
KELNOR_IMPLEMENT_SIMPLE(EOutOfMemory, Exception)
KELNOR_IMPLEMENT_SIMPLE(EComponentError, Exception)
KELNOR_IMPLEMENT_SIMPLE(ERegistryException, Exception)
KELNOR_IMPLEMENT_SIMPLE(EIniFileException, Exception)
KELNOR_IMPLEMENT_SIMPLE(EVariantError, Exception)
KELNOR_IMPLEMENT_SIMPLE(EIntError, Exception)
KELNOR_IMPLEMENT_SIMPLE(EDivByZero, EIntError)
KELNOR_IMPLEMENT_SIMPLE(ERangeError, EIntError)
KELNOR_IMPLEMENT_SIMPLE(EMathError, Exception)
KELNOR_IMPLEMENT_SIMPLE(EOleError, Exception)
KELNOR_IMPLEMENT_SIMPLE(EOSError, Exception)

AnsiString SysErrorMessage(DWORD code) {
  char* buffer = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  AnsiString s(buffer ? buffer : "", n);
  if (buffer) LocalFree(buffer);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s;
}

void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void RaiseLastOSError(DWORD code) {
  if (code != 0)
    throw EOSError("System Error.  Code: " + std::to_string(code) + ".\r\n" + SysErrorMessage(code), code);
  throw EOSError("A call to an OS function failed", 0);
}

void Abort() { throw EAbort("Operation aborted"); }

}  // namespace kelnor
