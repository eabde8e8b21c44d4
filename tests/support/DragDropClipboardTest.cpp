#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>

#include "SupportFixture.h"
#include "framework/base/Files.h"
#include "support/PBClipBoard.h"
#include "support/SxDragDrop.h"

using namespace kelnor;

namespace {

// A drop handle as the shell makes it: DROPFILES, then the ANSI names each
// ended by a null, and a second null at the end.
HGLOBAL MakeDrop(const std::vector<AnsiString>& names, POINT pt) {
  size_t size = sizeof(DROPFILES) + 1;
  for (const AnsiString& n : names) size += n.size() + 1;
  HGLOBAL mem = GlobalAlloc(GHND, size);
  auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
  df->pFiles = sizeof(DROPFILES);
  df->pt = pt;
  df->fNC = FALSE;
  df->fWide = FALSE;
  char* p = reinterpret_cast<char*>(df) + sizeof(DROPFILES);
  for (const AnsiString& n : names) {
    std::memcpy(p, n.c_str(), n.size() + 1);
    p += n.size() + 1;
  }
  *p = '\0';
  GlobalUnlock(mem);
  return mem;
}

// The same with the names in UTF-16, as the shell gives names outside the
// code page.
HGLOBAL MakeWideDrop(const std::vector<WideString>& names) {
  size_t size = sizeof(DROPFILES) + sizeof(wchar_t);
  for (const WideString& n : names) size += (n.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GHND, size);
  auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
  df->pFiles = sizeof(DROPFILES);
  df->fWide = TRUE;
  auto* p = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(df) + sizeof(DROPFILES));
  for (const WideString& n : names) {
    std::memcpy(p, n.c_str(), (n.size() + 1) * sizeof(wchar_t));
    p += n.size() + 1;
  }
  *p = L'\0';
  GlobalUnlock(mem);
  return mem;
}

bool AcceptsFiles(TWinControl* c) { return (GetWindowLongPtrA(c->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

// A hidden form that notes whether its own window procedure saw a drop.
class TDropForm : public TForm {
 public:
  explicit TDropForm(TComponent* owner = nullptr) : TForm(owner) {}
  int ownDrops = 0;
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_DROPFILES) ++ownDrops;
    TForm::WndProc(m);
  }
};

struct TDropRecorder {
  int calls = 0;
  POINT pos{};
  std::vector<AnsiString> names;
  void OnDrop(TObject*, POINT p, TStrings* value) {
    ++calls;
    pos = p;
    names.clear();
    for (int i = 0; i < value->Count(); ++i) names.push_back(value->Strings(i));
  }
};

// Places a drop receiver the way a form stream does: properties while
// loading, then Loaded.
TSxDragDrop* PlaceDropReceiver(TComponent* owner, TWinControl* target, TDropRecorder* rec) {
  auto* drop = new TSxDragDrop(owner);
  drop->SetLoading(true);
  drop->SetDropTarget(target);
  drop->OnDrop = TSxDropEvent(rec, &TDropRecorder::OnDrop);
  drop->Loaded();
  return drop;
}

using DragDropTest = SupportUiTest;
using ClipboardViewerTest = SupportUiTest;

}  // namespace

TEST_F(DragDropTest, TwoDroppedFilesReachOneOnDrop) {
  TDropForm form;
  TDropRecorder rec;
  TSxDragDrop* drop = PlaceDropReceiver(&form, &form, &rec);
  EXPECT_TRUE(drop->AcceptDrag());
  EXPECT_TRUE(AcceptsFiles(&form));
  TStringList copy;
  drop->SetDropTargetStrings(&copy);

  HGLOBAL mem = MakeDrop({"C:\\backup\\eerste.tvx", "C:\\backup\\tweede bestand.zip"}, POINT{12, 34});
  SendMessageA(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
  EXPECT_EQ(rec.calls, 1);
  EXPECT_EQ(rec.names, (std::vector<AnsiString>{"C:\\backup\\eerste.tvx", "C:\\backup\\tweede bestand.zip"}));
  EXPECT_EQ(rec.pos.x, 12);
  EXPECT_EQ(rec.pos.y, 34);
  EXPECT_EQ(drop->DroppedFiles()->Count(), 2);
  EXPECT_EQ(copy.Count(), 2);
  // The drop was handled in front of the form's own window procedure.
  EXPECT_EQ(form.ownDrops, 0);

  // A long name grows the buffer.
  AnsiString longName = "C:\\" + AnsiString(400, 'a') + ".zip";
  SendMessageA(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({longName}, POINT{})), 0);
  EXPECT_EQ(rec.calls, 2);
  ASSERT_EQ(rec.names.size(), 1u);
  EXPECT_EQ(rec.names[0], longName);

  // A name outside the code page arrives whole (as its path text), never as
  // a best-fit namesake or with question marks.
  const WideString foreign = L"C:\\backup\\\u0141\u00f3d\u017a \u0396\u03c9\u03ae.zip";
  SendMessageA(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeWideDrop({foreign})), 0);
  EXPECT_EQ(rec.calls, 3);
  ASSERT_EQ(rec.names.size(), 1u);
  EXPECT_EQ(WidePathOf(rec.names[0]), foreign);
  drop->SetDropTargetStrings(nullptr);
}

TEST_F(DragDropTest, DropTargetMovesTheRegistration) {
  TDropForm first, second;
  TDropRecorder rec;
  TSxDragDrop* drop = PlaceDropReceiver(nullptr, &first, &rec);
  EXPECT_TRUE(AcceptsFiles(&first));
  drop->SetDropTarget(&second);
  EXPECT_FALSE(AcceptsFiles(&first));
  EXPECT_TRUE(AcceptsFiles(&second));
  // The old target's drops now reach its own window procedure.
  SendMessageA(first.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\x.zip"}, POINT{})), 0);
  EXPECT_EQ(rec.calls, 0);
  EXPECT_EQ(first.ownDrops, 1);
  drop->SetDropTarget(nullptr);
  EXPECT_FALSE(AcceptsFiles(&second));
  EXPECT_TRUE(drop->AcceptDrag());
  drop->SetAcceptDrag(false);
  drop->SetDropTarget(&first);
  EXPECT_FALSE(AcceptsFiles(&first));
  delete drop;
}

TEST_F(DragDropTest, DestroyedTargetIsForgotten) {
  TDropRecorder rec;
  auto* target = new TDropForm;
  TSxDragDrop* drop = PlaceDropReceiver(nullptr, target, &rec);
  delete target;
  EXPECT_EQ(drop->DropTarget(), nullptr);
  Application->ProcessMessages();
  delete drop;
}

TEST_F(ClipboardViewerTest, ClipboardRoundTripAndChangeNotice) {
  TComponent owner;
  auto* viewer = new TPBClipBoard(&owner);
  EXPECT_EQ(viewer->Version(), "1.20.00.00");
  viewer->SetVersion("9");
  EXPECT_EQ(viewer->Version(), "1.20.00.00");
  int changes = 0;
  viewer->OnChange = TNotifyEvent([&](TObject*) { ++changes; });
  viewer->SetLoading(true);
  viewer->Loaded();
  Application->ProcessMessages();
  EXPECT_GE(changes, 1);  // told once while joining
  ASSERT_NE(viewer->WindowHandle(), nullptr);

  changes = 0;
  TPBClipBoard::GetClipboard()->SetAsText("C:\\materiaal\\foto 1.jpg");
  Application->ProcessMessages();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(TPBClipBoard::GetClipboard()->AsText(), "C:\\materiaal\\foto 1.jpg");
  EXPECT_EQ(TPBClipBoard::GetClipboard(), Clipboard());
}

TEST_F(ClipboardViewerTest, ChainPassesNoticesOnAndSkipsALeavingViewer) {
  // Joined in this order the chain runs newest first: ours, middle, last.
  int lastCount = 0, middleCount = 0, ourCount = 0;
  auto join = [](TPBClipBoard* v, int* counter) {
    v->OnChange = TNotifyEvent([counter](TObject*) { ++*counter; });
    v->SetLoading(true);
    v->Loaded();
  };
  auto* last = new TPBClipBoard;
  auto* middle = new TPBClipBoard;
  auto* ours = new TPBClipBoard;
  join(last, &lastCount);
  join(middle, &middleCount);
  join(ours, &ourCount);
  EXPECT_EQ(ours->NextViewer(), middle->WindowHandle());
  Application->ProcessMessages();

  lastCount = middleCount = ourCount = 0;
  Clipboard()->SetAsText("een");
  Application->ProcessMessages();
  EXPECT_EQ(ourCount, 1);
  EXPECT_EQ(middleCount, 1);
  EXPECT_EQ(lastCount, 1);

  // The viewer right after ours leaves: ours now passes notices to the last.
  delete middle;
  EXPECT_EQ(ours->NextViewer(), last->WindowHandle());
  lastCount = ourCount = 0;
  Clipboard()->SetAsText("twee");
  Application->ProcessMessages();
  EXPECT_EQ(ourCount, 1);
  EXPECT_EQ(lastCount, 1);
  delete ours;
  delete last;
}
