/*
 * Connects the program to an attached instrument of the model the device model selects, and runs
 * the link to it. Search finds the device by the loader or running ids of the model's row. A
 * loader gets firmware and is let go, so a later plug notice brings it back running. A running one
 * gets a reader and a writer thread, which reach the user-interface thread only through posted
 * closures holding a weak pointer to Token. Every reader, writer or vendor-request failure ends in
 * LinkError, and an exit handler stops any link whose threads still run.
 */
#include "instrument/ScannerThreads.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "base/NumberText.h"
#include "instrument/Device.h"
#include "instrument/Firmware.h"
#include "instrument/InThread.h"
#include "instrument/OutThread.h"
#include "instrument/UsbDeviceFinder.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"
#include "platform/Clock.h"
#include "platform/UiDispatcher.h"

namespace {

// The device model's row, or the program's own row while no device model is registered.
int ModelRowIndex() {
  IDeviceModel* device = Services().Device;
  return device ? device->GetModelIndex() : TDevice::kProgramModelRow;
}

// Null for a row outside the table; IsLoader and IsRunning then match nothing, so FindDevice finds
// no device.
const TDevice::TModelRow* ModelRow() {
  int row = ModelRowIndex();
  if (row < 0 || static_cast<size_t>(row) >= TDevice::kModelTable.size()) return nullptr;
  return &TDevice::kModelTable[static_cast<size_t>(row)];
}

// All three ids must match: a device with the right vendor and product but another release is
// neither loader nor running.
bool SameIds(const platform::UsbDeviceIds& ids, uint16_t vid, uint16_t pid, uint16_t release) {
  return ids.vendor == vid && ids.product == pid && ids.release == release;
}

bool IsLoader(const platform::UsbDeviceIds& ids) {
  const TDevice::TModelRow* row = ModelRow();
  return row && SameIds(ids, row->LoaderVid, row->LoaderPid, row->LoaderRelease);
}

bool IsRunning(const platform::UsbDeviceIds& ids) {
  const TDevice::TModelRow* row = ModelRow();
  return row && SameIds(ids, row->RunningVid, row->RunningPid, row->RunningRelease);
}

// One queue shared by every call and cleared on each, so the reference holds nothing and is only
// good until the next call.
std::deque<TCmdReply>& NoReplies() {
  static std::deque<TCmdReply> none;
  none.clear();
  return none;
}

// The links whose threads run. Made once and never deleted: the exit handler that reads it runs
// among the static destructors.
struct TRunningLinks {
  std::mutex Mutex;
  std::set<TScannerThreads*> Links;
  std::once_flag HandlerRegistered;
};

TRunningLinks& RunningLinks() {
  static TRunningLinks* const links = new TRunningLinks();
  return *links;
}

}  // namespace

// Subscribes to the back end's device notices at once; the default Log writes each new problem to
// standard error.
TScannerThreads::TScannerThreads()
    : Log([](const std::string& why) { std::cerr << "tervan: " << why << std::endl; }),
      Backend(&platform::UsbBackend::get()) {
  Subscription = Backend->subscribe([this] { DeviceChanged(); });
}

// Ignored while connected. A notice before ReconnectNotBeforeMs is deferred, not dropped: one
// notice 300 ms early posts one retry 300 ms later, and notices meanwhile fold into that retry
// through HeldNoticePosted.
void TScannerThreads::DeviceChanged() {
  if (Connected) return;
  const int64_t rest = ReconnectNotBeforeMs - platform::Clock::get().steadyMs();
  if (rest <= 0) {
    Connect();
    return;
  }
  // Dropping it would leave the link down for good when no other notice comes.
  if (HeldNoticePosted) return;
  HeldNoticePosted = true;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive] {
        if (alive.expired()) return;
        HeldNoticePosted = false;
        DeviceChanged();
      },
      rest);
}

// Unregister runs even for a link never connected, and the subscription is dropped last.
TScannerThreads::~TScannerThreads() {
  Disconnect();
  Unregister();
  Backend->unsubscribe(Subscription);
}

// Problems keeps each report of the current search in order, duplicates included; Logged keeps
// every text ever logged, so Log sees each distinct message once over the object's life.
void TScannerThreads::Problem(const std::string& why) {
  Problems.push_back(why);
  if (Logged.insert(why).second && Log) Log(why);
}

std::string TScannerThreads::GetDiscoveryProblems() const {
  std::string all;
  for (const std::string& p : Problems) {
    if (!all.empty()) all += '\n';
    all += p;
  }
  return all;
}

// On success the found device's lock, handle and name are taken over; the lock is held until
// CloseDevice.
bool TScannerThreads::FindDevice() {
  std::vector<std::string> problems;
  bool unanswered = false;
  std::optional<TFoundUsbDevice> found = TUsbDeviceFinder::Find(
      [](const platform::UsbDeviceIds& ids) { return IsLoader(ids) || IsRunning(ids); }, problems, unanswered);
  for (const std::string& p : problems) Problem(p);
  // An instrument listed that does not open or answer is there, failing: no plug notice will come.
  NoDevice = !found && !unanswered;
  if (!found) {
    // The generic message only when the finder gave no reason of its own.
    if (Problems.empty()) Problem("No instrument of this model is attached");
    return false;
  }
  DeviceLock.emplace(std::move(found->Lock));
  Control = found->Handle;
  DeviceName = found->Name;
  return true;
}

// OnSearchFailed fires only for a search that left a reason; a successful firmware upload or a
// device with unknown ids closes without one and stays quiet.
void TScannerThreads::Connect() {
  if (Connected) return;
  Search();
  if (!Connected && !Problems.empty() && OnSearchFailed) OnSearchFailed();
}

void TScannerThreads::Search() {
  Problems.clear();
  if (!FindDevice()) return;

  platform::UsbDeviceIds ids;
  // The ids read through the open handle choose the path: loader, running, or neither (closed
  // without a problem).
  if (!TUsbDeviceFinder::Check(Control, ids)) {
    Problem(DeviceName + " does not answer");
    CloseDevice();
    return;
  }
  if (IsLoader(ids)) {
    // Upload, then let go: the device comes back with its running ids and a new notice.
    if (OnProgress) OnProgress();
    const TDevice::TModelRow* row = ModelRow();
    int index = ModelRowIndex();
    // Model rows 3 and 4 take the row's DSP firmware, every other row its EZ firmware; row is
    // non-null because IsLoader matched.
    TFirmwareResult r = (index == 3 || index == 4) ? LoadDspFirmware(Control, row->DSPFirmware)
                                                   : LoadEzFirmware(Control, row->EZFirmware);
    if (!r.Ok) Problem("Firmware upload to " + DeviceName + " failed: " + r.Error);
    CloseDevice();
    return;
  }
  if (!IsRunning(ids)) {
    CloseDevice();
    return;
  }
  if (OnProgress) OnProgress();
  // A failed StartThreads has already stopped what it started, so only the device is left to
  // close.
  if (!StartThreads()) {
    Problem("Cannot start the link threads on " + DeviceName);
    CloseDevice();
    return;
  }
  Connected = true;
  if (OnConnected) OnConnected();
}

// Runs on the user-interface thread through the posts StartThreads sets up; the reader hears the
// notice was taken before OnData runs, and either thread's failure disconnects through LinkError.
void TScannerThreads::OnLinkMessage(int message, const std::string& why) {
  switch (static_cast<TLinkMessage>(message)) {
    case TLinkMessage::RepliesWaiting:
      if (Reader) Reader->NoticeTaken();
      if (OnData) OnData();
      break;
    case TLinkMessage::ReaderFailed:
    case TLinkMessage::WriterFailed:
      LinkError(why);
      break;
  }
}

// Both threads share one post closure holding only a weak pointer to Token, so a message reaching
// the user-interface thread after Token is reset is dropped. The link joins the exit list only
// when both threads started.
bool TScannerThreads::StartThreads() {
  Token = std::make_shared<TToken>(TToken{this});
  std::weak_ptr<TToken> weak = Token;
  TLinkPost post = [weak](TLinkMessage message, const std::string& why) {
    platform::UiDispatcher::get().post([weak, message, why] {
      if (auto token = weak.lock()) token->Link->OnLinkMessage(static_cast<int>(message), why);
    });
  };
  Reader = std::make_unique<TInThread>(DeviceName, post);
  Writer = std::make_unique<TOutThread>(DeviceName, post);
  if (Reader->Start() && Writer->Start()) {
    Register();
    return true;
  }
  StopThreads();
  Token.reset();
  return false;
}

void TScannerThreads::StopThreads() {
  // Unregistered first, so the exit handler no longer picks this link up while it is being stopped
  // here.
  Unregister();
  // Writer first, then reader; each is woken, and its pipe aborted when it still runs.
  if (Writer) {
    std::this_thread::yield();
    if (!Writer->IsFinished()) {
      Writer->Terminate();
      std::this_thread::yield();
      if (!Writer->IsFinished()) platform::EzusbAbortPipe(Control, platform::UsbBackend::kWritePipe);
    }
    Writer->Join();
    Writer.reset();
  }
  if (Reader) {
    std::this_thread::yield();
    if (!Reader->IsFinished()) {
      Reader->Terminate();
      std::this_thread::yield();
      if (!Reader->IsFinished()) platform::EzusbAbortPipe(Control, platform::UsbBackend::kReadPipe);
    }
    Reader->Join();
    Reader.reset();
  }
}

void TScannerThreads::Register() {
  TRunningLinks& running = RunningLinks();
  {
    std::lock_guard<std::mutex> lock(running.Mutex);
    running.Links.insert(this);
  }
  // Registered after everything the threads use was made (the back end, the dispatcher), so it
  // runs before any of that is destroyed.
  std::call_once(running.HandlerRegistered, [] { std::atexit(StopAllForExit); });
}

void TScannerThreads::Unregister() {
  TRunningLinks& running = RunningLinks();
  std::lock_guard<std::mutex> lock(running.Mutex);
  running.Links.erase(this);
}

// Called by the exit handler with a deadline shared by all links; false when the threads have not
// ended by then, leaving them unjoined and the device open.
bool TScannerThreads::StopForExit(std::chrono::steady_clock::time_point deadline) {
  Token.reset();  // closures the threads posted before now do nothing
  if (RepliesLocked) {
    // exit() came from inside a data handler that holds the replies: the reader must not wait.
    RepliesLocked = false;
    Reader->GetLock().unlock();
  }
  // Both asked to end before either is waited for, so the time a slice takes is spent once.
  if (Writer) Writer->Terminate();
  if (Reader) Reader->Terminate();
  if (Writer && !Writer->IsFinished()) platform::EzusbAbortPipe(Control, platform::UsbBackend::kWritePipe);
  if (Reader && !Reader->IsFinished()) platform::EzusbAbortPipe(Control, platform::UsbBackend::kReadPipe);
  auto finished = [this] {
    return (!Writer || Writer->IsFinished()) && (!Reader || Reader->IsFinished());
  };
  // Polls instead of joining, so a thread that never ends cannot hold exit past the deadline.
  while (!finished()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (Writer) Writer->Join();
  if (Reader) Reader->Join();
  Writer.reset();
  Reader.reset();
  Connected = false;
  CloseDevice();
  return true;
}

// The list is copied and cleared under the lock and each link stopped outside it; kExitStopMs is
// the budget for all links together, not for each.
void TScannerThreads::StopAllForExit() {
  std::vector<TScannerThreads*> links;
  {
    TRunningLinks& running = RunningLinks();
    std::lock_guard<std::mutex> lock(running.Mutex);
    links.assign(running.Links.begin(), running.Links.end());
    running.Links.clear();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitStopMs);
  bool stuck = false;
  for (TScannerThreads* link : links) {
    if (!link->StopForExit(deadline)) stuck = true;
  }
  if (!stuck) return;
  // Going on would delete the back end under a thread that is still inside it.
  std::fputs("tervan: a link thread did not end at exit; the program ends at once\n", stderr);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

// Closes the handle, then drops the device lock taken in FindDevice.
void TScannerThreads::CloseDevice() {
  platform::CloseEzusbDevice(Control);
  DeviceLock.reset();
}

// OnDisconnected fires while the threads still run and Control is open; the replies lock is freed
// before StopThreads so the reader can finish.
void TScannerThreads::Disconnect() {
  if (!Connected) return;
  Token.reset();  // closures the threads posted before now do nothing
  if (OnDisconnected) OnDisconnected();
  if (RepliesLocked) {
    // A handler that ends the link while it holds the replies: the reader must not wait for it.
    RepliesLocked = false;
    Reader->GetLock().unlock();
  }
  StopThreads();
  Connected = false;
  CloseDevice();
}

// Only the first failure of a connection is recorded and told; after Disconnect clears Connected,
// later failures return at once.
void TScannerThreads::LinkError(const std::string& why) {
  if (!Connected) return;
  LastLinkError = why;
  if (OnError) OnError();
  Disconnect();
}

// Nothing is sent while disconnected; a failed transfer disconnects, with the request number and
// the back end's error in LastLinkError.
bool TScannerThreads::VendorWrite(uint8_t request, uint16_t value, uint16_t length, const uint8_t* data,
                                  uint16_t index) {
  if (!Connected) return false;
  // A host-to-device data stage is only read from.
  platform::UsbResult r = platform::EzusbVendorTransfer(Control, request, value, length, const_cast<uint8_t*>(data),
                                                        platform::kEzusbHostToDevice, index);
  if (r.ok()) return true;
  LinkError("Vendor request " + IntToText(request) + " failed" + (r.error.empty() ? "" : ": " + r.error));
  return false;
}

// count is zeroed first, so every failure reports 0; success reports the byte count of the
// transfer.
bool TScannerThreads::VendorRead(uint8_t request, uint16_t value, size_t& count, uint16_t length, uint8_t* buffer,
                                 uint16_t index) {
  count = 0;
  if (!Connected) return false;
  platform::UsbResult r =
      platform::EzusbVendorTransfer(Control, request, value, length, buffer, platform::kEzusbDeviceToHost, index);
  if (r.ok()) {
    count = r.count;
    return true;
  }
  LinkError("Vendor request " + IntToText(request) + " failed" + (r.error.empty() ? "" : ": " + r.error));
  return false;
}

void TScannerThreads::QueueCommands(const std::vector<TCmdRequest>& commands) {
  if (!Connected || !Writer) return;
  Writer->Queue(commands);
}

// Keeps the reader's lock only when replies are waiting; then true, and the caller must end with
// ReleaseReplies. A call while already locked returns false without touching the lock.
bool TScannerThreads::LockReplies() {
  if (!Connected || !Reader || RepliesLocked) return false;
  Reader->GetLock().lock();
  if (Reader->GetReplyQueue().empty()) {
    Reader->GetLock().unlock();
    return false;
  }
  RepliesLocked = true;
  return true;
}

// Without the lock held, callers get the empty shared queue, never the reader's.
std::deque<TCmdReply>& TScannerThreads::GetReplyQueue() {
  if (!RepliesLocked) return NoReplies();
  return Reader->GetReplyQueue();
}

// Every reply is dropped on release, read or not, before the reader's lock is freed.
void TScannerThreads::ReleaseReplies() {
  if (!Connected || !RepliesLocked) return;
  Reader->GetReplyQueue().clear();
  RepliesLocked = false;
  Reader->GetLock().unlock();
}

// The counter from BeginDiscard goes to the device with the sync request and into a Sync command.
// Under the writer's lock the pipe is aborted and the queue replaced by that command, so commands
// queued earlier are never sent. A failed request has already disconnected.
void TScannerThreads::Sync() {
  if (!Connected) return;
  uint16_t counter = Reader->BeginDiscard();
  if (!VendorWrite(kSyncRequest, counter, 0, nullptr, 0)) return;
  {
    std::lock_guard<std::mutex> lock(Writer->GetLock());
    Writer->AbortPipe();
    std::this_thread::yield();
    Writer->GetCommandQueue().clear();
    Writer->GetCommandQueue().push_back(TCmdRequest::Sync(counter));
  }
  Writer->Wake();
  std::this_thread::yield();
}
