#include <gtest/gtest.h>

#include <functional>

#include "app/MaterialList.h"
#include "app/ShownList.h"
#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "tests/common/ListTexts.h"

using namespace kelnor;

namespace {

struct Source {
  TMaterialList files;
  Source() {
    for (const char* f : {"m\\a.jpg", "m\\sub\\B.pdf", "zonder-map.txt", "m\\\xC6r\xF8 caf\xE9.jpg"}) files.Add(f);
  }
  // Rows of the entries with these texts, in this order.
  std::vector<uint32_t> At(std::initializer_list<const char*> texts) {
    std::vector<uint32_t> rows;
    for (const char* t : texts) rows.push_back(static_cast<uint32_t>(files.IndexOf(t)));
    return rows;
  }
};
}  // namespace

TEST(ShownList, RowsAreMadeFromTheEntriesTheyName) {
  Source src;
  TShownList paths(TShownForm::Path), names(TShownForm::Name);
  const std::vector<uint32_t> rows =
      src.At({"m\\sub\\B.pdf", "zonder-map.txt", "m\\\xC6r\xF8 caf\xE9.jpg", "m\\a.jpg"});
  paths.ShowEntries(&src.files, "C:\\", rows);
  names.ShowEntries(&src.files, "C:\\", rows);
  EXPECT_EQ(test::ListTexts(paths), (std::vector<AnsiString>{"C:\\m\\sub\\B.pdf", "C:\\zonder-map.txt",
                                                  "C:\\m\\\xC6r\xF8 caf\xE9.jpg", "C:\\m\\a.jpg"}));
  // A name is what follows the last backslash, or the whole entry, and one blank.
  EXPECT_EQ(test::ListTexts(names), (std::vector<AnsiString>{"B.pdf ", "zonder-map.txt ", "\xC6r\xF8 caf\xE9.jpg ", "a.jpg "}));
  EXPECT_EQ(paths.IndexOf("c:\\M\\A.JPG"), 3);
  EXPECT_THROW(paths.Get(4), EStringListError);
  EXPECT_THROW(names.Get(-1), EStringListError);

  // The same entry may be shown twice; no rows is an empty list.
  paths.ShowEntries(&src.files, "D:\\", src.At({"m\\a.jpg", "m\\a.jpg"}));
  EXPECT_EQ(test::ListTexts(paths), (std::vector<AnsiString>{"D:\\m\\a.jpg", "D:\\m\\a.jpg"}));
  paths.ShowEntries(&src.files, "C:\\", {});
  EXPECT_EQ(paths.Count(), 0);
}

// Rows name entries by position: once the material list changes they may
// name other files, and a row that names the wrong file could be deleted
// or renamed. The list then answers as an empty one.
TEST(ShownList, AChangedSourceLeavesNoRows) {
  struct Case {
    const char* what;
    std::function<void(TMaterialList&)> change;
    bool stays;
  } cases[] = {
      {"an entry added before the rows", [](TMaterialList& l) { l.Add("m\\0.jpg"); }, false},
      {"an entry deleted", [](TMaterialList& l) { l.Delete(0); }, false},
      {"emptied", [](TMaterialList& l) { l.Clear(); }, false},
      {"scanned into",
       [](TMaterialList& l) {
         l.BeginCollect();
         l.Collect("m\\", "0.jpg");
         l.EndCollect();
       },
       false},
      {"an update begun and ended", [](TMaterialList& l) { TUpdateGuard update(&l); }, true},
      {"read only", [](TMaterialList& l) { (void)l.IndexOf("m\\a.jpg"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source src;
    TShownList paths(TShownForm::Path);
    paths.ShowEntries(&src.files, "C:\\", src.At({"m\\a.jpg", "zonder-map.txt"}));
    c.change(src.files);
    if (c.stays) {
      EXPECT_EQ(test::ListTexts(paths), (std::vector<AnsiString>{"C:\\m\\a.jpg", "C:\\zonder-map.txt"}));
    } else {
      EXPECT_EQ(paths.Count(), 0);
      EXPECT_THROW(paths.Get(0), EStringListError);
    }
  }
}

// Changing a shown list turns its rows into texts of its own, which no
// longer follow the material list.
TEST(ShownList, ChangesKeepTheRowsAsTexts) {
  Source src;
  TShownList names(TShownForm::Name);
  names.ShowEntries(&src.files, "C:\\", src.At({"m\\a.jpg", "m\\sub\\B.pdf", "zonder-map.txt"}));
  names.Delete(1);
  names.Insert(0, "eerst ");
  names.Add("laatst ");
  names.Put(1, "a2.jpg ");
  src.files.Clear();
  EXPECT_EQ(test::ListTexts(names), (std::vector<AnsiString>{"eerst ", "a2.jpg ", "zonder-map.txt ", "laatst "}));
  EXPECT_THROW(names.Delete(4), EStringListError);
  EXPECT_THROW(names.Insert(5, "x"), EStringListError);
  names.Clear();
  EXPECT_EQ(names.Count(), 0);
  names.Add("x");
  EXPECT_EQ(test::ListTexts(names), std::vector<AnsiString>{"x"});

  // Assigning copies the rows' texts.
  Source other;
  TShownList paths(TShownForm::Path);
  paths.ShowEntries(&other.files, "C:\\", other.At({"zonder-map.txt"}));
  TStringList copy;
  copy.Assign(&paths);
  EXPECT_EQ(test::ListTexts(copy), std::vector<AnsiString>{"C:\\zonder-map.txt"});
}
