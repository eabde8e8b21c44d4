// The rename dialog's judgement of a typed name, before and after the kept
// extension joins it.
#include <gtest/gtest.h>

#include "app/Hernaam_Unit.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

TEST(RenameNameRulesTest, TypedNames) {
  const struct {
    const wchar_t* typed;
    const char* reason;  // a piece of the reason; nullptr: accepted
  } cases[] = {
      {L"", "leeg"},
      {L"  \t", "leeg"},
      {L".", "alleen punten"},
      {L"...", "alleen punten"},
      {L"<U+0141>", "bevat een teken"},  // typed as it stands, never the letter it would write
      {L"a:b", "bevat een teken"},
      {L"a\x01", "bevat een teken"},
      {L"a|b", "bevat een teken"},
      {L".txt", nullptr},  // judged once the extension is back
      {L"foto.", nullptr},
      {L"\u0418\u0432\u0430\u043d\u043e\u0432", nullptr},
      {L"\u05e9\u05dc\u05d5\u05dd", nullptr},
      {L"Cafe\u0301", nullptr},
      {L"\u0141\u00f3d\u017a", nullptr},
  };
  for (const auto& c : cases) {
    const std::string reason = WideToUtf8(TypedNameRefusal(c.typed));
    if (c.reason)
      EXPECT_NE(reason.find(c.reason), std::string::npos) << WideToUtf8(c.typed) << ": " << reason;
    else
      EXPECT_EQ(reason, "") << WideToUtf8(c.typed);
  }
  // The reason quotes the name as typed.
  EXPECT_NE(TypedNameRefusal(L"<U+0141>").find(L"\"<U+0141>\""), WideString::npos);
}

TEST(RenameNameRulesTest, NamesWithTheKeptExtension) {
  const struct {
    const wchar_t* name;
    bool refused;
  } cases[] = {
      {L".txt", true},    {L"..txt", true},   {L" .jpg", true}, {L"a.txt", false},
      {L"README", false}, {L".a.txt", false}, {L"...", true},   {L"\u0141.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!KeptNameRefusal(c.name).empty(), c.refused) << WideToUtf8(c.name);
}

}  // namespace
}  // namespace kelnor_test
