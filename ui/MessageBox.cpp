/*
 * Holds one installed box pointer, null until Install sets it. Get returns that box or a Qt box
 * built on its first use.
 */
#include "ui/MessageBox.h"

#include "ui/QtMessageBox.h"

namespace ui {

namespace {

// A function-local static, so the pointer starts null before any Install.
MessageBox*& Installed() {
  static MessageBox* box = nullptr;
  return box;
}

}  // namespace

MessageBox& MessageBox::Get() {
  static QtMessageBox qt;
  MessageBox* box = Installed();
  return box ? *box : qt;
}

MessageBox* MessageBox::Install(MessageBox* box) {
  MessageBox* previous = Installed();
  Installed() = box;
  return previous;
}

}  // namespace ui
