// The start-up and shutdown effects of the support units, registered with
// the program's unit registry, and the process-wide objects they keep.
#pragma once

#include <array>
#include <vector>

#include "framework/base/List.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

// A named colour: value, identifier and description.
struct TNamedColor {
  TColor Value;
  const char* Ident;
  const char* Description;
};
// The three tables of named colours (standard, extended and system colours).
const std::array<TNamedColor, 20>& StandardColorNames();
const std::array<TNamedColor, 40>& ExtendedColorNames();
const std::array<TNamedColor, 30>& SystemColorNames();

// Editor command numbers and their identifiers (the conversion table).
using TSynEditorCommand = WORD;
struct TSynEditorCommandIdent {
  TSynEditorCommand Value;
  const char* Ident;
};
constexpr int SynEditorCommandCount = 101;
bool EditorCommandToIdent(int command, AnsiString& ident);
bool IdentToEditorCommand(const AnsiString& ident, int& command);

// The registered clipboard format "SynEdit Control Block Type" (0 before start).
UINT SynEditClipboardFormat();
// The registry of syntax highlighters; empty in this program.
class TSynHighlighterList : public TList {
 public:
  TSynHighlighterList() = default;
};
TSynHighlighterList* SynHighlighterList();

// A storage property engine and the list that owns them.
class TSxAppStoragePropertyEngine : public TObject {
 public:
  TSxAppStoragePropertyEngine() = default;
};
class TSxAppStoragePropertyEngineList {
 public:
  ~TSxAppStoragePropertyEngineList();
  void Add(TSxAppStoragePropertyEngine* engine) { items_.push_back(engine); }
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<TSxAppStoragePropertyEngine*> items_;
};
TSxAppStoragePropertyEngineList* StoragePropertyEngineList();

// Registers every support unit with its start and stop function.
void RegisterSupportUnits();

}  // namespace kelnor
