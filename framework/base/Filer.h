// What a component stream offers a persistent object that stores data of
// its own beside its published properties (DefineProperties).
#pragma once

#include <functional>

#include "Component.h"
#include "Stream.h"

namespace kelnor {

class TFiler {
 public:
  using TStreamProc = std::function<void(TStream* stream)>;
  virtual ~TFiler() = default;
  // A property kept as bytes: readData loads it from a stream, writeData
  // stores it; hasData says whether there is anything to write.
  virtual void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData,
                                    const TStreamProc& writeData, bool hasData) = 0;
  // Lets the object define its own properties with this filer.
  void DefinePropertiesOf(TPersistent* object) { object->DefineProperties(this); }
};

}  // namespace kelnor
