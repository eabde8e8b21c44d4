/*
 * Keeps a list in one of two states: indices into a TMaterialList while source_ is set, or its own
 * strings in texts_ while source_ is null. ShowEntries enters the first state; Put, Delete and
 * Insert go through Own to reach the second before they change anything. Count and Get serve both,
 * and a moved stamp makes the rows count as none.
 */
#include "app/ShownList.h"

#include <string_view>

namespace kelnor {

KELNOR_IMPLEMENT(TShownList, TStrings)

bool TShownList::Showing() const { return source_ && source_->ChangeStamp() == stamp_; }

int TShownList::Count() const {
  if (source_) return Showing() ? static_cast<int>(rows_.size()) : 0;
  return static_cast<int>(texts_.size());
}

void TShownList::CheckIndex(int index, int count) const {
  if (index < 0 || index >= count) Error("List index out of bounds (%d)", index);
}

AnsiString TShownList::Get(int index) const {
  // Count is 0 once the source has changed, so no index passes and stale rows are not looked up.
  CheckIndex(index, Count());
  if (!source_) return texts_[static_cast<size_t>(index)];
  const std::string_view entry = source_->At(static_cast<int>(rows_[static_cast<size_t>(index)]));
  AnsiString text;
  if (form_ == TShownForm::Path) {
    text.reserve(prefix_.size() + entry.size());
    text.append(prefix_).append(entry);
  } else {
    const size_t cut = entry.rfind('\\');
    // For "a\b.txt" cut is 1 and the name starts at 2, giving "b.txt "; an entry without a
    // backslash is taken whole.
    const std::string_view name = entry.substr(cut == std::string_view::npos ? 0 : cut + 1);
    text.reserve(name.size() + 1);
    text.append(name).append(1, ' ');
  }
  return text;
}

void TShownList::Own() {
  if (!source_) return;
  std::vector<AnsiString> texts;
  const int n = Count();
  texts.reserve(static_cast<size_t>(n));
  // Get still reads through source_ and rows_, so both are dropped after this loop. Stale rows
  // give n = 0 and leave an empty list.
  for (int i = 0; i < n; ++i) texts.push_back(Get(i));
  texts_ = std::move(texts);
  source_ = nullptr;
  rows_ = std::vector<uint32_t>();
}

void TShownList::Put(int index, const AnsiString& s) {
  Own();
  CheckIndex(index, Count());
  texts_[static_cast<size_t>(index)] = s;
}

void TShownList::Clear() {
  source_ = nullptr;
  rows_ = std::vector<uint32_t>();
  texts_.clear();
}

void TShownList::Delete(int index) {
  Own();
  CheckIndex(index, Count());
  texts_.erase(texts_.begin() + index);
}

void TShownList::Insert(int index, const AnsiString& s) {
  Own();
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  texts_.insert(texts_.begin() + index, s);
}

void TShownList::ShowEntries(const TMaterialList* source, const AnsiString& prefix, std::vector<uint32_t> rows) {
  texts_ = std::vector<AnsiString>();
  source_ = source;
  stamp_ = source->ChangeStamp();
  prefix_ = prefix;
  rows_ = std::move(rows);
}

}  // namespace kelnor
