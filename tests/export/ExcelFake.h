// An in-process stand-in for the part of Excel's object model that the
// exporter and the list export call: application, workbooks, worksheets,
// ranges and what hangs below them. Every call is recorded as one line
// ("path.Member(args)" or "path.Member = value"), so tests compare the
// sequence the code sent.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/ole/OleAuto.h"

namespace kelnor::test {

// The objects of a run share one instance through raw pointers, so it must outlive each FakeObject
// still referenced.
struct FakeExcel {
  std::vector<std::string> Log;
  // Position i holds the name of sheet number i + 1; it starts with one sheet, so Worksheets.Count
  // is 1 before any Add.
  std::vector<std::string> SheetNames{"Blad1"};
  int WorkbookCount = 0;
  // Keyed by the index passed to International(n). Invoke looks it up with operator[], so an index
  // absent here answers with an empty text.
  std::map<int, std::string> International{{17, "-"}, {18, ":"}, {19, "j"}, {20, "m"},
                                           {21, "d"}, {22, "u"}, {23, "m"}, {24, "s"}};
  // A member whose calls fail (for example "SaveAs").
  std::string Failing;
  // Values put as arrays, by the range they went to.
  std::map<std::string, std::vector<std::vector<std::string>>> Arrays;
  int Started = 0;

  // Lines of the log that contain a text.
  std::vector<std::string> With(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : Log)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
};

// Turns one argument or value into its log form. Strings are quoted, so the text "5" and the
// number 5 log differently.
inline std::string FakeText(const VARIANT& v) {
  char b[64];
  switch (v.vt) {
    case VT_EMPTY: return "";
    case VT_BSTR: {
      // A null BSTR is a valid empty string in automation, but a std::wstring may not be built
      // from a null pointer.
      std::wstring w(v.bstrVal ? v.bstrVal : L"");
      return "\"" + WideToAnsi(w) + "\"";
    }
    case VT_I4: return std::to_string(v.lVal);
    case VT_I2: return std::to_string(v.iVal);
    case VT_BOOL: return v.boolVal ? "true" : "false";
    // Ten significant digits hide binary rounding noise: 0.1 + 0.2 logs as 0.3.
    case VT_R8: snprintf(b, sizeof b, "%.10g", v.dblVal); return b;
    case VT_DATE: snprintf(b, sizeof b, "date:%.6f", v.date); return b;
    // Automation passes an omitted optional argument as VT_ERROR, so "-" marks a skipped position
    // in the argument list.
    case VT_ERROR: return "-";
    default:
      if (v.vt == (VT_ARRAY | VT_VARIANT)) {
        // Upper bounds equal the sizes for arrays that start at 1: bounds 1..3 by 1..2 log as
        // array(3x2).
        LONG r = 0, c = 0;
        SafeArrayGetUBound(v.parray, 1, &r);
        SafeArrayGetUBound(v.parray, 2, &c);
        return "array(" + std::to_string(r) + "x" + std::to_string(c) + ")";
      }
      return "vt" + std::to_string(v.vt);
  }
}

// One class plays all the objects: kind_ decides which members get a special answer, path_ is the
// prefix of the log lines. Objects live by their COM reference count and delete themselves.
class FakeObject : public IDispatch {
 public:
  FakeObject(FakeExcel* excel, std::string path, std::string kind, int index = 0)
      : excel_(excel), path_(std::move(path)), kind_(std::move(kind)), index_(index) {}
  virtual ~FakeObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because refs_ no longer exists after delete this.
    const ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // No name is refused: an unseen one joins the table and its id is its position plus 1, so the
  // first name gets 1. Ids stay clear of 0, which automation reserves for the default member.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      const std::string n = WideToAnsi(names[i]);
      auto& table = Names();
      auto it = std::find(table.begin(), table.end(), n);
      // The insert may move the table's storage, so the iterator it returns replaces the old one.
      if (it == table.end()) it = table.insert(table.end(), n);
      ids[i] = static_cast<DISPID>(it - table.begin()) + 1;
    }
    return S_OK;
  }
  // Works in a fixed order: log the call, fail if the member is the failing one, then change state
  // and answer. A failed call is therefore in the log but leaves names, counts and arrays alone.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // Reverses the numbering of GetIDsOfNames, so id must come from there.
    const std::string name = Names()[id - 1];
    std::vector<const VARIANT*> args;  // in call order
    // Automation stores arguments last to first, with named ones in front. For Range("A1","C4")
    // rgvarg[0] is "C4", and counting down from cArgs - 1 restores the call order.
    for (UINT i = params->cArgs; i-- > params->cNamedArgs;) args.push_back(&params->rgvarg[i]);
    if (flags & DISPATCH_PROPERTYPUT) {
      // In a property put the new value is the named argument, which the loop above left out of
      // args.
      const VARIANT& value = params->rgvarg[0];
      excel_->Log.push_back(path_ + "." + name + " = " + FakeText(value));
      if (name == excel_->Failing) return E_FAIL;
      // The key is the path of the range, such as Range(A1,C4); a later array put to the same path
      // replaces the earlier one.
      if (value.vt == (VT_ARRAY | VT_VARIANT)) excel_->Arrays[path_] = Cells(value);
      if (name == "Name" && kind_ == "sheet") excel_->SheetNames[index_ - 1] = WideToAnsi(value.bstrVal);
      return S_OK;
    }
    std::string call = name;
    if (!args.empty()) {
      call += "(";
      for (size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + FakeText(*args[i]);
      call += ")";
    }
    excel_->Log.push_back(path_ + "." + call);
    if (name == excel_->Failing) return E_FAIL;
    // A caller that takes no result stops here, so the counting and sheet adding below need a
    // result pointer.
    if (!result) return S_OK;
    VariantInit(result);
    if (name == "Count" && kind_ == "workbooks") return Int(result, excel_->WorkbookCount);
    if (name == "Count" && kind_ == "worksheets") return Int(result, static_cast<int>(excel_->SheetNames.size()));
    if (name == "Name" && kind_ == "sheet") return Text(result, excel_->SheetNames[index_ - 1]);
    if (name == "Row") return Int(result, 1);
    if (name == "International" && !args.empty()) return Text(result, excel_->International[args[0]->lVal]);
    if (kind_ == "workbooks" && (name == "Add" || name == "Open")) {
      ++excel_->WorkbookCount;
      return Object(result, "Workbook", "workbook");
    }
    if (name == "ActiveWorkbook") return Object(result, "Workbook", "workbook");
    // These collections get short fixed paths, so later lines read "Worksheets.Add" by whatever
    // route the object was reached.
    if (name == "Worksheets") return Object(result, "Worksheets", "worksheets");
    if (name == "Workbooks") return Object(result, "Workbooks", "workbooks");
    if (kind_ == "worksheets" && name == "Item") {
      const int i = args[0]->lVal;
      return Object(result, "Sheet" + std::to_string(i), "sheet", i);
    }
    if (kind_ == "worksheets" && name == "Add") {
      // The new sheet goes to the end: with Blad1 present, Add appends "Blad2" and returns Sheet2
      // with index 2.
      excel_->SheetNames.push_back("Blad" + std::to_string(excel_->SheetNames.size() + 1));
      const int i = static_cast<int>(excel_->SheetNames.size());
      return Object(result, "Sheet" + std::to_string(i), "sheet", i);
    }
    if (kind_ == "sheet" && name == "Range") {
      std::string r = "Range(";
      for (size_t i = 0; i < args.size(); ++i) r += (i ? "," : "") + WideToAnsi(args[i]->bstrVal);
      return Object(result, r + ")", "range");
    }
    if (name == "ActiveWindow") return Object(result, "ActiveWindow", "other");
    // Other members answer with an object whose path grows by the call, so Font of Range(A1) logs
    // its own puts as "Range(A1).Font.Bold = true".
    return Object(result, path_ + "." + call, "other");
  }

  // Shared by all objects, so an id obtained from one object means the same name on another.
  static std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    return names;
  }

 private:
  static HRESULT Int(VARIANT* r, int v) {
    r->vt = VT_I4;
    r->lVal = v;
    return S_OK;
  }
  static HRESULT Text(VARIANT* r, const std::string& s) {
    const std::wstring w = AnsiToWide(s);
    r->vt = VT_BSTR;
    r->bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    return S_OK;
  }
  HRESULT Object(VARIANT* r, const std::string& path, const std::string& kind, int index = 0) {
    r->vt = VT_DISPATCH;
    // The new object's initial reference passes to the VARIANT; clearing that releases it, so no
    // AddRef is needed.
    r->pdispVal = new FakeObject(excel_, path, kind, index);
    return S_OK;
  }
  // Expects a two-dimensional array of VARIANTs with both lower bounds 1; element (1,1) lands in
  // out[0][0].
  static std::vector<std::vector<std::string>> Cells(const VARIANT& v) {
    LONG rows = 0, cols = 0;
    SafeArrayGetUBound(v.parray, 1, &rows);
    SafeArrayGetUBound(v.parray, 2, &cols);
    std::vector<std::vector<std::string>> out(rows, std::vector<std::string>(cols));
    for (LONG r = 1; r <= rows; ++r)
      for (LONG c = 1; c <= cols; ++c) {
        LONG at[2] = {r, c};
        VARIANT cell;
        VariantInit(&cell);
        SafeArrayGetElement(v.parray, at, &cell);
        out[r - 1][c - 1] = FakeText(cell);
        // SafeArrayGetElement hands out a copy, strings included, which must be freed for each
        // cell.
        VariantClear(&cell);
      }
    return out;
  }

  FakeExcel* excel_;
  std::string path_, kind_;
  // The 1-based sheet number; 0 for objects that are not sheets.
  int index_;
  ULONG refs_ = 1;
};

// Installs the stand-in for the automation hooks of a block.
class FakeExcelGuard {
 public:
  // The hooks keep a reference to excel, so it has to outlive their use.
  explicit FakeExcelGuard(FakeExcel& excel) {
    auto start = [&excel](const AnsiString& progId) -> IDispatch* {
      excel.Log.push_back("start " + progId);
      ++excel.Started;
      return new FakeObject(&excel, "Excel", "app");
    };
    OleSeams().ConnectObject = start;
    // Connecting and creating share one function, so both log "start" and raise Started.
    OleSeams().CreateObject = start;
  }

 private:
  TOleSeamGuard guard_;
};

}  // namespace kelnor::test
