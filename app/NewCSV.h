// A small component that splits one line of separated text into fields,
// honouring a quote character (a doubled quote inside quotes is one quote).
#pragma once

#include "framework/base/Strings.h"

namespace kelnor {

class TNewCSV : public TComponent {
  KELNOR_CLASS(TNewCSV, TComponent)
 public:
  explicit TNewCSV(TComponent* owner = nullptr);
  ~TNewCSV() override;

  // Only a separator of exactly one character ever splits.
  const AnsiString& Separator() const { return FSeparator; }
  void SetSeparator(const AnsiString& value) { FSeparator = value; }
  // Assigning splits the text at once into FieldList.
  const AnsiString& SourceString() const { return FSourceString; }
  void SetSourceString(const AnsiString& value);
  // Owned by the component; assigning the property does nothing.
  TStringList* FieldList() const { return FFieldList; }
  void SetFieldList(TStringList*) {}
  char DQ() const { return FDQ; }
  void SetDQ(char value) { FDQ = value; }

 private:
  AnsiString FSeparator;
  AnsiString FSourceString;
  TStringList* FFieldList = nullptr;
  char FDQ = '"';
};

}  // namespace kelnor
