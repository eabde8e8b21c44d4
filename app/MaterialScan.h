// "Vind bestanden": the walk of the material folder and the list of files
// that no record links, narrowed by the filter and the marker selection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/KelnorState.h"
#include "app/KeptAllocator.h"

namespace kelnor {

// Appends folder + name of every file under folder that matches mask,
// depth first: a folder's own files (not hidden ones) in the order the file
// system gives them, then each sub-folder whose name does not begin with ".".
void FindFilesRecursive(TStrings* list, const AnsiString& folder, const AnsiString& mask);

// Scans MaterialFolder into MaterialFileList (paths without their first
// three characters). Does nothing while starting up.
void LoadMaterialList(TKelnorState& s);

// Computes ShownPathList and ShownNameList, the count line and captions.
// Returns false when a precondition stopped it (the message was shown).
bool BepaalNietgekoppeldeBestanden(TKelnorState& s);

// Empties the material list and marks it not scanned.
void SluitMateriaal(TKelnorState& s);

// Scans anew and computes; the filter is switched off.
void ReloadMatFolder(TKelnorState& s);

// Marker tests and name builders; base(P) is the file name without folder
// and extension, compared with the marker exactly (case-sensitive).
bool HasPrefixMarker(const AnsiString& path, const WideString& marker);
bool HasSuffixMarker(const AnsiString& path, const WideString& marker);
AnsiString AddPrefixName(const AnsiString& path, const WideString& marker);
AnsiString AddSuffixName(const AnsiString& path, const WideString& marker);
AnsiString RemovePrefixName(const AnsiString& path, const WideString& marker);
AnsiString RemoveSuffixName(const AnsiString& path, const WideString& marker);

// For texts of printable ASCII other than the hyphen and the apostrophe:
// order := the indexes of texts sorted as the locale compares them without
// case from character `from` on, the earlier of equal ones first, and
// first[i] := whether text i is the first of its equal ones. False (and
// nothing set) when a text holds another character.
bool SortPlainViews(const KeptVector<std::string_view>& texts, size_t from, KeptVector<uint32_t>& order,
                    KeptVector<char>& first);

// order := the indexes of keys sorted, the earlier of equal keys first,
// and first[i] := whether key i is the first of its equal ones: the order
// of texts by their sort keys, with what a sorted list that ignores
// duplicates would keep of them.
void OrderByKeys(const std::vector<std::string>& keys, KeptVector<uint32_t>& order, KeptVector<char>& first);

// Adds texts to the sorted list as adding them one by one with duplicates
// ignored would (a text equal to an earlier one, or to an entry, is
// dropped). A large batch into an empty list is ordered once by the
// locale's sort keys; keys, when given, are those keys of texts already
// made with the list's case rule.
void AddSortedBatch(TStringList* list, std::vector<AnsiString> texts, const std::vector<std::string>* keys = nullptr);

// The file name after the last backslash.
AnsiString NameAfterLastBackslash(const AnsiString& path);

}  // namespace kelnor
