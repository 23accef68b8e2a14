#pragma once
// Copy helpers shared by the element classes (not part of the public interface).

#include <vector>

#include "photoscene/CxmlElement.h"

namespace CtkmlSupport {

// Brings the typed list to the other's length and copies child by child. Entries cut off
// the list stay in the owner's child list; new entries are attached at the end.
template <class T>
void CopyList(CxmlElement& owner, std::vector<T*>& mine, const std::vector<T*>& theirs) {
  if (&mine == &theirs) {
    for (T* child : mine) child->Copy(*child, true);
    return;
  }
  const std::vector<T*> source = theirs;  // the owner's children may be among the other's
  mine.resize(source.size(), nullptr);
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (!mine[i]) {
      mine[i] = new T();
      owner.AttachElement(mine[i]);
    }
    mine[i]->Copy(*source[i], true);
  }
}

// Copies the other's single child, creating this one's first when it has none.
template <class T>
void CopySingle(CxmlElement& owner, T*& mine, T* theirs) {
  if (!theirs) return;
  if (!mine) {
    mine = new T();
    owner.AttachElement(mine);
  }
  mine->Copy(*theirs, true);
}

}  // namespace CtkmlSupport
