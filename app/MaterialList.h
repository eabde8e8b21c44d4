// The material list: every file of the material folder without its first
// three characters, sorted as the locale compares without case, each text
// once. A folder of 100,000 files is scanned again after every rename and
// delete, and a heap block per text costs more than the rest of the work
// per file: the texts live one after another in a few large blocks, which
// the list keeps when it is emptied and fills again on the next scan.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/KeptAllocator.h"
#include "framework/base/Strings.h"

namespace kelnor {

class TMaterialList : public TStrings {
  KELNOR_CLASS(TMaterialList, TStrings)
 public:
  TMaterialList() = default;
  ~TMaterialList() override;

  int Count() const override { return static_cast<int>(entries_.size()); }
  AnsiString Get(int index) const override { return AnsiString(At(index)); }
  // The text at index without a copy; valid until the list changes.
  std::string_view At(int index) const;
  // Empties the list; its blocks stay for the next texts.
  void Clear() override;
  void Delete(int index) override;
  // EStringListError: the list is sorted.
  void Insert(int index, const AnsiString& s) override;
  void Put(int index, const AnsiString& s) override;
  // Adds s at its sorted place; a text equal to an entry is ignored.
  int Add(const AnsiString& s) override;
  int AddObject(const AnsiString& s, TObject* o) override;
  int IndexOf(const AnsiString& s) const override;
  // Binary search: true when found; index is where s is or would go.
  bool Find(std::string_view s, int& index) const;
  // Grows with every change of the entries, as TStringList's does.
  uint64_t ChangeStamp() const { return changeStamp_; }

  // A scan: BeginCollect, then Collect writes a + b into the blocks as a
  // new text, and EndCollect adds the collected texts as adding them one
  // by one in their order would (a text equal to an earlier one or to an
  // entry is dropped), with one sort of all of them.
  void BeginCollect();
  void Collect(std::string_view a, std::string_view b);
  void EndCollect();

 private:
  struct Text {
    const char* data;
    uint32_t size;
    std::string_view View() const { return std::string_view(data, size); }
  };
  struct Block {
    std::unique_ptr<char[]> data;
    size_t size;
  };
  // Room for n more characters; the start of that room.
  char* Room(size_t n);
  Text Store(std::string_view a, std::string_view b);
  // Lets go of the blocks past the one in use.
  void TrimBlocks();
  void Changing() { ++changeStamp_; }

  std::vector<Text> entries_;   // sorted
  KeptVector<Text> collected_;  // the scan's texts, in the order found
  std::vector<Block> blocks_;
  size_t block_ = 0;  // the block being filled
  size_t used_ = 0;   // characters used in it
  uint64_t changeStamp_ = 0;
};

}  // namespace kelnor
