// The base of the library's non-visual components.
#pragma once

#include "framework/base/Component.h"

namespace kelnor {

class TSxComponent : public TComponent {
  KELNOR_CLASS(TSxComponent, TComponent)
 public:
  explicit TSxComponent(TComponent* owner = nullptr) : TComponent(owner) {}
};

}  // namespace kelnor
