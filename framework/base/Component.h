// Persistent objects and components: ownership, names, state and free
// notification.
#pragma once

#include <functional>
#include <vector>

#include "Exception.h"

namespace kelnor {

class TFiler;
class TReader;
class TWriter;
class TPropTable;

class TPersistent : public TObject {
  KELNOR_CLASS(TPersistent, TObject)
 public:
  // Copies source into this object; raises EConvertError
  // "Cannot assign a X to a Y" when neither side knows how.
  virtual void Assign(TPersistent* source);
  virtual TPersistent* GetOwner() { return nullptr; }
  virtual AnsiString GetNamePath();

 protected:
  friend class TReader;
  friend class TWriter;
  virtual void AssignTo(TPersistent* dest);
  // Adds stream properties of the object's own making (DefineProperty,
  // DefineBinaryProperty) beside its property table.
  virtual void DefineProperties(TFiler* filer) {}

 public:
  // Fills the stream property table (Properties.h); call the inherited
  // step first.
  virtual void DeclareProperties(TPropTable& table) {}
  [[noreturn]] void AssignError(TPersistent* source);
  friend class TFiler;
};

enum TOperation { opInsert, opRemove };

// ComponentState flags.
enum : unsigned {
  csLoading = 0x1,
  csReading = 0x2,
  csWriting = 0x4,
  csDestroying = 0x8,
  csDesigning = 0x10,
  csAncestor = 0x20,
  csUpdating = 0x40,
  csFixups = 0x80,
  csFreeNotification = 0x100,
  csInline = 0x200,
  csDesignInstance = 0x400,
};

// ComponentStyle flags.
enum : unsigned {
  // A part owned by another component and written with it, under the
  // owner's property that holds it, not as a component of its own.
  csSubComponent = 0x4,
};

class TComponent : public TPersistent {
  KELNOR_CLASS(TComponent, TPersistent)
 public:
  explicit TComponent(TComponent* owner = nullptr);
  // Frees the owned components (last first) after telling every component
  // that asked for free notification.
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const AnsiString& Name() const { return name_; }
  // Raises EComponentError for an invalid identifier or a name the owner
  // already has ("A component named X already exists").
  virtual void SetName(const AnsiString& name);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t t) { tag_ = t; }
  unsigned ComponentState() const { return state_; }
  bool IsDestroying() const { return (state_ & csDestroying) != 0; }
  // True while this component or one of its owners is being destroyed.
  // The teardown rule: a component being destroyed is marked first
  // (Destroying), and what it owns fires no events from then on, so no
  // handler runs against an owner that is half gone.
  bool TearingDown() const;
  bool IsLoading() const { return (state_ & csLoading) != 0; }
  unsigned ComponentStyle() const { return style_; }
  void SetSubComponent(bool v) { style_ = v ? (style_ | csSubComponent) : (style_ & ~csSubComponent); }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  int ComponentIndex() const;
  TComponent* FindComponent(const AnsiString& name) const;

  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);
  void DestroyComponents();
  void Destroying() { state_ |= csDestroying; }

  // Asks to be told (Notification opRemove) when c is freed.
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);

  // Marks loading state for stream reading; Loaded clears it.
  void SetLoading(bool on);
  virtual void Loaded();
  TPersistent* GetOwner() override { return owner_; }
  AnsiString GetNamePath() override { return name_; }
  void DeclareProperties(TPropTable& table) override;

  // ---- Component streams ----
  using TGetChildProc = std::function<void(TComponent*)>;
  // Gives the components written as this component's children when root
  // is written. The root gives the components it owns that have no parent
  // component of their own.
  virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
  // Puts a child read from a stream at its written position.
  virtual void SetChildOrder(TComponent* child, int order) {}
  // Whether the component is written as a child of a parent component
  // (a control of its parent, a menu item of its menu) rather than of the
  // root.
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* parent) {}
  // The component a stream's children of this component are attached to.
  virtual TComponent* GetChildParent() { return this; }

 protected:
  friend class TReader;
  friend class TWriter;
  virtual void Notification(TComponent* c, TOperation op);
  virtual void ValidateRename(TComponent* c, const AnsiString& curName, const AnsiString& newName);
  void SetComponentState(unsigned s) { state_ = s; }
  void IncludeState(unsigned s) { state_ |= s; }
  void ExcludeState(unsigned s) { state_ &= ~s; }

 private:
  void Insert(TComponent* c);
  void Remove(TComponent* c);

  TComponent* owner_ = nullptr;
  AnsiString name_;
  unsigned style_ = 0;
  intptr_t tag_ = 0;
  unsigned state_ = 0;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
};

bool IsValidIdent(const AnsiString& ident);

}  // namespace kelnor
