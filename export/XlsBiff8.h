// Rewrites the worksheet stream of the native writer (a BIFF4 worksheet)
// as a BIFF8 workbook in a compound file, whose strings are UTF-16: a
// worksheet whose texts hold letters outside the code page keeps them
// there. The writer itself stays as it is; the conversion runs over the
// bytes it wrote, record by record, and refuses (EXlsConversionError) any
// record it cannot carry over whole, rather than write a workbook that
// says something else than the worksheet.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Exception.h"

namespace kelnor {

KELNOR_EXCEPTION(EXlsConversionError, Exception)

// The BIFF8 workbook, wrapped in a compound file, of the BIFF4 worksheet
// stream (size bytes at data). The texts are decoded from the worksheet's
// CODEPAGE; with pathTexts set, the "<U+hex>" sequences of path texts are
// turned back into the letters they stand for.
std::vector<uint8_t> Biff4ToBiff8(const uint8_t* data, size_t size, bool pathTexts);

// A compound file holding one stream, "Workbook", with these bytes. The
// stream is padded with zero bytes to at least 4096 bytes, so that it
// lives in the file's own sectors and no mini stream is needed.
std::vector<uint8_t> WorkbookCompoundFile(std::vector<uint8_t> workbook);

}  // namespace kelnor
