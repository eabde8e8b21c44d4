#include "app/NewCSV.h"

namespace kelnor {

KELNOR_IMPLEMENT(TNewCSV, TComponent)

TNewCSV::TNewCSV(TComponent* owner) : TComponent(owner), FSeparator(1, ','), FFieldList(new TStringList()), FDQ('"') {
  SetSourceString("one,two,three");
}

TNewCSV::~TNewCSV() { delete FFieldList; }

void TNewCSV::SetSourceString(const AnsiString& value) {
  FFieldList->Clear();
  FSourceString = value;
  AnsiString field;
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == FDQ) {
      // A quote switches quoting wherever it stands; a doubled quote
      // inside quotes stands for one quote character.
      if (quoted && i + 1 < value.size() && value[i + 1] == FDQ) {
        field += FDQ;
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (!quoted && FSeparator.size() == 1 && c == FSeparator[0]) {
      FFieldList->Add(field);
      field.clear();
    } else {
      field += c;
    }
  }
  FFieldList->Add(field);
}

}  // namespace kelnor
