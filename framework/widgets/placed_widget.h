#pragma once
// A widget put at its scaled rect (fractions of the parent's client area,
// from its top-left), for windows that lay out their children in a table.

template <class T>
T* Placed(T* widget, double sx1, double sy1, double sx2, double sy2) {
  widget->sx1 = sx1;
  widget->sy1 = sy1;
  widget->sx2 = sx2;
  widget->sy2 = sy2;
  return widget;
}
