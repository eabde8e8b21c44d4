// The search of a sorted list, shared by the string lists: where an entry
// equal to the one sought is, or where it would go.
#pragma once

namespace kelnor {

// compare(i) compares the i-th of `count` sorted entries with the one sought
// (<0, 0, >0). Returns whether an equal entry exists; index is then its
// place, otherwise where the sought entry would be inserted. With
// firstOfEqual set, the first of several equal entries is given (a list that
// allows duplicates can give any of them).
template <class Compare>
bool FindSorted(int count, Compare compare, bool firstOfEqual, int& index) {
  bool found = false;
  int low = 0, high = count - 1;
  while (low <= high) {
    const int middle = (low + high) >> 1;
    const int c = compare(middle);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        if (firstOfEqual) low = middle;
      }
    }
  }
  index = low;
  return found;
}

}  // namespace kelnor
