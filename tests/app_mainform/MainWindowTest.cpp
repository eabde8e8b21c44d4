// The main window made whole: a new program folder closes the listed
// archive, tab switches and closing the export show what they should, a
// presentation choice computes, the about box's links; all reached through
// the controls on a hidden main window over a small installation.
#include <shlobj.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "MainFormFixture.h"
#include "tests/common/SkinFixture.h"
#include "app/about_unit.h"
#include "browser/WebHost.h"
#include "framework/base/Stream.h"
#include "skinned_toolbar/SbTabs.h"
#include "tests/common/Found.h"
#include "tests/common/HintOnScreen.h"
#include "tests/common/RealInput.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

const std::vector<AnsiString> kFiles = {"a_foto.jpg", "b_tekst.txt", "mapjpg\\c_los.txt"};

void Put16(std::string& s, unsigned v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// A zip archive with stored entries, byte by byte.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string local, central;
  for (const auto& [name, data] : entries) {
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    const uint32_t offset = static_cast<uint32_t>(local.size());
    Put32(local, 0x04034b50), Put16(local, 20), Put16(local, 0), Put16(local, 0), Put16(local, 0x6000),
        Put16(local, 0x52A5), Put32(local, crc), Put32(local, uint32_t(data.size())), Put32(local, uint32_t(data.size())),
        Put16(local, unsigned(name.size())), Put16(local, 0);
    local += name + data;
    Put32(central, 0x02014b50), Put16(central, 20), Put16(central, 20), Put16(central, 0), Put16(central, 0),
        Put16(central, 0x6000), Put16(central, 0x52A5), Put32(central, crc), Put32(central, uint32_t(data.size())),
        Put32(central, uint32_t(data.size())), Put16(central, unsigned(name.size())), Put16(central, 0),
        Put16(central, 0), Put16(central, 0), Put16(central, 0), Put32(central, 0), Put32(central, offset);
    central += name;
  }
  std::string out = local + central;
  Put32(out, 0x06054b50), Put16(out, 0), Put16(out, 0), Put16(out, unsigned(entries.size())),
      Put16(out, unsigned(entries.size())), Put32(out, uint32_t(central.size())), Put32(out, uint32_t(local.size())),
      Put16(out, 0);
  return out;
}

// The screen's pixels in r, as the display shows them (top row first).
std::vector<uint32_t> ScreenPixels(const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint32_t> pixels(size_t(w) * h);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  std::memcpy(pixels.data(), bits, pixels.size() * 4);
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return pixels;
}

class MainWindowTest : public MainFormTest {
 protected:
  TMainForm& OpenOver(const std::vector<AnsiString>& linked = {}, bool withExport = false) {
    MakeInstallation(kFiles, linked, withExport);
    TMainForm& f = Open();
    EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : Messages[0].Text);
    return f;
  }
};

}  // namespace

// Both browsers of the window keep the window's print settings and its
// browser rules, whichever of them the user meets.
TEST_F(MainWindowTest, BothBrowsersKeepTheWindowsPrintSettings) {
  TMainForm& f = OpenOver();
  ASSERT_NE(nullptr, f.Preview->WebBrowser());
  ASSERT_NE(nullptr, f.WebBrowser2);
  for (TWebHost* browser : {f.Preview->WebBrowser(), f.WebBrowser2}) {
    SCOPED_TRACE(browser == f.WebBrowser2 ? "the big viewer's browser" : "the preview's browser");
    TPrintOptions* print = browser->PrintOptions();
    EXPECT_DOUBLE_EQ(19.05, print->Margins()->Left);
    EXPECT_DOUBLE_EQ(19.05, print->Margins()->Right);
    EXPECT_DOUBLE_EQ(19.05, print->Margins()->Top);
    EXPECT_DOUBLE_EQ(19.05, print->Margins()->Bottom);
    EXPECT_EQ("&w&bpagina &p van &P", print->Header);
    EXPECT_EQ("&u&b&d", print->Footer);
    ASSERT_EQ(1, print->HTMLHeader()->Count());
    EXPECT_EQ("<HTML></HTML>", print->HTMLHeader()->Get(0));
    EXPECT_EQ(poPortrait, print->Orientation);
    EXPECT_FALSE(print->Enabled);
    EXPECT_EQ("N", browser->DisableCtrlShortcuts());
    EXPECT_EQ((TUserInterfaceOptions{EnablesFormsAutoComplete, EnableThemes}), browser->UserInterfaceOptions());
  }
}

// Enter in the program-folder edit and the folder button both end with the
// listed archive closed: no restore can take files from the old one.
TEST_F(MainWindowTest, ANewProgramFolderClosesTheListedArchive) {
  TMainForm& f = OpenOver();
  const AnsiString archive = Write("Backups\\oud.zip", StoredZip({{"foto.jpg", "abc"}, {"tekst.txt", "de"}}));
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"Enter in the edit", [&] { KeyUp(f.edTavrineMap, VK_RETURN); }},
      {"the folder button",
       [&] {
         Seams().FileDialog = [&](TDialogRequest& r) {
           if (r.Kind != TDialogRequest::dkFolder) return false;
           r.FileName = ProgramFolder;
           if (auto* bi = static_cast<BROWSEINFOA*>(r.Native); bi && bi->pszDisplayName)
             lstrcpyA(bi->pszDisplayName, "Tavrine");
           return true;
         };
         f.GetTarvineMap(f.edTavrineMap);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(f.Backup->OpenArchive(archive));
    ASSERT_EQ(f.State().OpenedArchivePath, archive);
    ASSERT_EQ(f.Backup->Controls().ListViewBackup->Items()->Count(), 2);
    c.change();
    EXPECT_EQ(f.State().OpenedArchivePath, kNone);
    EXPECT_EQ(f.Backup->Controls().ListViewBackup->Items()->Count(), 0);
  }
}

// With the viewer off, switching back to the material list shows the name
// with its picture caption, as the viewer's label would.
TEST_F(MainWindowTest, TabSwitchWithTheViewerOffShowsTheNameWithItsCaption) {
  TMainForm& f = OpenOver({"b_tekst.txt"}, true);
  f.cbViewerActief->SetChecked(false);
  ASSERT_TRUE(f.Act_VindBestanden->Execute());
  ASSERT_TRUE(f.Act_OpenDocsFile->Execute());
  ASSERT_GT(f.ListBoxDocs->Count(), 0);
  ClickRow(f.ListBoxDocs, 0);
  f.OutputTabControl->SetActiveTabIndex(1);
  f.OutputTabControl->SetActiveTabIndex(0);
  const AnsiString caption = f.lbMateriaal->Caption();
  EXPECT_EQ(caption.substr(0, 13), "  a_foto.jpg ") << caption;
  EXPECT_NE(caption.find(" pixels] ["), AnsiString::npos) << caption;
  // A file gone since the list was made shows its name alone.
  DeleteFileA((MaterialFolder + "a_foto.jpg").c_str());
  f.OutputTabControl->SetActiveTabIndex(1);
  EXPECT_NO_THROW(f.OutputTabControl->SetActiveTabIndex(0));
  EXPECT_EQ(f.lbMateriaal->Caption(), "  a_foto.jpg ");
}

// Closing the export empties the backup count line; the full read shows the
// bare material folder.
TEST_F(MainWindowTest, ExportLabelsOnOpeningAndClosing) {
  TMainForm& f = OpenOver({"b_tekst.txt"}, true);
  const AnsiString archive = Write("Backups\\oud.zip", StoredZip({{"foto.jpg", "abc"}}));
  ASSERT_TRUE(f.Backup->OpenArchive(archive));
  ASSERT_FALSE(f.Backup->Controls().lbCountFiles->Caption().empty());
  ASSERT_TRUE(f.Act_OpenDocsFile->Execute());
  EXPECT_EQ(f.Backup->Controls().lbActVK->Caption(), ExcludeTrailingPathDelimiter(MaterialFolder));
  EXPECT_EQ(f.lbActVK1->Caption(), ExcludeTrailingPathDelimiter(MaterialFolder));
  ASSERT_TRUE(f.Act_Close_Docs->Execute());
  EXPECT_EQ(f.Backup->Controls().lbCountFiles->Caption(), "");
  f.Backup->ShowTexts();
  EXPECT_EQ(f.Backup->Controls().lbCountFiles->Caption(), "");
}

// A presentation choice while the material list is closed computes it.
TEST_F(MainWindowTest, PresentationChoiceComputesAClosedList) {
  TMainForm& f = OpenOver();
  ASSERT_FALSE(f.State().MaterialScanned);
  // A click on the button already chosen is no choice: take another first.
  Choose(f.rgSelecteer, f.rgSelecteer->ItemIndex() == 1 ? 2 : 1);
  EXPECT_TRUE(f.State().MaterialScanned);
  Choose(f.rgSelecteer, 0);
  EXPECT_EQ(f.ListBoxDocs->Count(), 3);
}

// The about box's links: grey, the hover colour under the mouse, and the
// subject on every link, which only the mail link's address carries.
TEST_F(MainWindowTest, AboutBoxLinksHaveHoverColourAndSubject) {
  TAboutBoxForm box(nullptr);
  box.FormActivate(&box);
  for (TWebLabel* l : {box.WebLabel1, box.WebLabel2, box.WebLabel3}) {
    EXPECT_EQ(l->Subject(), "Kelnor 2.20");
    EXPECT_EQ(l->Font()->Color(), TColor(RGB(128, 128, 128)));
    l->Perform(CM_MOUSEENTER);
    EXPECT_EQ(l->Font()->Color(), TColor(RGB(205, 148, 152)));
    l->Perform(CM_MOUSELEAVE);
    EXPECT_EQ(l->Font()->Color(), TColor(RGB(128, 128, 128)));
  }
  EXPECT_EQ(box.WebLabel1->TargetAddress(), "mailto:info@kelnor.nl?subject=Kelnor%202.20");
  EXPECT_EQ(box.WebLabel2->TargetAddress(), box.WebLabel2->WebAddress());
  box.WebLabel2->Click();
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0], box.WebLabel2->WebAddress());
}

// The about box's links show the hints the box sets under the real
// pointer (they are windowless: the tab sheet under them, whose hint is
// empty, must not take the hint over), read off the frame buffer.
TEST_F(MainWindowTest, AboutBoxLinksShowTheirHintsUnderThePointer) {
  using namespace kelnor::test;
  TAboutBoxForm box(nullptr);
  TQuickHintPauses pauses;
  ShowInFront(&box);  // its activation sets the links' hints
  ASSERT_TRUE(PumpUntil([&] { return box.WebLabel1->Hint() == "info@kelnor.nl"; }));
  const struct {
    TWebLabel* link;
    const wchar_t* hint;
    const wchar_t* other;
    const char* file;
  } cases[] = {{box.WebLabel1, L"info@kelnor.nl", L"https://www.kelnor.nl", "about_hint_mail.png"},
               {box.WebLabel2, L"https://www.kelnor.nl", L"info@kelnor.nl", "about_hint_home.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.hint));
    ParkPointer();
    Application->CancelHint();
    MoveMouseTo(ScreenPointOf(c.link, 12, c.link->Height() / 2));
    THintWindow* window = WaitForShownHint(c.hint);
    ASSERT_NE(window, nullptr) << "the link's hint shows";
    const TTextReading reading = ReadHintOnScreen(window, c.file, c.hint, c.other);
    EXPECT_TRUE(reading.ShowsLetters()) << ReadingText(reading);
  }
  box.Hide();
}

// The viewer toggle gives the lists the whole tab and keeps the right
// panel's width, which comes back when the viewer is switched on again;
// the tabs that need the viewer give way to the lists.
TEST_F(MainWindowTest, ViewerToggleResizesThePanelsAndKeepsTheRightPanelWidth) {
  Setting("options", "lastwidthRP", "380");
  TMainForm& f = OpenOver();
  f.SetBounds(0, 0, 1200, 800);
  f.FirstActivation();
  Messages.clear();
  ASSERT_TRUE(f.cbViewerActief->Checked());
  ASSERT_TRUE(f.RightPanel->Visible());
  const int tabWidth = f.TabControl->Width();
  const int first = f.RightPanel->Width();
  EXPECT_GT(first, 40);
  // The views and the caption line sit in the right panel.
  EXPECT_EQ(f.Preview->PanelText()->Parent(), f.RightPanel);
  EXPECT_EQ(f.Preview->NaamLabel()->Parent(), f.RightPanel);

  struct Case {
    TMainTab from, after;
  } cases[] = {{TMainTab::Markers, TMainTab::Lists},
               {TMainTab::BigViewer, TMainTab::Lists},
               {TMainTab::Backup, TMainTab::Lists},
               {TMainTab::Lists, TMainTab::Lists}};
  int kept = first;
  for (const Case& c : cases) {
    SCOPED_TRACE(IndexOf(c.from));
    f.TabControl->SetActiveTabIndex(IndexOf(c.from));
    f.lbMateriaal->SetCaption(L"x");
    f.Preview->NaamLabel()->SetCaption(L"y");
    f.cbViewerActief->Click();  // off
    ASSERT_FALSE(f.cbViewerActief->Checked());
    EXPECT_EQ(Stored("options", "lastwidthRP"), IntToStr(kept));
    EXPECT_FALSE(f.RightPanel->Visible());
    EXPECT_EQ(f.ListWidth, tabWidth - 10);
    EXPECT_EQ(f.OutputTabControl->Width(), tabWidth - 14);
    EXPECT_EQ(f.ActiveMainTab(), c.after);
    EXPECT_EQ(f.lbMateriaal->Caption(), "");
    EXPECT_EQ(f.Preview->NaamLabel()->Caption(), "");

    f.cbViewerActief->Click();  // on: the kept width is back
    ASSERT_TRUE(f.cbViewerActief->Checked());
    EXPECT_TRUE(f.RightPanel->Visible());
    EXPECT_EQ(f.RightPanel->Width(), kept);
    EXPECT_EQ(f.ListWidth, tabWidth - (kept + 9));
    EXPECT_LE(f.OutputTabControl->Left() + f.OutputTabControl->Width(), f.RightPanel->Left());
  }
  EXPECT_TRUE(Messages.empty());

  // Pictures of the tab with the viewer on and off, to look at.
  f.Show();
  for (const char* name : {"viewer_on.png", "viewer_off.png"}) {
    Application->ProcessMessages();
    RECT r;
    GetWindowRect(f.Handle(), &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const std::vector<uint32_t> pixels = ScreenPixels(r);
    kelnor::test::SavePng(name, w, h, pixels.data());
    f.cbViewerActief->Click();
  }
}

// The big viewer's zoom buttons work the preview's zoom like its own.
TEST_F(MainWindowTest, BigViewerZoomButtonsShareThePreviewsZoom) {
  TMainForm& f = OpenOver();
  ASSERT_NE(f.BtnPlusGV, nullptr);
  ASSERT_NE(f.BtnMinGV, nullptr);
  EXPECT_EQ(f.BtnPlusGV->Parent(), f.buttonPanelGV);
  EXPECT_EQ(f.BtnMinGV->Parent(), f.buttonPanelGV);
  EXPECT_EQ(f.BtnPlusGV->Hint(), "Zoom in");
  EXPECT_EQ(f.BtnMinGV->Hint(), "Zoom uit");
  struct Case {
    TSbButton* button;
    TTimer* timer;
  } cases[] = {{f.BtnPlusGV, f.Preview->TimerPlus()}, {f.BtnMinGV, f.Preview->TimerMin()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button->Hint());
    ASSERT_FALSE(c.timer->Enabled());
    c.button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(c.timer->Enabled()) << "held: the zoom repeats";
    c.button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(c.timer->Enabled());
  }
}

}  // namespace kelnor_test

namespace kelnor_test {

// The page on getting the template: its instructions stand in a flat,
// transparent memo over the page's own background, as the screen shows it;
// and the window is in the clipboard-viewer chain while it lives.
TEST_F(MainWindowTest, TemplateInstructionsOnThePageBackgroundAndTheClipboardViewer) {
  TMainForm& f = OpenOver();
  ASSERT_NE(f.SxMemo1, nullptr);
  EXPECT_TRUE(f.SxMemo1->Transparent());
  EXPECT_TRUE(f.SxMemo1->Flat());
  EXPECT_TRUE(f.SxMemo1->ReadOnly());
  EXPECT_NE(f.SxMemo1->Lines()->Text().find("gekoppelde_bestanden_a"), AnsiString::npos);

  ASSERT_NE(f.ClipBoard, nullptr);
  ASSERT_NE(f.ClipBoard->WindowHandle(), nullptr);
  EXPECT_EQ(GetClipboardViewer(), f.ClipBoard->WindowHandle());
  int changes = 0;
  f.ClipBoard->OnChange = [&](TObject*) { ++changes; };
  TPBClipBoard::GetClipboard()->SetAsText("C:\\materiaal\\a_foto.jpg");
  // The viewer chain's message comes through the queue: a loaded machine
  // can take a while to deliver it.
  EXPECT_TRUE(kelnor::test::PumpUntil([&] { return changes != 0; }));
  kelnor::test::PumpInput();
  EXPECT_EQ(changes, 1);
  f.ClipBoard->OnChange = nullptr;

  f.Show();
  f.InstallSjabloon(nullptr);
  ASSERT_EQ(GetWindowLongA(f.SxMemo1->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT, WS_EX_TRANSPARENT);
  for (int i = 0; i < 20; ++i) {
    Application->ProcessMessages();
    RedrawWindow(f.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(10);
  }
  RECT r;
  GetWindowRect(f.SxMemo1->Handle(), &r);
  ASSERT_TRUE(IsWindowVisible(f.SxMemo1->Handle()));
  const int w = r.right - r.left, h = r.bottom - r.top;
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 60);
  const std::vector<uint32_t> pixels = ScreenPixels(r);
  kelnor::test::SavePng("template_instructions.png", w, h, pixels.data());
  // The memo's empty part below the text shows the page under it: one
  // light colour, nothing left over from another page; its text is dark.
  const uint32_t background = pixels[size_t(h - 12) * w + w / 2] & 0xFFFFFF;
  EXPECT_GT((background >> 16 & 0xFF) + (background >> 8 & 0xFF) + (background & 0xFF), 600u);
  int uniformRows = 0, dark = 0;
  for (int y = h - 20; y < h - 4; ++y) {
    bool all = true;
    for (int x = 4; x < w - 24; ++x) all = all && (pixels[size_t(y) * w + x] & 0xFFFFFF) == background;
    uniformRows += all;
  }
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixels[size_t(y) * w + x];
      dark += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 200;
    }
  EXPECT_EQ(uniformRows, 16) << "the memo shows the page's background";
  EXPECT_GT(dark, 50) << "the instructions show";
}

// The found-files tab, once its tab is shown, names the finder in its hint
// when the pointer rests on the tab; a neighbouring tab shows its own.
TEST_F(MainWindowTest, TheFoundFilesTabsHintNamesTheFinder) {
  using namespace kelnor::test;
  TMainForm& f = OpenOver();
  std::vector<AnsiString> shown;
  Application->OnShowHint = [&](AnsiString& s, bool&, THintInfo& info) {
    shown.push_back(s);
    info.HideTimeout = 0;
  };
  const int pause = Application->HintPause(), shortPause = Application->HintShortPause();
  Application->SetHintPause(10);
  Application->SetHintShortPause(10);
  f.SetBounds(0, 0, 1000, 650);
  ShowInFront(&f);
  // Activation hides the tab; whoever needs the viewer shows it again.
  f.tabGevonden->SetTabVisible(true);
  TSbTabToolbar* row = f.TabControl->TabToolbar();
  ASSERT_NE(row, nullptr);
  row->View()->ValidatePositions();
  auto hover = [&](TSbTabSheet* sheet) {
    const RECT r = Found(row->View()->Find(sheet->Item()), "the tab's viewer")->Bounds;
    MoveMouseTo(ScreenPointOf(row, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  };
  auto hintShown = [&](const char* text) {
    THintWindow* w = Application->HintWindow();
    return !shown.empty() && shown.back() == text && w && w->HandleAllocated() && IsWindowVisible(w->Handle());
  };
  hover(f.tabGevonden);
  EXPECT_TRUE(PumpUntil([&] { return hintShown("gevonden bestanden van Nardivex"); }))
      << (shown.empty() ? "no hint" : shown.back());
  hover(f.tabBackup);
  EXPECT_TRUE(PumpUntil([&] {
    THintWindow* w = Application->HintWindow();
    return shown.empty() || shown.back() != "gevonden bestanden van Nardivex" || !(w && IsWindowVisible(w->Handle()));
  })) << "another tab does not borrow the finder's hint";
  ParkPointer();
  Application->CancelHint();
  Application->OnShowHint = nullptr;
  Application->SetHintPause(pause);
  Application->SetHintShortPause(shortPause);
  f.Hide();
}

}  // namespace kelnor_test
