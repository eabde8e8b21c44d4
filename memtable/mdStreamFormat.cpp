/*
 * Saves the records of a memory table to a stream and loads them back, with CSV as the text
 * format. The base class sets the order: prepare, definition, records, finish; flags tell the
 * finish step what the prepare step got to do. The table's methods hold a scope guard, so
 * finishing also follows an exception. A CSV save or load switches the shared format settings
 * until it finishes. On loading, the line read last stays in line_, which is how the header or
 * first record passes from the definition step to the column names and the records.
 */
#include "mdStreamFormat.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/data/FormatSettings.h"

namespace kelnor {

KELNOR_IMPLEMENT(TmdCustomStreamFormat, TComponent)
KELNOR_IMPLEMENT(TmdCustomCSVStreamFormat, TmdCustomStreamFormat)
KELNOR_IMPLEMENT(TmdCSVStreamFormat, TmdCustomCSVStreamFormat)

namespace {

// The position of a name is the number of its TFieldType: saving indexes by type, and
// ReadFieldLine turns the matching position back into the type. The order must therefore follow
// the enumeration. The names stand in saved files, so a renamed entry makes older definition lines
// fail to load.
const char* const kTypeNames[] = {
    "Unknown",  "String",     "SmallInt",    "Integer",  "Word",      "Boolean",      "Float",      "Currency",
    "BCD",      "Date",       "Time",        "DateTime", "Bytes",     "VarBytes",     "AutoInc",    "Blob",
    "Memo",     "Graphic",    "FmtMemo",     "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor",     "FixedChar",
    "WideString", "LargeInt", "ADT",         "Array",    "Reference", "DataSet",      "HugeBlob",   "HugeClob",
    "Variant",  "Interface",  "Dispatch",    "Guid",     "SQLTimeStamp", "FMTBcdField"};
constexpr int kTypeCount = static_cast<int>(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

// Indexed by the field's kind when saving. ReadFieldLine searches it with a fixed bound of five,
// so an added kind needs that bound raised too.
const char* const kKindNames[] = {"Data", "Calculated", "Lookup", "InternalCalc", "Aggregate"};

bool IsBlobKind(TFieldType t) { return IsBlobType(t); }

// These types are escaped on saving and unescaped on loading, so both directions must share this
// test. Together with IsBinaryType it also selects the values whose empty form is written as a
// pair of quotes to differ from null.
bool IsTextType(TFieldType t) {
  switch (t) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftOraClob:
    case ftGuid: return true;
    default: return false;
  }
}

// These types go through EncodeSixBit and DecodeSixBit, because raw bytes could hold a CR, LF or
// NUL, each of which ends a line in ReadLine.
bool IsBinaryType(TFieldType t) {
  switch (t) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return true;
    default: return false;
  }
}

// A text enclosed in double quotes with inner double quotes doubled.
AnsiString DoubleQuoted(const AnsiString& s) { return AnsiQuotedStr(s, '"'); }

// Splits comma text; double quotes group (a doubled one inside stands for one).
std::vector<AnsiString> SplitCommaText(const AnsiString& s) {
  std::vector<AnsiString> items;
  AnsiString cur;
  // The flag any separates an empty text, which gives no items, from one that ends in a comma or
  // an empty pair of quotes. So "A," gives A and an empty item, and the empty default expression
  // at the end of a field definition keeps its place.
  bool inQuotes = false, any = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inQuotes) {
      if (c == '"') {
        if (i + 1 < s.size() && s[i + 1] == '"') {
          cur += '"';
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        cur += c;
      }
    } else if (c == '"') {
      inQuotes = true;
      any = true;
    } else if (c == ',') {
      items.push_back(cur);
      cur.clear();
      any = true;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any || !cur.empty()) items.push_back(cur);
  return items;
}

bool Contains(const AnsiString& s, const char* part) { return s.find(part) != AnsiString::npos; }

// The UTF-8 byte order mark. The array also holds a closing NUL, so comparisons use a length of 3
// and not sizeof.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// The character of the ANSI code page as UTF-16.
wchar_t WideOf(char c) {
  // A character of 0 means that the quote or delimiter is switched off, and it has to stay 0 in
  // the wide form for the same tests to work there.
  if (!c) return 0;
  WideString w = AnsiToWide(AnsiString(1, c));
  return w.empty() ? 0 : w[0];
}

// Whether the text survives the ANSI code page unchanged.
bool IsAnsiText(const WideString& w) {
  // ASCII text is settled without a system call. This also covers the empty text, for which the
  // call below would return 0 and look like a failure.
  bool ascii = true;
  for (wchar_t c : w)
    if (c >= 0x80) ascii = false;
  if (ascii) return true;
  BOOL usedDefault = FALSE;
  // Without WC_NO_BEST_FIT_CHARS Windows may put a similar character in place of a missing one and
  // not report it in usedDefault, and the text would wrongly count as unchanged. A result of 0 is
  // a failed call and counts as text that does not fit.
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, &usedDefault);
  return n > 0 && !usedDefault;
}

// With % as the escape character, CR LF inside a text becomes %c%n, a NUL becomes %0 and a %
// becomes %%. ReadLine ends a line at these characters even inside quotes, so quoting alone would
// not keep such a text in one record.
template <class S>
S EscapeText(const S& s, typename S::value_type e) {
  using C = typename S::value_type;
  S r;
  r.reserve(s.size());
  for (C c : s) {
    if (c == 0) (r += e) += C('0');
    else if (c == C('\n')) (r += e) += C('n');
    else if (c == C('\r')) (r += e) += C('c');
    else if (c == e) (r += e) += e;
    else r += c;
  }
  return r;
}

// Undoes EscapeText pair by pair from the left. The text %%n gives %n and not a line feed, because
// the first two characters are used up as one pair before the n is looked at.
template <class S>
S UnescapeText(const S& s, typename S::value_type e) {
  using C = typename S::value_type;
  if (s.find(e) == S::npos) return s;
  S r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    C c = s[i];
    if (c != e || i + 1 >= s.size()) {
      r += c;  // also an escape character at the very end: kept as it stands
      continue;
    }
    C n = s[i + 1];
    if (n == C('0')) r += C(0);
    else if (n == C('n')) r += C('\n');
    else if (n == C('c')) r += C('\r');
    else if (n == e) r += e;
    else {
      // A pair the writer never makes (text written by another program,
      // such as "100%2"): both characters stay.
      r += c;
      continue;
    }
    ++i;
  }
  return r;
}

// The next word of the line from pos: up to a field or record delimiter
// outside quotes, or the end; a doubled quote inside quotes stands for
// one. Lines hold no NUL, so a delimiter or quote of 0 never matches.
template <class S>
void SplitWordInto(S& w, const S& line, size_t& pos, typename S::value_type delimiter,
                   typename S::value_type recordDelimiter, typename S::value_type quote, bool& isNull,
                   bool& endedAtDelimiter) {
  w.clear();
  // With a comma and double quotes, the line a,"b,""c""" gives the word a and then the word b,"c":
  // the comma inside the quotes is copied, and each doubled quote adds one. sawQuote remembers
  // that quotes were opened even if nothing stood between them.
  bool inQuotes = false, sawQuote = false;
  endedAtDelimiter = false;
  const size_t n = line.size();
  while (pos < n) {
    const auto c = line[pos];
    if (inQuotes) {
      if (c == quote) {
        if (pos + 1 < n && line[pos + 1] == quote) {
          w += c;
          pos += 2;
          continue;
        }
        inQuotes = false;
        ++pos;
        continue;
      }
      size_t start = pos;
      while (pos < n && line[pos] != quote) ++pos;
      w.append(line, start, pos - start);
      continue;
    }
    if (c == delimiter || c == recordDelimiter) {
      // The delimiter is used up but not stored. The flag tells the caller that another column
      // follows, even when the line stops right here.
      ++pos;
      endedAtDelimiter = true;
      break;
    }
    if (c == quote) {
      inQuotes = true;
      sawQuote = true;
      ++pos;
      continue;
    }
    size_t start = pos;
    while (pos < n && line[pos] != delimiter && line[pos] != recordDelimiter && line[pos] != quote) ++pos;
    w.append(line, start, pos - start);
  }
  // An empty word is null without quotes and an empty text with them. WriteRecords relies on this
  // difference to bring both back.
  isNull = w.empty() && !sawQuote;
}

template <class S>
S SplitWord(const S& line, size_t& pos, typename S::value_type delimiter, typename S::value_type recordDelimiter,
            typename S::value_type quote, bool& isNull, bool& endedAtDelimiter) {
  S w;
  SplitWordInto(w, line, pos, delimiter, recordDelimiter, quote, isNull, endedAtDelimiter);
  return w;
}

template <class S>
bool HasSpecial(const S& s, typename S::value_type quote, typename S::value_type delimiter,
                typename S::value_type recordDelimiter) {
  // The delimiter is compared without a test for 0, while the quote and the record delimiter may
  // be 0, meaning not in use, and then match nothing.
  for (auto c : s)
    if (c == delimiter || (quote && c == quote) || (recordDelimiter && c == recordDelimiter)) return true;
  return false;
}

WideString QuotedWide(const WideString& s, wchar_t quote) {
  // With no quote character the text goes out unchanged, as Quoted does for ANSI text. Otherwise
  // inner quotes are doubled, so a"b becomes "a""b".
  if (!quote) return s;
  WideString r(1, quote);
  for (wchar_t c : s) {
    r += c;
    if (c == quote) r += c;
  }
  r += quote;
  return r;
}

}  // namespace

AnsiString CsvFieldTypeName(TFieldType t) {
  int n = static_cast<int>(t);
  // A type number outside the table is named Unknown, so the array is not read past its end.
  return n >= 0 && n < kTypeCount ? kTypeNames[n] : "Unknown";
}

// ---- TmdCustomStreamFormat ---------------------------------------------------------------

TmdCustomStreamFormat::TmdCustomStreamFormat(TComponent* owner) : TComponent(owner) {}
TmdCustomStreamFormat::~TmdCustomStreamFormat() = default;

void TmdCustomStreamFormat::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TmdCustomStreamFormat*>(source);
  // A source that is no stream format is left to TComponent::Assign.
  if (!s) return TComponent::Assign(source);
  sfData = s->sfData;
  sfCalculated = s->sfCalculated;
  sfLookup = s->sfLookup;
  sfNonVisible = s->sfNonVisible;
  sfBlobs = s->sfBlobs;
  sfDef = s->sfDef;
  sfIndexDef = s->sfIndexDef;
  sfFiltered = s->sfFiltered;
  sfIgnoreRange = s->sfIgnoreRange;
  sfIgnoreMasterDetail = s->sfIgnoreMasterDetail;
  sfDeltas = s->sfDeltas;
  sfDontFilterDeltas = s->sfDontFilterDeltas;
  sfAppend = s->sfAppend;
  sfFieldKind = s->sfFieldKind;
  sfFromStart = s->sfFromStart;
}

// Decides whether a field is written. A blob field is judged by sfBlobs alone, whatever its kind,
// while other fields go by the flag of their kind. A hidden field needs sfSaveNonVisible on top,
// and aggregates are refused at once.
bool TmdCustomStreamFormat::IsSaveField(TField* f) const {
  if (f->FieldKind() == fkAggregate) return false;
  bool take;
  if (IsBlobKind(f->DataType())) {
    take = (sfBlobs & sfSaveBlobs) != 0;
  } else {
    switch (f->FieldKind()) {
      case fkData:
      case fkInternalCalc: take = (sfData & sfSaveData) != 0; break;
      case fkCalculated: take = (sfCalculated & sfSaveCalculated) != 0; break;
      case fkLookup: take = (sfLookup & sfSaveLookup) != 0; break;
      default: take = false;
    }
  }
  return take && (f->Visible() || (sfNonVisible & sfSaveNonVisible));
}

// Unlike IsSaveField, the tests add up here: a blob data field needs both sfLoadData and
// sfLoadBlobs, and if hidden sfLoadNonVisible as well.
bool TmdCustomStreamFormat::IsLoadField(TField* f) const {
  switch (f->FieldKind()) {
    case fkData:
    case fkInternalCalc:
      if (!(sfData & sfLoadData)) return false;
      break;
    case fkCalculated:
      if (!(sfCalculated & sfLoadCalculated)) return false;
      break;
    case fkLookup:
      if (!(sfLookup & sfLoadLookup)) return false;
      break;
    default: break;
  }
  if (IsBlobKind(f->DataType()) && !(sfBlobs & sfLoadBlobs)) return false;
  if (!f->Visible() && !(sfNonVisible & sfLoadNonVisible)) return false;
  return true;
}

// Keeps the choice in two forms. The flags go by field number, so the header and record loops can
// walk all fields and still leave placeholders for those not taken; the list serves loops that
// want just the chosen fields.
void TmdCustomStreamFormat::PickSaveFields() {
  saveFields_.clear();
  saveFieldFlags_.assign(static_cast<size_t>(table_->FieldCount()), false);
  for (int i = 0; i < table_->FieldCount(); ++i) {
    TField* f = table_->Fields()->Fields(i);
    if (IsSaveField(f)) {
      saveFields_.push_back(f);
      saveFieldFlags_[static_cast<size_t>(i)] = true;
    }
  }
}

// Readies table and stream for a save. Each flag is set next to the step it stands for, so
// FinishSave can undo a preparation that an exception broke off halfway.
void TmdCustomStreamFormat::PrepareSave(TmdCustomMemTable* table, TStream* stream) {
  table_ = table;
  target_ = stream;
  table->DisableControls();
  controlsDisabled_ = true;
  table->Store()->Lock();
  locked_ = true;
  table->ReportProgress(0, mtpcSave);
  if (sfFiltered & sfSaveFiltered) {
    savedFiltered_ = table->Filtered();
    filterSaved_ = true;
    // The filter is switched off only if it was on, and FinishSave switches it on again under the
    // same condition.
    if (savedFiltered_) table->SetFilteredValue(false);
  }
  if (sfIgnoreRange & sfSaveIgnoreRange) {
    rangeSaved_ = true;
    table->SetIgnoreRange(true);
  }
  if (sfIgnoreMasterDetail & sfSaveIgnoreMasterDetail) {
    masterSaved_ = true;
    table->SetIgnoreMasterDetail(true);
  }
  // With a compress handler the text is gathered in memory first, and FinishSave passes it on to
  // the real stream. The positioning below still applies to the real stream, which receives the
  // compressed result.
  if (OnCompress) {
    memStream_ = std::make_unique<TMemoryStream>();
    work_ = memStream_.get();
  } else {
    work_ = stream;
  }
  // Appending goes to the end, and inserting keeps the caller's position. With neither flag the
  // stream is emptied, so old content longer than the new cannot remain behind it.
  if (sfAppend & sfSaveAppend) {
    stream->Seek(0, soEnd);
  } else if (!(sfAppend & sfSaveInsert)) {
    stream->SetSize(0);
    stream->SetPosition(0);
  }
  PickSaveFields();
  // Comes after the switches for filter, range and master-detail above, as those change which
  // records RecordFilter has to test.
  table->UpdateIsFiltered();
}

void TmdCustomStreamFormat::RunSave() {
  if (OnBeforeSave) OnBeforeSave(this);
  WriteDefinition();
  WriteRecords();
  if (OnAfterSave) OnAfterSave(this);
}

// Hands a compressed save to its target and puts the table back. The guard runs at the end of the
// method, also when the compress handler throws, so the table does not stay locked or its controls
// disabled.
void TmdCustomStreamFormat::FinishSave() {
  // Each step undoes only what the prepare step got to do.
  auto release = ScopeExit([&] {
    if (masterSaved_) table_->SetIgnoreMasterDetail(false);
    if (rangeSaved_) table_->SetIgnoreRange(false);
    if (filterSaved_ && savedFiltered_) table_->SetFilteredValue(true);
    masterSaved_ = rangeSaved_ = filterSaved_ = false;
    if (locked_) {
      table_->ReportProgress(100, mtpcSave);
      table_->Store()->Unlock();
    }
    locked_ = false;
    if (controlsDisabled_) table_->EnableControls();
    controlsDisabled_ = false;
    memStream_.reset();
    work_ = nullptr;
  });
  if (memStream_ && OnCompress && target_) {
    // Writing left the position at the end, and the handler has to read from the start.
    memStream_->SetPosition(0);
    OnCompress(table_, memStream_.get(), target_);
  }
}

void TmdCustomStreamFormat::LoadColumnNames(std::vector<AnsiString>& names) {
  // The default takes the table's own fields as the columns. The CSV class replaces this with the
  // header line of the file where there is one.
  names.clear();
  for (int i = 0; i < table_->FieldCount(); ++i) names.push_back(table_->Fields()->Fields(i)->DisplayName());
}

// Compares display names without regard to case and returns the first match, or -1 for a column
// that the table does not have.
int TmdCustomStreamFormat::MatchColumn(const AnsiString& name) {
  for (int i = 0; i < table_->FieldCount(); ++i)
    if (SameText(table_->Fields()->Fields(i)->DisplayName(), name)) return i;
  return -1;
}

// Builds loadMap_ in step with columnNames_: entry c is the field index for column c, or -1 if no
// field matches or the field may not be loaded. Such a column keeps its entry, because its text
// must still be passed over in each line.
void TmdCustomStreamFormat::PickLoadFields() {
  LoadColumnNames(columnNames_);
  loadMap_.clear();
  for (const AnsiString& n : columnNames_) {
    int i = MatchColumn(n);
    if (i >= 0 && !IsLoadField(table_->Fields()->Fields(i))) i = -1;
    loadMap_.push_back(i);
  }
}

void TmdCustomStreamFormat::PrepareLoad(TmdCustomMemTable* table, TStream* stream) {
  table_ = table;
  target_ = stream;
  table->DisableControls();
  controlsDisabled_ = true;
  table->Store()->Lock();
  locked_ = true;
  // The four switches are read before they are changed, and loadSwitchesSet_ is set in between, so
  // FinishLoad restores real values and not unset ones.
  savedPersistent_ = table->Persistent();
  savedEnableIndexes_ = table->EnableIndexes();
  savedSkipReadOnly_ = table->SkipReadOnlyCheck();
  savedIgnoreAutoInc_ = table->IgnoreAutoIncFill();
  loadSwitchesSet_ = true;
  table->SetPersistent(false);
  // Index upkeep is off for the length of the load. FinishLoad marks the indexes dirty and brings
  // them up to date in one go.
  table->SetEnableIndexes(false);
  table->SetSkipReadOnlyCheck(true);
  table->SetIgnoreAutoIncFill(true);
  bookmark_.clear();
  // The bookmark is taken before the load changes the table. It stays empty if the table is closed
  // or empty or does not want its position back, and RestorePosition then goes to the first
  // record.
  if (table->Active() && !table->IsEmpty() && table->AutoReposition()) bookmark_ = table->GetBookmark();
  table->ReportProgress(0, mtpcLoad);
  // Without this flag the load starts wherever the caller has left the stream.
  if (sfFromStart & sfLoadFromStart) stream->SetPosition(0);
  if (OnDeCompress) {
    memStream_ = std::make_unique<TMemoryStream>();
    // The whole decompressed content is held in memory, and the read steps then work on that copy
    // instead of the caller's stream.
    OnDeCompress(table, stream, memStream_.get());
    memStream_->SetPosition(0);
    work_ = memStream_.get();
  } else {
    work_ = stream;
  }
}

void TmdCustomStreamFormat::RunLoad() {
  if (OnBeforeLoad) OnBeforeLoad(this);
  // The order matters: the definition may replace the table's fields, so columns can be matched to
  // fields only after it, and the records need the finished map.
  ReadDefinition();
  PickLoadFields();
  // No columns means that neither a header nor the table gave a field, so the records could not be
  // placed.
  if (columnNames_.empty()) throw EMemTableError(mdmsg::NoFieldCount);
  ReadRecords();
  if (OnAfterLoad) OnAfterLoad(this);
}

// Also runs after a failed load, so it goes by the flags. The guard releases lock and controls if
// a step below throws; on the normal path both flags are already false when it runs.
void TmdCustomStreamFormat::FinishLoad() {
  auto release = ScopeExit([&] {
    if (locked_) table_->Store()->Unlock();
    locked_ = false;
    if (controlsDisabled_) table_->EnableControls();
    controlsDisabled_ = false;
  });
  if (loadSwitchesSet_) {
    // The switches go back before the indexes are reconciled, so that work sees the caller's
    // setting and not the one forced for the load.
    table_->SetPersistent(savedPersistent_);
    table_->SetEnableIndexes(savedEnableIndexes_);
    table_->SetSkipReadOnlyCheck(savedSkipReadOnly_);
    table_->SetIgnoreAutoIncFill(savedIgnoreAutoInc_);
    loadSwitchesSet_ = false;
  }
  memStream_.reset();
  work_ = nullptr;
  if (!locked_) return;  // the prepare step stopped before it touched the table
  // A load that stopped inside a record leaves the table in insert state, and the half-filled
  // record is dropped here.
  if (table_->State() == dsInsert || table_->State() == dsEdit) table_->Cancel();
  // The records belong to the store, which other tables may share, so the indexes of each open
  // table attached to it have to follow, not just those of the table that loaded.
  for (TmdCustomMemTable* t : table_->Store()->Attached()) {
    if (!t || !t->IsOpen()) continue;
    t->Indexes()->MarkAllDirty();
    t->ReconcileIndexes();
  }
  // Unlocked before the position is restored and the table refreshed. The flag is cleared at once,
  // so the guard does not unlock a second time.
  table_->Store()->Unlock();
  locked_ = false;
  RestorePosition();
  table_->EnableControls();
  controlsDisabled_ = false;
  table_->ReportProgress(100, mtpcLoad);
  RefreshTable();
}

void TmdCustomStreamFormat::RestorePosition() {
  if (!table_->Active()) return;
  // The load may have replaced the records or the whole structure, so the bookmark is tested
  // before use.
  if (!bookmark_.empty() && table_->BookmarkValid(bookmark_)) table_->GotoBookmark(bookmark_);
  else table_->First();
  bookmark_.clear();
}

void TmdCustomStreamFormat::RefreshTable() {
  if (table_->Active()) table_->Refresh();
}

// ---- Table side -----------------------------------------------------------------------------

void TmdCustomMemTable::LoadFileWithFormat(const AnsiString& fileName, TmdCustomStreamFormat* format) {
  if (!format) throw EMemTableError(mdmsg::NoFormat);
  // Other programs may read the file during the load but not write to it.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  if (OnLoad) OnLoad(this, mtstFile, &stream);
  ReadWithFormat(&stream, format);
}

void TmdCustomMemTable::LoadStreamWithFormat(TStream* stream, TmdCustomStreamFormat* format) {
  if (!format) throw EMemTableError(mdmsg::NoFormat);
  if (OnLoad) OnLoad(this, mtstStream, stream);
  ReadWithFormat(stream, format);
}

int64_t TmdCustomStreamFormat::ActiveRecordBytes() const {
  // The bytes the store holds for the record in the active buffer. ReadRecords adds them up
  // against its memory budget.
  return static_cast<int64_t>(table_->store_->HeldBytes(AsRecord(table_->ActiveBuffer())));
}

void TmdCustomMemTable::SaveFileWithFormat(const AnsiString& fileName, TmdCustomStreamFormat* format) {
  if (!format) throw EMemTableError(mdmsg::NoFormat);
  // Checked before the file is opened: fmCreate empties an existing file, and a closed table must
  // not cost the user the old content.
  CheckActive();
  std::unique_ptr<TFileStream> stream;
  // An existing file is opened in place for appending, with read access too, since ChooseEncoding
  // reads the mark at its start. In the other case the file is created anew.
  if ((format->sfAppend & sfSaveAppend) && FileExists(fileName)) {
    stream = std::make_unique<TFileStream>(fileName, fmOpenReadWrite | fmShareDenyWrite);
    stream->Seek(0, soEnd);
  } else {
    stream = std::make_unique<TFileStream>(fileName, fmCreate);
  }
  if (OnSave) OnSave(this, mtstFile, stream.get());
  WriteWithFormat(stream.get(), format);
  // Reached only if the save threw nothing.
  savedSinceOpen_ = true;
}

void TmdCustomMemTable::WriteWithFormat(TStream* stream, TmdCustomStreamFormat* format) {
  if (!format) throw EMemTableError(mdmsg::NoFormat);
  // The guard stands before PrepareSave, so a preparation that fails halfway is undone as well.
  auto finish = ScopeExit([&] { format->FinishSave(); });
  format->PrepareSave(this, stream);
  format->RunSave();
}

void TmdCustomMemTable::ReadWithFormat(TStream* stream, TmdCustomStreamFormat* format) {
  if (!format) throw EMemTableError(mdmsg::NoFormat);
  // As for saving, the guard comes first: FinishLoad has to restore the table even if PrepareLoad
  // throws.
  auto finish = ScopeExit([&] { format->FinishLoad(); });
  format->PrepareLoad(this, stream);
  format->RunLoad();
}

// ---- TmdCustomCSVStreamFormat ---------------------------------------------------------------

TmdCustomCSVStreamFormat::TmdCustomCSVStreamFormat(TComponent* owner) : TmdCustomStreamFormat(owner) {}
TmdCustomCSVStreamFormat::~TmdCustomCSVStreamFormat() = default;

void TmdCustomCSVStreamFormat::Assign(TPersistent* source) {
  TmdCustomStreamFormat::Assign(source);
  // A source that is a stream format but no CSV format hands over the base settings, and the CSV
  // settings here stay as they are.
  if (auto* s = dynamic_cast<TmdCustomCSVStreamFormat*>(source)) {
    CSVQuote = s->CSVQuote;
    SetCSVFieldDelimiter(s->CSVFieldDelimiter());
    CSVRecordDelimiter = s->CSVRecordDelimiter;
    CSVTrueString = s->CSVTrueString;
    CSVFalseString = s->CSVFalseString;
    sfLocalFormat = s->sfLocalFormat;
    sfPlaceHolders = s->sfPlaceHolders;
  }
}

// Gives numbers and dates one form that does not depend on the user's settings, such as 1234.5 and
// 31/12/2020. FormatSettings is shared, so the old values are kept until RestoreSettings. They are
// stored even with keepLocal, so changes made by event handlers during the run are taken back as
// well.
void TmdCustomCSVStreamFormat::SwitchSettings(bool keepLocal) {
  TFormatSettings& fs = FormatSettings();
  savedSettings_ = SavedSettings{fs.DateSeparator,  fs.DecimalSeparator, fs.TimeSeparator,   fs.ThousandSeparator,
                                 fs.CurrencyFormat, fs.NegCurrFormat,    fs.ShortDateFormat, fs.CurrencyString};
  if (keepLocal) return;
  fs.DateSeparator = '/';
  fs.DecimalSeparator = '.';
  fs.TimeSeparator = ':';
  fs.ThousandSeparator = ',';
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 1;
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.CurrencyString = "";
}

void TmdCustomCSVStreamFormat::RestoreSettings() {
  // Nothing is stored if the preparation stopped early or the settings were already restored, so a
  // further call does no harm.
  if (!savedSettings_) return;
  TFormatSettings& fs = FormatSettings();
  fs.DateSeparator = savedSettings_->dateSep;
  fs.DecimalSeparator = savedSettings_->decimalSep;
  fs.TimeSeparator = savedSettings_->timeSep;
  fs.ThousandSeparator = savedSettings_->thousandSep;
  fs.CurrencyFormat = savedSettings_->currencyFormat;
  fs.NegCurrFormat = savedSettings_->negCurrFormat;
  fs.ShortDateFormat = savedSettings_->shortDateFormat;
  fs.CurrencyString = savedSettings_->currencyString;
  savedSettings_.reset();
}

// -- Value encodings

AnsiString TmdCustomCSVStreamFormat::Escape(const AnsiString& s, char e) { return EscapeText(s, e); }

AnsiString TmdCustomCSVStreamFormat::Unescape(const AnsiString& s, char e) { return UnescapeText(s, e); }

// Packs bytes into characters of six bits, low bits first, each shifted up by 32 into the range 32
// to 95. The length is 4/3 of the bytes rounded up: 1 byte gives 2 characters, 2 give 3 and 3 give
// 4. The byte 65 gives 65 & 63 = 1 and then 65 >> 6 = 1, so two characters of code 33. The range
// includes the double quote and the comma, so the result may still need quotes.
AnsiString TmdCustomCSVStreamFormat::EncodeSixBit(const AnsiString& bytes) {
  size_t outLen = (bytes.size() * 4 + 2) / 3;
  AnsiString r;
  r.reserve(outLen);
  uint16_t acc = 0;
  int n = 0;
  size_t in = 0;
  for (size_t i = 0; i + 1 < outLen; ++i) {
    // n counts the bits left over in acc after the character being made. Below 6 a new byte is put
    // above them; at 6 they make up a whole character, and no byte is fetched.
    if (n < 6) {
      uint8_t b = in < bytes.size() ? static_cast<uint8_t>(bytes[in]) : 0;
      ++in;
      acc = static_cast<uint16_t>((b << n) | (acc >> 6));
      n += 2;
    } else {
      n -= 6;
      acc = static_cast<uint16_t>(acc >> 6);
    }
    r += static_cast<char>((acc & 63) + 32);
  }
  // The last character takes the bits that remain above the previous six: two after one byte, four
  // after two and six after three.
  if (outLen > 0) r += static_cast<char>((acc >> 6) + 32);
  return r;
}

// Reverses EncodeSixBit. The length is 3/4 of the text rounded down, so 2 characters give 1 byte
// and 3 give 2; the padding bits of the last character are dropped.
AnsiString TmdCustomCSVStreamFormat::DecodeSixBit(const AnsiString& text) {
  size_t outLen = text.size() * 3 / 4;
  AnsiString r;
  r.reserve(outLen);
  uint32_t acc = 0;
  int n = 0;
  for (char ch : text) {
    if (r.size() >= outLen) break;
    // n is the number of bits waiting in acc. Six new ones go above them, and once n was at least
    // 2 a full byte is ready. For two characters of code 33 this gives 1 and then 1 | 1 << 6 = 65.
    acc |= static_cast<uint32_t>((static_cast<uint8_t>(ch) - 32) & 0xFF) << n;
    if (n >= 2) {
      r += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      n -= 2;
    } else {
      n += 6;
    }
  }
  return r;
}

AnsiString TmdCustomCSVStreamFormat::Quoted(const AnsiString& s) const {
  return CSVQuote ? AnsiQuotedStr(s, CSVQuote) : s;
}

// A value holding the quote, the field delimiter or the record delimiter
// (which also ends a word when reading) is enclosed.
bool TmdCustomCSVStreamFormat::NeedsQuotes(const AnsiString& s) const {
  return HasSpecial(s, CSVQuote, fieldDelimiter_, CSVRecordDelimiter);
}

AnsiString TmdCustomCSVStreamFormat::QuotedIfNeeded(const AnsiString& s) const {
  return NeedsQuotes(s) ? Quoted(s) : s;
}

// -- Saving

void TmdCustomCSVStreamFormat::PrepareSave(TmdCustomMemTable* table, TStream* stream) {
  // Refused before the base step locks the table or empties the stream. None of the flags are set
  // yet, so FinishSave has nothing to undo.
  if (sfDeltas & sfSaveDeltas) {
    table_ = table;
    throw EMemTableError(mdmsg::DeltasBinaryOnly);
  }
  TmdCustomStreamFormat::PrepareSave(table, stream);
  // Comes after the base step, and thus after the stream is positioned, but before the first value
  // is turned into text.
  SwitchSettings((sfLocalFormat & sfSaveLocalFormat) != 0);
  out_.clear();
}

void TmdCustomCSVStreamFormat::FlushOut() {
  // The text goes to the work stream in blocks, which saves a write per line. WriteDefinition and
  // WriteRecords both end with a flush, as nothing later writes what is still in out_.
  if (out_.empty() || !Work()) return;
  Work()->WriteBuffer(out_.data(), static_cast<int64_t>(out_.size()));
  out_.clear();
}

void TmdCustomCSVStreamFormat::WriteLine(const AnsiString& line) {
  // The line arrives in the ANSI code page, and in a UTF-8 file it goes through UTF-16. Wide field
  // values do not come this way in such a file, since they would already have lost characters.
  if (utf8_) out_ += WideToUtf8(AnsiToWide(line));
  else out_ += line;
  out_ += "\r\n";
  if (out_.size() >= 65536) FlushOut();
}

// Looks for the first wide value that the code page cannot hold. It tests the records that pass
// the filter, including those that OnSaveRecord or the save limit leaves out later. Without wide
// string fields it returns before any record is read.
bool TmdCustomCSVStreamFormat::NeedsUnicode() {
  std::vector<TField*> wide;
  for (TField* f : saveFields_)
    if (f->DataType() == ftWideString) wide.push_back(f);
  if (wide.empty()) return false;
  TmdCustomMemTable* t = table_;
  TmdIndex* index = t->CurrentIndex();
  for (int i = 0; i < index->Count(); ++i) {
    PmdRecord r = index->Entry(i);
    if (!t->RecordFilter(r, false)) continue;
    // Fields read their values from the override record, so records can be examined without moving
    // the table's cursor. The guard puts the old one back on each pass, also on the early return.
    PmdRecord old = t->SetOverrideRecord(r);
    auto restore = ScopeExit([&] { t->SetOverrideRecord(old); });
    for (TField* f : wide)
      if (!IsAnsiText(f->AsWideString())) return true;
  }
  return false;
}

// The ANSI form would lose wide text outside the code page: such a file is
// written as UTF-8 with its mark. Added to an existing file, the file's
// own mark decides, and UTF-8 text is refused in an ANSI file.
void TmdCustomCSVStreamFormat::ChooseEncoding() {
  utf8_ = false;
  TStream* s = Work();
  // A position above 0 means that text is being added behind existing content. The position is put
  // back after the mark has been read, as the new text has to start there.
  const int64_t at = s->Position();
  bool fileIsUtf8 = false;
  if (at > 0) {
    char mark[3] = {};
    s->SetPosition(0);
    fileIsUtf8 = s->Read(mark, 3) == 3 && std::memcmp(mark, kUtf8Mark, 3) == 0;
    s->SetPosition(at);
  }
  // A file with the mark stays UTF-8 even if the new records would fit the code page, since one
  // file cannot mix the two forms.
  if (!fileIsUtf8 && !NeedsUnicode()) return;
  if (at > 0 && !fileIsUtf8) throw EMemTableError(mdmsg::UnicodeInAnsiFile);
  utf8_ = true;
  // The mark goes into out_ ahead of the first line, and only at the very start of the stream;
  // further back it would be read as text.
  if (at == 0) out_ += kUtf8Mark;
}

void TmdCustomCSVStreamFormat::WriteDefinition() {
  // Has to come first: WriteLine converts by utf8_, and the mark must stand before any other text.
  ChooseEncoding();
  if (sfDef & sfSaveDef) {
    WriteLine(Quoted("@@FILE VERSION@@") + fieldDelimiter_ + QuotedIfNeeded("251"));
    WriteLine(QuotedIfNeeded("@@TABLEDEF START@@"));
    for (int i = 0; i < table_->FieldCount(); ++i) {
      TField* f = table_->Fields()->Fields(i);
      // Left out unless placeholders are asked for. The header and the records apply the same
      // test, so definition, header and values agree on the columns.
      if (!saveFieldFlags_[static_cast<size_t>(i)] && !(sfPlaceHolders & sfSavePlaceholders)) continue;
      // A line has the form NAME=String,20,"Label","Mask",10,REQ,Data,"expression", with the flags
      // between width and kind being optional. ReadFieldLine therefore finds the first five items
      // from the front and the last two from the back.
      AnsiString l = f->FieldName() + "=" + CsvFieldTypeName(f->DataType()) + "," + IntToStr(f->Size()) + "," +
                     DoubleQuoted(f->DisplayLabel()) + "," + DoubleQuoted(f->EditMask()) + "," +
                     IntToStr(f->DisplayWidth());
      if (f->Required()) l += ",REQ";
      if (f->ReadOnly()) l += ",RO";
      if (!f->Visible()) l += ",INV";
      l += ",";
      l += (sfFieldKind & sfSaveFieldKind) ? kKindNames[f->FieldKind()] : "Data";
      l += "," + DoubleQuoted(f->DefaultExpression());
      // The whole definition is one quoted word, so its commas do not split it when it is read
      // with NextWord.
      WriteLine(Quoted(l));
    }
    if (sfIndexDef & sfSaveIndexDef) {
      WriteLine(Quoted("@@INDEXDEF START@@"));
      TIndexDefs* defs = table_->IndexDefs();
      for (int i = 0; i < defs->Count(); ++i) {
        TIndexDef* d = defs->Items(i);
        // The form is the name, an equals sign, the field list, the display name and then the
        // option flags, which ReadIndexLine looks up by their text.
        AnsiString l = d->Name() + "=" + Quoted(d->Fields()) + "," + Quoted(d->DisplayName());
        if (d->Options() & ixDescending) l += ",DESC";
        if (d->Options() & ixCaseInsensitive) l += ",CASE";
        if (d->Options() & ixNonMaintained) l += ",NONMT";
        if (d->Options() & ixUnique) l += ",UNIQ";
        WriteLine(Quoted(l));
      }
      WriteLine(Quoted("@@INDEXDEF END@@"));
    }
    WriteLine(Quoted("@@TABLEDEF END@@"));
  }
  if (!(sfNoHeader & sfSaveNoHeader)) {
    AnsiString l;
    bool first = true;
    for (int i = 0; i < table_->FieldCount(); ++i) {
      TField* f = table_->Fields()->Fields(i);
      if (!saveFieldFlags_[static_cast<size_t>(i)] && !(sfPlaceHolders & sfSavePlaceholders)) continue;
      if (!first) l += fieldDelimiter_;
      first = false;
      l += Quoted(f->DisplayName());
    }
    if (CSVRecordDelimiter) l += CSVRecordDelimiter;
    WriteLine(l);
  }
  FlushOut();
}

void TmdCustomCSVStreamFormat::WriteRecords() {
  TmdCustomMemTable* t = table_;
  t->SetSavedRecordCount(0);
  t->SetSavedCompletely(true);
  TmdIndex* index = t->CurrentIndex();
  // Records go out in the order of the current index. The count is taken once and also serves as
  // the base of the progress figure.
  const int count = index->Count();
  const bool placeholders = (sfPlaceHolders & sfSavePlaceholders) != 0;
  const wchar_t wQuote = WideOf(CSVQuote), wDelimiter = WideOf(fieldDelimiter_);
  const wchar_t wRecordDelimiter = WideOf(CSVRecordDelimiter), wEscape = WideOf(EscapeChar);
  int saved = 0;
  AnsiString l;
  WideString wl;
  for (int i = 0; i < count; ++i) {
    PmdRecord r = index->Entry(i);
    if (!t->RecordFilter(r, false)) continue;
    // From here the fields show this record. The guard restores the previous one at the end of the
    // pass, also on continue and break.
    PmdRecord old = t->SetOverrideRecord(r);
    auto restore = ScopeExit([&] { t->SetOverrideRecord(old); });
    // Calculated values are worked out for the record now, before the handler and the field loop
    // read them.
    if (t->CalcFieldsSize() > 0) t->RecalcRecord(r);
    if (t->OnSaveRecord) {
      bool accept = true;
      t->OnSaveRecord(t, accept);
      if (!accept) continue;
    }
    // Tested only when a further record is ready to be written, so a table with exactly as many
    // records as the limit still counts as saved completely.
    if (t->SaveLimit() > 0 && saved >= t->SaveLimit()) {
      t->SetSavedCompletely(false);
      break;
    }
    l.clear();
    wl.clear();
    bool first = true;
    for (int fi = 0; fi < t->FieldCount(); ++fi) {
      bool take = saveFieldFlags_[static_cast<size_t>(fi)];
      if (!take && !placeholders) continue;
      if (!first) {
        if (utf8_) wl += wDelimiter;
        else l += fieldDelimiter_;
      }
      first = false;
      // The delimiter is already written, so a placeholder is an empty column and the later
      // columns keep their places.
      if (!take) continue;
      TField* f = t->Fields()->Fields(fi);
      if (t->OnSaveField) t->OnSaveField(t, f->FieldNo(), f);
      bool isNull = f->IsNull();
      AnsiString text;
      WideString wide;  // a wide text of a UTF-8 file, not narrowed
      bool useWide = false;
      TFieldType type = f->DataType();
      bool stringLike = IsTextType(type) || IsBinaryType(type);
      if (!isNull) {
        // The wide value is kept beside its ANSI form: the handler below gets the ANSI text, while
        // the file gets the wide one with its characters intact.
        if (utf8_ && type == ftWideString) {
          wide = EscapeText(f->AsWideString(), wEscape);
          text = WideToAnsi(wide);
          useWide = true;
        } else if (IsTextType(type)) {
          text = Escape(f->AsString(), EscapeChar);
        } else if (IsBinaryType(type)) {
          text = EncodeSixBit(f->AsString());
        } else if (type == ftBoolean) {
          text = f->AsBoolean() ? CSVTrueString : CSVFalseString;
        } else {
          text = f->AsString();
        }
      }
      if (OnFormatSaveField) {
        // If the handler changed the text, the change exists only in the ANSI form, so the wide
        // copy is dropped. An unchanged text keeps the wide form.
        const AnsiString before = text;
        OnFormatSaveField(this, f, isNull, text);
        if (text != before) useWide = false;
      }
      // A column still marked null after the handler stays empty without quotes, whatever text it
      // holds, and reads back as null.
      if (isNull) continue;
      // Any value holding a quote or a delimiter is enclosed, numbers with
      // a decimal comma too; sfQuoteOnlyStrings is not read here (see its
      // declaration): it would let them split into two columns. An empty
      // text is a pair of quotes, so that it reads back as empty text and
      // not as null.
      if (utf8_) {
        WideString v = useWide ? wide : AnsiToWide(text);
        if (v.empty() && stringLike && wQuote) (wl += wQuote) += wQuote;
        else if (HasSpecial(v, wQuote, wDelimiter, wRecordDelimiter)) wl += QuotedWide(v, wQuote);
        else wl += v;
      } else if (text.empty()) {
        if (stringLike && CSVQuote) (l += CSVQuote) += CSVQuote;
      } else if (NeedsQuotes(text)) {
        l += Quoted(text);
      } else {
        l += text;
      }
    }
    // A record of one null column is one delimiter: an empty line would be
    // passed over when read.
    if (!first && (utf8_ ? wl.empty() : l.empty())) {
      if (utf8_) wl += wDelimiter;
      else l += fieldDelimiter_;
    }
    if (utf8_) {
      wl += L"\r\n";
      out_ += WideToUtf8(wl);
      out_ += "\r\n";
      if (out_.size() >= 65536) FlushOut();
    } else {
      l += "\r\n";
      WriteLine(l);
    }
    ++saved;
    t->SetSavedRecordCount(saved);
    // The progress goes by the position in the index and not by the records saved, so it keeps
    // pace when a filter leaves many out.
    if (saved % 100 == 0 && count > 0) t->ReportProgress(i * 100 / count, mtpcSave);
  }
  FlushOut();
}

void TmdCustomCSVStreamFormat::FinishSave() {
  // Before the base step, so that the compress handler and the table's controls already see the
  // user's own formats.
  RestoreSettings();
  // After a complete save this is empty, as the writing steps flush; after a failed one it drops
  // the rest, so it cannot slip into the next save.
  out_.clear();
  TmdCustomStreamFormat::FinishSave();
}

// -- Loading

void TmdCustomCSVStreamFormat::PrepareLoad(TmdCustomMemTable* table, TStream* stream) {
  // Must run first, as it sets up the work stream that the lines below measure and read. With a
  // decompress handler that is the memory copy, so the size is that of the decompressed text.
  TmdCustomStreamFormat::PrepareLoad(table, stream);
  // The stream is read in large chunks: one read per 128 bytes costs a
  // system call each and would dominate a load.
  buffer_.assign(65536, 0);
  bufPos_ = bufLen_ = 0;
  streamEnd_ = false;
  atStart_ = true;
  inputEnded_ = false;
  chunkCount_ = 0;
  line_.clear();
  pos_ = 0;
  streamSize_ = Work()->Size();
  shortLineEnds_ = 0;
  linesBytes_ = 0;
  // A UTF-8 file is known by its mark, which is no part of the text.
  utf8_ = false;
  wline_.clear();
  wpos_ = 0;
  // The load may begin inside a stream, so a missing mark returns to this position and not to 0.
  // With a mark, reading goes on behind its three bytes.
  const int64_t start = Work()->Position();
  char mark[3] = {};
  if (Work()->Read(mark, 3) == 3 && std::memcmp(mark, kUtf8Mark, 3) == 0) utf8_ = true;
  else Work()->SetPosition(start);
  SwitchSettings((sfLocalFormat & sfLoadLocalFormat) != 0);
}

void TmdCustomCSVStreamFormat::FinishLoad() {
  RestoreSettings();
  buffer_.clear();
  buffer_.shrink_to_fit();
  TmdCustomStreamFormat::FinishLoad();
}

// Refills the buffer and starts again at its beginning, so the caller must have used up the old
// content. At the end it sets streamEnd_, and further calls return false without touching the
// stream.
bool TmdCustomCSVStreamFormat::ReadChunk() {
  if (streamEnd_) return false;
  int64_t n = Work()->Read(buffer_.data(), static_cast<int64_t>(buffer_.size()));
  bufPos_ = 0;
  bufLen_ = n > 0 ? static_cast<size_t>(n) : 0;
  if (bufLen_ == 0) {
    streamEnd_ = true;
    return false;
  }
  // Progress starts with the second chunk, so a file that fits into one chunk reports none from
  // here.
  if (++chunkCount_ > 1 && streamSize_ > 0)
    table_->ReportProgress(static_cast<int>(Work()->Position() * 100 / streamSize_), mtpcLoad);
  return true;
}

// Puts the next line into line_ and sets pos_ to 0. A line may run over several chunks, so its
// parts are appended until an end character turns up or the stream ends. A last line without an
// end is still returned. CR, LF and NUL end a line even inside quotes.
bool TmdCustomCSVStreamFormat::ReadLine() {
  for (;;) {
    if (inputEnded_) return false;
    line_.clear();
    pos_ = 0;
    bool gotAny = false, ended = false;
    auto isEnd = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    for (;;) {
      if (bufPos_ >= bufLen_ && !ReadChunk()) break;
      gotAny = true;
      const char* b = buffer_.data();
      size_t start = bufPos_;
      while (bufPos_ < bufLen_ && !isEnd(b[bufPos_])) ++bufPos_;
      line_.append(b + start, bufPos_ - start);
      if (bufPos_ < bufLen_) {
        ended = true;
        break;
      }
    }
    int endLength = 0;
    if (ended) {
      // The whole run of line-end characters goes with this line.
      for (;;) {
        // Blank lines vanish with the run: after it the next character begins a line with content.
        // From the file itself, an empty line_ can therefore come only from line ends at the very
        // start.
        if (bufPos_ >= bufLen_ && !ReadChunk()) break;
        if (!isEnd(buffer_[bufPos_])) break;
        ++bufPos_;
        ++endLength;
      }
    }
    if (gotAny) {
      // Counts for the budget in ReadRecords. An end of a single LF is 1 short of CR LF, and a
      // last line without an end is 2 short.
      linesBytes_ += static_cast<int64_t>(line_.size()) + endLength;
      if (endLength < 2) shortLineEnds_ += 2 - endLength;
    }
    atStart_ = false;
    if (!gotAny) {
      inputEnded_ = true;
      return false;
    }
    if (utf8_) {
      // The ANSI form lets the tests for markers, comments and header names work as in an ANSI
      // file. The wide form keeps the true characters for the values. Each has its own position,
      // and the two can differ.
      wline_ = Utf8ToWide(line_);
      line_ = WideToAnsi(wline_);
      wpos_ = 0;
    }
    bool eof = false;
    if (OnGetLine) {
      const AnsiString before = line_;
      OnGetLine(this, line_, eof);
      // The handler ends the input, and the line it was given is dropped too. The flag keeps later
      // calls from reading on.
      if (eof) {
        inputEnded_ = true;
        return false;
      }
      // A changed line is carried over to the wide form, which the record values are read from. An
      // unchanged one is left alone, as a trip through ANSI could lose characters.
      if (utf8_ && line_ != before) wline_ = AnsiToWide(line_);
    }
    // Tested after the handler, so a line the handler turns into a comment is skipped as well. A
    // CommentChar of 0 switches this off.
    if (CommentChar && !line_.empty() && line_[0] == CommentChar) continue;
    return true;
  }
}

AnsiString TmdCustomCSVStreamFormat::NextWord(bool& isNull) {
  return SplitWord(line_, pos_, fieldDelimiter_, CSVRecordDelimiter, CSVQuote, isNull, endedAtDelimiter_);
}

WideString TmdCustomCSVStreamFormat::NextWideWord(bool& isNull) {
  // Works on wline_ with wpos_ and leaves pos_ alone, so one pass over a line has to stay with
  // either this method or NextWord.
  return SplitWord(wline_, wpos_, WideOf(fieldDelimiter_), WideOf(CSVRecordDelimiter), WideOf(CSVQuote), isNull,
                   endedAtDelimiter_);
}

// Makes a field definition and a field from one line as WriteDefinition forms it. A line without
// an equals sign has no items, so its type is empty and it is refused as an unknown type.
void TmdCustomCSVStreamFormat::ReadFieldLine(const AnsiString& unquoted) {
  size_t eq = unquoted.find('=');
  AnsiString name = unquoted.substr(0, eq);
  std::vector<AnsiString> items = SplitCommaText(eq == AnsiString::npos ? AnsiString() : unquoted.substr(eq + 1));
  AnsiString defaultExpr;
  // The default expression is last and the kind stands before it. Without flags a line has seven
  // items, so the expression comes off and the kind is the last of the six left. A line of six
  // items has no expression, and one of five leaves the kind at Data.
  if (items.size() > 6) {
    defaultExpr = items.back();
    items.pop_back();
  }
  AnsiString kindName = "Data";
  if (items.size() >= 6) kindName = items.back();
  AnsiString typeName = items.size() > 0 ? items[0] : AnsiString();
  int type = -1;
  // The names are compared with regard to case. The position found is the number of the type.
  for (int i = 0; i < kTypeCount; ++i)
    if (typeName == kTypeNames[i]) type = i;
  if (type < 0 || !IsSupportedFieldType(static_cast<TFieldType>(type)))
    throw EMemTableError(Format(mdmsg::UnknownCsvFieldType, {typeName, unquoted}));
  // A record has room for so many fields (as for a copied structure).
  if (table_->FieldDefs()->Count() >= kMaxListFields) throw EMemTableError(mdmsg::TooManyFieldDefs);
  // Items missing at the end of a short line read as empty text.
  auto item = [&](size_t i) { return i < items.size() ? items[i] : AnsiString(); };
  // For other types a size that is no number counts as 0. The types below parse it again and
  // refuse it.
  int size = StrToIntDef(item(1), 0);
  switch (static_cast<TFieldType>(type)) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftBytes:
    case ftVarBytes:
      // The size sets the bytes every record holds for the field: it comes
      // from the file, so it is checked before anything is made of it.
      if (!TryStrToInt(Trim(item(1)), size) || size < 0 || size > kMaxCsvFieldSize)
        throw EMemTableError(Format(mdmsg::InvalidCsvFieldSize, {item(1), unquoted}));
      break;
    default: break;
  }
  bool required = Contains(unquoted, ",REQ");
  // A kind name not in the table leaves the field an ordinary data field.
  TFieldKind kind = fkData;
  for (int k = 0; k < 5; ++k)
    if (kindName == kKindNames[k]) kind = static_cast<TFieldKind>(k);
  TFieldType ft = static_cast<TFieldType>(type);
  table_->FieldDefs()->Add(name, ft, size, required);
  TFieldDef* def = table_->FieldDefs()->Items(table_->FieldDefs()->Count() - 1);
  TField* f = def->CreateField(table_);
  f->SetFieldKind(kind);
  if (!item(2).empty() && item(2) != name) f->SetDisplayLabel(item(2));
  f->SetEditMask(item(3));
  // A width that is missing, 0 or not a number leaves the width the new field came with.
  int width = StrToIntDef(item(4), 0);
  if (width > 0) f->SetDisplayWidth(width);
  f->SetReadOnly(Contains(unquoted, ",RO"));
  f->SetVisible(!Contains(unquoted, ",INV"));
  f->SetRequired(required);
  f->SetDefaultExpression(defaultExpr);
}

void TmdCustomCSVStreamFormat::ReadIndexLine(const AnsiString& unquoted) {
  size_t eq = unquoted.find('=');
  AnsiString name = unquoted.substr(0, eq);
  std::vector<AnsiString> items = SplitCommaText(eq == AnsiString::npos ? AnsiString() : unquoted.substr(eq + 1));
  // A display name, if there is one, takes the place of the name before the equals sign. The line
  // IX1="A;B","Main",DESC gives a descending index Main on the field list A;B.
  if (items.size() > 1 && !items[1].empty()) name = items[1];
  TIndexOptions o = 0;
  if (Contains(unquoted, ",CASE")) o |= ixCaseInsensitive;
  if (Contains(unquoted, ",NONMT")) o |= ixNonMaintained;
  if (Contains(unquoted, ",DESC")) o |= ixDescending;
  if (Contains(unquoted, ",UNIQ")) o |= ixUnique;
  table_->IndexDefs()->Add(name, items.empty() ? AnsiString() : items[0], o);
}

// Reads the definition block, or builds fields from the first line with sfAutoLayoutDef. It stops
// at the first line that is not part of a definition and leaves it in line_ with both positions at
// 0, for LoadColumnNames as the header or for ReadRecords as the first record.
void TmdCustomCSVStreamFormat::ReadDefinition() {
  if (streamSize_ <= 0) return;
  TmdCustomMemTable* t = table_;
  auto clearStructure = [&] {
    t->Close();
    t->FieldDefs()->Clear();
    t->DestroyFields();
  };
  if (sfDef & sfAutoLayoutDef) {
    clearStructure();
    const bool noHeader = (sfNoHeader & sfLoadNoHeader) != 0;
    if (ReadLine()) {
      while (LineHasMore()) {
        bool isNull;
        AnsiString w = NextWord(isNull);
        if (t->FieldDefs()->Count() >= kMaxListFields) throw EMemTableError(mdmsg::TooManyFieldDefs);
        // Blank names are numbered by position: the line a,,c gives a, Field_2 and c. With no
        // header the words are values, so each field gets such a name.
        AnsiString name = noHeader || w.empty() ? "Field_" + IntToStr(t->FieldDefs()->Count() + 1) : w;
        t->FieldDefs()->Add(name, ftString, DefaultStringFieldSize, false);
      }
    }
    t->Open();
    pos_ = 0;  // with no header the line is read again as the first record
    wpos_ = 0;
    return;
  }
  // Without sfLoadDef the lines of a definition are still read and passed over, so they are not
  // taken for a header or for records.
  const bool loadDef = (sfDef & sfLoadDef) != 0;
  const bool loadIndex = loadDef && (sfIndexDef & sfLoadIndexDef);
  bool inDef = false, inIndex = false;
  while (ReadLine()) {
    // ReadLine swallows blank lines between others, so an empty line here is one at the start of
    // the input or one emptied by the handler.
    if (line_.empty()) break;
    bool isNull;
    AnsiString first = NextWord(isNull);
    if (first == "@@FILE VERSION@@") {
      NextWord(isNull);
    } else if (first == "@@TABLEDEF START@@") {
      inDef = true;
      // The structure is cleared only when the file brings a new one; otherwise the table's own
      // fields stay.
      if (loadDef) clearStructure();
    } else if (first == "@@TABLEDEF END@@") {
      inDef = false;
      t->Open();
    } else if (first == "@@INDEXDEF START@@") {
      inIndex = true;
      if (loadIndex) {
        t->Indexes()->Clear();
        t->IndexDefs()->Clear();
      }
    } else if (first == "@@INDEXDEF END@@") {
      inIndex = false;
      // In a file saved here the index block lies inside the table block, where a table whose
      // structure was cleared is still closed. The indexes are reconciled only if it is open.
      if (loadIndex && t->IsOpen()) t->ReconcileIndexes();
    } else if (inDef) {
      // A definition line is enclosed in the quote character, unless the
      // file was written without one: then the whole line is the definition.
      const AnsiString definition = CSVQuote && line_[0] == CSVQuote ? first : line_;
      if (inIndex) {
        if (loadIndex) ReadIndexLine(definition);
      } else if (loadDef) {
        ReadFieldLine(definition);
      }
    } else {
      break;  // the header line, or the first record
    }
  }
  pos_ = 0;
  wpos_ = 0;
}

void TmdCustomCSVStreamFormat::LoadColumnNames(std::vector<AnsiString>& names) {
  names.clear();
  const bool noHeader = (sfNoHeader & sfLoadNoHeader) != 0;
  // After an automatic layout the fields were just made from this line in order, so their names
  // are used instead: a blank header such as Field_2 stands for would match no field.
  if (!line_.empty() && !(sfDef & sfAutoLayoutDef) && !noHeader) {
    size_t saved = pos_;
    pos_ = 0;
    while (LineHasMore()) {
      bool isNull;
      names.push_back(NextWord(isNull));
    }
    // Puts the position back, so reading the names leaves no trace for the steps that follow.
    pos_ = saved;
    return;
  }
  // Without a header the columns are the fields in order, as a save writes
  // them: a calculated or lookup field that the save leaves out has no
  // column (unless placeholders keep one), so it takes no column of the
  // fields after it.
  const bool placeholders = (sfPlaceHolders & sfSavePlaceholders) != 0;
  for (int i = 0; i < table_->FieldCount(); ++i) {
    TField* f = table_->Fields()->Fields(i);
    const bool left = (f->FieldKind() == fkCalculated && !(sfCalculated & sfSaveCalculated)) ||
                      (f->FieldKind() == fkLookup && !(sfLookup & sfSaveLookup)) || f->FieldKind() == fkAggregate;
    if (placeholders || !left) names.push_back(f->DisplayName());
  }
}

int TmdCustomCSVStreamFormat::MatchColumn(const AnsiString& name) { return TmdCustomStreamFormat::MatchColumn(name); }

void TmdCustomCSVStreamFormat::ReadRecords() {
  if (streamSize_ <= 0 || !(sfData & sfLoadData)) return;
  TmdCustomMemTable* t = table_;
  // Sets the counter just below its lowest value, for instance to 0 for a minimum of 1, before the
  // records come in.
  t->Store()->SetAutoIncMax(t->AutoIncMinValue() - 1);
  t->SetLoadedRecordCount(0);
  t->SetLoadedCompletely(true);
  const bool noHeader = (sfNoHeader & sfLoadNoHeader) != 0;
  const bool loadFieldKind = (sfFieldKind & sfLoadFieldKind) != 0;
  std::vector<TField*> fields(loadMap_.size(), nullptr);
  for (size_t c = 0; c < loadMap_.size(); ++c)
    if (loadMap_[c] >= 0) {
      TField* f = t->Fields()->Fields(loadMap_[c]);
      // The column stays in the list with no field, so its words are still passed over.
      // Calculated, lookup and internally calculated fields take values from the file only with
      // sfLoadFieldKind.
      if (f->FieldKind() != fkData && !loadFieldKind) continue;
      fields[c] = f;
    }
  // Columns behind the last one with a field need no splitting. If just the first and third of
  // five columns have fields, this is 3 and the rest of each line is left unread.
  size_t lastMapped = 0;
  for (size_t c = 0; c < fields.size(); ++c)
    if (fields[c]) lastMapped = c + 1;
  TmdCommon* store = t->Store();
  // The file's size as if every line ended in CR LF: the short line ends
  // read so far, in the same proportion over the rest of the file (exact
  // once the whole file is read).
  auto budget = [this] {
    // For example, 100 lines of 10 characters ending in LF make 1100 bytes, of which each line is
    // 11 and 1 short. The estimate is 1100 + 1 * 1100 / 11 = 1200, the size with CR LF, so the
    // same records get the same budget with either line end.
    double size = static_cast<double>(streamSize_);
    if (linesBytes_ > 0) size += static_cast<double>(shortLineEnds_) * size / static_cast<double>(linesBytes_);
    return std::max(kMinCsvRecordBudget, static_cast<int64_t>(static_cast<double>(kCsvRecordBytesPerByte) * size));
  };
  // held adds up the bytes of accepted records. appended also counts those that the handler
  // refuses, so the number in the error message follows the lines of the file that were tried.
  int64_t held = 0, appended = 0;
  bool firstPass = true;
  for (;;) {
    if (t->LoadLimit() > 0 && t->LoadedRecordCount() >= t->LoadLimit()) {
      t->SetLoadedCompletely(false);
      break;
    }
    // With no header the line left over by ReadDefinition is the first record, so the first pass
    // uses it instead of reading on and losing it.
    if (!(firstPass && noHeader)) {
      if (!ReadLine()) break;
    }
    firstPass = false;
    pos_ = 0;
    wpos_ = 0;
    if (line_.empty()) continue;
    // Tested before Append, so the memory is not taken first. RecordSize is the least a further
    // record needs. The shift by 20 turns the allowed bytes into units of 1048576 for the message.
    if (const int64_t allowed = budget(); held + store->RecordSize() > allowed)
      throw EMemTableError(Format(mdmsg::CsvRecordsTooLarge, {int(allowed >> 20), int(appended + 1)}));
    ++appended;
    t->Append();
    // A line that ends with a delimiter has an empty last column: it is
    // read like any other, so a value's kind does not depend on its place.
    bool emptyColumnFollows = false;
    for (size_t c = 0; c < lastMapped; ++c) {
      bool isNull = true;
      AnsiString& w = word_;  // one buffer for every word of the load
      WideString ww;
      w.clear();
      if (utf8_ ? wpos_ < wline_.size() : LineHasMore()) {
        if (utf8_) {
          ww = NextWideWord(isNull);
          w = WideToAnsi(ww);
        } else {
          SplitWordInto(w, line_, pos_, fieldDelimiter_, CSVRecordDelimiter, CSVQuote, isNull, endedAtDelimiter_);
        }
        emptyColumnFollows = endedAtDelimiter_;
      } else if (emptyColumnFollows) {
        // For the line a,b, and three columns the third is handled once as empty and thus null.
        // For the line a,b the loop ends instead, and the third field keeps what Append gave it.
        emptyColumnFollows = false;
      } else {
        break;
      }
      TField* f = fields[c];
      // The word has been read by now, so the position is right for the next column even though
      // this one has no field.
      if (!f) continue;
      if (OnFormatLoadField) {
        // A text changed by the handler is carried over to the wide form, since wide string fields
        // of a UTF-8 file are set from that one.
        const AnsiString before = w;
        OnFormatLoadField(this, f, isNull, w);
        if (w != before) ww = AnsiToWide(w);
      }
      TFieldType type = f->DataType();
      // Both tests are needed: a handler may supply text for an empty column, and that text is
      // then stored although the column was read as null.
      if (isNull && w.empty()) {
        // An empty column without quotes is null: what a null value was
        // written as (a text that was empty is a pair of quotes).
        if (!f->IsNull()) f->Clear();
      } else if (utf8_ && type == ftWideString) {
        f->SetAsWideString(UnescapeText(ww, WideOf(EscapeChar)));
      } else if (IsTextType(type)) {
        // Most words hold no escape character, and those are set directly without making an
        // unescaped copy.
        if (w.find(EscapeChar) == AnsiString::npos) f->SetAsString(w);
        else f->SetAsString(Unescape(w, EscapeChar));
      } else if (IsBinaryType(type)) {
        f->SetAsString(DecodeSixBit(w));
      } else if (type == ftBoolean) {
        // A text other than CSVTrueString, compared with regard to case, loads as false;
        // CSVFalseString is not checked.
        f->SetAsBoolean(w == CSVTrueString);
      } else {
        f->SetAsString(w);
      }
      if (t->OnLoadField) t->OnLoadField(t, f->FieldNo(), f);
    }
    bool accept = true;
    if (t->OnLoadRecord) t->OnLoadRecord(t, accept);
    if (accept) {
      // Measured before Post, while the filled record is still in the active buffer.
      held += ActiveRecordBytes();
      t->Post();
      t->SetLoadedRecordCount(t->LoadedRecordCount() + 1);
    } else {
      // A refused record is dropped and counts neither towards the load limit nor towards the
      // bytes held.
      t->Cancel();
    }
  }
}

}  // namespace kelnor
