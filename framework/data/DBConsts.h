// The database error class and the messages of the data layer.
#pragma once

#include "framework/base/SysUtils.h"

namespace kelnor {

// A forward declaration is enough, since only pointers to the component are passed here.
class TComponent;

KELNOR_EXCEPTION(EDatabaseError, Exception)

// Raises EDatabaseError; with a component, its name goes in front
// ("Name: message") as the framework reports errors of named datasets.
[[noreturn]] void DatabaseError(const AnsiString& message, TComponent* component = nullptr);
// The args fill the placeholders from left to right, so their number and order must fit the
// message. As neither function returns, a caller such as FieldByName can use its result after the
// check without a further branch.
[[noreturn]] void DatabaseErrorFmt(const AnsiString& message, std::initializer_list<TVarRec> args,
                                   TComponent* component = nullptr);

namespace dbmsg {
// Being inline, the constants can sit in a header included by many sources and still have one
// definition.
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* NotEditing = "Dataset is not in edit mode.";
// CheckCanModify raises this for the whole dataset, before an edit, insert or append begins.
inline constexpr const char* DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* DataSetEmpty = "Cannot perform this operation on an empty dataset";
// CheckFieldWrite uses this for a read-only field and also when the dataset itself cannot be
// modified.
inline constexpr const char* FieldReadOnly = "Field %s is read only";
inline constexpr const char* FieldRequired = "Field '%s' must have a value";
inline constexpr const char* FieldAccessError = "Cannot access field '%s' as type %s";
// The value comes before the field name, followed by the lower and upper bound.
inline constexpr const char* FieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
// Here and in the four messages below, the first argument is the rejected text and the second the
// field name.
inline constexpr const char* InvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* InvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* InvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* InvalidDateValue = "'%s' is not a valid date for field '%s'";
inline constexpr const char* InvalidTimeValue = "'%s' is not a valid time for field '%s'";
inline constexpr const char* UnknownFieldType = "Field '%s' is of an unknown type";
// BindFields passes the field's own type as expected and the type in the field definition as
// actual.
inline constexpr const char* FieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* DuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* FieldNameMissing = "Field name missing";
inline constexpr const char* FieldIndexError = "Field index out of range";
inline constexpr const char* RecordNotFound = "Record not found";
inline constexpr const char* BookmarkNotFound = "Bookmark not found";
inline constexpr const char* IndexNotFound = "Index '%s' not found";
inline constexpr const char* NoFieldIndexes = "No index currently active";
inline constexpr const char* NotIndexField = "Field '%s' is not indexed and cannot be modified";
inline constexpr const char* CircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SelfReferencingMasterDetail = "Selfreferencing master/detail relations not allowed.";
// Raised at binding when a lookup field lacks its dataset, key fields, lookup key fields or result
// field.
inline constexpr const char* LookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* DataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* NotBrowsing = "Dataset is not in browse mode";
inline constexpr const char* CantIndexOnField = "Can't index on field %s";
}  // namespace dbmsg

}  // namespace kelnor
