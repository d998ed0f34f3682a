// The observers of the model (view.h), in the order they were added.
#pragma once

#include <vector>

#include "platform/ui/view.h"

namespace hestora::ui {

const std::vector<UiObserver*>& Observers();

template <class F>
void NotifyObservers(F&& notify) {
  // A copy: an observer may remove itself while hearing an event.
  std::vector<UiObserver*> observers = Observers();
  for (UiObserver* observer : observers) notify(*observer);
}

}  // namespace hestora::ui
