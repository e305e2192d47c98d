/*
 * Runs each Timer's handler from a QTimer or, while any Timer::Fake scope exists, from a shared
 * list of fake timers stepped by the platform clock. Update alone picks the mode: it stops the
 * QTimer, drops the timer from the fake list and restarts in whichever mode is in force. Fake
 * scopes nest by count.
 */
#include "ui/Timer.h"

#include <algorithm>
#include <vector>

#include "platform/Clock.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Form.h"

namespace ui {

namespace {

struct FakeState {
  int scopes = 0;
  std::vector<Timer*> timers;
};

FakeState& Fakes() {
  static FakeState state;
  return state;
}

void Forget(Timer* t) {
  auto& v = Fakes().timers;
  v.erase(std::remove(v.begin(), v.end(), t), v.end());
}

}  // namespace

Timer::Timer(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, [this] { Fire(); });
}

Timer::~Timer() { Forget(this); }

void Timer::SetInterval(int ms) {
  // Negative intervals become 0, which Running treats as stopped.
  interval_ = std::max(ms, 0);
  Update();
}

void Timer::SetEnabled(bool on) {
  enabled_ = on;
  Update();
}

bool Timer::Running() const { return enabled_ && OnTimer && interval_ > 0; }

void Timer::Update() {
  timer_.stop();
  // Removing it first keeps each timer in the fake list at most once, however often Update is
  // called.
  Forget(this);
  fake_ = false;
  if (!Running()) return;
  if (Fakes().scopes > 0) {
    fake_ = true;
    // Due one interval from now on the platform clock: now 5000 and interval 1000 give due 6000,
    // run by the first RunDue at 6000 or later.
    dueMs_ = platform::Clock::get().steadyMs() + interval_;
    Fakes().timers.push_back(this);
    return;
  }
  timer_.start(interval_);
}

void Timer::Fire() {
  // A tick the QTimer already queued can arrive after the handler was cleared or the timer
  // disabled.
  if (!Running()) return;
  Form* form = nullptr;
  if (auto* c = qobject_cast<Control*>(parent())) form = c->ParentForm();
  Form::HandlerScope scope(form);
  Application::Guard([this] { OnTimer(*this); });
}

Timer::Fake::Fake() { ++Fakes().scopes; }

Timer::Fake::~Fake() {
  if (--Fakes().scopes == 0) {
    // Fake timers are not handed to a QTimer here, so each stays stopped until its next Update.
    for (Timer* t : std::vector<Timer*>(Fakes().timers)) t->fake_ = false;
    Fakes().timers.clear();
  }
}

int Timer::Fake::RunDue() {
  const int64_t now = platform::Clock::get().steadyMs();
  // Due timers are collected first because a handler can add to or remove from the shared list
  // while it runs.
  std::vector<Timer*> due;
  for (Timer* t : Fakes().timers) {
    if (t->dueMs_ <= now) due.push_back(t);
  }
  int ran = 0;
  for (Timer* t : due) {
    // A handler may have stopped or deleted another due timer.
    auto& v = Fakes().timers;
    if (std::find(v.begin(), v.end(), t) == v.end() || t->dueMs_ > now) continue;
    // Rescheduled from now, not from the old due time: due 6000, interval 1000, now 8500 gives one
    // run and a next due time of 9500.
    t->dueMs_ = now + t->interval_;
    ++ran;
    t->Fire();
  }
  return ran;
}

}  // namespace ui
