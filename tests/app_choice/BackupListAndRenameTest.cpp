// The backup list selects the row clicked first, and Ctrl+A selects all
// there and in the rename dialog's name field: reached with real input.
#include <windowsx.h>
#include <zlib.h>

#include "ChoiceFixture.h"
#include "app/Hernaam_Unit.h"
#include "framework/ui/ExtCtrls.h"

using namespace kelnor;

namespace kelnor_choice {
namespace {

void Put16(std::string& s, unsigned v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// A zip archive with stored entries, byte by byte.
std::string StoredZip(const std::vector<std::string>& names) {
  std::string local, central;
  for (const std::string& name : names) {
    const std::string data = "inhoud van " + name;
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    const uint32_t offset = static_cast<uint32_t>(local.size());
    Put32(local, 0x04034b50), Put16(local, 20), Put16(local, 0), Put16(local, 0), Put16(local, 0x6000),
        Put16(local, 0x52A5), Put32(local, crc), Put32(local, uint32_t(data.size())),
        Put32(local, uint32_t(data.size())), Put16(local, unsigned(name.size())), Put16(local, 0);
    local += name + data;
    Put32(central, 0x02014b50), Put16(central, 20), Put16(central, 20), Put16(central, 0), Put16(central, 0),
        Put16(central, 0x6000), Put16(central, 0x52A5), Put32(central, crc), Put32(central, uint32_t(data.size())),
        Put32(central, uint32_t(data.size())), Put16(central, unsigned(name.size())), Put16(central, 0),
        Put16(central, 0), Put16(central, 0), Put16(central, 0), Put32(central, 0), Put32(central, offset);
    central += name;
  }
  std::string out = local + central;
  Put32(out, 0x06054b50), Put16(out, 0), Put16(out, 0), Put16(out, unsigned(names.size())),
      Put16(out, unsigned(names.size())), Put32(out, uint32_t(central.size())), Put32(out, uint32_t(local.size())),
      Put16(out, 0);
  return out;
}

// Ctrl+A as the keyboard gives it: the key state and the key messages.
void PressCtrlA() {
  INPUT in[4] = {};
  const WORD keys[4] = {VK_CONTROL, 'A', 'A', VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = keys[i];
    in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, in, sizeof(INPUT));
}

std::vector<int> SelectedItems(TListView* lv) {
  std::vector<int> rows;
  int i = -1;
  while ((i = static_cast<int>(SendMessageA(lv->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0)
    rows.push_back(i);
  return rows;
}

// A left click of the mouse at a client point of a window, as the mouse
// gives it (the pointer moves there first).
void MouseClick(HWND w, LPARAM at) {
  POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  ClientToScreen(w, &p);
  SetCursorPos(p.x, p.y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}

// The client point in the middle of the first column of an item.
LPARAM ItemPoint(TListView* lv, int item) {
  RECT r{};
  r.left = LVIR_LABEL;
  SendMessageA(lv->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
  return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class BackupListAndRenameTest : public ChoiceTest {};

TEST_F(BackupListAndRenameTest, TheFirstClickSelectsTheRowAndCtrlASelectsAll) {
  MakeInstallation({"a.txt"});
  const AnsiString archive =
      Write("Backups\\reservekopie.zip", StoredZip({"foto.jpg", "brief.txt", "map/akte.pdf", "kaart.png"}));
  TMainForm& f = OpenShown();
  // As the user opens it: the backup tab, then "Open backup-bestand ...".
  f.MenuShowBackupTab(&f);
  Pump();
  Seams().FileDialog = [&](TDialogRequest& r) {
    r.FileName = archive;
    return true;
  };
  f.Act_OpenBackup->Execute();
  Pump();
  TListView* lv = f.Backup->Controls().ListViewBackup;
  ASSERT_EQ(lv->Items()->Count(), 4);
  ASSERT_TRUE(lv->Showing());
  ASSERT_TRUE(SelectedItems(lv).empty());

  // The first click on a row selects it, also while another control of
  // the backup page has the focus.
  SetForegroundWindow(f.Handle());
  Pump();
  if (TWinControl* other = f.Backup->Controls().TabControl3; other && other->CanFocus()) other->SetFocus();
  Pump();
  MouseClick(lv->Handle(), ItemPoint(lv, 2));
  EXPECT_TRUE(PumpUntil([&] { return SelectedItems(lv) == std::vector<int>{2}; }, 400));
  EXPECT_EQ(SelectedItems(lv), std::vector<int>{2});
  EXPECT_EQ(lv->ItemIndex(), 2);
  RedrawWindow(f.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  SaveScreen(lv->Handle(), "backup_list_first_click.png");

  // Ctrl+A selects every row.
  SetForegroundWindow(f.Handle());
  lv->SetFocus();
  Pump();
  PressCtrlA();
  EXPECT_TRUE(PumpUntil([&] { return SelectedItems(lv).size() == 4; }, 400));
  EXPECT_EQ(SelectedItems(lv), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(BackupListAndRenameTest, CtrlASelectsTheWholeNameInTheRenameField) {
  MakeInstallation({"familiefoto.jpg"});
  TMainForm& f = OpenShown();
  f.Act_VindBestanden->Execute();
  Pump();
  Click(f.ListBoxDocs, 0);
  DWORD start = 1, end = 0;
  WideString name;
  bool seen = false;
  RenameWithF2(f, [&](THernaamForm& d) {
    seen = true;
    SetForegroundWindow(d.Handle());
    d.HernaamEdit->SetFocus();
    SendMessageA(d.HernaamEdit->Handle(), EM_SETSEL, 3, 3);
    Pump();
    PressCtrlA();
    PumpUntil([&] {
      SendMessageA(d.HernaamEdit->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      return start == 0 && end > 3;
    }, 400);
    name = d.HernaamEdit->WideText();
    PostMessageA(d.BtnClose->Handle(), BM_CLICK, 0, 0);
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(name, L"familiefoto.jpg");
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, name.size());
}

}  // namespace
}  // namespace kelnor_choice
