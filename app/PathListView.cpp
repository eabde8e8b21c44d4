/*
 * Answers a list view's requests in UTF-16: CreateWnd switches the new window to that format, then
 * CNNotify fills in text, image and indent from the row's TListItem and leaves other codes to
 * TListView.
 */
#include "app/PathListView.h"

#include <algorithm>

#include "framework/base/Files.h"

namespace kelnor {

KELNOR_IMPLEMENT(TPathListView, TListView)

void TPathListView::CreateWnd() {
  TListView::CreateWnd();
  // Needs the handle, so it follows the base call; ANSI request codes would miss the cases in
  // CNNotify.
  SendMessageW(Handle(), CCM_SETUNICODEFORMAT, TRUE, 0);
}

void TPathListView::CNNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  switch (hdr->code) {
    case LVN_GETDISPINFOW: {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(m.LParam);
      const int index = di->item.iItem;
      if (index < 0 || index >= Items()->Count()) break;
      TListItem* li = Items()->Item(index);
      if (di->item.mask & LVIF_TEXT) {
        const int sub = di->item.iSubItem;
        AnsiString text;
        // Column 0 is the caption, so column 2 reads SubItems entry 1; a column past the row's
        // strings gets empty text.
        if (sub == 0)
          text = li->Caption();
        else if (sub - 1 < li->SubItems()->Count())
          text = li->SubItems()->Get(sub - 1);
        const WideString wide = WidePathOf(text);
        if (di->item.pszText && di->item.cchTextMax > 0) {
          // cchTextMax counts the terminator: with 260, at most 259 units are copied before the
          // null.
          const size_t n = std::min(wide.size(), static_cast<size_t>(di->item.cchTextMax - 1));
          wide.copy(di->item.pszText, n);
          di->item.pszText[n] = L'\0';
        }
      }
      if (di->item.mask & LVIF_IMAGE)
        di->item.iImage = di->item.iSubItem == 0 ? li->ImageIndex() : li->SubItemImages(di->item.iSubItem - 1);
      if ((di->item.mask & LVIF_INDENT) && di->item.iSubItem == 0) di->item.iIndent = li->Indent();
      break;
    }
    // The window's own search by typed letters finds nothing, as for the
    // ANSI form of the request.
    case LVN_ODFINDITEMW: m.Result = -1; break;
    // The listing is read-only: no label is edited.
    case LVN_BEGINLABELEDITW: m.Result = TRUE; break;
    case LVN_ENDLABELEDITW: m.Result = FALSE; break;
    default: TListView::CNNotify(m);
  }
}

}  // namespace kelnor
