// Small streamable test components: every kind of table property, a
// collection, a string list, a reference by name, a binary and a
// hand-written defined property, and children with a parent and an order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "framework/base/Collection.h"
#include "framework/base/Filer.h"
#include "framework/base/Strings.h"
#include "framework/base/SysUtils.h"

namespace kelnor::test {

// What Loaded saw, in call order: "Name" plus "*" when a reference was
// already fixed up and csLoading still set.
inline std::vector<std::string>& LoadedLog() {
  // A static in an inline function is one object for the whole program, so entries pile up across
  // tests until a caller clears them.
  static std::vector<std::string> log;
  return log;
}

class TTestItem : public TCollectionItem {
  KELNOR_CLASS(TTestItem, TCollectionItem)
 public:
  explicit TTestItem(TCollection* c = nullptr) : TCollectionItem(c) {}
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v) { caption_ = v; }
  int Value() const { return value_; }
  void SetValue(int v) { value_ = v; }
  void DeclareProperties(TPropTable& t) override {
    inherited::DeclareProperties(t);
    t.String("Caption", &TTestItem::Caption, &TTestItem::SetCaption);
    t.Int("Value", &TTestItem::Value, &TTestItem::SetValue, 7);
  }

 private:
  AnsiString caption_;
  // Must equal the default given in DeclareProperties. A value of 7 is left out of the stream, so
  // a fresh item has to start at 7 to read back right.
  int value_ = 7;
};

enum TTestKind { tkFirst, tkSecond, tkThird };
// One bit each, in the order of the names listed for "Options": 5 is 1 + 4 and stands for [toA,
// toC].
enum : unsigned { toA = 1, toB = 2, toC = 4 };

class TTestThing : public TComponent {
  KELNOR_CLASS(TTestThing, TComponent)
 public:
  explicit TTestThing(TComponent* owner = nullptr)
      : TComponent(owner), items_(this, TTestItem::StaticClass()) {}
  // Cuts the links on both sides, so neither the parent nor a child keeps a pointer to a dead
  // component. The children are not deleted, since parentage here is separate from ownership.
  ~TTestThing() override {
    SetParentComponent(nullptr);
    for (TTestThing* c : std::vector<TTestThing*>(children_)) c->parent_ = nullptr;
  }

  int Small() const { return small_; }
  void SetSmall(int v) { small_ = v; }
  int Medium() const { return medium_; }
  void SetMedium(int v) { medium_ = v; }
  int Large() const { return large_; }
  void SetLarge(int v) { large_ = v; }
  int64_t Huge() const { return huge_; }
  void SetHuge(int64_t v) { huge_ = v; }
  double Ratio() const { return ratio_; }
  void SetRatio(double v) { ratio_ = v; }
  bool Flag() const { return flag_; }
  void SetFlag(bool v) { flag_ = v; }
  bool Shown() const { return shown_; }
  void SetShown(bool v) { shown_ = v; }
  TTestKind Kind() const { return kind_; }
  void SetKind(TTestKind v) { kind_ = v; }
  unsigned Options() const { return options_; }
  void SetOptions(unsigned v) { options_ = v; }
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v) { caption_ = v; }
  const WideString& Title() const { return title_; }
  void SetTitle(const WideString& v) { title_ = v; }
  // The getter is const, yet the reader has to fill the object it returns, hence the cast. The
  // list remains a member and must not be freed by callers.
  TStringList* Lines() const { return const_cast<TStringList*>(&lines_); }
  TOwnedCollection* Items() const { return const_cast<TOwnedCollection*>(&items_); }
  TTestThing* Buddy() const { return buddy_; }
  // The buddy is not owned, so the free notification moves with the pointer: going from A to B
  // withdraws from A and registers with B. Null only withdraws. Notification relies on this to
  // clear buddy_.
  void SetBuddy(TTestThing* b) {
    if (buddy_ == b) return;
    if (buddy_) buddy_->RemoveFreeNotification(this);
    buddy_ = b;
    if (b) b->FreeNotification(this);
  }

  // Values without a property of their own: a binary block and a list
  // of the value types the table does not use.
  std::string blob;
  float single = 0;
  // For example, 12.5 is held as 125000.
  int64_t currency = 0;  // scaled by 10000
  double date = 0;
  std::string utf8;
  // Has to be set along with the fields above, or "Misc" is not written whatever they hold.
  // Reading sets it.
  bool hasMisc = false;

  // Children: this component is their parent component.
  const std::vector<TTestThing*>& Children() const { return children_; }
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override { return parent_; }
  // Leaves the old list before joining the new one, so a child is never in two lists. Setting the
  // same parent again moves it to the end, and null or a parent of another class leaves it with
  // none.
  void SetParentComponent(TComponent* p) override {
    if (parent_) {
      auto& list = parent_->children_;
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    parent_ = dynamic_cast<TTestThing*>(p);
    if (parent_) parent_->children_.push_back(this);
  }
  // Children are passed on in list order, so that order is what gets stored. The loop runs over
  // the live list, so proc must not add or remove children.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override {
    TComponent::GetChildren(proc, root);
    for (TTestThing* c : children_) proc(c);
  }
  // The position counts in the list without the child: moving a to 1 in a, b, c gives b, c and
  // then b, a, c. A position past the end, or a negative one turned into a huge unsigned number,
  // puts it last. An unknown child is ignored.
  void SetChildOrder(TComponent* child, int order) override {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    TTestThing* c = *it;
    children_.erase(it);
    children_.insert(children_.begin() + std::min<size_t>(order, children_.size()), c);
  }

  void DeclareProperties(TPropTable& t) override {
    inherited::DeclareProperties(t);
    t.Int("Small", &TTestThing::Small, &TTestThing::SetSmall, 0);
    t.Int("Medium", &TTestThing::Medium, &TTestThing::SetMedium, 0);
    t.Int("Large", &TTestThing::Large, &TTestThing::SetLarge, 0);
    t.Int64("Huge", &TTestThing::Huge, &TTestThing::SetHuge, 0);
    t.Float("Ratio", &TTestThing::Ratio, &TTestThing::SetRatio, 0);
    t.Bool("Flag", &TTestThing::Flag, &TTestThing::SetFlag, false);
    // The default is true, matching shown_, so it is false that gets stored here.
    t.Bool("Shown", &TTestThing::Shown, &TTestThing::SetShown, true);
    // Names are matched by position, so they must follow the order of the enum.
    t.Enum("Kind", &TTestThing::Kind, &TTestThing::SetKind, tkFirst, {"tkFirst", "tkSecond", "tkThird"});
    t.Set("Options", &TTestThing::Options, &TTestThing::SetOptions, 0u, {"toA", "toB", "toC"});
    t.String("Caption", &TTestThing::Caption, &TTestThing::SetCaption);
    t.Wide("Title", &TTestThing::Title, &TTestThing::SetTitle);
    t.Object("Lines", &TTestThing::Lines);
    t.Object("Items", &TTestThing::Items);
    t.Component("Buddy", &TTestThing::Buddy, &TTestThing::SetBuddy);
  }

 protected:
  void DefineProperties(TFiler* filer) override {
    inherited::DefineProperties(filer);
    auto* anc = dynamic_cast<TTestThing*>(filer->Ancestor());
    // Without an ancestor a blob is stored when it has bytes. With one it is stored when it
    // differs, so a blob emptied in the descendant is still written, with length zero.
    bool blobData = anc ? anc->blob != blob : !blob.empty();
    // All four values must match the ancestor's for the block to be left out; one difference
    // writes the whole list.
    bool miscData = hasMisc && (!anc || anc->single != single || anc->currency != currency ||
                                anc->date != date || anc->utf8 != utf8);
    // The string is resized before reading because ReadBuffer fills memory that must already be
    // there. The block's length comes from the size of the stream.
    filer->DefineBinaryProperty(
        "Blob", [this](TStream* s) { blob.resize(static_cast<size_t>(s->Size())); s->ReadBuffer(blob.data(), s->Size()); },
        [this](TStream* s) { s->WriteBuffer(blob.data(), static_cast<int64_t>(blob.size())); }, blobData);
    filer->DefineProperty(
        "Misc",
        [this](TReader* r) {
          // Values carry no names in the stream, so the reads must keep the exact order of the
          // writes below.
          r->ReadListBegin();
          single = r->ReadSingle();
          currency = r->ReadCurrency();
          date = r->ReadDate();
          utf8 = WideToUtf8(r->ReadWideString());
          if (r->ReadIdent() != "nil") r->PropValueError();
          r->ReadListEnd();
          // Set last, so a read that throws part way leaves the flag as it was, though fields
          // already read keep their new values.
          hasMisc = true;
        },
        [this](TWriter* w) {
          w->WriteListBegin();
          w->WriteSingle(single);
          w->WriteCurrency(currency);
          w->WriteDate(date);
          w->WriteUTF8Str(utf8);
          w->WriteIdent("nil");
          w->WriteListEnd();
        },
        miscData);
  }

  void Notification(TComponent* c, TOperation op) override {
    inherited::Notification(c, op);
    // Without this, buddy_ would point at a freed component once the buddy is destroyed first.
    if (op == opRemove && c == buddy_) buddy_ = nullptr;
  }

  void Loaded() override {
    // Taken before the inherited call, which clears csLoading; asked afterwards, the "*" would
    // never appear in the log.
    bool seenFixups = buddy_ != nullptr && (ComponentState() & csLoading);
    inherited::Loaded();
    LoadedLog().push_back(Name() + (seenFixups ? "*" : ""));
  }

 private:
  int small_ = 0, medium_ = 0, large_ = 0;
  int64_t huge_ = 0;
  double ratio_ = 0;
  bool flag_ = false, shown_ = true;
  TTestKind kind_ = tkFirst;
  unsigned options_ = 0;
  AnsiString caption_;
  WideString title_;
  // Held by value, so the pointers from Lines and Items stay valid exactly as long as the
  // component.
  TStringList lines_;
  TOwnedCollection items_;
  TTestThing* buddy_ = nullptr;
  TTestThing* parent_ = nullptr;
  std::vector<TTestThing*> children_;
};

// A class that refuses a property value on reading, to test failures deep
// in a tree.
class TFailingThing : public TTestThing {
  KELNOR_CLASS(TFailingThing, TTestThing)
 public:
  explicit TFailingThing(TComponent* owner = nullptr) : TTestThing(owner) { ++Alive(); }
  ~TFailingThing() override { --Alive(); }
  // Counts the living instances, so a test can compare the number before and after a failed read
  // and see whether the components made on the way were freed.
  static int& Alive() {
    static int n = 0;
    return n;
  }
};

}  // namespace kelnor::test
