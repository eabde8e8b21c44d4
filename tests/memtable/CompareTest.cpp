/*
 * Checks how field values and whole records are ordered. A table of encoded keys and values goes
 * straight to CompareFieldValues; a fixture then compares two hand-written records through field
 * lists parsed from strings such as "Naam:D;Nummer". The two levels meet in the full-match flag: a
 * partial key that equals the start of a value gives 0 without a full match, and the record
 * comparison then stops before the next field. Results are judged by their sign.
 */
#include "MemTableTestUtil.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

constexpr int kDutch = 1043;

// key is passed first and value second, so expected is the sign of key against value: -5 against 3
// gives -1, and 1 under mtifoDescending.
struct ValueCase {
  const char* name;
  TFieldType type;
  std::vector<uint8_t> key, value;
  TmdifoOptions options;
  int expected;        // sign
  int fullCompare;     // 1 true, 0 false, -1 left as preset
};

TSQLTimeStamp Stamp(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint32_t frac) {
  TSQLTimeStamp t;
  t.Year = y;
  t.Month = mo;
  t.Day = d;
  t.Hour = h;
  t.Fractions = frac;
  return t;
}

int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(CompareFieldValues, EveryTypeUnderItsOptions) {
  // The string rows depend on the options. By locale "appel" sorts before "Banaan", but by bytes
  // "Z" (90) sorts before "a" (97). With mtifoPartial, "ab" matches the start of "ABC" and gives 0
  // without a full match, while the longer key "abc" sorts after "ab".
  const std::vector<ValueCase> cases = {
      {"integer", ftInteger, Encoded<int32_t>(-5), Encoded<int32_t>(3), 0, -1, 1},
      {"integer descending", ftInteger, Encoded<int32_t>(-5), Encoded<int32_t>(3), mtifoDescending, 1, 1},
      {"autoinc equal", ftAutoInc, Encoded<int32_t>(7), Encoded<int32_t>(7), 0, 0, 1},
      {"date", ftDate, Encoded<int32_t>(738000), Encoded<int32_t>(737999), 0, 1, 1},
      {"time", ftTime, Encoded<int32_t>(1000), Encoded<int32_t>(2000), 0, -1, 1},
      {"smallint signed", ftSmallint, Encoded<int16_t>(-1), Encoded<int16_t>(1), 0, -1, 1},
      {"word unsigned", ftWord, Encoded<uint16_t>(0xFFFF), Encoded<uint16_t>(1), 0, 1, 1},
      {"boolean false before true", ftBoolean, Encoded<uint16_t>(0), Encoded<uint16_t>(1), 0, -1, 1},
      {"boolean any non-zero is true", ftBoolean, Encoded<uint16_t>(7), Encoded<uint16_t>(1), 0, 0, 1},
      {"float", ftFloat, Encoded<double>(1.5), Encoded<double>(1.25), 0, 1, 1},
      {"currency equal", ftCurrency, Encoded<double>(2.0), Encoded<double>(2.0), 0, 0, 1},
      {"datetime", ftDateTime, Encoded<double>(63800000000000.0), Encoded<double>(63800000000001.0), 0, -1, 1},
      {"largeint", ftLargeint, Encoded<int64_t>(1LL << 40), Encoded<int64_t>(-(1LL << 40)), 0, 1, 1},
      {"bcd", ftBCD, Encoded<TBcd>(DoubleToBcd(12.5)), Encoded<TBcd>(DoubleToBcd(12.75)), 0, -1, 1},
      {"fmtbcd equal", ftFMTBcd, Encoded<TBcd>(DoubleToBcd(3)), Encoded<TBcd>(DoubleToBcd(3)), 0, 0, 1},
      {"timestamp month decides", ftTimeStamp, Encoded(Stamp(2020, 3, 1, 0, 0)), Encoded(Stamp(2020, 2, 28, 23, 0)), 0, 1, 1},
      {"timestamp fractions", ftTimeStamp, Encoded(Stamp(2020, 3, 1, 0, 5)), Encoded(Stamp(2020, 3, 1, 0, 6)), 0, -1, 1},
      {"string locale", ftString, EncodedText("appel"), EncodedText("Banaan"), 0, -1, 1},
      {"string case matters", ftString, EncodedText("abc"), EncodedText("ABC"), 0, -1, 1},
      {"string case-insensitive", ftString, EncodedText("abc"), EncodedText("ABC"), mtifoCaseInsensitive, 0, 1},
      {"string descending", ftString, EncodedText("a"), EncodedText("b"), mtifoDescending, 1, 1},
      {"partial prefix matches", ftString, EncodedText("ab"), EncodedText("ABC"), mtifoPartial | mtifoCaseInsensitive, 0, 0},
      {"partial longer key after", ftString, EncodedText("abc"), EncodedText("ab"), mtifoPartial | mtifoCaseInsensitive, 1, 0},
      {"partial same length is full", ftString, EncodedText("ab"), EncodedText("ab"), mtifoPartial, 0, 1},
      {"ignore locale bytes", ftString, EncodedText("Z"), EncodedText("a"), mtifoIgnoreLocale, -1, 1},
      {"ignore locale folds a-z", ftString, EncodedText("abc"), EncodedText("ABC"), mtifoIgnoreLocale | mtifoCaseInsensitive, 0, 1},
      {"ignore locale length decides", ftString, EncodedText("ab"), EncodedText("abc"), mtifoIgnoreLocale, -1, 1},
      {"fixedchar", ftFixedChar, EncodedText("b"), EncodedText("a"), 0, 1, 1},
      {"guid", ftGuid, EncodedText("{1}"), EncodedText("{1}"), 0, 0, 1},
      {"widestring", ftWideString, EncodedWide(L"\x00e9t\x00e9"), EncodedWide(L"zomer"), 0, -1, 1},
      {"widestring case-insensitive", ftWideString, EncodedWide(L"Zomer"), EncodedWide(L"zOMER"), mtifoCaseInsensitive, 0, 1},
      {"widestring partial", ftWideString, EncodedWide(L"zo"), EncodedWide(L"zomer"), mtifoPartial, 0, 0},
      {"bytes never order", ftBytes, Encoded<int32_t>(1), Encoded<int32_t>(2), 0, 0, -1},
      {"blob never orders", ftBlob, Encoded<int32_t>(1), Encoded<int32_t>(2), 0, 0, -1},
  };
  for (const auto& c : cases) {
    bool full = true;
    bool preset = true;
    // full starts true elsewhere, so a row that expects 0 passes only if the function clears the
    // flag itself. For -1 it starts false, so that a function which sets it would be noticed.
    if (c.fullCompare == -1) full = preset = false;
    int r = CompareFieldValues(c.key.data(), c.value.data(), c.type, kDutch, c.options, full);
    EXPECT_EQ(SignOf(r), c.expected) << c.name;
    if (c.fullCompare >= 0) EXPECT_EQ(full, c.fullCompare == 1) << c.name;
    else EXPECT_EQ(full, preset) << c.name << ": left as the caller set it";
  }
}

TEST(CompareFieldValues, InvalidLocaleRaises) {
  bool full = true;
  auto a = EncodedText("a"), b = EncodedText("b");
  // Options 0 leave the locale in use for the strings, so a bad one must raise. The call runs
  // twice, for the exception's type and for its text.
  EXPECT_THROW(CompareFieldValues(a.data(), b.data(), ftString, 0x7777777, 0, full), EMemTableInvalidLocale);
  EXPECT_EQ(ErrorOf([&] { CompareFieldValues(a.data(), b.data(), ftString, 0x7777777, 0, full); }), "Invalid locale.");
}

// Records over a small table: Naam (string), Nummer (integer).
class RecordCompare : public ::testing::Test {
 protected:
  RecordCompare() {
    // The order of these two calls fixes the field numbers 1 and 2 that Set relies on.
    t_.FieldDefs()->Add("Naam", ftString, 20);
    t_.FieldDefs()->Add("Nummer", ftInteger);
    t_.Open();
    store_ = t_.Store();
    a_ = store_->AllocRecord();
    b_ = store_->AllocRecord();
  }
  ~RecordCompare() override {
    // The records were never added to the table, so the fixture frees them itself, while t_ and
    // its store still exist: members are destroyed after this body.
    store_->FreeRecord(a_, true, false);
    store_->FreeRecord(b_, true, false);
  }
  // Writes straight into the record: the first byte of a field is 2 for a value and 0 for null,
  // and the value follows it. nummer is a pointer so that null and 0 stay distinct. strcpy checks
  // no length, so naam must fit the field's 20 characters.
  void Set(PmdRecord r, const char* naam, const int* nummer) {
    uint8_t* p = store_->FieldPtrByNo(r, 1);
    if (naam) {
      p[0] = 2;
      std::strcpy(reinterpret_cast<char*>(p + 1), naam);
    } else {
      p[0] = 0;
    }
    uint8_t* q = store_->FieldPtrByNo(r, 2);
    q[0] = nummer ? 2 : 0;
    if (nummer) std::memcpy(q + 1, nummer, 4);
  }
  // Parses the field string on each call, so one pair of records can be compared under several
  // options. A negative result means a_ comes before b_.
  int Compare(const char* fields, int mode = 0, bool partial = false) {
    TmdFieldList list;
    BuildFieldList(&t_, list, fields);
    return store_->CompareRecordsByFields(list, -1, a_, b_, false, partial, mode);
  }

  TmdMemTable t_;
  TmdCommon* store_;
  PmdRecord a_, b_;
};

TEST_F(RecordCompare, NullsSortFirstAscendingAndLastDescending) {
  int zero = 0;
  Set(a_, nullptr, nullptr);
  Set(b_, nullptr, nullptr);
  EXPECT_EQ(Compare("Naam;Nummer"), 0);  // two nulls are equal
  Set(b_, nullptr, &zero);
  EXPECT_LT(Compare("Nummer"), 0);      // null before 0
  EXPECT_GT(Compare("Nummer:D"), 0);    // and after it descending
  Set(a_, nullptr, &zero);
  // b_ still holds the bytes of the earlier 0, as Set changes just the first byte for a null; that
  // byte decides.
  Set(b_, nullptr, nullptr);
  EXPECT_GT(Compare("Nummer"), 0);
}

TEST_F(RecordCompare, PartialMatchStopsAtTheFirstField) {
  int one = 1, two = 2;
  Set(a_, "ab", &one);
  // Nummer differs too, so a result of 0 shows that it was not compared.
  Set(b_, "abc", &two);
  EXPECT_EQ(Compare("Naam;Nummer", 0, true), 0);  // not full: the rest is not compared
  EXPECT_LT(Compare("Naam;Nummer", 0, false), 0);
  Set(b_, "ab", &two);
  EXPECT_LT(Compare("Naam;Nummer", 0, true), 0);  // full match goes on to Nummer
}

// a_ is the range bound and b_ the record, so a positive result means the record lies before the
// bound and a negative one that it lies past it.
TEST_F(RecordCompare, RangeModesTestEachFieldSeparately) {
  int zero = 0, one = 1, five = 5;
  // Range start (B, 5) against the record (C, 1): Naam is past its start
  // but Nummer lies before it, which mode 2 reports.
  Set(a_, "B", &five);
  Set(b_, "C", &one);
  EXPECT_GT(Compare("Naam;Nummer", 2), 0);
  // As a range end, (B, 5) is passed by Naam: mode 1 says so at once.
  EXPECT_LT(Compare("Naam;Nummer", 1), 0);
  // Modes 1 and 2 ignore descending.
  EXPECT_LT(Compare("Naam:D;Nummer", 1), 0);
  // End (D, 1): every field at or before its end, the last result stands.
  Set(a_, "D", &one);
  // Against (C, 1), Naam gives D after C, which does not end the walk, and Nummer gives 1 equal to
  // 1, hence 0. With (D, 0) below, 0 before 1 puts the record past the end.
  EXPECT_EQ(Compare("Naam;Nummer", 1), 0);
  Set(a_, "D", &zero);
  EXPECT_LT(Compare("Naam;Nummer", 1), 0);
}

TEST_F(RecordCompare, FieldNameStringCarriesOptions) {
  TmdFieldList list;
  BuildFieldList(&t_, list, "Naam:DC;Nummer");
  ASSERT_EQ(list.Count, 2);
  EXPECT_EQ(list.Options[0], mtifoDescending | mtifoCaseInsensitive);
  EXPECT_EQ(list.Options[1], 0);
  EXPECT_EQ(list.FieldNos[1], 2);
  // The name is found without regard to case, and the option goes to that field alone.
  SetFieldListOption(list, mtifoIgnoreNull, "nummer");
  EXPECT_EQ(list.Options[0], mtifoDescending | mtifoCaseInsensitive);
  EXPECT_EQ(list.Options[1], mtifoIgnoreNull);
  EXPECT_THROW(BuildFieldList(&t_, list, "Onbekend"), EDatabaseError);
}

// Differing ftBytes or ftBlob values compare as 0 in the table above, so such a field could not
// order an index; the list is refused when it is built.
TEST(BuildFieldList, RefusesUnindexableFields) {
  TmdMemTable t;
  t.FieldDefs()->Add("Data", ftBytes, 8);
  t.FieldDefs()->Add("Tekst", ftMemo);
  t.Open();
  TmdFieldList list;
  EXPECT_EQ(ErrorOf([&] { BuildFieldList(&t, list, "Data"); }), "Can't index on field Data");
  EXPECT_EQ(ErrorOf([&] { BuildFieldList(&t, list, "Tekst"); }), "Can't index on field Tekst");
}

}  // namespace
