// Redundant separators of a menu item's sub-items: which lines RethinkLines
// hides, and that a hidden line shows again once it separates something.
#include <gtest/gtest.h>

#include <string>

#include "framework/ui/Menus.h"

using namespace kelnor;

namespace {

// Builds sub-items from a pattern: 'a'..'z' an item, '-' a line, 'x' an
// item that is not Visible; answers the pattern of what shows afterwards.
struct Lines {
  explicit Lines(const std::string& pattern) {
    for (char ch : pattern) {
      auto* item = new TMenuItem(nullptr);
      item->SetCaption(ch == '-' ? AnsiString("-") : AnsiString(1, ch));
      if (ch == 'x') item->SetVisible(false);
      root.Add(item);
    }
  }
  std::string Shown() const {
    std::string s;
    for (int i = 0; i < root.Count(); ++i) {
      TMenuItem* item = root.Items(i);
      if (item->Visible() && !item->LineReduced()) s += item->Caption();
    }
    return s;
  }
  TMenuItem root;
};

TEST(MenuLinesTest, RedundantSeparatorsAreHidden) {
  struct Case {
    const char* pattern;
    const char* shown;
    bool changed;
  } cases[] = {
      {"a-b", "a-b", false},     // a needed line stays
      {"-a-b-", "a-b", true},    // leading and trailing lines go
      {"a--b", "a-b", true},     // a run keeps its first line
      {"a-x-b", "a-b", true},    // lines around a hidden item form a run
      {"a-x", "a", true},        // a line before hidden items only ends the menu
      {"--", "", true},          // nothing to separate
      {"", "", false},
      {"ab", "ab", false},
  };
  for (const Case& c : cases) {
    Lines lines(c.pattern);
    EXPECT_EQ(lines.root.RethinkLines(), c.changed) << c.pattern;
    EXPECT_EQ(lines.Shown(), c.shown) << c.pattern;
    // A second pass changes nothing.
    EXPECT_FALSE(lines.root.RethinkLines()) << c.pattern;
  }
}

TEST(MenuLinesTest, AHiddenLineShowsAgainWhenItSeparatesSomething) {
  Lines lines("a-x");
  lines.root.RethinkLines();
  ASSERT_EQ(lines.Shown(), "a");
  lines.root.Items(2)->SetVisible(true);
  EXPECT_TRUE(lines.root.RethinkLines());
  EXPECT_EQ(lines.Shown(), "a-x");
  // A line the program hid stays hidden.
  lines.root.Items(1)->SetVisible(false);
  lines.root.RethinkLines();
  EXPECT_EQ(lines.Shown(), "ax");
}

TEST(MenuLinesTest, AMenuToldNotToReduceShowsItsLinesAgain) {
  TPopupMenu menu(nullptr);
  EXPECT_EQ(menu.AutoLineReduction(), maAutomatic);
  auto* sub = new TMenuItem(nullptr);
  menu.Items()->Add(sub);
  auto* line = new TMenuItem(nullptr);
  line->SetCaption("-");
  sub->Add(line);
  sub->RethinkLines();
  ASSERT_TRUE(line->LineReduced());
  menu.SetAutoLineReduction(maManual);
  EXPECT_EQ(menu.AutoLineReduction(), maManual);
  EXPECT_FALSE(line->LineReduced());
}

}  // namespace
