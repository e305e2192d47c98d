#pragma once
// The running main window with a dialog the user opens while the program waits for something
// (the instrument's standby change, a sensor reading): the fixture of every such test, one class
// for all of them. The clock goes on in 10 ms steps and the user clicks the right soft keys.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "ChannelDialogRig.h"
#include "widgets/RightPanel.h"

class DialogOpenDuringClientWaitHoldsNothing : public ChannelDialogRig {
 protected:
  // The clock on by 10 ms, with what came due: the queue and the window's timers. With an
  // instrument whose replies come on their own threads, they are given a moment first.
  void Step() {
    if (repliesOnThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    clock.advanceMs(10);
    queue.runPending();
    ui::Timer::Fake::RunDue();
  }
  // A person's click on one of the right soft keys.
  void ClickKey(int key) {
    TSoftKeyPanel& panel = *frm->RightPanel;
    panel.GetPaintBox().PaintNow();
    const ui::Rect r = panel.Button(key).Rect;
    driver.Click(panel.GetPaintBox(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }

  bool repliesOnThreads = false;
  // What a test puts behind the window (an instrument, a sensor), kept until the window is gone.
  std::shared_ptr<void> behind;
};
