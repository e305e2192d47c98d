#pragma once
// Base of every data object of the engine. An object knows its owner; when the owner is a
// container (TFContainer) the object is in the owner's child list from its construction until
// its destruction, and the container deletes it when it is cleared or destroyed. Children of a
// container are made with new; a plain delete takes one out of its owner's list early.
#include <cstdint>

class TFContainer;

class TFObject {
 public:
  // Registers with owner when owner is a container; any other owner is only remembered.
  explicit TFObject(TFObject* owner);
  virtual ~TFObject();
  TFObject(const TFObject&) = delete;
  TFObject& operator=(const TFObject&) = delete;

  TFObject* GetOwner() const { return Owner; }
  // A number no other object of this run was given: it tells an object from one made later in
  // its place, perhaps at its address, once it was deleted. Never 0.
  uint64_t GetSerial() const { return serial_; }
  // This object as a container, or null.
  virtual TFContainer* AsContainer() { return nullptr; }

 protected:
  // Takes the object out of its owner's list ahead of the base destructor, for a subclass whose
  // destructor must not be seen in the list half destroyed. Safe to call more than once.
  void Unregister();

 private:
  friend class TFContainer;
  TFObject* const Owner;
  const uint64_t serial_;
  bool registered_ = false;  // in the owner's list
};
