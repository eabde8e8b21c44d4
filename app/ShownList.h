// The rows of the material list box, as paths or as names. A computation
// shows entries of the material list; a row's text is made from its entry
// when it is asked for (the drive prefix and the entry, or the file name
// and one blank), so the shown texts of a large folder are never stored a
// second time. Texts put in by other means are kept as a plain list keeps
// them.
#pragma once

#include <cstdint>
#include <vector>

#include "app/MaterialList.h"
#include "framework/base/Strings.h"

namespace kelnor {

enum class TShownForm { Path, Name };

class TShownList : public TStrings {
  KELNOR_CLASS(TShownList, TStrings)
 public:
  explicit TShownList(TShownForm form = TShownForm::Path) : form_(form) {}

  int Count() const override;
  // Path: prefix + entry; Name: the entry's file name (after its last
  // backslash) + " ".
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const AnsiString& s) override;

  // The list := one row per index of rows, each naming that entry of
  // source. The rows read source while it is unchanged; once it changes
  // (its ChangeStamp moves on) they may name other files, and the list
  // answers as an empty list until it is filled again. source must outlive
  // the rows.
  void ShowEntries(const TMaterialList* source, const AnsiString& prefix, std::vector<uint32_t> rows);

 private:
  bool Showing() const;
  // Turns shown rows into texts of the list's own, before a change.
  void Own();
  void CheckIndex(int index, int count) const;

  TShownForm form_;
  const TMaterialList* source_ = nullptr;
  uint64_t stamp_ = 0;
  AnsiString prefix_;
  std::vector<uint32_t> rows_;
  std::vector<AnsiString> texts_;  // when no entries are shown
};

}  // namespace kelnor
