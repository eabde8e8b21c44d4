// The HTML list page written through "Opslaan": every element it opens is
// closed (read back by an outside parser from "written\").
#include "ChoiceFixture.h"

using namespace kelnor;

namespace kelnor_choice {
namespace {

class HtmlExportTest : public ChoiceTest {};

TEST_F(HtmlExportTest, ThePageClosesWhatItOpens) {
  MakeInstallation({"a_foto.jpg", "b_brief.txt", "sub\\c_akte.pdf"});
  TMainForm& f = OpenShown();
  f.Act_VindBestanden->Execute();
  Pump();
  // Relative to the current directory and outside Root, so the pages outlive TearDown and can be
  // read afterwards.
  ForceDirectories("written");
  const AnsiString written = IncludeTrailingPathDelimiter(GetCurrentDir()) + "written\\";
  struct {
    bool sortable, pictures;
    const char* file;
  } pages[] = {
      {true, true, "lijst_sorteerbaar_afb.html"},
      {false, true, "lijst_afb.html"},
      {true, false, "lijst_sorteerbaar.html"},
      {false, false, "lijst.html"},
  };
  f.rgWelkeTextSoort->SetItemIndex(2);
  f.cbTextEditor->SetChecked(false);
  for (const auto& p : pages) {
    SCOPED_TRACE(p.file);
    f.cbSortCols->SetChecked(p.sortable);
    f.cbShowImage->SetChecked(p.pictures);
    const AnsiString target = written + p.file;
    // A page left by an earlier run would satisfy the FileExists check below; that there may be
    // none to delete does not matter.
    DeleteFileA(target.c_str());
    // Set anew for each page, since it holds a reference to a target that lives for one pass.
    Seams().FileDialog = [&](TDialogRequest& r) {
      r.FileName = target;
      return true;
    };
    ClickControl(f.BtnSaveFiles);
    EXPECT_TRUE(FileExists(target));
    // Messages is not emptied between pages, so one message also fails the pages after it.
    EXPECT_TRUE(Messages.empty());
  }
}

}  // namespace
}  // namespace kelnor_choice
