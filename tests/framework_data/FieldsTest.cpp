/*
 * Checks how dataset fields convert, validate, store and show their values, with a TArrayDataSet
 * as the dataset. Most tests run on a fixture that swaps the process-wide format settings, defines
 * seventeen fields of different kinds, opens the dataset and appends a record, so a test can write
 * at once and expect texts with a decimal comma. Values are followed through the string, variant
 * and typed accessors, and through Post, Edit and Cancel where the state matters. The later tests
 * build their own datasets for persistent fields, definitions and blobs. Expected failures are
 * mostly compared as message texts through MessageOf.
 */
#include <gtest/gtest.h>

#include "ArrayDataSet.h"
#include "framework/data/FormatSettings.h"

using namespace kelnor;
using kelnor::test::TArrayDataSet;

namespace {

// The caller names E and the compiler deduces F. An exception that is not an E passes through and
// fails the test. A call that throws nothing gives "(no error)", which then shows up in the
// comparison with the expected message.
template <class E, class F>
AnsiString MessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "(no error)";
}

// One field of each kind, under the users' locale (decimal comma, d-M-yyyy).
class FieldKinds : public ::testing::Test {
 protected:
  FieldKinds() : swap_(LocaleFormatSettings(0x413)) {
    TFieldDefs* d = ds_.FieldDefs();
    // The last argument makes the field required. It is the only one here, so a test that posts
    // must first fill Naam or make it read-only.
    d->Add("Naam", ftString, 10, true);
    d->Add("Grootte", ftInteger);
    d->Add("Klein", ftSmallint);
    d->Add("Woord", ftWord);
    d->Add("Groot", ftLargeint);
    d->Add("Prijs", ftFloat);
    d->Add("Bedrag", ftCurrency);
    d->Add("Bcd", ftBCD, 4);
    d->Add("Vlag", ftBoolean);
    d->Add("Datum", ftDateTime);
    d->Add("Dag", ftDate);
    d->Add("Tijd", ftTime);
    d->Add("Stempel", ftTimeStamp);
    d->Add("Wijd", ftWideString, 5);
    d->Add("Bytes", ftBytes, 4);
    d->Add("Var", ftVarBytes, 4);
    // A GUID in text form takes 38 characters: 32 hex digits, 4 hyphens and 2 braces.
    d->Add("Guid", ftGuid, 38);
    ds_.SetName("Tabel");
    ds_.Open();
    // Append needs an open dataset and leaves it in the insert state, where fields accept writes.
    ds_.Append();
  }
  TField* F(const char* name) { return ds_.FieldByName(name); }

  // Declared before ds_ on purpose of order: members are built from top to bottom and destroyed in
  // reverse, so the swapped settings are in force during the dataset's whole life.
  TFormatSettingsSwap swap_;
  TArrayDataSet ds_;
};

}  // namespace

TEST_F(FieldKinds, DefaultFieldsHaveTheClassesAndSizesOfTheirTypes) {
  struct Case {
    const char* name;
    TClass cls;
    // Bytes of the stored value. A string takes one more than its size (10 gives 11, 38 gives 39),
    // and the variable bytes take two more (4 gives 6).
    int dataSize;
  };
  // The rows must keep the order of the fixture's Add calls, because the loop pairs row i with
  // field i and definition i.
  const Case cases[] = {
      {"Naam", TStringField::StaticClass(), 11},     {"Grootte", TIntegerField::StaticClass(), 4},
      {"Klein", TSmallintField::StaticClass(), 2},   {"Woord", TWordField::StaticClass(), 2},
      {"Groot", TLargeintField::StaticClass(), 8},   {"Prijs", TFloatField::StaticClass(), 8},
      {"Bedrag", TCurrencyField::StaticClass(), 8},  {"Bcd", TBCDField::StaticClass(), 34},
      {"Vlag", TBooleanField::StaticClass(), 2},     {"Datum", TDateTimeField::StaticClass(), 8},
      {"Dag", TDateField::StaticClass(), 4},         {"Tijd", TTimeField::StaticClass(), 4},
      {"Stempel", TSQLTimeStampField::StaticClass(), 16}, {"Wijd", TWideStringField::StaticClass(), 14},
      {"Bytes", TBytesField::StaticClass(), 4},      {"Var", TVarBytesField::StaticClass(), 6},
      {"Guid", TGuidField::StaticClass(), 39},
  };
  // A fatal check, so that a wrong count stops the test before the loop asks for fields by
  // position.
  ASSERT_EQ(ds_.FieldCount(), 17);
  for (int i = 0; i < 17; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    TField* f = ds_.Fields()->Fields(i);
    EXPECT_EQ(f->FieldName(), c.name);
    EXPECT_EQ(f->ClassType(), c.cls);
    EXPECT_EQ(f->DataSize(), c.dataSize);
    // Field numbers count from 1, positions in the list from 0.
    EXPECT_EQ(f->FieldNo(), i + 1);
    EXPECT_EQ(f->DataType(), ds_.FieldDefs()->Items(i)->DataType());
  }
  EXPECT_TRUE(F("Naam")->Required());
  EXPECT_EQ(F("Grootte")->Alignment(), taRightJustify);
  EXPECT_EQ(F("Naam")->DisplayWidth(), 10);
}

TEST_F(FieldKinds, TextsConvertToEachKindAndBack) {
  struct Case {
    const char* field;
    const char* text;      // set through AsString
    const char* readBack;  // AsString afterwards
    // The kind of variant the field hands out, which can be wider than the field: smallint and
    // word both give varInteger, and the BCD field gives varCurrency.
    TVarType variantType;
  };
  // The texts follow the swapped settings, with a decimal comma and day-month-year. What is read
  // back is the field's own rendering and not the text that was set: "5-3-2021 14:30" gains its
  // seconds, "F" becomes "False", and "abcdefg" is cut to the 5 characters of Wijd. Fields that
  // occur twice are simply overwritten.
  const Case cases[] = {
      {"Naam", "Bestand", "Bestand", varString},
      {"Naam", "veel te lange naam", "veel te la", varString},  // cut to the size
      {"Grootte", "-123", "-123", varInteger},
      {"Klein", "32767", "32767", varInteger},
      {"Woord", "65535", "65535", varInteger},
      {"Groot", "5000000000", "5000000000", varInt64},
      {"Prijs", "1234,5", "1234,5", varDouble},
      {"Bedrag", "12,25", "12,25", varDouble},
      {"Bcd", "-99,1234", "-99,1234", varCurrency},
      {"Vlag", "true", "True", varBoolean},
      {"Vlag", "F", "False", varBoolean},
      {"Datum", "5-3-2021 14:30", "5-3-2021 14:30:00", varDate},
      {"Dag", "5-3-2021", "5-3-2021", varDate},
      {"Tijd", "14:30:15", "14:30:15", varDate},
      {"Stempel", "5-3-2021 14:30", "5-3-2021 14:30:00", varSQLTimeStamp},
      {"Wijd", "abcdefg", "abcde", varOleStr},
      {"Var", "ab", "ab", varString},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
    TField* f = F(c.field);
    f->SetAsString(c.text);
    EXPECT_FALSE(f->IsNull());
    EXPECT_EQ(f->AsString(), c.readBack);
    EXPECT_EQ(f->AsVariant().Type(), c.variantType);
  }
  // An empty text clears number and date fields but is a value in a text field.
  for (const char* name : {"Grootte", "Prijs", "Bcd", "Vlag", "Datum", "Stempel"}) {
    SCOPED_TRACE(name);
    // The table above gave each of these fields a value, so the null found next comes from this
    // empty text and not from a field that was never set.
    F(name)->SetAsString("");
    EXPECT_TRUE(F(name)->IsNull());
    EXPECT_TRUE(F(name)->AsVariant().IsNull());
    EXPECT_EQ(F(name)->AsString(), "");
  }
  F("Naam")->SetAsString("");
  EXPECT_FALSE(F("Naam")->IsNull());
}

TEST_F(FieldKinds, ConversionErrorsNameTheField) {
  // The text is refused as a whole; the leading digits of "12a" are not used.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("Grootte")->SetAsString("12a"); }),
            "'12a' is not a valid integer value for field 'Grootte'");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("Prijs")->SetAsString("1.2.3"); }),
            "'1.2.3' is not a valid floating point value for field 'Prijs'");
  // 40000 fits the int parameter but not a smallint, so the range check refuses it and names both
  // limits.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("Klein")->SetAsInteger(40000); }),
            "40000 is not a valid value for field 'Klein'. The allowed range is -32768 to 32767");
  // This text is a proper number, only beyond 32 bits. It therefore gets the range message and not
  // the one about an invalid integer.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("Grootte")->SetAsString("3000000000"); }),
            "3000000000 is not a valid value for field 'Grootte'. The allowed range is -2147483648 to 2147483647");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("Vlag")->SetAsString("misschien"); }),
            "'misschien' is not a valid boolean value for field 'Vlag'");
  // The pattern is right but February has no 31st. Date texts fail with EConvertError, whose
  // message carries no field name, so code that catches only EDatabaseError misses it.
  EXPECT_EQ(MessageOf<EConvertError>([&] { F("Datum")->SetAsString("31-2-2021"); }),
            "'31-2-2021' is not a valid date and time");
  // Reading can fail too: a boolean has no date to offer, whatever its value.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("Vlag")->AsDateTime(); }),
            "Cannot access field 'Vlag' as type DateTime");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds_.FieldByName("Onbekend"); }), "Tabel: Field 'Onbekend' not found");
  // A failed conversion leaves the old value.
  F("Grootte")->SetAsInteger(7);
  EXPECT_THROW(F("Grootte")->SetAsString("x"), EDatabaseError);
  EXPECT_EQ(F("Grootte")->AsInteger(), 7);
  // The user's range replaces the type's.
  auto* grootte = static_cast<TIntegerField*>(F("Grootte"));
  // The limits belong to TIntegerField, hence the cast. It holds because an ftInteger definition
  // makes a field of that class.
  grootte->SetMinValue(1);
  grootte->SetMaxValue(10);
  EXPECT_THROW(grootte->SetAsInteger(11), EDatabaseError);
  // The maximum itself is allowed: 10 passes where 11 was refused.
  grootte->SetAsInteger(10);
  EXPECT_EQ(grootte->AsInteger(), 10);
}

TEST_F(FieldKinds, DateTimeFieldReadsBackExactlyWhatTheUsersFormatGave) {
  // The pointer is kept across Post, First and Edit; the field reads whatever record is current at
  // the time of the call.
  TField* datum = F("Datum");
  // Leading zeros are accepted on input although the locale's own short date has none.
  datum->SetAsString("05-03-2021 14:30");
  TDateTime expected = EncodeDate(2021, 3, 5) + EncodeTime(14, 30, 0, 0);
  EXPECT_EQ(datum->AsDateTime(), expected);
  // Naam is required, so the Post below would fail without this value.
  F("Naam")->SetAsString("a");
  ds_.Post();
  // Through the store and back.
  ds_.First();
  EXPECT_EQ(datum->AsDateTime(), expected);
  // In these format strings "nn" is the minutes and "mm" the month.
  EXPECT_EQ(FormatDateTime("dd-mm-yyyy hh:nn", datum->AsDateTime()), "05-03-2021 14:30");
  EXPECT_EQ(datum->AsString(), "5-3-2021 14:30:00");
  EXPECT_EQ(datum->AsVariant().AsDate(), expected);
  // Milliseconds survive too.
  ds_.Edit();
  // The last millisecond of the day and the year. The slightest rounding up would turn it into 1
  // January 2000, so an error in storing or formatting cannot hide.
  TDateTime precise = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999);
  datum->SetAsDateTime(precise);
  ds_.Post();
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", datum->AsDateTime()), "1999-12-31 23:59:59.999");
}

TEST_F(FieldKinds, DisplayAndEditTexts) {
  auto* prijs = static_cast<TFloatField*>(F("Prijs"));
  prijs->SetAsFloat(1234.5);
  // DisplayText is meant for showing and Text for editing. A display format changes the first and
  // leaves the second in a form that can be typed back.
  EXPECT_EQ(prijs->DisplayText(), "1234,5");
  // The comma and the point in the mask mark places, not characters. The output takes its
  // separators from the settings, so 1234.5 becomes "1.234,50".
  prijs->SetDisplayFormat("#,##0.00");
  EXPECT_EQ(prijs->DisplayText(), "1.234,50");
  EXPECT_EQ(prijs->Text(), "1234,5");

  auto* vlag = static_cast<TBooleanField*>(F("Vlag"));
  // The word for true comes first, the word for false second.
  vlag->SetDisplayValues("Ja;Nee");
  // The beginning of a word is enough and case does not count: "n" is read as "Nee" and "JA" as
  // "Ja". AsString returns the word as it was defined.
  vlag->SetAsString("n");
  EXPECT_FALSE(vlag->AsBoolean());
  EXPECT_EQ(vlag->DisplayText(), "Nee");
  vlag->SetAsString("JA");
  EXPECT_EQ(vlag->AsString(), "Ja");

  auto* datum = static_cast<TDateTimeField*>(F("Datum"));
  datum->SetAsDateTime(EncodeDate(2021, 3, 5) + EncodeTime(9, 5, 0, 0));
  datum->SetDisplayFormat("dd mmm yyyy");
  // "mrt" is the locale's short name for March.
  EXPECT_EQ(datum->DisplayText(), "05 mrt 2021");
  EXPECT_EQ(datum->Text(), "5-3-2021 09:05:00");
  EXPECT_TRUE(F("Dag")->DisplayText().empty());  // null shows nothing

  // OnGetText and OnSetText replace the conversions.
  TField* naam = F("Naam");
  // The handler can use AsString without calling itself, because AsString does not pass through
  // OnGetText; only DisplayText (display true) and Text (display false) do.
  naam->OnGetText = [](TField* f, AnsiString& text, bool display) {
    text = (display ? "[" : "(") + f->AsString() + (display ? "]" : ")");
  };
  // SetText comes here, and the handler must store the value itself. SetAsString does not lead
  // back to OnSetText, so there is no recursion.
  naam->OnSetText = [](TField* f, const AnsiString& text) { f->SetAsString(UpperCase(text)); };
  naam->SetText("abc");
  EXPECT_EQ(naam->AsString(), "ABC");
  EXPECT_EQ(naam->DisplayText(), "[ABC]");
  EXPECT_EQ(naam->Text(), "(ABC)");
}

TEST_F(FieldKinds, OtherKinds) {
  // Raw counts ten-thousandths, so -12345 stands for -1.2345.
  F("Bcd")->SetAsCurrency(Currency::FromRaw(-12345));
  EXPECT_EQ(F("Bcd")->AsCurrency().Raw, -12345);
  EXPECT_EQ(F("Bcd")->AsString(), "-1,2345");
  EXPECT_DOUBLE_EQ(F("Bcd")->AsFloat(), -1.2345);

  // U+0141 does not exist in code page 1252, so these characters survive only if the value stays
  // wide all the way, through the variant as well.
  F("Wijd")->SetAsWideString(L"\u20AC\u0141x");
  EXPECT_EQ(F("Wijd")->AsWideString(), L"\u20AC\u0141x");
  EXPECT_EQ(F("Wijd")->AsVariant().AsWideString(), L"\u20AC\u0141x");

  F("Stempel")->SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(EncodeDate(2010, 6, 7)));
  EXPECT_EQ(F("Stempel")->AsSQLTimeStamp().Day, 7);
  EXPECT_EQ(F("Stempel")->AsDateTime(), EncodeDate(2010, 6, 7));

  // The length is given explicitly because the expected value contains zero bytes, which would
  // otherwise end the text. Two bytes in a field of four are filled up with zeros.
  F("Bytes")->SetAsString(AnsiString("\x01\x02", 2));
  EXPECT_EQ(F("Bytes")->AsString(), AnsiString("\x01\x02\x00\x00", 4));

  // The shift is done on an int64_t, since shifting a plain int by 40 is undefined. The result
  // needs more than 32 bits, so a cut along the way would show.
  F("Groot")->SetAsVariant(Variant(int64_t{1} << 40));
  EXPECT_EQ(F("Groot")->AsLargeInt(), int64_t{1} << 40);
  F("Grootte")->SetAsVariant(Variant("17"));
  EXPECT_EQ(F("Grootte")->AsInteger(), 17);
  // A null variant clears the field, which held 17.
  F("Grootte")->SetAsVariant(Variant::Null());
  EXPECT_TRUE(F("Grootte")->IsNull());
  // The added 0.75 is three quarters of a day, 18:00.
  F("Dag")->SetAsVariant(Variant::FromDate(EncodeDate(2021, 3, 5) + 0.75));
  EXPECT_EQ(F("Dag")->AsDateTime(), EncodeDate(2021, 3, 5));  // a date keeps no time
  F("Tijd")->SetAsDateTime(EncodeDate(2021, 3, 5) + EncodeTime(6, 0, 0, 0));
  EXPECT_EQ(F("Tijd")->AsDateTime(), EncodeTime(6, 0, 0, 0));  // a time keeps no date

  // Assign copies the value of another field.
  F("Prijs")->SetAsFloat(2.5);
  // The kinds may differ: a float goes into a currency field. 2.5 is exact in both, so the
  // comparison needs no tolerance.
  F("Bedrag")->Assign(F("Prijs"));
  EXPECT_EQ(F("Bedrag")->AsFloat(), 2.5);
}

// ---- Rules: validation, required, read-only, states -------------------------------------

TEST_F(FieldKinds, ValidationSeesTheNewValueAndCanRefuseIt) {
  TField* grootte = F("Grootte");
  // Set before the handler is attached, so the 5 does not appear in seen.
  grootte->SetAsInteger(5);
  std::vector<int> seen;
  // While the handler runs, AsInteger gives the proposed value, not the stored one. Throwing
  // refuses it: -1 is seen and recorded, yet the field still holds 8 afterwards. The handlers
  // refer to locals of this body, so they must not be called after it ends.
  grootte->OnValidate = [&](TField* f) {
    seen.push_back(f->AsInteger());
    if (f->AsInteger() < 0) throw EDatabaseError("Grootte kan niet negatief zijn");
  };
  grootte->SetAsInteger(8);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { grootte->SetAsInteger(-1); }), "Grootte kan niet negatief zijn");
  EXPECT_EQ(grootte->AsInteger(), 8);
  EXPECT_EQ(seen, (std::vector<int>{8, -1}));
  // OnChange follows every accepted change.
  int changes = 0;
  grootte->OnChange = [&](TField*) { ++changes; };
  grootte->SetAsInteger(9);
  // Clearing counts as a change, so together with the 9 the count is 2.
  grootte->Clear();
  EXPECT_EQ(changes, 2);
}

TEST_F(FieldKinds, RequiredReadOnlyAndStateRules) {
  // The fixture's new record is still empty, so the one required field stops the Post.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds_.Post(); }), "Tabel: Field 'Naam' must have a value");
  EXPECT_EQ(ds_.State(), dsInsert);  // the record is still there to complete
  F("Naam")->SetAsString("een");
  ds_.Post();
  // One record, not two: the refused Post stored nothing.
  EXPECT_EQ(ds_.StoredCount(), 1);

  // Writing outside the write states.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("Naam")->SetAsString("x"); }), "Tabel: Dataset is not in edit mode.");

  // A read-only field refuses writes, naming its display label.
  F("Grootte")->SetReadOnly(true);
  F("Grootte")->SetDisplayLabel("Grootte (bytes)");
  // Enter the edit state first, so that the refusal below is due to the read-only flag and not to
  // the state.
  ds_.Edit();
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("Grootte")->SetAsInteger(1); }),
            "Tabel: Field Grootte (bytes) is read only");
  EXPECT_FALSE(F("Grootte")->CanModify());
  EXPECT_TRUE(F("Naam")->CanModify());
  ds_.Cancel();
  // A read-only field is not required to have a value.
  F("Naam")->SetReadOnly(true);
  // Naam is null in this record too, the same situation that made the first Post fail.
  ds_.Append();
  ds_.Post();
  EXPECT_EQ(ds_.StoredCount(), 2);
}

TEST(Fields, NullUntilSetAndAFieldWithoutDataSet) {
  TArrayDataSet ds;
  ds.FieldDefs()->Add("Naam", ftString, 5);
  ds.FieldDefs()->Add("Aantal", ftInteger);
  ds.Open();
  ds.Append();
  EXPECT_TRUE(ds.FieldByName("Naam")->IsNull());
  EXPECT_TRUE(ds.FieldByName("Aantal")->AsVariant().IsNull());
  // A null number reads as 0 through the typed accessor. Only IsNull or the variant tells it from
  // a real 0.
  EXPECT_EQ(ds.FieldByName("Aantal")->AsInteger(), 0);
  ds.Cancel();

  // Without a dataset there is no record to read, so even reading fails. The message has only the
  // field's name, as there is no dataset name to put before it.
  TStringField loose;
  loose.SetFieldName("Los");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { loose.AsString(); }), "Field 'Los' has no dataset");
}

TEST(Fields, PersistentFieldsBindByNameAndCheckTheirType) {
  TArrayDataSet ds;
  ds.FieldDefs()->Add("Naam", ftString, 5);
  ds.FieldDefs()->Add("Aantal", ftInteger);
  auto* aantal = new TIntegerField(&ds);
  // The name has to be set before Open, because that is when the field is matched with its
  // definition.
  aantal->SetFieldName("Aantal");
  aantal->SetDataSet(&ds);
  ds.Open();
  // Only the persistent field exists; it is bound to definition 2.
  EXPECT_FALSE(ds.DefaultFields());
  // One persistent field is enough to suppress the default ones, so Naam has a definition but no
  // field. FieldNo is the position among the definitions (2), not in the list of fields, which has
  // a single entry.
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_EQ(aantal->FieldNo(), 2);
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 1);  // persistent fields stay after closing

  TArrayDataSet wrong;
  wrong.SetName("Verkeerd");
  wrong.FieldDefs()->Add("Aantal", ftString, 5);
  // An integer field on a string definition: creating and attaching it goes well, and the mismatch
  // is reported by Open, which leaves the dataset closed.
  auto* f = new TIntegerField(&wrong);
  f->SetFieldName("Aantal");
  f->SetDataSet(&wrong);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { wrong.Open(); }),
            "Verkeerd: Type mismatch for field 'Aantal', expecting: Integer actual: String");
  EXPECT_FALSE(wrong.Active());
  // Fields cannot move while their dataset is open.
  ds.Open();
  // Detaching with a null dataset counts as a move and is refused while ds is open.
  EXPECT_THROW(aantal->SetDataSet(nullptr), EDatabaseError);
}

TEST(FieldDefs, DefinitionsNumbersAndIndexDefinitions) {
  TArrayDataSet ds;
  TFieldDefs* defs = ds.FieldDefs();
  defs->Add("A", ftInteger);
  defs->Add("Adres", ftADT);
  defs->Items(1)->ChildDefs()->Add("Straat", ftString, 20);
  defs->Items(1)->ChildDefs()->Add("Plaats", ftString, 20);
  // For an array the size is the number of elements, here two.
  defs->Add("Lijst", ftArray, 2);
  defs->Items(2)->ChildDefs()->Add("Element", ftInteger);
  defs->Add("Z", ftString, 3);
  // Children are numbered after their parent; an array's children Size times.
  EXPECT_EQ(defs->Items(0)->FieldNo(), 1);
  EXPECT_EQ(defs->Items(1)->FieldNo(), 2);
  EXPECT_EQ(defs->Items(1)->ChildDefs()->Items(1)->FieldNo(), 4);
  EXPECT_EQ(defs->Items(2)->FieldNo(), 5);
  // A is 1, Adres 2, Straat 3, Plaats 4 and Lijst 5. Element takes 6 and 7, once for each of the
  // two array places, so Z gets 8.
  EXPECT_EQ(defs->Items(3)->FieldNo(), 8);
  EXPECT_EQ(defs->Items(1)->ChildDefs()->DataSet(), &ds);
  // Find ignores case and throws for an unknown name. Add compares the same way, so "a" clashes
  // with "A" below.
  EXPECT_EQ(defs->Find("z"), defs->Items(3));
  EXPECT_THROW(defs->Find("Q"), EDatabaseError);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs->Add("a", ftString, 1); }), "Duplicate field name 'a'");
  EXPECT_EQ(FieldTypeName(ftVariant), "Variant");
  // Pins the numeric values: a type inserted earlier in the enumeration would shift them and fail
  // here.
  EXPECT_EQ(static_cast<int>(ftVariant), 32);
  EXPECT_EQ(static_cast<int>(ftFMTBcd), 37);
  EXPECT_TRUE(IsBlobType(ftOraClob));
  EXPECT_FALSE(IsBlobType(ftBytes));

  // A type without a field class cannot make a field.
  TArrayDataSet v;
  v.FieldDefs()->Add("Waarde", ftVariant);
  // The definition itself was accepted; the type is refused only when a field is made from it.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { v.FieldDefs()->Items(0)->CreateField(&v); }),
            "Field 'Waarde' is of an unknown type");

  TIndexDefs* idx = ds.IndexDefs();
  // The dataset has none of these fields. Adding an index definition does not check its field
  // names.
  idx->Add("ByName", "Naam;Datum", ixCaseInsensitive);
  idx->Add("Primary", "Id", ixPrimary | ixUnique);
  EXPECT_EQ(idx->Find("byname")->Fields(), "Naam;Datum");
  // The first field of an index is enough to match, and the flag asks for case-insensitive use.
  // With true, "naam" finds "Naam;Datum"; with false that index is passed over because it ignores
  // case, and nothing is left.
  EXPECT_EQ(idx->GetIndexForFields("naam", true), idx->Items(0));
  EXPECT_EQ(idx->GetIndexForFields("naam", false), nullptr);
  EXPECT_EQ(idx->GetIndexForFields("Id", false), idx->Items(1));
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { idx->Find("Geen"); }), "Index 'Geen' not found");
}

TEST(BlobFields, ValuesGoThroughTheDataSetsBlobStream) {
  TArrayDataSet ds;
  ds.FieldDefs()->Add("Naam", ftString, 10);
  ds.FieldDefs()->Add("Notitie", ftMemo);
  ds.FieldDefs()->Add("Data", ftBlob);
  ds.Open();
  auto* memo = static_cast<TMemoField*>(ds.FieldByName("Notitie"));
  auto* data = static_cast<TBlobField*>(ds.FieldByName("Data"));
  EXPECT_TRUE(memo->IsBlob());
  EXPECT_EQ(memo->DataSize(), 0);

  ds.Append();
  memo->SetAsString("regel 1\r\nregel 2");
  EXPECT_FALSE(memo->IsNull());
  EXPECT_TRUE(ds.Modified());
  TMemoryStream bytes;
  // Starts with a zero byte and contains 0xFF, so treating the data as text that ends at zero
  // would lose all of it.
  const char raw[] = {'\x00', '\x01', '\xFF', 'a'};
  bytes.WriteBuffer(raw, sizeof raw);
  // Writing left the position behind the fourth byte; go back to the start before the field loads
  // the stream.
  bytes.SetPosition(0);
  data->LoadFromStream(&bytes);
  ds.Post();
  // Only Naam gets a value. The new record becomes the current one, with both blobs null.
  ds.AppendRecord({Variant("leeg")});

  // A blob without a value is null and says so in its text.
  EXPECT_TRUE(memo->IsNull());
  EXPECT_EQ(memo->AsString(), "");
  EXPECT_EQ(memo->DisplayText(), "(memo)");
  ds.First();
  EXPECT_EQ(memo->AsString(), "regel 1\r\nregel 2");
  // The display text is a marker and not the content: capitals when there is a value, small
  // letters when there is none.
  EXPECT_EQ(memo->DisplayText(), "(MEMO)");
  EXPECT_EQ(memo->AsVariant().AsString(), "regel 1\r\nregel 2");
  // Seven characters, the two of the line break, and seven more make 16 bytes.
  EXPECT_EQ(memo->BlobSize(), 16);
  TMemoryStream back;
  data->SaveToStream(&back);
  // Fatal, so that memcmp does not read past a shorter result.
  ASSERT_EQ(back.Size(), 4);
  EXPECT_EQ(std::memcmp(back.Memory(), raw, 4), 0);

  // Emptying makes it null; cancelling brings the stored value back.
  ds.Edit();
  memo->SetAsString("");
  // Unlike the string field Naam, a memo has no empty value apart from null.
  EXPECT_TRUE(memo->IsNull());
  ds.Cancel();
  EXPECT_EQ(memo->AsString(), "regel 1\r\nregel 2");
  // Writing outside the write states is refused.
  EXPECT_THROW(memo->SetAsString("x"), EDatabaseError);
}
