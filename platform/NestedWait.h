#pragma once
// A wait that runs the user-interface loop inside itself (the instrument settling after it
// connects, a sweep that a client waits for). Whatever a handler called from that loop has
// started further down the stack, a modal run above all, can only return once the wait has
// returned; every such wait holds a NestedWait for its length, so that a modal run can tell
// that its own end is held up by one. User-interface thread only.
namespace platform {

class NestedWait {
 public:
  NestedWait() { ++depth_; }
  ~NestedWait() { --depth_; }
  NestedWait(const NestedWait&) = delete;
  NestedWait& operator=(const NestedWait&) = delete;

  // The waits running now, one inside the other.
  static int Depth() { return depth_; }

 private:
  static inline int depth_ = 0;
};

}  // namespace platform
