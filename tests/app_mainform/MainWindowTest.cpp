// The main window made whole: a new program folder closes the listed
// archive, tab switches and closing the export show what they should, a
// presentation choice computes, the about box's links; all reached through
// the controls on a hidden main window over a small installation.
#include <shlobj.h>
#include <zlib.h>

#include <functional>

#include "MainFormFixture.h"
#include "app/about_unit.h"
#include "framework/base/Stream.h"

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
// subject on the mail link.
TEST_F(MainWindowTest, AboutBoxLinksHaveHoverColourAndSubject) {
  TAboutBoxForm box(nullptr);
  box.FormActivate(&box);
  for (TWebLabel* l : {box.WebLabel1, box.WebLabel2, box.WebLabel3}) {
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

}  // namespace kelnor_test
