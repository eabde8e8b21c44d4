// Seeded random and mutated filter masks through the list filters' entry
// point (compile, then match every name): each ends in a result or in the
// mask error, never in a crash, another exception or a slow match.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "app/supermsk.h"

using namespace kelnor;

namespace {

using Clock = std::chrono::steady_clock;

// A guard against a hang, not a measure: a mask here takes a few
// milliseconds (the matcher's step budget bounds its work), and the bound
// stands thousands of times above that, above any busy machine's slowness.
// A mask that reaches it is a hang in the making (exponential backtracking,
// unbounded recursion). Speed itself is the benchmarks' business.
constexpr double kSlowSeconds = 30.0;

const std::vector<std::string> kSeedMasks = {
    "*.jpg", "kl?sen", "kl*sen*", "hem%", "foto#.jpg", "{xyz;abcd;123}", "{[3:09];-[2:09]}", "{a*;*0}",
    "{a{bc;de};fgh}", "<{jansen*;klaassen*}>", "[3:az]", "[1-2:09]", "[%:!.]", "[2:?ab]", "[I1-3:ab]c",
    "(1900;1999)", "(1;10;,)", "foto_(1;20;,).jpg", "|ab|c", "|[%:09]-|x", "x<a*>", "<*.tmp>.bak",
    "\\*", "a\\sb", "d:\\\\materiaal\\\\documenten*", "*\\\\documenten\\\\huwelijk*", "[E1-3:az][2:09]",
};

// Characters that mean something in a mask, and a few that do not.
const std::string kMaskAlphabet = "*?%#[](){}<>|;:!\\-.azAZ09 $Ie";
const std::string kTextAlphabet = "aab.jpg\\ 019-,;:*?[]{}<>|";

std::string RandomText(std::mt19937& rng, const std::string& alphabet, size_t maxLength) {
  std::string s(rng() % (maxLength + 1), ' ');
  for (char& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

std::string Mutate(std::mt19937& rng, std::string s) {
  const int edits = 1 + int(rng() % 4);
  for (int i = 0; i < edits; ++i) {
    const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 5) {
      case 0:  // insert a mask character
        s.insert(s.begin() + long(at), kMaskAlphabet[rng() % kMaskAlphabet.size()]);
        break;
      case 1:  // delete one
        if (at < s.size()) s.erase(at, 1);
        break;
      case 2:  // duplicate a slice, sometimes many times
        if (!s.empty()) {
          const size_t from = rng() % s.size();
          const std::string slice = s.substr(from, 1 + rng() % 6);
          const int times = rng() % 8 == 0 ? 50 + int(rng() % 200) : 1;
          std::string many;
          for (int t = 0; t < times; ++t) many += slice;
          s.insert(at, many);
        }
        break;
      case 3:  // replace one
        if (at < s.size()) s[at] = kMaskAlphabet[rng() % kMaskAlphabet.size()];
        break;
      default:  // any byte
        s.insert(s.begin() + long(at), char(rng() % 256));
        break;
    }
  }
  return s;
}

// Masks built to be hostile: deep nesting, long chains, nested negations.
std::string Hostile(std::mt19937& rng) {
  const int n = 1 + int(rng() % 3000);
  switch (rng() % 6) {
    case 0: return std::string(size_t(n), '*');
    case 1: return std::string(size_t(n), '{') + "a;b" + std::string(size_t(n), '}');
    case 2: return std::string(size_t(n % 300), '<') + "*a*" + std::string(size_t(n % 300), '>');
    case 3: {
      std::string m;
      for (int i = 0; i < n % 40; ++i) m += "*a";
      return m + "*b";
    }
    case 4: {
      std::string m;
      for (int i = 0; i < n % 60; ++i) m += "<|[*:a]|";
      return m;
    }
    default: return std::string(size_t(n), '(') + "1;2" + std::string(size_t(n), ')');
  }
}

// Compiles and matches as a list filter does; false when the mask was
// refused with the mask error, true otherwise. Other exceptions escape.
bool FilterNames(const std::string& mask, const std::vector<std::string>& names) {
  try {
    aWildcard list;
    CompileWildcardMask(list, EscapeMaskText(mask));
    FreeWildcardElements(list);
    for (const std::string& name : names) MatchWildcardMask(name, mask);
    return true;
  } catch (const EMaskError&) {
    return false;
  }
}

}  // namespace

TEST(FuzzMask, SeededMasksEndInAResultOrTheMaskError) {
  std::mt19937 rng(20261212);
  std::vector<std::string> names = {"", "a", "foto_1923.jpg", "c:\\materiaal\\documenten\\akte.pdf",
                                    std::string(120, 'a'), std::string(60, 'a') + "b"};
  for (int i = 0; i < 6; ++i) names.push_back(RandomText(rng, kTextAlphabet, 100));
  int refused = 0, runs = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string mask;
    switch (round % 3) {
      case 0: mask = Mutate(rng, kSeedMasks[rng() % kSeedMasks.size()]); break;
      case 1: mask = RandomText(rng, kMaskAlphabet, 40); break;
      default: mask = round % 30 == 2 ? Hostile(rng) : Mutate(rng, RandomText(rng, kMaskAlphabet, 12)); break;
    }
    const auto start = Clock::now();
    bool matched = false;
    try {
      matched = FilterNames(mask, names);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "round " << round << ": " << e.what() << " for mask \"" << mask << "\"";
    } catch (...) {
      ADD_FAILURE() << "round " << round << ": an undocumented exception for mask \"" << mask << "\"";
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, kSlowSeconds) << "round " << round << ": slow mask \"" << mask.substr(0, 200) << "\"";
    if (!matched) ++refused;
    ++runs;
  }
  EXPECT_EQ(runs, 2000);
  EXPECT_GT(refused, 0);  // the hostile ones
}

// A text with every character escaped is a literal: it matches itself and
// nothing longer, whatever mask characters it holds.
TEST(FuzzMask, EscapedTextsMatchThemselves) {
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    const std::string text = RandomText(rng, kMaskAlphabet + kTextAlphabet, 30);
    std::string mask;
    for (char c : text) mask += std::string("\\") + c;
    ASSERT_TRUE(MatchWildcardMask(text, mask)) << mask;
    ASSERT_FALSE(MatchWildcardMask(text + "x", mask)) << mask;
  }
}

// The cases of the hostile-input report, as the filters met them.
TEST(FuzzMask, ReportedCasesFinish) {
  EXPECT_FALSE(MatchWildcardMask(std::string(100, 'a'), "*a*a*a*a*a*a*b"));
  EXPECT_FALSE(FilterNames(std::string(7000, '*'), {"abc"}));
  EXPECT_FALSE(FilterNames(std::string(8000, '{') + "a" + std::string(8000, '}'), {"a"}));
  const auto start = Clock::now();
  FilterNames(std::string(200, '<') + "*a*" + std::string(200, '>'), {std::string(100, 'b')});
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kSlowSeconds);
}
