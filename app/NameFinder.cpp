/*
 * Finds the names in the material list that fall in one category, builds a proposed name for each
 * and renames the chosen ones on disk. TNameFinder keeps the found entries and the proposals in
 * two lists whose rows match by number; TSpaceForm shows them in two virtual list boxes that ask
 * for their texts row by row. The steps run List, Propose, Rename, and each needs the result of
 * the one before. After an attempted rename the folder is scanned again and the form rebuilds both
 * lists. The text functions take names in which a character outside the code page stands as
 * "<U+hex>".
 */
#include "app/NameFinder.h"

#include <algorithm>

#include "app/ControlBuilders.h"
#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/ListRows.h"
#include "app/MarkerTools.h"
#include "app/MaterialScan.h"
#include "app/supermsk.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "support/StrMan.h"

namespace kelnor {

using build::Make;

KELNOR_IMPLEMENT(TSpaceForm, TForm)

namespace {

// The diacritics table: each letter of code page 1252 with its plain letter.
struct TDiacritic {
  unsigned char Letter;
  char Plain;
};
constexpr TDiacritic kDiacritics[] = {
    {0xC0, 'A'}, {0xC1, 'A'}, {0xC2, 'A'}, {0xC3, 'A'}, {0xC4, 'A'}, {0xC5, 'A'}, {0xC7, 'C'}, {0xC8, 'E'},
    {0xC9, 'E'}, {0xCA, 'E'}, {0xCB, 'E'}, {0xCC, 'I'}, {0xCD, 'I'}, {0xCE, 'I'}, {0xCF, 'I'}, {0xD1, 'N'},
    {0xD2, 'O'}, {0xD3, 'O'}, {0xD4, 'O'}, {0xD5, 'O'}, {0xD6, 'O'}, {0x8A, 'S'}, {0xD9, 'U'}, {0xDA, 'U'},
    {0xDB, 'U'}, {0xDC, 'U'}, {0xDD, 'Y'}, {0x9F, 'Y'}, {0x8E, 'Z'}, {0xE0, 'a'}, {0xE1, 'a'}, {0xE2, 'a'},
    {0xE3, 'a'}, {0xE4, 'a'}, {0xE5, 'a'}, {0xE7, 'c'}, {0xE8, 'e'}, {0xE9, 'e'}, {0xEA, 'e'}, {0xEB, 'e'},
    {0xEC, 'i'}, {0xED, 'i'}, {0xEE, 'i'}, {0xEF, 'i'}, {0xF1, 'n'}, {0xF2, 'o'}, {0xF3, 'o'}, {0xF4, 'o'},
    {0xF5, 'o'}, {0xF6, 'o'}, {0x9A, 's'}, {0xF9, 'u'}, {0xFA, 'u'}, {0xFB, 'u'}, {0xFC, 'u'}, {0xFD, 'y'},
    {0xFF, 'y'}, {0x9E, 'z'},
};
// Stops the build when a pair is lost or added by accident; a deliberate change of the table must
// change this number too.
static_assert(sizeof(kDiacritics) / sizeof(kDiacritics[0]) == 58);

// The plain letter of each code, 0 for letters outside the table.
struct TDiacriticMap {
  // Must be indexed with the byte cast to unsigned char: where char is signed, é (0xE9) is
  // negative and would read before the array.
  char Plain[256] = {};
  constexpr TDiacriticMap() {
    for (const TDiacritic& d : kDiacritics) Plain[d.Letter] = d.Plain;
  }
};
constexpr TDiacriticMap kDiacriticMap;

// The table's letters by their UTF-16 units: code page 1252 is Latin-1
// but for the five letters it keeps at 0x8A..0x9F.
wchar_t TableLetterUnit(unsigned char letter) {
  switch (letter) {
    case 0x8A: return 0x0160;  // Š
    case 0x8E: return 0x017D;  // Ž
    case 0x9A: return 0x0161;  // š
    case 0x9E: return 0x017E;  // ž
    case 0x9F: return 0x0178;  // Ÿ
    // The other letters of the table lie at 0xC0 or above, where code and unit are equal: 0xE9 is
    // U+00E9.
    default: return letter;
  }
}

// The plain letter of a table letter given as a UTF-16 unit, 0 for others.
char TablePlainOf(wchar_t c) {
  // Compares units, not bytes, so U+0160 matches the row of 0x8A and gives 'S'. kDiacriticMap
  // cannot be used here, as c may be larger than 255.
  for (const TDiacritic& d : kDiacritics)
    if (TableLetterUnit(d.Letter) == c) return d.Plain;
  return 0;
}

// Only A to Z are lower-cased; other capitals stay as they are. A
// character written "<U+hex>" stays as it is.
AnsiString LowerAsciiLetters(AnsiString s) {
  for (size_t i = 0; i < s.size(); ++i) {
    // Folding the U or the hex digits would alter the written form of the character. The skip
    // leaves i on the run's last character and the loop's own ++i moves past it: a run of 8 at
    // index 3 sets i to 10, then 11.
    if (const size_t skip = WideNameCharAt(s, i)) {
      i += skip - 1;
      continue;
    }
    if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
  }
  return s;
}

// The name without its characters written "<U+hex>": what the tests for
// capitals judge.
AnsiString CodePagePart(const AnsiString& name) {
  // The runs have to go because the U and the hex digits A to F in them would themselves count as
  // capitals. A name without such runs needs no copying by character.
  if (!HoldsWideName(name)) return name;
  AnsiString out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (const size_t skip = WideNameCharAt(name, i))
      i += skip - 1;
    else
      out.push_back(name[i]);
  }
  return out;
}

// A capital among the characters the code page lacks (Ζ, Ł), judged on the
// character itself; the code page's characters are the string manager's.
bool HasCapitalOutsideCodePage(const AnsiString& name) {
  WideString units;
  for (size_t i = 0; i < name.size(); ++i) {
    const size_t length = WideNameCharAt(name, i, &units);
    if (length == 0) continue;
    // A character of two units (a surrogate pair) is not judged and does not make the name count
    // as one with capitals.
    if (units.size() == 1 && IsCharUpperW(units[0])) return true;
    i += length - 1;
  }
  return false;
}

// Latin letters for the Greek letters (capitals from U+0386, small ones
// from U+03AC, each with and without accents), one letter or two.
const char* const kGreekCapitals[] = {
    "A", "", "E", "I", "I", "", "O", "", "Y", "O",                                        // U+0386..038F
    "i", "A", "V", "G", "D", "E", "Z", "I", "Th", "I", "K", "L", "M", "N", "X", "O",    // U+0390..039F
    "P", "R", "", "S", "T", "Y", "F", "Ch", "Ps", "O", "I", "Y"};                          // U+03A0..03AB
// Indexed by c - 0x03AC with one entry per code: U+03B8 is entry 12, "th". Leaving an entry out
// would shift the letters after it, so a code without a letter needs an empty string, as in the
// table of capitals.
const char* const kGreekSmall[] = {
    "a", "e", "i", "i", "y", "a", "v", "g", "d", "e", "z", "i", "th", "i", "k", "l",     // U+03AC..03BB
    "m", "n", "x", "o", "p", "r", "s", "s", "t", "y", "f", "ch", "ps", "o", "i", "y",    // U+03BC..03CB
    "o", "y", "o"};                                                                         // U+03CC..03CE

// The Latin letters of a Greek letter; empty for another character.
AnsiString GreekLatin(wchar_t c) {
  // The ranges must match the two tables exactly; they meet between U+03AB and U+03AC. An empty
  // entry, as for U+0387, gives the same answer as a code outside both, so IsGreekLetter says no
  // to it.
  if (c >= 0x0386 && c <= 0x03AB) return kGreekCapitals[c - 0x0386];
  if (c >= 0x03AC && c <= 0x03CE) return kGreekSmall[c - 0x03AC];
  return AnsiString();
}

// The plain upsilon and the one with an acute accent, capital and small. An upsilon with diaeresis
// (U+03CB) is not among them, so after an omicron it stays a sound of its own: "oy", not "ou".
bool IsGreekUpsilon(wchar_t c) { return c == 0x03A5 || c == 0x03C5 || c == 0x038E || c == 0x03CD; }

// The accents Unicode writes as separate marks after their letter.
bool IsCombiningAccent(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// A letter of the Latin script (the blocks of Latin letters with and
// without accents).
bool IsLatinLetter(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
  // The multiplication sign (U+00D7) and the division sign (U+00F7) lie in the middle of this
  // block but are no letters.
  if (c >= 0x00C0 && c <= 0x024F) return c != 0x00D7 && c != 0x00F7;
  return (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0x2C60 && c <= 0x2C7F) || (c >= 0xA720 && c <= 0xA7FF);
}

bool IsGreekLetter(wchar_t c) { return !GreekLatin(c).empty(); }

// True when the code page writes the character itself.
bool InCodePage(wchar_t c) {
  char bytes[8];
  int count = 0;
  return CodePageBytes(c, bytes, count);
}

// The plain form of one Latin letter: a letter of the table as the table
// says; another letter of the code page (Æ, ø, ß) as it is; a letter the
// code page lacks as its base letter (ő as o), else as the code page's
// nearest letter (Ł as L), else as it is.
WideString PlainLatin(wchar_t c) {
  // The table has to be asked before the code page: on code page 1252 é passes the next test as
  // well and would be returned with its accent.
  if (const char plain = TablePlainOf(c)) return WideString(1, static_cast<wchar_t>(plain));
  if (InCodePage(c)) return WideString(1, c);
  // ő (U+0151) falls apart into o and U+030B. The rest must consist of accents alone, and the base
  // letter then goes through the same rules again, so ǿ becomes ø and stops there when the code
  // page holds ø.
  const WideString parts = DecomposedText(WideString(1, c));
  if (parts.size() > 1 && IsLatinLetter(parts[0]) && std::all_of(parts.begin() + 1, parts.end(), IsCombiningAccent))
    return PlainLatin(parts[0]);
  char nearest[8];
  BOOL usedDefault = FALSE;
  // With flags 0 Windows may choose a best-fitting letter instead of failing. usedDefault tells
  // such a letter from the default character that stands for "no match", which must not end up in
  // a name.
  const int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, nearest, sizeof nearest, nullptr, &usedDefault);
  if (n == 1 && !usedDefault && IsCharAlphaNumericA(nearest[0])) {
    // The nearest letter may carry an accent itself, so it passes through the table once more.
    // Without an entry it is turned back from its byte into its UTF-16 unit.
    if (const char plain = kDiacriticMap.Plain[static_cast<unsigned char>(nearest[0])])
      return WideString(1, static_cast<wchar_t>(plain));
    return AnsiToWide(AnsiString(1, nearest[0]));
  }
  return WideString(1, c);
}

// The name with its diacritics gone: each letter with the accents that
// follow it (in composed form) is one unit. A Latin letter becomes its
// plain letter and loses the accents it still has; a Greek letter becomes
// its Latin letters (omicron upsilon as "ou"); every other character, the
// letters of other scripts with their own marks included, stays as written.
WideString PlainName(const WideString& name) {
  WideString out;
  out.reserve(name.size());
  // At the top of the loop i stands at the start of a unit and end is moved past it, so a
  // character is handled once. An accent at the very start of the name has no letter before it and
  // forms a unit of its own.
  size_t i = 0;
  while (i < name.size()) {
    // The unit: one character (a surrogate pair whole) and its accents.
    size_t end = i + 1;
    if (name[i] >= 0xD800 && name[i] <= 0xDBFF && end < name.size() && name[end] >= 0xDC00 && name[end] <= 0xDFFF)
      ++end;
    while (end < name.size() && IsCombiningAccent(name[end])) ++end;
    const WideString unit = name.substr(i, end - i);
    // An e followed by U+0301 composes to é, which the table then turns into e. Accents that do
    // not compose remain behind composed[0] and are dropped for Latin and Greek letters, as only
    // base is used there. For a surrogate pair base is its first half, which is neither Latin nor
    // Greek, so the pair is copied whole.
    const WideString composed = ComposedText(unit);
    const wchar_t base = composed[0];
    if (IsLatinLetter(base)) {
      out += PlainLatin(base);
    } else if (IsGreekLetter(base)) {
      AnsiString latin = GreekLatin(base);
      // Omicron upsilon reads as "ou", accents or not.
      if ((base == 0x039F || base == 0x03BF || base == 0x038C || base == 0x03CC) && end < name.size()) {
        // Cuts the next unit in the same way as above. The size test before it guarantees at least
        // one character, so following[0] exists.
        size_t next = end + 1;
        while (next < name.size() && IsCombiningAccent(name[next])) ++next;
        const WideString following = ComposedText(name.substr(end, next - end));
        if (IsGreekUpsilon(following[0])) {
          // The added letter takes the case of the upsilon: ΟΥ gives "OU", Ου gives "Ou". Moving
          // end past the upsilon keeps it from being written a second time as "Y" or "y".
          latin += following[0] == 0x03A5 || following[0] == 0x038E ? "U" : "u";
          end = next;
        }
      }
      out += AnsiToWide(latin);
    } else {
      // Copies the unit as it was written, not its composed form; otherwise HasDiacritics would
      // see a difference in a name that has nothing to replace.
      out += unit;
    }
    i = end;
  }
  return out;
}

// Keeps the backslash, so this part and the name after it put together give the entry back: "map\a
// b.jpg" gives "map\". An entry without a backslash gives an empty text.
AnsiString FolderPart(const AnsiString& entry) {
  const size_t cut = entry.rfind('\\');
  return cut == AnsiString::npos ? AnsiString() : entry.substr(0, cut + 1);
}

const char* const kRenameTitle = "hernoemen bestanden met diakrieten";
const int kMaxReportedFailures = 20;

}  // namespace

// Keeps the first of a run of c and drops the rest: with '_', "a___b_c" becomes "a_b_c". Runs of
// other characters stay.
AnsiString CollapseRuns(const AnsiString& text, char c) {
  AnsiString out;
  out.reserve(text.size());
  bool previous = false;
  for (char ch : text) {
    const bool is = ch == c;
    if (!(is && previous)) out.push_back(ch);
    previous = is;
  }
  return out;
}

// Defined through the replacement itself, so the search and the proposal cannot disagree. A name
// whose only special letter is an Æ of the code page is therefore not found, while one with a
// Greek letter written as "<U+hex>" is, since that letter would become Latin.
bool HasDiacritics(const AnsiString& name) { return ReplaceDiacritics(name) != name; }

AnsiString ReplaceDiacritics(const AnsiString& name) {
  // A name of the code page alone: the table does it byte by byte.
  if (!HoldsWideName(name)) {
    AnsiString out = name;
    for (char& c : out)
      if (const char plain = kDiacriticMap.Plain[static_cast<unsigned char>(c)]) c = plain;
    return out;
  }
  // A name with written-out characters is worked on in UTF-16, where a letter and the accents
  // after it can be judged together, and then turned back into a path text.
  return PathTextOf(PlainName(WidePathOf(name)));
}

bool NameInCategory(const AnsiString& name, int category) {
  switch (category) {
    case ncSpaces: return name.find(' ') != AnsiString::npos;
    case ncDiacritics: return HasDiacritics(name);
    case ncCapitals:
      // Two tests are needed: the written-out characters are cut away for the string manager and
      // then judged by themselves on the whole name.
      return GlobalStringManager()->HasUpperCase(CodePagePart(name)) || HasCapitalOutsideCodePage(name);
    case ncCapitalExt: {
      const AnsiString ext = ExtractFileExt(name);
      return GlobalStringManager()->HasUpperCase(CodePagePart(ext)) || HasCapitalOutsideCodePage(ext);
    }
    // Only A to Z decide here, so a name without letters, such as "01.jpg", counts as well.
    case ncLowerOnly: return LowerAsciiLetters(name) == name;
    default: return false;
  }
}

AnsiString ProposeName(const AnsiString& name, int category, int replacement) {
  switch (category) {
    case ncSpaces: {
      static const char* const kReplacement[] = {"", "_", "-"};
      static const char kCollapsed[] = {' ', '_', '-'};
      // The number comes from the combo box and indexes both arrays, so the rc values must run 0,
      // 1, 2 in the order of the array rows. A number out of range, such as -1 for no choice,
      // falls back to the underscore.
      const int r = replacement >= rcEmpty && replacement <= rcDash ? replacement : rcUnderscore;
      AnsiString n = ReplaceAll(TrimControlChars(name), " ", kReplacement[r]);
      // Has to follow the replacement, since that is what makes the runs: with the dash "a - b"
      // first becomes "a---b" and then "a-b". With the empty replacement no space is left to
      // collapse.
      n = CollapseRuns(n, kCollapsed[r]);
      // A space just before the extension would leave a loose underscore: "a b .jpg" becomes
      // "a_b_.jpg" and here "a_b.jpg". A dash before the dot is kept.
      return ReplaceAll(n, "_.", ".");
    }
    // May give the name back unchanged, for instance when É is its only capital; the row stays in
    // the list and Rename passes over it.
    case ncCapitals: return LowerAsciiLetters(name);
    case ncDiacritics: return ReplaceDiacritics(name);
    // The part before the extension keeps its capitals: "Foto.JPG" becomes "Foto.jpg".
    case ncCapitalExt: return FileNameWithoutExt(name) + LowerAsciiLetters(ExtractFileExt(name));
    default: return name;
  }
}

// The texts begin with a space because the caller puts the number of found entries in front.
AnsiString CategoryCountText(int category) {
  switch (category) {
    case ncSpaces: return " bestanden met spaties";
    case ncDiacritics: return " bestanden met diakrieten";
    case ncCapitals: return " bestanden met hoofdletters";
    case ncCapitalExt: return " extensies met hoofdletters";
    case ncLowerOnly: return " bestanden alleen in kleine letters";
    default: return AnsiString();
  }
}

// ncLowerOnly has no caption here, because no proposals are made for that category.
AnsiString ProposalButtonCaption(int category) {
  switch (category) {
    case ncSpaces: return "Maak voorstel hernoemen bestanden met spaties";
    case ncCapitals: return "Maak voorstel hernoemen bestanden met hoofdletters";
    case ncDiacritics: return "Maak voorstel hernoemen bestanden met diakrieten";
    case ncCapitalExt: return "Maak voorstel hernoemen extensies met kleine letters";
    default: return AnsiString();
  }
}

AnsiString ProposalHeaderText(int category) {
  switch (category) {
    case ncSpaces: return "voorstel spaties";
    case ncCapitals: return "voorstel hoofdletters";
    case ncDiacritics: return "voorstel diakrieten";
    case ncCapitalExt: return "voorstel extensie met kleine letters";
    default: return AnsiString();
  }
}

// ---- TNameFinder ------------------------------------------------------------------

TNameFinder::TNameFinder(TKelnorState& state)
    : S(state), found_(std::make_unique<TStringList>()), proposals_(std::make_unique<TStringList>()) {}

// The category of lower-case names is a listing only. The rename button, Propose and the
// rebuilding after a rename all depend on this answer.
bool TNameFinder::CanPropose() const {
  return found_->Count() > 0 && category_ != ncNone && category_ != ncLowerOnly;
}

void TNameFinder::ScanOnce() {
  if (S.MaterialScanned || scanTried_) return;
  // Set before the scan, not after it: the form calls this at each activation, and a scan that
  // failed must not start again every time.
  scanTried_ = true;
  if (OnScan)
    OnScan();
  else
    ReloadMatFolder(S);
}

void TNameFinder::List(int category) {
  found_->Clear();
  // The proposals belong to the found entries by row number, so they cannot outlive a new search.
  proposals_->Clear();
  category_ = category;
  TStrings* files = S.MaterialFileList.get();
  TUpdateGuard update(found_.get());
  for (int i = 0; i < files->Count(); ++i) {
    const AnsiString& e = files->Get(i);
    // The category is judged on the file name alone, so a space in a folder name does not count.
    // The whole entry is stored, because the path is needed for renaming.
    if (NameInCategory(NameAfterLastBackslash(e), category)) found_->Add(e);
  }
}

void TNameFinder::Propose(int replacement) {
  proposals_->Clear();
  if (!CanPropose()) return;
  TUpdateGuard update(proposals_.get());
  for (int i = 0; i < found_->Count(); ++i) {
    const AnsiString e = found_->Get(i);
    // A proposal is added for every found entry, also when it equals the old name; skipping one
    // would shift the rows after it against found_. The folder part is taken over unchanged.
    proposals_->Add(FolderPart(e) + ProposeName(NameAfterLastBackslash(e), category_, replacement));
  }
}

// The scan keeps paths without their first three characters: the drive of
// the material folder itself, whatever another listing left behind.
AnsiString TNameFinder::Drive() const { return Copy(S.MaterialFolder, 1, 3); }
// With the material folder "D:\Foto\" the entry "Foto\a b.jpg" becomes "D:\Foto\a b.jpg".
AnsiString TNameFinder::FoundPath(int i) const { return Drive() + found_->Get(i); }
AnsiString TNameFinder::ProposalPath(int i) const { return Drive() + proposals_->Get(i); }

// Checks the conditions, asks for consent and then handles the rows one by one; a file that fails
// does not stop the others. Ran stays false when nothing was started. Attempted counts the rows
// whose name really changes, and equals Renamed plus the number of failures. The finder's own two
// lists still hold the old names afterwards, so the caller must call List again.
TNameRenameRun TNameFinder::Rename(const std::vector<int>& rows, bool proposeEnabled) {
  TNameRenameRun run;
  if (proposals_->Count() == 0 || !proposeEnabled) {
    KelnorMessage("Klik aub op de hernoem-knop", kmInformation);
    return run;
  }
  if (rows.empty()) {
    KelnorMessage("AUB een of meer bestandsnamen selecteren", kmInformation);
    return run;
  }
  const AnsiString question =
      "Weet u zeker dat u de bestanden wilt hernoemen?\r\n(deze actie kan niet ongedaan worden gemaakt)";
  if (Seams().MessageBox(GetActiveWindow(), question, kRenameTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return run;
  run.Ran = true;
  for (int n : rows) {
    // A row number must exist in both lists, as the old and the new path are looked up with the
    // same number.
    if (n < 0 || n >= found_->Count() || n >= proposals_->Count()) continue;
    const AnsiString oldPath = FoundPath(n);
    const AnsiString newPath = ProposalPath(n);
    if (newPath == oldPath) continue;  // nothing to change (É stays É)
    ++run.Attempted;
    // Stays empty on success; any text in it makes the row a failure and is shown to the user.
    AnsiString reason;
    try {
      const AnsiString newName = NameAfterLastBackslash(newPath);
      // A new path that differs only in case skips the test for an existing file: on Windows
      // FileExists("foto.jpg") finds "Foto.JPG" itself, and a change of capitals would be refused
      // as a name already taken.
      if (!AcceptableFileName(newName))
        reason = "ongeldige naam";
      else if (!FileExists(oldPath))
        reason = "bestand niet gevonden";
      else if (!AnsiSameText(oldPath, newPath) && (FileExists(newPath) || DirectoryExists(newPath)))
        reason = "de nieuwe naam bestaat al";
      else
        RenameMaterialFile(oldPath, newPath, reason);  // a refusal says why
    } catch (const Exception& e) {
      reason = e.Message();
    } catch (...) {
      reason = "onbekende fout";
    }
    if (reason.empty())
      ++run.Renamed;
    else
      run.Failures.push_back({n, oldPath, newPath, reason});
  }
  if (!run.Failures.empty()) {
    AnsiString text = "Er is een fout ontstaan bij het hernoemen van " + IntToStr(run.Failures.size()) + " van de " +
                      IntToStr(run.Attempted) + " bestanden; deze houden hun naam:";
    int shown = 0;
    for (const auto& f : run.Failures) {
      // Keeps the message short: with 23 failures the first 20 are written out, and the 21st pass
      // adds "... en nog 3" and ends the loop. With exactly 20 that line does not appear.
      if (shown++ == kMaxReportedFailures) {
        text += "\r\n... en nog " + IntToStr(run.Failures.size() - kMaxReportedFailures);
        break;
      }
      text += "\r\n" + f.OldPath + "  ->  " + NameAfterLastBackslash(f.NewPath) + "  (" + f.Reason + ")";
    }
    KelnorMessage(text, kmError);
  }
  // Scans anew even when each attempt failed, but not when the chosen names were all unchanged,
  // because then nothing on disk was touched.
  if (run.Attempted > 0) {
    if (OnReload)
      OnReload();
    else
      ReloadMatFolder(S);
  }
  return run;
}

// ---- TSpaceForm -----------------------------------------------------------------

TSpaceForm::TSpaceForm(TComponent* owner, TKelnorState& state)
    : TForm(owner), S(state), finder_(std::make_unique<TNameFinder>(state)) {
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  SetClientSize(1004, 560);

  Menu1 = new TMainMenu(this);
  auto* mnBestand = new TMenuItem(this);
  mnBestand->SetCaption("&Bestand");
  Menu1->Items()->Add(mnBestand);
  auto* SbItem1 = new TMenuItem(this);
  SbItem1->SetCaption("OK sluit venster");
  SbItem1->OnClick = TNotifyEvent(this, &TSpaceForm::SbItem1Click);
  mnBestand->Add(SbItem1);
  SetMenu(Menu1);

  ClientPanel = new TSbPanel(this);
  ClientPanel->SetParent(this);
  ClientPanel->SetAlign(alClient);
  TWinControl* p = ClientPanel;

  // Left list: the awkward names.
  SbLabel4 = Make<TSbLabel>(this, p, 8, 6, 330, 16);
  lbPad = Make<TSbLabel>(this, p, 8, 24, 330, 16);
  // Both lists are virtual: the form sets only a number of rows, and the text of a row is fetched
  // when it is needed. Only the right one allows several rows, as those are the files to rename.
  auto listBox = [&](int x, bool multi) {
    auto* b = new TListBox(this);
    b->SetParent(p);
    b->SetBounds(x, 86, 330, 420);
    b->SetStyle(lbVirtualOwnerDraw);
    b->SetItemHeight(16);
    b->SetMultiSelect(multi);
    b->SetExtendedSelect(multi);
    b->OnDrawItem = TDrawItemEvent(this, &TSpaceForm::ListBox1DrawItem);
    b->OnDblClick = TNotifyEvent(this, &TSpaceForm::ListBoxDblClick);
    return b;
  };
  ListBox1 = listBox(8, false);
  ListBox1->OnData = TLBGetDataEvent(this, &TSpaceForm::ListBox1Data);
  ListBox1->OnClick = TNotifyEvent(this, &TSpaceForm::ListBox1Click);

  // Right list: the proposals.
  SbLabel1 = Make<TSbLabel>(this, p, 346, 6, 330, 16, "...");
  lbPad1 = Make<TSbLabel>(this, p, 346, 24, 330, 16);
  kwdMemo1 = new TPathListMemo(this);
  kwdMemo1->SetParent(p);
  kwdMemo1->SetBounds(346, 44, 330, 38);
  kwdMemo1->SetReadOnly(true);
  kwdMemo1->SetWordWrap(false);
  kwdMemo1->SetMaxLines(2);  // the found name and the proposal
  kwdMemo1->SetClipboardCommands(caCopy | caPaste);
  kwdMemo1->SetHint("klik om te verbergen");
  kwdMemo1->SetShowHint(true);
  kwdMemo1->SetVisible(false);
  kwdMemo1->OnClick = TNotifyEvent(this, &TSpaceForm::kwdMemo1Click);
  ListBox2 = listBox(346, true);
  ListBox2->OnData = TLBGetDataEvent(this, &TSpaceForm::ListBox2Data);
  ListBox2->OnClick = TNotifyEvent(this, &TSpaceForm::ListBox2Click);
  ListBox2->OnKeyUp = TKeyEvent(this, &TSpaceForm::ListBox2KeyUp);

  // Right-hand panel: the categories and the commands.
  Make<TSbLabel>(this, p, 688, 6, 308, 16, "Vind bestanden met");
  // Button points to the form's own field, so that the loop below can fill it. Tag is the
  // category, which VindAfwijkingen reads back from the pressed button.
  struct Category {
    TSbSpeedButton** Button;
    int Tag;
    const char* Caption;
    const char* Hint;
  };
  const Category categories[] = {
      {&BtnSpaties, ncSpaces, "Spaties", "vind bestandsnamen met spaties"},
      {&BtnDiakrieten, ncDiacritics, "Diakrieten", "vind bestandsnamen met diakrieten"},
      {&BtnHoofdletters, ncCapitals, "Hoofdletters", "vind bestandsnamen met hoofdletters"},
      {&BtnExtensies, ncCapitalExt, "Extensies met hoofdletters ", "vind extensies met hoofdletters"},
      {&BtnKleineLetters, ncLowerOnly, "Alleen in kleine letters", "alleen bestanden in kleine letters"},
  };
  // With steps of 30 the fifth button ends at 26 + 4 * 30 + 26 = 172, just above the frame at 182;
  // one more button needs the controls below moved down.
  int y = 26;
  for (const Category& c : categories) {
    auto* b = Make<TSbSpeedButton>(this, p, 688, y, 308, 26, c.Caption);
    b->SetTag(c.Tag);
    b->SetHint(AnsiToWide(c.Hint));
    b->SetShowHint(true);
    b->OnClick = TNotifyEvent(this, &TSpaceForm::VindAfwijkingen);
    *c.Button = b;
    y += 30;
  }

  VervangFrame = Make<TSbPanel>(this, p, 688, 182, 308, 70);
  lbVervangteken = Make<TSbLabel>(this, VervangFrame, 6, 6, 188, 16, "Vervangteken voor spatie:");
  cboxVervangteken = Make<TSbComboBox>(this, VervangFrame, 6, 24, 60, 21);
  cboxVervangteken->SetStyle(csDropDownList);
  // The order must match the arrays in ProposeName and kNames in cboxVervangtekenClick, since the
  // item's index is passed on as the choice.
  for (const wchar_t* item : {L"", L"_", L"-"}) cboxVervangteken->Items()->Add(item);
  // The same choice as the caption lbNaam starts with below and the one ProposeName falls back to.
  cboxVervangteken->SetItemIndex(1);
  cboxVervangteken->OnChange = TNotifyEvent(this, &TSpaceForm::cboxVervangtekenClick);
  lbNaam = Make<TSbLabel>(this, VervangFrame, 74, 27, 120, 16, "underscore");
  VervangFrame->SetVisible(false);

  BtnRename = Make<TSbButton>(this, p, 688, 262, 308, 32);
  BtnRename->OnClick = TNotifyEvent(this, &TSpaceForm::BtnRenameClick);
  BtnAccoord = Make<TSbButton>(this, p, 688, 302, 308, 28, "Accoord en voeruit");
  BtnAccoord->OnClick = TNotifyEvent(this, &TSpaceForm::BtnAccoordClick);
  BtnOk = Make<TSbButton>(this, p, 688, 478, 308, 28, " OK sluit venster");
  BtnOk->SetModalResult(mrOk);

  OnActivate = TNotifyEvent(this, &TSpaceForm::FormActivate);
  OnClose = TCloseEvent(this, &TSpaceForm::FormClose);
  FormCreate(this);
}

// Called while the form is still whole: finder_ is freed after this body and the base class is
// torn down last.
TSpaceForm::~TSpaceForm() { Destroying(); }

void TSpaceForm::FormCreate(TObject*) { SetCaption("Kelnor 2.20"); }

void TSpaceForm::FormActivate(TObject*) {
  // The scan waits for the activation because ShowNameFinder sets OnScan after the form is made.
  // It comes before the caption, which shows the number of files scanned.
  finder_->ScanOnce();
  SetCaption(WidePathOf("Kelnor 2.20 - " + IntToStr(S.MaterialFileList->Count()) + " bestanden uit materiaalmap  " +
                        S.MaterialFolder + "  te onderzoeken"));
}

void TSpaceForm::FormClose(TObject*, TCloseAction&) {
  // The rows go before the lists are emptied, so the boxes do not announce rows the finder no
  // longer has.
  ListBox1->SetCount(0);
  ListBox2->SetCount(0);
  finder_->FoundList()->Clear();
  finder_->ProposalList()->Clear();
}

void TSpaceForm::UpdateActions() {
  TForm::UpdateActions();
  IdleUpdate();
}

void TSpaceForm::IdleUpdate() {
  if (TearingDown()) return;
  // Without a scan the whole panel is disabled, its OK button included; the menu with its closing
  // item is not part of the panel.
  ClientPanel->SetEnabled(S.MaterialScanned);
  BtnRename->SetEnabled(ListBox1->Count() > 0 && finder_->CanPropose());
  VervangFrame->SetVisible(finder_->SpaceCategory() == ncSpaces);
  for (TSbSpeedButton* b : {BtnSpaties, BtnDiakrieten, BtnHoofdletters, BtnKleineLetters})
    b->SetChecked(b->Tag() == finder_->SpaceCategory());
}

TSbSpeedButton* TSpaceForm::CategoryButton(int category) const {
  for (TSbSpeedButton* b : {BtnSpaties, BtnDiakrieten, BtnHoofdletters, BtnExtensies, BtnKleineLetters})
    if (b->Tag() == category) return b;
  return nullptr;
}

// Sets the horizontal scroll width of a box to its widest name plus 5 pixels. The names have to be
// measured here because a virtual box does not hold its texts. A box without a window yet is
// passed over.
void TSpaceForm::SetExtent(TListBox* box, TStrings* list) {
  if (!box->HandleAllocated()) return;
  HDC dc = GetDC(box->Handle());
  // A fresh device context does not carry the font of the box, and measuring without it would give
  // the wrong width. No font in the answer means the box uses the system font, which the context
  // already has.
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(box->Handle(), WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  int widest = 0;
  for (int i = 0; i < list->Count(); ++i) {
    const WideString name = WidePathOf(NameAfterLastBackslash(list->Get(i)));
    SIZE size{};
    GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  // The context must get its own font back before it is released.
  if (old) SelectObject(dc, old);
  ReleaseDC(box->Handle(), dc);
  box->SetScrollWidth(widest + 5);
}

// Serves the five category buttons, and BtnAccoordClick calls it to search again after a rename.
// The button's tag decides the category. The right list is emptied as well, because List drops the
// proposals.
void TSpaceForm::VindAfwijkingen(TObject* sender) {
  auto* button = dynamic_cast<TSbSpeedButton*>(sender);
  if (!button) return;
  try {
    for (TSbSpeedButton* b : {BtnSpaties, BtnDiakrieten, BtnHoofdletters, BtnExtensies, BtnKleineLetters})
      b->SetChecked(false);
    button->SetChecked(true);
    const int category = button->Tag();
    finder_->List(category);
    kwdMemo1->SetVisible(false);
    ListBox1->SetCount(finder_->FoundList()->Count());
    SbLabel4->SetCaption(AnsiToWide(IntToStr(finder_->FoundList()->Count()) + CategoryCountText(category)));
    ListBox2->SetCount(0);
    SbLabel1->SetCaption(L"...");
    lbPad1->SetCaption(L"");
    // For the lower-case category the button keeps its last caption; IdleUpdate disables it, as
    // CanPropose is then false.
    if (category != ncLowerOnly) {
      BtnRename->SetCaption(AnsiToWide(ProposalButtonCaption(category)));
      BtnRename->SetTag(category);
    }
    SetExtent(ListBox1, finder_->FoundList());
    leftRow_ = rightRow_ = -1;
    if (ListBox1->Count() > 0) {
      ListBox1->SetItemIndex(0);
      leftRow_ = 0;
    }
  } catch (const Exception&) {
    // The lists show what was computed.
  }
}

// Fills the right list with proposals and touches no file; the renaming is done by
// BtnAccoordClick. The change of the replacement character and the refresh after a rename come
// through here too.
void TSpaceForm::BtnRenameClick(TObject*) {
  if (ListBox1->Count() == 0) return;
  TCursor oldCursor = crDefault;
  if (Screen) oldCursor = Screen->Cursor();
  if (Screen) Screen->SetCursor(crHourGlass);
  auto restore = ScopeExit([&] {
    if (Screen) Screen->SetCursor(oldCursor);
  });
  // Emptied first, because Propose clears the list these rows are read from.
  ListBox2->SetCount(0);
  finder_->Propose(cboxVervangteken->ItemIndex());
  SbLabel1->SetCaption(AnsiToWide(ProposalHeaderText(finder_->SpaceCategory())));
  ShowRows();
}

void TSpaceForm::ShowRows() {
  ListBox2->SetCount(finder_->ProposalList()->Count());
  SetExtent(ListBox2, finder_->ProposalList());
  // The remembered row belonged to the previous proposals.
  rightRow_ = -1;
}

std::vector<int> TSpaceForm::SelectedProposalRows() {
  std::vector<int> rows;
  for (int i = 0; i < ListBox2->Count(); ++i)
    if (ListBox2->Selected(i)) rows.push_back(i);
  return rows;
}

void TSpaceForm::BtnAccoordClick(TObject*) {
  // Noted before the rename, together with the category, so that the same search and proposals can
  // be made again afterwards.
  const bool hadProposals = finder_->HasProposals();
  const int category = finder_->SpaceCategory();
  // The button's state is set when the program is idle and may lag behind the lists, so CanPropose
  // is asked as well.
  lastRun_ = finder_->Rename(SelectedProposalRows(), BtnRename->Enabled() && finder_->CanPropose());
  if (!lastRun_.Ran || lastRun_.Attempted == 0) return;
  // The rows that kept their names stay listed and selected, so the user
  // sees them and can try again; the renamed ones are gone after the scan.
  if (TSbSpeedButton* b = CategoryButton(category)) VindAfwijkingen(b);
  if (hadProposals && finder_->CanPropose()) {
    BtnRenameClick(BtnRename);
    for (const auto& f : lastRun_.Failures) {
      // OldPath starts with the drive, which the entries lack: "D:\Foto\a b.jpg" is looked up as
      // "Foto\a b.jpg". The row in the found list is also the row of its proposal. IndexOf gives
      // -1 when the entry is no longer listed.
      const int row = finder_->FoundList()->IndexOf(f.OldPath.substr(finder_->Drive().size()));
      if (row >= 0 && row < ListBox2->Count()) ListBox2->SetSelected(row, true);
    }
  }
}

void TSpaceForm::cboxVervangtekenClick(TObject*) {
  static const wchar_t* const kNames[] = {L"leeg", L"underscore", L"streepje"};
  const int i = cboxVervangteken->ItemIndex();
  if (i >= 0 && i <= 2) lbNaam->SetCaption(kNames[i]);
  // Proposals on show were made with the previous character and are made anew; without proposals
  // only the label changes.
  if (ListBox2->Count() > 0) BtnRenameClick(BtnRename);
}

void TSpaceForm::ListBox1Data(TWinControl*, int index, AnsiString& data) {
  if (index < 0 || index >= finder_->FoundList()->Count()) return;
  const AnsiString e = finder_->FoundList()->Get(index);
  data = NameAfterLastBackslash(e);
  // Besides giving the text this sets the path label, so the label follows the row asked for last.
  lbPad->SetCaption(WidePathOf("pad: " + finder_->Drive() + FolderPart(e)));
}

void TSpaceForm::ListBox2Data(TWinControl*, int index, AnsiString& data) {
  if (index < 0 || index >= finder_->ProposalList()->Count()) return;
  const AnsiString e = finder_->ProposalList()->Get(index);
  data = NameAfterLastBackslash(e);
  lbPad1->SetCaption(WidePathOf("pad: " + finder_->Drive() + FolderPart(e)));
}

// Draws the rows of both boxes. The text comes from the same methods that answer OnData, so
// drawing a row also sets the path label above its list.
void TSpaceForm::ListBox1DrawItem(TWinControl* control, int index, RECT rect, TOwnerDrawState state) {
  auto* box = static_cast<TListBox*>(control);
  AnsiString text;
  if (box == ListBox1)
    ListBox1Data(control, index, text);
  else
    ListBox2Data(control, index, text);
  DrawStripedListRow(box->Canvas(), index, rect, state, text, TColor(15198183));
}

void TSpaceForm::ListBox1Click(TObject*) {
  const int row = ListBox1->ItemIndex();
  if (row >= 0) leftRow_ = row;
  // The right selection moves along only when a single proposal is selected, so a choice of
  // several files to rename is left alone. The old row must be deselected by hand, because in a
  // multi-select box selecting a row adds to the others.
  if (ListBox2->Count() > 0 && ListBox2->SelCount() == 1 && row >= 0 && row < ListBox2->Count()) {
    if (rightRow_ >= 0 && rightRow_ < ListBox2->Count()) ListBox2->SetSelected(rightRow_, false);
    ListBox2->SetSelected(row, true);
    rightRow_ = row;
  }
  kwdMemo1->SetVisible(false);
}

void TSpaceForm::ListBox2Click(TObject*) {
  // In this direction the left list follows whatever the number of selected proposals, since it
  // has a single current row and nothing is lost by moving it.
  const int row = ListBox2->ItemIndex();
  if (row >= 0) rightRow_ = row;
  if (row >= 0 && row < ListBox1->Count()) {
    // The left list selects one row: selecting the same number moves it.
    ListBox1->SetItemIndex(row);
    leftRow_ = row;
  }
  kwdMemo1->SetVisible(false);
}

void TSpaceForm::ListBoxDblClick(TObject* sender) {
  if (ListBox2->Count() == 0) return;
  const int n = sender == ListBox2 ? ListBox2->ItemIndex() : ListBox1->ItemIndex();
  // One row number serves both lists, so it must exist in both; the memo then shows the old name
  // above the new one, where a long name can be compared without scrolling the lists.
  if (n < 0 || n >= finder_->FoundList()->Count() || n >= finder_->ProposalList()->Count()) return;
  TStrings* lines = kwdMemo1->PathLines();
  lines->Clear();
  lines->Add(NameAfterLastBackslash(finder_->FoundList()->Get(n)));
  lines->Add(NameAfterLastBackslash(finder_->ProposalList()->Get(n)));
  kwdMemo1->SetVisible(true);
}

void TSpaceForm::kwdMemo1Click(TObject*) { kwdMemo1->SetVisible(false); }

void TSpaceForm::ListBox2KeyUp(TObject*, WORD& key, TShiftState shift) {
  // The virtual-key code of a letter is its capital, so this holds with or without Shift.
  if (key == 'A' && (shift & ssCtrl)) ListBox2->SelectAll();
}

void TSpaceForm::SbItem1Click(TObject*) { SetModalResult(mrOk); }

int ShowNameFinder(TKelnorState& s, TComponent* owner, std::function<void()> reload, std::function<void()> scan) {
  std::unique_ptr<TSpaceForm> dialog(new TSpaceForm(owner, s));
  // Both callbacks must be set before ShowModal, because the first activation already scans.
  // Either may be empty, and the finder then calls ReloadMatFolder itself.
  dialog->Finder().OnReload = std::move(reload);
  dialog->Finder().OnScan = std::move(scan);
  return dialog->ShowModal();
}

}  // namespace kelnor
