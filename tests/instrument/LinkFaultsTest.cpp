/*
 * Tests the instrument link's reply reader and the link's behaviour on a fake USB back end that
 * can fail, hang or slice transfers on request. The reply cutter and the reader thread's queue,
 * discard and notice logic are driven directly with byte streams and explicit times. The link
 * tests use Rig, which installs the fake back end, creates a TScannerThreads and attaches a
 * Recorder that counts the handler calls. Each test sets fault switches on the fake, calls
 * Connect, QueueCommands, Sync or Disconnect, and pumps the manual UI queue until the recorder's
 * counts change. The discovery tests list devices with chosen ids and check which indices the fake
 * saw opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "instrument/CmdReply.h"
#include "instrument/CmdRequest.h"
#include "instrument/InThread.h"
#include "instrument/OutThread.h"
#include "instrument/ReplyCutter.h"
#include "instrument/ScannerThreads.h"
#include "platform/LockFile.h"
#include "platform/UsbTestBackend.h"

using linktest::ManualUi;
using linktest::Recorder;

namespace {

// The two id sets differ only in their last field: discovery connects to the first and treats the
// second as a device in its loader state.
constexpr platform::UsbDeviceIds kRunningK30{0x2226, 0x0018, 0x0101};
constexpr platform::UsbDeviceIds kLoaderK30{0x2226, 0x0018, 0x0100};

// Concatenates each reply's raw bytes in order, giving the wire stream the reader receives; three
// replies make three records of TCmdReply::Size bytes each.
std::vector<uint8_t> Bytes(const std::vector<TCmdReply>& replies) {
  std::vector<uint8_t> out;
  for (const TCmdReply& r : replies) out.insert(out.end(), r.Bytes().begin(), r.Bytes().end());
  return out;
}

// Builds n point requests with codes 0 to n-1; the cast wraps codes past 65535, far above the 1000
// the tests use.
std::vector<TCmdRequest> Points(int n) {
  std::vector<TCmdRequest> list;
  for (int i = 0; i < n; ++i) list.push_back(TCmdRequest::Point(static_cast<uint16_t>(i)));
  return list;
}

// A running instrument on a fake back end, with a link and its recorder.
struct Rig {
  // The UI queue the link posts its notices to; tests run it by hand, so no handler fires until
  // they do.
  ManualUi m;
  usbtest::FakeUsbBackend fake;
  // Installs the fake as the process's USB back end for the Rig's lifetime; it is declared after
  // fake, so it is removed before the fake is destroyed.
  platform::ScopedUsbBackend scoped{fake};
  Recorder rec;
  // Declared last, so it is destroyed first, while the fake back end is still installed and the
  // recorder still alive.
  std::unique_ptr<TScannerThreads> link;

  explicit Rig(int devices = 1, platform::UsbDeviceIds ids = kRunningK30) {
    // Devices are listed before the link exists; names run "fake-usb-0", "fake-usb-1", and so on,
    // a single digit each.
    for (int i = 0; i < devices; ++i) fake.devices.push_back({ids, "fake-usb-" + std::string(1, char('0' + i))});
    link = std::make_unique<TScannerThreads>();
    // The recorder counts connected, disconnected, error, data and progress calls for the later
    // checks.
    rec.attach(*link);
  }
  // The link ended by itself: one error, one disconnect, threads joined, device let go.
  void expectEndedOnce() {
    EXPECT_EQ(rec.error, 1);
    EXPECT_EQ(rec.disconnected, 1);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(link->GetReader(), nullptr);
    EXPECT_EQ(link->GetWriter(), nullptr);
    EXPECT_EQ(fake.openHandleCount(), 0) << "control, reader and writer handles closed";
    // Only device 0's lock is checked, so this helper fits rigs whose link used device 0; a
    // successful tryLock shows the link no longer holds it.
    platform::LockFile lock(fake.devices[0].lockName);
    EXPECT_TRUE(lock.tryLock()) << "the device's lock is released";
  }
};

}  // namespace

// ---- Reader pieces ------------------------------------------------------------------------------

TEST(ReplyCutter, RecordsComeOutWholeWhateverTheReadSizes) {
  std::vector<TCmdReply> sent;
  // Twenty point replies with distinct codes and readings, so any reordering or merging would show
  // in the comparison.
  for (int i = 0; i < 20; ++i) sent.push_back(TCmdReply::Point(static_cast<uint16_t>(i), {i * 1.0, -i * 1.0}, {1, 0}));
  std::vector<uint8_t> stream = Bytes(sent);
  // A fixed seed keeps the read sizes the same on every run.
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    TReplyCutter cutter;
    std::vector<TCmdReply> got;
    size_t pos = 0;
    while (pos < stream.size()) {
      // Read sizes of 0 to 79 bytes split records across reads and put several into one; min keeps
      // the last read inside the stream.
      size_t n = std::min<size_t>(stream.size() - pos, rng() % 80);  // 0-byte reads too
      cutter.Feed(stream.data() + pos, n, got);
      pos += n;
    }
    // After the whole stream, every record came out in order and no partial bytes are held back.
    EXPECT_EQ(got, sent);
    EXPECT_EQ(cutter.Pending(), 0u);
  }
}

TEST(ReplyCutter, FuzzWithTheDecoderNeverReadsPastARecord) {
  std::mt19937 rng(9);
  for (int round = 0; round < 500; ++round) {
    // Random lengths of 0 to 299 bytes of random content.
    std::vector<uint8_t> junk(rng() % 300);
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    TReplyCutter cutter;
    std::vector<TCmdReply> got;
    size_t pos = 0;
    while (pos < junk.size()) {
      size_t n = std::min<size_t>(junk.size() - pos, 1 + rng() % 64);
      cutter.Feed(junk.data() + pos, n, got);
      pos += n;
    }
    // The cutter cuts by size alone, never by content: 100 junk bytes give three 32-byte records
    // and 4 pending bytes.
    ASSERT_EQ(got.size(), junk.size() / TCmdReply::Size);
    EXPECT_EQ(cutter.Pending(), junk.size() % TCmdReply::Size);
    for (size_t i = 0; i < got.size(); ++i) {
      // Each record must be the exact bytes at its offset, so the cutter never skipped or shifted
      // input.
      EXPECT_TRUE(std::equal(got[i].Bytes().begin(), got[i].Bytes().end(), junk.begin() + static_cast<long>(i * 32)));
      // Every decoder answers from the record alone, whatever it holds.
      (void)got[i].Classify(201);
      (void)got[i].GetMeasuredWave();
      (void)got[i].GetReferenceWave();
      (void)got[i].HasFiniteReadings();
      (void)got[i].GetTemperature();
      (void)got[i].IsBeepRequest();
    }
  }
  TReplyCutter cutter;
  std::vector<TCmdReply> got;
  // A null pointer with a non-zero length must yield no records.
  cutter.Feed(nullptr, 10, got);
  EXPECT_TRUE(got.empty());
}

TEST(InThread, DiscardDropsEverythingUntilTheEchoOfTheCurrentCounter) {
  // The callback ignores every message; only the queue and discard state are checked.
  TInThread reader("Ezusb-0", [](TLinkMessage, const std::string&) {});
  // TakeBytes returns true only when at least one reply was queued; an empty read queues none.
  ASSERT_FALSE(reader.TakeBytes(nullptr, 0));
  EXPECT_TRUE(reader.TakeBytes(Bytes({TCmdReply::Point(0, {1, 0}, {1, 0})}).data(), 32));
  // A fresh reader's first counter is 1; BeginDiscard also empties the queue, so the reply taken
  // above is gone.
  uint16_t first = reader.BeginDiscard();
  EXPECT_EQ(first, 1);
  {
    std::lock_guard<std::mutex> lock(reader.GetLock());
    EXPECT_TRUE(reader.GetReplyQueue().empty()) << "BeginDiscard empties the queue";
  }
  uint16_t counter = reader.BeginDiscard();  // a second Sync before the first echo
  EXPECT_EQ(counter, 2);
  // Point 5, the echo of the older counter and point 6 must all be dropped: only the echo of the
  // current counter ends the discard, and point 0 behind it is kept.
  auto stream = Bytes({TCmdReply::Point(5, {1, 0}, {1, 0}), TCmdReply::SyncEcho(first),  // older echo
                       TCmdReply::Point(6, {1, 0}, {1, 0}), TCmdReply::SyncEcho(counter),
                       TCmdReply::Point(0, {2, 0}, {1, 0})});
  // Split mid-record to show the cutter and the discard working together.
  EXPECT_FALSE(reader.TakeBytes(stream.data(), 70));
  EXPECT_TRUE(reader.IsDiscarding());
  // The rest completes the echo of the current counter, which ends the discard, and the last point
  // is queued.
  EXPECT_TRUE(reader.TakeBytes(stream.data() + 70, stream.size() - 70));
  EXPECT_FALSE(reader.IsDiscarding());
  std::lock_guard<std::mutex> lock(reader.GetLock());
  ASSERT_EQ(reader.GetReplyQueue().size(), 1u);
  EXPECT_EQ(reader.GetReplyQueue().front().GetCode(), 0);
}

TEST(InThread, SyncCountersWrapAsSixteenBitValues) {
  TInThread reader("Ezusb-0", [](TLinkMessage, const std::string&) {});
  uint16_t c = 0;
  // 65536 calls from the start value wrap the 16-bit counter back to 0.
  for (int i = 0; i < 65536; ++i) c = reader.BeginDiscard();
  EXPECT_EQ(c, 0);  // wrapped
  // An echo carrying 0 must match the wrapped counter and end the discard.
  auto stream = Bytes({TCmdReply::SyncEcho(0), TCmdReply::Point(1, {1, 0}, {1, 0})});
  EXPECT_TRUE(reader.TakeBytes(stream.data(), stream.size()));
  EXPECT_FALSE(reader.IsDiscarding());
}

TEST(InThread, NoticesComeAtMostOncePerIntervalAndStandForTheBatch) {
  int notices = 0;
  TInThread reader("Ezusb-0", [&](TLinkMessage message, const std::string&) {
    if (message == TLinkMessage::RepliesWaiting) ++notices;
  });
  // AfterRead returns -1 when no notice is held, otherwise the milliseconds until the held notice
  // is due.
  const int64_t interval = TInThread::kNoticeIntervalMs;
  auto reply = [](uint16_t code) { return Bytes({TCmdReply::Point(code, {1, 0}, {1, 0})}); };
  // NoticeTaken comes before emptying the queue, as on the UI thread, so the next reply is
  // measured against the interval rather than a pending notice.
  auto take = [&] {  // the UI thread's side: the notice marked taken, then the queue emptied
    reader.NoticeTaken();
    std::lock_guard<std::mutex> lock(reader.GetLock());
    std::vector<uint16_t> codes;
    for (const TCmdReply& r : reader.GetReplyQueue()) codes.push_back(r.GetCode());
    reader.GetReplyQueue().clear();
    return codes;
  };

  // The first reply after a quiet time is announced at once.
  EXPECT_EQ(reader.AfterRead(reply(0).data(), 32, 1000), -1);
  EXPECT_EQ(notices, 1);
  // Replies while that notice is on its way need none of their own.
  EXPECT_EQ(reader.AfterRead(reply(1).data(), 32, 1000), -1);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(take(), (std::vector<uint16_t>{0, 1}));

  // Within the interval after it, replies wait; the reader learns when their notice is due.
  EXPECT_EQ(reader.AfterRead(reply(2).data(), 32, 1001), interval - 1);
  EXPECT_EQ(reader.AfterRead(reply(3).data(), 32, 1002), interval - 2);
  EXPECT_EQ(reader.AfterRead(nullptr, 0, 1003), interval - 3) << "a read that brought nothing";
  EXPECT_EQ(notices, 1);
  // Once due (after a read that brought nothing), one notice stands for the whole batch.
  EXPECT_EQ(reader.AfterRead(nullptr, 0, 1000 + interval), -1);
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(take(), (std::vector<uint16_t>{2, 3}));

  // An end-of-list reply is announced at once: the next scan entry waits for it.
  const int64_t t = 1000 + interval;
  // A point inside the new interval is held as before.
  EXPECT_GT(reader.AfterRead(reply(4).data(), 32, t + 1), 0);
  // An end record cuts the wait: the notice goes out at once and covers the held point too.
  EXPECT_EQ(reader.AfterRead(Bytes({TCmdReply::End(false)}).data(), 32, t + 1), -1);
  EXPECT_EQ(notices, 3);
  EXPECT_EQ(take(), (std::vector<uint16_t>{4, TCmdReply::EndCode}));

  // A held batch that a resynchronisation threw away is announced by nothing.
  EXPECT_GT(reader.AfterRead(reply(5).data(), 32, t + 2), 0);
  reader.BeginDiscard();
  EXPECT_EQ(reader.AfterRead(nullptr, 0, t + 3 * interval), -1);
  EXPECT_EQ(notices, 3);
}

// ---- The link on a failing back end -------------------------------------------------------------

TEST(LinkFaults, TwoFailedReadsEndTheLinkOnce) {
  Rig r;
  // Two reads failing in a row end the link; a single failed read is retried.
  r.fake.failReads = 2;
  r.link->Connect();
  ASSERT_TRUE(r.link->IsConnected());
  EXPECT_EQ(r.rec.connected, 1);
  // The error arrives as a posted notice, so the queue must be pumped before the counts change.
  r.m.pumpUntil([&] { return r.rec.error > 0; });
  r.expectEndedOnce();
  EXPECT_EQ(r.link->GetLinkError(), "read failed");
  // Whatever the threads posted before they stopped does nothing now.
  r.m.ui.runPending();
  EXPECT_EQ(r.rec.error, 1);
  EXPECT_EQ(r.rec.disconnected, 1);
  EXPECT_EQ(r.rec.data, 0);
}

TEST(LinkFaults, OneFailedReadIsTriedAgain) {
  Rig r;
  r.fake.failReads = 1;
  r.link->Connect();
  ASSERT_TRUE(r.link->IsConnected());
  // The read after the single failure delivers this reply, showing the reader kept going.
  r.fake.queueRead(Bytes({TCmdReply::Point(0, {1, 0}, {1, 0})}));
  r.m.pumpUntil([&] { return r.rec.data > 0; });
  EXPECT_EQ(r.rec.error, 0);
  EXPECT_TRUE(r.link->IsConnected());
}

TEST(LinkFaults, TwoFailedWritesEndTheLinkOnce) {
  Rig r;
  r.fake.failWrites = 2;
  r.link->Connect();
  ASSERT_TRUE(r.link->IsConnected());
  // The writer only writes once commands are queued, so this is what makes the write failures
  // happen.
  r.link->QueueCommands(Points(3));
  r.m.pumpUntil([&] { return r.rec.error > 0; });
  r.expectEndedOnce();
  r.m.ui.runPending();
  EXPECT_EQ(r.rec.error, 1);
}

TEST(LinkFaults, OneFailedVendorRequestEndsTheLink) {
  // Runs once with a failing vendor request and once with one that times out; both must end the
  // link.
  for (bool timeout : {false, true}) {
    Rig r;
    r.link->Connect();
    ASSERT_TRUE(r.link->IsConnected());
    if (timeout) {
      r.fake.vendorTimesOut = true;  // the 2 s control time-out ran out
    } else {
      r.fake.failVendor = 1;
    }
    // The failed request ends the link within VendorWrite itself, so the checks that follow need
    // no pumping.
    EXPECT_FALSE(r.link->VendorWrite(18, 1, 0, nullptr, 0));
    r.expectEndedOnce();
    EXPECT_FALSE(r.link->VendorWrite(18, 1, 0, nullptr, 0)) << "not connected any more";
    EXPECT_EQ(r.rec.error, 1);
  }
}

TEST(LinkFaults, FailedSyncRequestEndsTheLink) {
  Rig r;
  r.link->Connect();
  r.fake.failVendor = 1;
  // Sync sends a vendor request; its failure ends the link like any other.
  r.link->Sync();
  r.expectEndedOnce();
}

TEST(LinkFaults, TransfersThatNeverCompleteStillDisconnect) {
  Rig r;
  r.fake.hang = true;
  r.link->Connect();
  ASSERT_TRUE(r.link->IsConnected());
  // A thousand points keep the writer inside a write that never returns.
  r.link->QueueCommands(Points(1000));
  // Waits until both the writer and the reader have a transfer in flight before disconnecting.
  r.fake.waitUntil([&] { return r.fake.writeCalls > 0 && r.fake.readCalls > 0; });
  // Disconnect must return and close every handle even though neither transfer completes.
  r.link->Disconnect();
  EXPECT_EQ(r.rec.disconnected, 1);
  EXPECT_EQ(r.rec.error, 0) << "a slice running out is no failure";
  EXPECT_EQ(r.link->GetReader(), nullptr);
  EXPECT_EQ(r.fake.openHandleCount(), 0);
  // And destruction of a link whose device hangs returns too.
  r.fake.hang = true;
  r.link->Connect();
  ASSERT_TRUE(r.link->IsConnected());
  r.link->QueueCommands(Points(10));
  // Destroying a connected link whose transfers hang must also close the handles.
  r.link.reset();
  EXPECT_EQ(r.fake.openHandleCount(), 0);
}

TEST(LinkFaults, HeldLockMakesDiscoveryTakeTheNextDevice) {
  Rig r(2);
  // Holding device 0's lock here makes the link skip that device.
  platform::LockFile held(r.fake.devices[0].lockName);
  ASSERT_TRUE(held.tryLock());
  r.link->Connect();
  ASSERT_TRUE(r.link->IsConnected());
  EXPECT_EQ(r.link->GetDeviceName(), "Ezusb-1");
  // The lock is checked before opening, so device 0 never gets a handle.
  EXPECT_EQ(r.fake.openedIndices.front(), 1) << "index 0 is not even opened";
  EXPECT_NE(r.link->GetDiscoveryProblems().find("Ezusb-0"), std::string::npos) << r.link->GetDiscoveryProblems();
  r.link->Disconnect();
  // Once the lock is released, a new Connect takes device 0 again.
  held.release();
  r.link->Connect();
  EXPECT_EQ(r.link->GetDeviceName(), "Ezusb-0");
}

TEST(LinkFaults, DiscoveryKeepsReadableReasons) {
  {
    // No devices, only a reason text the fake back end reports from its listing.
    Rig r(0);
    r.fake.reasonText = "No permission to open the device: install the udev rule";
    std::vector<std::string> logged;
    r.link->Log = [&](const std::string& why) { logged.push_back(why); };
    r.link->Connect();
    // A second Connect meets the same reason; it is stored again but logged only the first time.
    r.link->Connect();
    EXPECT_FALSE(r.link->IsConnected());
    EXPECT_EQ(r.link->GetDiscoveryProblems(), r.fake.reasonText);
    EXPECT_EQ(logged.size(), 1u) << "a reason is logged once";
  }
  {
    Rig r(1);
    // The device opens but fails its check; the problem text names it and its handle is closed.
    r.fake.devices[0].checkFails = true;
    r.link->Connect();
    EXPECT_NE(r.link->GetDiscoveryProblems().find("does not answer"), std::string::npos);
    EXPECT_EQ(r.fake.openHandleCount(), 0);
  }
  {
    // A device of another kind (the calibration module) is let go without a word.
    Rig r(1, {0x2226, 0x000C, 0x0001});
    r.link->Connect();
    EXPECT_FALSE(r.link->IsConnected());
    EXPECT_EQ(r.fake.openHandleCount(), 0);
    platform::LockFile lock(r.fake.devices[0].lockName);
    EXPECT_TRUE(lock.tryLock());
  }
}

TEST(LinkFaults, StandInFirmwareIsNotSentToARealInstrument) {
  // A device in its loader state is reported through one progress call; it gets no vendor request,
  // the problems text names blackfin.ldr and the device is released.
  Rig r(1, kLoaderK30);
  r.link->Connect();
  EXPECT_FALSE(r.link->IsConnected());
  EXPECT_EQ(r.rec.progress, 1);
  EXPECT_TRUE(r.fake.vendorCalls.empty());
  EXPECT_NE(r.link->GetDiscoveryProblems().find("blackfin.ldr"), std::string::npos) << r.link->GetDiscoveryProblems();
  EXPECT_EQ(r.fake.openHandleCount(), 0) << "the device stays in its loader state, let go";
}

TEST(LinkFaults, CommandsQueuedWhileNotConnectedAreDropped) {
  Rig r;
  // Commands queued with no connection are dropped, not kept for the next Connect.
  r.link->QueueCommands(Points(5));
  r.link->Connect();
  ASSERT_TRUE(r.link->IsConnected());
  r.link->QueueCommands({TCmdRequest::Init()});
  // One record of 32 bytes is all that should reach the device.
  r.fake.waitUntil([&] { return r.fake.written.size() >= 32; });
  r.link->Disconnect();
  EXPECT_EQ(r.fake.written.size(), 32u);
  EXPECT_EQ(TCmdRequest::ReadFrom(r.fake.written.data()).GetCode(), TCmdRequest::InitCode);
  r.link->QueueCommands(Points(5));  // after disconnecting: dropped too
  EXPECT_EQ(r.fake.written.size(), 32u);
}

TEST(LinkFaults, WriterWalksItsBufferWhenSlicesRunOut) {
  Rig r;
  // 205 records are 6560 bytes, 164 slices of 40, so most slices end inside a record and the
  // writer must resume where each slice ended.
  r.fake.writeSliceBytes = 40;  // the device takes a record and a bit per slice
  r.link->Connect();
  std::vector<TCmdRequest> list = Points(205);
  r.link->QueueCommands(list);
  r.fake.waitUntil([&] { return r.fake.written.size() >= 205 * 32; });
  r.link->Disconnect();
  ASSERT_EQ(r.fake.written.size(), 205u * 32);
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(TCmdRequest::ReadFrom(r.fake.written.data() + i * 32), list[i]);
  EXPECT_EQ(r.rec.error, 0);
}

TEST(LinkFaults, WriterDropsItsListWithoutRetryWhenSyncAborts) {
  Rig r;
  r.fake.hang = true;
  // With hang set the first write never completes; the abort from Sync then comes back as a failed
  // write.
  r.fake.abortedWritesFail = true;  // the abort surfaces as a failed write
  r.link->Connect();
  r.link->QueueCommands(Points(100));
  r.fake.waitUntil([&] { return r.fake.writeCalls > 0; });
  {
    // The change is made under the fake's lock so the link's threads see it before the next write.
    auto lock = r.fake.lock();
    r.fake.hang = false;  // from now on writes go through
  }
  // Sync aborts the pending write; the writer drops its list and sends only the Sync record,
  // counter 1, announced by a vendor request with the same value.
  r.link->Sync();
  r.fake.waitUntil([&] { return r.fake.written.size() >= 32; });
  r.link->Disconnect();
  ASSERT_EQ(r.fake.written.size(), 32u) << "no retry of the aborted list";
  TCmdRequest sent = TCmdRequest::ReadFrom(r.fake.written.data());
  EXPECT_EQ(sent.GetCode(), TCmdRequest::SyncCode);
  EXPECT_EQ(sent.GetSyncCounter(), 1);
  EXPECT_EQ(r.rec.error, 0);
  ASSERT_FALSE(r.fake.vendorCalls.empty());
  EXPECT_EQ(r.fake.vendorCalls.back().request, TScannerThreads::kSyncRequest);
  EXPECT_EQ(r.fake.vendorCalls.back().value, 1);
}

TEST(LinkFaults, LatePostAfterDestructionDoesNothing) {
  ManualUi m;
  usbtest::FakeUsbBackend fake;
  platform::ScopedUsbBackend scoped(fake);
  fake.devices.push_back({kRunningK30, "fake-late"});
  int data = 0;
  {
    TScannerThreads link;
    link.Log = [](const std::string&) {};
    link.SetDataHandler([&] { ++data; });
    link.Connect();
    fake.queueRead(Bytes({TCmdReply::Point(0, {1, 0}, {1, 0})}));
    // Wait until the reader has posted its notice, then destroy the link before it runs.
    while (m.ui.pendingCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Running the notice after the link is gone must not reach the data handler.
  m.ui.runPending();
  EXPECT_EQ(data, 0);
}

TEST(LinkFaults, DisconnectWhenNotConnectedCallsNoHandler) {
  Rig r;
  r.link->Disconnect();
  // Neither Disconnect nor LinkError calls a handler when no link is up; LockReplies fails too.
  r.link->LinkError("nothing");
  EXPECT_EQ(r.rec.disconnected + r.rec.error, 0);
  EXPECT_FALSE(r.link->LockReplies());
}

TEST(LinkFaults, RepliesWaitingIsPostedOnceUntilTaken) {
  Rig r;
  r.link->Connect();
  std::vector<uint16_t> codes;
  // Copies the codes under LockReplies and releases the queue, as a UI handler would.
  r.link->SetDataHandler([&] {
    ++r.rec.data;
    if (!r.link->LockReplies()) return;
    for (const TCmdReply& reply : r.link->GetReplyQueue()) codes.push_back(reply.GetCode());
    r.link->ReleaseReplies();
  });
  // Ten replies in ten separate reads.
  for (uint16_t i = 0; i < 10; ++i) r.fake.queueRead(Bytes({TCmdReply::Point(i, {1, 0}, {1, 0})}));
  // Eleven read calls mean all ten replies were read and the reader has gone back to reading.
  r.fake.waitUntil([&] { return r.fake.readCalls >= 11; });
  // With no notice taken yet, at most one is waiting however many replies came.
  EXPECT_LE(r.m.ui.pendingCount(), 1u) << "one notice while none is taken";
  r.m.pumpUntil([&] { return codes.size() == 10; });
  for (uint16_t i = 0; i < 10; ++i) EXPECT_EQ(codes[i], i);
  // A handler that ends the link while it holds the replies does not hang the reader.
  r.link->SetDataHandler([&] {
    if (r.link->LockReplies()) r.link->Disconnect();
  });
  r.fake.queueRead(Bytes({TCmdReply::Point(0, {1, 0}, {1, 0})}));
  r.m.pumpUntil([&] { return !r.link->IsConnected(); });
  EXPECT_EQ(r.fake.openHandleCount(), 0);
}

// ---- Discovery looks at the listed ids before it touches a device -------------------------------

TEST(DiscoveryIds, DevicesOfAnotherKindAreNeverOpened) {
  const platform::UsbDeviceIds otherKind{0x2226, 0x000C, 0x0001};  // e.g. the calibration module
  const platform::UsbDeviceIds otherMaker{0x04B4, 0x8613, 0x0001};
  // expectedIndex is the index of the running device in the list, or -1 when none is there.
  struct Case {
    std::vector<platform::UsbDeviceIds> devices;
    int expectedIndex;  // -1: nothing connects
  };
  const Case cases[] = {
      {{otherKind, kRunningK30}, 1},
      {{otherMaker, otherKind, kRunningK30}, 2},
      {{otherKind, otherMaker}, -1},
      {{kRunningK30, otherKind}, 0},
  };
  for (const Case& c : cases) {
    // Starts with no devices and lists each case's own after the link is created; discovery reads
    // the list only at Connect.
    Rig r(0);
    for (size_t i = 0; i < c.devices.size(); ++i) {
      r.fake.devices.push_back({c.devices[i], "fake-ids-" + std::to_string(i)});
    }
    r.link->Connect();
    EXPECT_EQ(r.link->IsConnected(), c.expectedIndex >= 0);
    // Every device that was opened must be the matching one; devices of another kind or maker are
    // never opened.
    for (int opened : r.fake.openedIndices) {
      EXPECT_EQ(opened, c.expectedIndex) << "only the matching device is opened";
    }
    if (c.expectedIndex >= 0) {
      EXPECT_EQ(r.link->GetDeviceName(), "Ezusb-" + std::to_string(c.expectedIndex));
    } else {
      EXPECT_TRUE(r.fake.openedIndices.empty());
    }
    r.link->Disconnect();
  }
}

TEST(DiscoveryIds, LoaderDeviceIsOpenedForItsUploadOnly) {
  Rig r(0);
  // A device of another kind first, then the loader device at index 1.
  r.fake.devices.push_back({{0x2226, 0x000C, 0x0001}, "fake-ids-cal"});
  r.fake.devices.push_back({kLoaderK30, "fake-ids-loader"});
  r.link->Connect();
  EXPECT_FALSE(r.link->IsConnected());
  ASSERT_FALSE(r.fake.openedIndices.empty());
  // Only the loader device is opened, for its upload, and it is let go without a connection.
  for (int opened : r.fake.openedIndices) EXPECT_EQ(opened, 1);
  EXPECT_EQ(r.fake.openHandleCount(), 0);
}

// ---- Resynchronisation after a slip of the record boundaries -----------------------------------

// n stray bytes shift the stream; the restart's marker echo then sits at a byte offset that is
// not a record start, and may arrive after more stray bytes. The reader finds it anyway and
// the records behind it come out whole, whatever the read sizes.
TEST(ReplyResyncReader, TheEchoIsFoundAtEveryByteOffset) {
  // Every shift that is not a whole record, from 1 to TCmdReply::Size - 1 bytes.
  for (size_t stray = 1; stray < TCmdReply::Size; ++stray) {
    // Single-byte reads, reads that are not a divisor of the record size, whole records, and one
    // read for everything.
    for (size_t readSize : {size_t{1}, size_t{7}, size_t{32}, size_t{4096}}) {
      SCOPED_TRACE(testing::Message() << stray << " stray bytes, reads of " << readSize);
      TInThread reader("Ezusb-0", [](TLinkMessage, const std::string&) {});
      auto feed = [&](const std::vector<uint8_t>& bytes) {
        for (size_t pos = 0; pos < bytes.size(); pos += readSize) {
          reader.TakeBytes(bytes.data() + pos, std::min(readSize, bytes.size() - pos));
        }
      };
      // A sweep hit by the stray bytes: everything after them is misread.
      std::vector<uint8_t> before = Bytes({TCmdReply::Point(0, {1, 0}, {1, 0})});
      // The stray 0xA5 bytes after the first record misalign every record fed after them.
      before.insert(before.end(), stray, 0xA5);
      std::vector<uint8_t> shifted = Bytes({TCmdReply::Point(1, {1, 0}, {1, 0}), TCmdReply::End(false)});
      before.insert(before.end(), shifted.begin(), shifted.end());
      feed(before);
      // BeginDiscard also empties the queue, so the point queued before the stray bytes is gone
      // too.
      const uint16_t counter = reader.BeginDiscard();
      // What the instrument still had in flight, more stray bytes, then the echo and a sweep.
      std::vector<uint8_t> after = Bytes({TCmdReply::Point(2, {1, 0}, {1, 0}), TCmdReply::SyncEcho(counter - 1)});
      after.insert(after.end(), stray, 0xA5);
      const std::vector<TCmdReply> sweep = {TCmdReply::Point(0, {0.5, 0.25}, {1, 0}),
                                            TCmdReply::Point(1, {-0.5, 0.125}, {1, 0}), TCmdReply::End(false)};
      std::vector<uint8_t> tail = Bytes({TCmdReply::SyncEcho(counter)});
      std::vector<uint8_t> sweepBytes = Bytes(sweep);
      tail.insert(tail.end(), sweepBytes.begin(), sweepBytes.end());
      after.insert(after.end(), tail.begin(), tail.end());
      feed(after);
      EXPECT_FALSE(reader.IsDiscarding());
      std::lock_guard<std::mutex> lock(reader.GetLock());
      const std::vector<TCmdReply> got(reader.GetReplyQueue().begin(), reader.GetReplyQueue().end());
      // The queue holds exactly the sweep after the current counter's echo, so the echo was found
      // at the shifted offset.
      EXPECT_EQ(got, sweep);
    }
  }
}
