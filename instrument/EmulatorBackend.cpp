/*
 * Emulates the measuring instrument, and optionally one attached calibration module, behind the
 * platform USB backend interface. Handles opened on index 0 reach the instrument, whose ids switch
 * from the loader's to the running ones once a firmware image is sent and released. Handles opened
 * on index 1 are passed to the module while its plug generation still matches. Command records go
 * through a one-slot mailbox: bulkWrite waits for MayWrite, stores a record and raises ReplyReady,
 * then bulkRead waits for ReplyReady, builds the reply and raises MayWrite again. Writes and reads
 * must therefore alternate. Aborts, failing transfers and absence wake both waits, and all shared
 * state sits under one mutex.
 */
#include "instrument/EmulatorBackend.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string_view>
#include <cmath>
#include <thread>

#include "base/NumberText.h"
#include "instrument/Device.h"
#include "instrument/EmulatedEcal.h"
#include "instrument/Firmware.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"
#include "platform/Paths.h"
#include "platform/UiDispatcher.h"

namespace {

// A negative request takes the row of the device model service, or the program row when no service
// is set.
int RowOf(int requested) {
  if (requested >= 0) return requested;
  IDeviceModel* device = Services().Device;
  return device ? device->GetModelIndex() : TDevice::kProgramModelRow;
}

// Null for a row outside the model table, which makes CurrentIds report empty ids.
const TDevice::TModelRow* Row(int row) {
  if (row < 0 || static_cast<size_t>(row) >= TDevice::kModelTable.size()) return nullptr;
  return &TDevice::kModelTable[static_cast<size_t>(row)];
}

// Only these rows derive the point frequency from the record, take settings from timing records,
// and answer with one measured pair.
bool IsProgramRow(int row) { return row == 3 || row == 4; }

}  // namespace

// The noise starts from seed 1, so replies repeat from run to run until SetNoiseSeed is called.
// The default sleeper really sleeps.
EmulatorBackend::EmulatorBackend(int modelRow)
    : ModelRow(RowOf(modelRow)),
      Random(1),
      Sleeper([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

EmulatorBackend::~EmulatorBackend() = default;

// Works only in demo mode. Lock files of dead emulator processes are swept first, then the
// emulator is installed by raw pointer, so the returned object has to outlive its installation.
std::unique_ptr<EmulatorBackend> EmulatorBackend::InstallForDemoMode() {
  IDeviceModel* device = Services().Device;
  if (!device || !device->GetDemoMode()) return nullptr;
  SweepLockFiles(false);
  auto emulator = std::make_unique<EmulatorBackend>();
  emulator->SetRealisticPort(true);
  platform::UsbBackend::install(emulator.get());
  return emulator;
}

void EmulatorBackend::SetSleeper(TSleeper sleeper) {
  std::lock_guard<std::mutex> lock(Mutex);
  Sleeper = std::move(sleeper);
}

void EmulatorBackend::SetNoiseSeed(uint32_t seed) {
  std::lock_guard<std::mutex> lock(Mutex);
  Random.seed(seed);
}

bool EmulatorBackend::IsFirmwareLoaded() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return FirmwareLoaded;
}

int EmulatorBackend::GetIFBandwidth() {
  std::lock_guard<std::mutex> lock(Mutex);
  return IFBandwidth;
}

// r comes from bits 12–14 of the control word, and 0 there gives 750. p, loDiv and n come from
// bits 2–3, bits 4–6 and bits 7 up of the divider word, and a 24-bit fraction from a 16-bit word
// and a byte. The result is f = (n + fraction) · kReferenceMHz / r · 2^(p − loDiv); row 4 then
// triples it in band 28 and doubles it in band 50.
double EmulatorBackend::PointFrequency(const TCmdRequest& record, int modelRow) {
  if (!IsProgramRow(modelRow)) return 750.0;
  const uint16_t ctrl = record.GetU16(TCmdRequest::SignalOffset + 2);
  const int r = (ctrl >> 12) & 7;
  if (r == 0) return 750.0;
  const uint16_t dividers = record.GetU16(TCmdRequest::SignalOffset + 4);
  const int p = (dividers >> 2) & 3;
  const int loDiv = (dividers >> 4) & 7;
  const int n = dividers >> 7;
  const double fraction = (record.GetU16(TCmdRequest::SignalOffset + 6) * 256.0 +
                           record.GetByte(TCmdRequest::SignalOffset + 9)) /
                          16777216.0;
  double f = std::ldexp((n + fraction) * (kReferenceMHz / r), p - loDiv);
  if (modelRow == 4) {
    if (record.GetBand() == 50) f *= 2;
    if (record.GetBand() == 28) f *= 3;
  }
  return f;
}

// Maps a draw in [0, 32767] to a uniform offset between +0.0025/k and −0.0025/k. k falls as the
// bandwidth rises, so wider bandwidths are noisier, and an unlisted bandwidth uses 124.
double EmulatorBackend::Noise(int r, int ifBandwidth) {
  double k;
  switch (ifBandwidth) {
    case 10: k = 18546; break;
    case 30: k = 5564; break;
    case 100: k = 1236; break;
    case 300: k = 432; break;
    case 1000: k = 186; break;
    case 10000: k = 80; break;
    case 30000: k = 24; break;
    default: k = 124; break;
  }
  return (0.5 - r / 32767.0) * 0.005 / k;
}

// Without a port model the A reading comes straight from the table and always carries noise.
TCmdReply EmulatorBackend::Reply(const TCmdRequest& record, const TEmulationTable& table, int modelRow,
                                 int ifBandwidth, const std::function<int()>& random) {
  return Reply(record, table, modelRow, ifBandwidth, random, nullptr);
}

TCmdReply EmulatorBackend::Reply(const TCmdRequest& record, const TEmulationTable& table, int modelRow,
                                 int ifBandwidth, const std::function<int()>& random, const TDemoPort* port) {
  const uint16_t code = record.GetCode();
  TCmdReply reply(code);
  if (code == TCmdRequest::SyncCode) {
    reply.SetU16(2, record.GetU16(2));  // the counter comes back
  } else if (code == TCmdReply::TemperatureCode) {
    reply.SetByte(2, 0x2D);  // 45.0 degrees C
    reply.SetByte(3, 0x00);
  } else if (code < 0xFF00) {
    const double f = PointFrequency(record, modelRow);
    std::optional<TEmulationTable::TReading> at = table.Lookup(f);
    if (!at) return reply;  // an empty table: the code alone
    // Levels in dB become amplitudes: −6 dB gives about 0.501.
    const double a = std::pow(10.0, at->LevelA / 20.0);
    const double b = std::pow(10.0, at->LevelB / 20.0);
    // A test source in the port makes every pair of the reply exact, with no noise.
    const bool quiet = port != nullptr && port->HasTestSource();
    auto noise = [&] { return quiet ? 0.0 : Noise(random(), ifBandwidth); };
    TComplex ra{a * std::cos(at->PhaseA), a * std::sin(at->PhaseA)};
    // Only the A reading passes through the port model; B comes from the table alone.
    if (port) ra = port->Reading(f, ra);
    const double ar = ra.Re + noise();
    const double ai = ra.Im + noise();
    reply.SetF32(2, static_cast<float>(ar));
    reply.SetF32(6, static_cast<float>(ai));
    // Program rows follow A with a fixed 1 + 0i pair; other rows send A, then B, then the fixed
    // pair at offsets 18 and 22.
    if (IsProgramRow(modelRow)) {
      reply.SetF32(10, 1.0f);
      reply.SetF32(14, 0.0f);
    } else {
      const double br = b * std::cos(at->PhaseB) + noise();
      const double bi = b * std::sin(at->PhaseB) + noise();
      reply.SetF32(10, static_cast<float>(br));
      reply.SetF32(14, static_cast<float>(bi));
      reply.SetF32(18, 1.0f);
      reply.SetF32(22, 0.0f);
    }
  }
  return reply;
}

// ---- Identity -------------------------------------------------------------------------------------

platform::UsbDeviceIds EmulatorBackend::CurrentIds() const {
  const TDevice::TModelRow* row = Row(ModelRow);
  if (!row) return {};
  if (FirmwareLoaded) return {row->RunningVid, row->RunningPid, row->RunningRelease};
  return {row->LoaderVid, row->LoaderPid, row->LoaderRelease};
}

// Only instrument handles pass, and only while the instrument is present; module handles never do.
bool EmulatorBackend::Valid(Handle handle) const {
  auto it = Handles.find(handle);
  return Present && it != Handles.end() && !it->second.Ecal;
}

// A module handle goes dead once the module is unplugged or its generation moves on, and it stays
// dead even after the module is plugged back.
TEmulatedEcal* EmulatorBackend::EcalOf(Handle handle) const {
  auto it = Handles.find(handle);
  if (it == Handles.end() || !it->second.Ecal || !Ecal) return nullptr;
  if (!Ecal->IsPlugged() || Ecal->GetGeneration() != it->second.Generation) return nullptr;
  return Ecal;
}

// The old module's callback is cleared before the switch, so it posts no more notices here.
// Attaching a different module resets the port to a plain cable, and the notice is posted after
// the lock is released.
void EmulatorBackend::AttachEcal(TEmulatedEcal* ecal) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    if (Ecal) Ecal->OnPlugChange = nullptr;
    if (Ecal != ecal) Port.ConnectCable();
    Ecal = ecal;
    if (Ecal) Ecal->OnPlugChange = [this] { postDeviceChange(); };
  }
  postDeviceChange();
}

TEmulatedEcal* EmulatorBackend::GetEcal() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Ecal;
}

void EmulatorBackend::SetRealisticPort(bool on) {
  std::lock_guard<std::mutex> lock(Mutex);
  Port.SetRealistic(on);
}

bool EmulatorBackend::IsRealisticPort() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Port.IsRealistic();
}

void EmulatorBackend::ConnectCable() {
  std::lock_guard<std::mutex> lock(Mutex);
  Port.ConnectCable();
}

void EmulatorBackend::ConnectReflection(const TFixtParam& table) {
  std::lock_guard<std::mutex> lock(Mutex);
  Port.ConnectReflection(table);
}

// Without a module the port falls back to the cable.
void EmulatorBackend::ConnectModulePort(int port) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (Ecal)
    Port.ConnectModule(Ecal, port);
  else
    Port.ConnectCable();
}

void EmulatorBackend::SetTestReflection(TDemoPort::TTestSource source) {
  std::lock_guard<std::mutex> lock(Mutex);
  Port.SetTestSource(std::move(source));
}

void EmulatorBackend::SetLostPoint(int code) {
  std::lock_guard<std::mutex> lock(Mutex);
  LostPoint = code;
}

void EmulatorBackend::SetSilent(bool on) {
  std::lock_guard<std::mutex> lock(Mutex);
  Silent = on;
}

void EmulatorBackend::SetFailingTransfers(bool on) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Failing = on;
  }
  // A transfer that waits for its partner fails now rather than at the end of its slice.
  MayWriteCond.notify_all();
  ReplyReadyCond.notify_all();
}

// Absence also wakes both waits; their predicates treat !Present as done, and the Valid check
// after waking then fails the transfer.
void EmulatorBackend::SetPresent(bool on) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Present = on;
  }
  MayWriteCond.notify_all();
  ReplyReadyCond.notify_all();
}

TDemoPort::TLoad EmulatorBackend::GetPortLoad() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Port.GetLoad();
}

namespace {

// The names carry this process's id, so that sweeps can tell which process made each lock: index 0
// is the instrument, index 1 the module, and any other index gives an empty name.
std::string LockName(int index) {
  const std::string pid = IntToText(static_cast<long long>(::getpid()));
  if (index == 0) return "tervan-emulator-" + pid;
  if (index == 1) return "tervan-emulator-ecal-" + pid;
  return {};
}

// The longer prefix comes first because the module prefix begins with the instrument prefix. In
// the other order a module lock would leave "ecal-" among the digits and be rejected.
constexpr std::string_view kLockPrefixes[] = {"tervan-emulator-ecal-", "tervan-emulator-"};

// The process id in a lock file name of the emulators' form; 0 for any other name.
pid_t LockFilePid(std::string_view name) {
  constexpr std::string_view kSuffix = ".lock";
  if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return 0;
  name.remove_suffix(kSuffix.size());
  for (std::string_view prefix : kLockPrefixes) {
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = name.substr(prefix.size());
    // As the names are made: decimal, no sign, no leading zero.
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
    long long pid = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      pid = pid * 10 + (c - '0');
    }
    return pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
  }
  return 0;
}

// Signal 0 only probes the process; EPERM means it exists under another user, so it counts as
// alive.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Removes the file when it is a regular file that nobody holds locked; the lock is held across
// the removal, so no one takes it meanwhile.
bool RemoveFreeLockFile(const std::string& path) {
  struct stat st{};
  // lstat and O_NOFOLLOW keep a symbolic link from being followed, and O_NONBLOCK keeps open from
  // blocking.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool removed = false;
  // A file still locked by a live emulator fails the non-blocking flock and stays in place.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removed = ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace

// With ownOnly it takes this process's lock files; otherwise it takes those of processes no longer
// alive and never its own. Names are gathered first and removed after the directory walk, so
// unlinking cannot disturb the iteration. An unset runtime folder, or one that cannot be opened,
// gives an empty list.
std::vector<std::string> EmulatorBackend::SweepLockFiles(bool ownOnly) {
  std::vector<std::string> removed;
  const std::string folder = platform::Paths::runtimeFolder();
  if (folder.empty()) return removed;
  const pid_t self = ::getpid();
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    const pid_t pid = LockFilePid(name);
    if (pid <= 0) continue;
    if (ownOnly ? pid != self : (pid == self || ProcessAlive(pid))) continue;
    names.push_back(std::move(name));
  }
  for (const std::string& name : names)
    if (RemoveFreeLockFile(folder + "/" + name)) removed.push_back(name);
  return removed;
}

std::vector<platform::UsbDeviceInfo> EmulatorBackend::enumerate() {
  std::lock_guard<std::mutex> lock(Mutex);
  std::vector<platform::UsbDeviceInfo> out;
  if (Present) out.push_back({"Ezusb-0", LockName(0), CurrentIds()});
  // The module's ids are fixed, while the instrument's follow its firmware state; the module is
  // listed only while plugged.
  if (Ecal && Ecal->IsPlugged())
    out.push_back({"Ezusb-1", LockName(1), {TEmulatedEcal::VendorId, TEmulatedEcal::ProductId, 0x0001}});
  return out;
}

std::string EmulatorBackend::reason() const { return {}; }

// The module's lock name is empty while no module is attached and plugged.
std::string EmulatorBackend::lockName(int index) {
  if (index == 1) {
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Ecal || !Ecal->IsPlugged()) return {};
  }
  return LockName(index);
}

platform::UsbBackend::Handle EmulatorBackend::open(int index) {
  if (index == 1) {
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Ecal || !Ecal->IsPlugged()) return kInvalidHandle;
    const Handle h = NextHandle++;
    // The handle records the module's generation at opening, which EcalOf compares later.
    Handles[h] = {false, true, Ecal->GetGeneration()};
    return h;
  }
  if (index != 0) return kInvalidHandle;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Present) return kInvalidHandle;
  }
  bool first;
  Handle h;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    // Only the first instrument open loads the emulation table and schedules the delayed notice;
    // later opens do neither.
    first = !Started;
    Started = true;
    h = NextHandle++;
    Handles[h] = {};
    if (first) Table = TEmulationTable::FromResource("Emulation");
  }
  if (first) {
    // The device "comes back" once its firmware had time to start: a notice inside this
    // process only, which runs discovery again.
    std::weak_ptr<int> alive = Alive;
    // The weak pointer lets the delayed task skip delivery once Alive has been released.
    platform::UiDispatcher::get().postDelayed(
        [this, alive] {
          if (alive.lock()) deliverDeviceChange();
        },
        kNoticeDelayMs);
  }
  return h;
}

void EmulatorBackend::close(Handle handle) {
  std::lock_guard<std::mutex> lock(Mutex);
  auto it = Handles.find(handle);
  // Closing an unknown handle does nothing.
  if (it == Handles.end()) return;
  // An image sent without a start request (the "blackfin.ldr" file) starts itself once the
  // uploader lets the device go.
  if (it->second.TookChunks) FirmwareLoaded = true;
  Handles.erase(it);
  // Only instrument handles count here, so module handles that stay open do not keep the old
  // exchange state.
  if (std::none_of(Handles.begin(), Handles.end(), [](const auto& h) { return !h.second.Ecal; })) {
    // Let go by every user: the exchange starts afresh, so no reply of an old list (or of an
    // abort) waits for the next link.
    MayWrite = true;
    ReplyReady = false;
  }
}

bool EmulatorBackend::readIds(Handle handle, platform::UsbDeviceIds& ids) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (EcalOf(handle)) {
    ids = {TEmulatedEcal::VendorId, TEmulatedEcal::ProductId, 0x0001};
    return true;
  }
  if (!Valid(handle)) return false;
  ids = CurrentIds();
  return true;
}

bool EmulatorBackend::readDescriptor(Handle handle, uint8_t* buffer, size_t size, size_t& count) {
  count = 0;
  platform::UsbDeviceIds ids;
  // Builds an 18-byte descriptor from the same ids that readIds gives, with the id fields low byte
  // first. A smaller buffer fails with count 0.
  if (!buffer || size < 18 || !readIds(handle, ids)) return false;
  const uint8_t d[18] = {18, 1, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64,
                         static_cast<uint8_t>(ids.vendor), static_cast<uint8_t>(ids.vendor >> 8),
                         static_cast<uint8_t>(ids.product), static_cast<uint8_t>(ids.product >> 8),
                         static_cast<uint8_t>(ids.release), static_cast<uint8_t>(ids.release >> 8),
                         0, 0, 0, 1};
  std::copy(d, d + 18, buffer);
  count = 18;
  return true;
}

bool EmulatorBackend::check(Handle handle) {
  std::lock_guard<std::mutex> lock(Mutex);
  // A plugged, current module handle passes even while the instrument's transfers are failing.
  return (Valid(handle) && !Failing) || EcalOf(handle);
}

platform::UsbResult EmulatorBackend::vendorRequest(Handle handle, const platform::UsbVendorRequest& request,
                                                   uint8_t* data) {
  TEmulatedEcal* ecal = nullptr;
  bool ecalHandle = false;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    auto it = Handles.find(handle);
    ecalHandle = it != Handles.end() && it->second.Ecal;
    ecal = EcalOf(handle);
  }
  // The module answers outside the emulator's lock: an unplug it reports posts a notice.
  if (ecal) return ecal->Request(request, data);
  // A module handle whose module is gone or stale fails here, rather than reaching the
  // instrument's paths below.
  if (ecalHandle) return platform::UsbResult::Fail("The module is unplugged");
  std::lock_guard<std::mutex> lock(Mutex);
  if (!Valid(handle)) return platform::UsbResult::Fail("The emulated device is not open");
  if (Failing) return platform::UsbResult::Fail("The emulated transfer failed");
  // A chunk marks only this handle; the firmware counts as loaded when the handle closes, or at
  // once on a start request.
  if (!request.deviceToHost && request.request == kFirmwareChunkRequest) Handles[handle].TookChunks = true;
  if (!request.deviceToHost && request.request == kFirmwareStartRequest) FirmwareLoaded = true;
  // Every other request succeeds and moves nothing: no byte of a buffer is invented.
  return platform::UsbResult::Ok(0);
}

platform::UsbResult EmulatorBackend::anchorDownload(Handle handle, uint16_t address, const uint8_t* data,
                                                    size_t length) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (!Valid(handle)) return platform::UsbResult::Fail("The emulated device is not open");
  // Any data write sets AnchorData, and a 1 written to 0xE600 clears it. A 0 written there after
  // data marks the firmware loaded. Every write reports its full length.
  if (address == 0xE600 && length == 1 && data) {
    if (data[0] == 0 && AnchorData) FirmwareLoaded = true;  // the 8051 released after a download
    if (data[0] == 1) AnchorData = false;
  } else if (length > 0) {
    AnchorData = true;
  }
  return platform::UsbResult::Ok(length);
}

// ---- Records --------------------------------------------------------------------------------------

void EmulatorBackend::abortPipe(Handle, int) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    // Both flags are raised so that every waiter wakes. Discard makes bulkWrite zero its time
    // until a sync record arrives, and the changed count stops a write that began earlier with
    // Aborted.
    Discard = true;
    MayWrite = true;
    ReplyReady = true;
    ++AbortCount;
  }
  MayWriteCond.notify_all();
  ReplyReadyCond.notify_all();
}

platform::UsbResult EmulatorBackend::bulkWrite(Handle handle, const uint8_t* data, size_t size, int sliceMs) {
  // One deadline covers the whole write, so all of its records share the slice.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sliceMs);
  size_t done = 0;
  uint64_t aborts;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    aborts = AbortCount;
  }
  // Only whole records of TCmdRequest::Size are taken; a trailing partial record is neither taken
  // nor counted in done.
  while (size - done >= TCmdRequest::Size) {
    int sleepMs = 0;
    TSleeper sleeper;
    {
      std::unique_lock<std::mutex> lock(Mutex);
      if (!Valid(handle)) return {platform::UsbStatus::Error, done, "The emulated device is not open"};
      if (Failing) return {platform::UsbStatus::Error, done, "The emulated transfer failed"};
      // Waits for the reader to take the previous reply; Failing and absence also wake it, so that
      // the checks below can report them.
      if (!MayWriteCond.wait_until(lock, deadline, [this] { return MayWrite || Failing || !Present; })) {
        return {platform::UsbStatus::TimedOut, done, {}};
      }
      if (!Valid(handle)) return {platform::UsbStatus::Error, done, "The emulated device is not open"};
      if (Failing) return {platform::UsbStatus::Error, done, "The emulated transfer failed"};
      if (AbortCount != aborts) return {platform::UsbStatus::Aborted, done, {}};  // the rest is dropped
      MayWrite = false;
      Mailbox = TCmdRequest::ReadFrom(data + done);
      const uint16_t code = Mailbox.GetCode();
      // On program rows a timing record sets the ticks and the bandwidth, and a bandwidth change
      // restarts the accumulated time.
      if (code == TCmdRequest::TimingCode && IsProgramRow(ModelRow)) {
        Ticks = Mailbox.GetTimingTicks();
        const int bandwidth = static_cast<int>(IFBandwidthFromCode(Mailbox.GetTimingIFCode()));
        if (bandwidth != IFBandwidth) {
          IFBandwidth = bandwidth;
          AccumulatorMs = 0;
        }
      }
      // Each record adds one IF period plus 0.005 ms per tick: at 1000 Hz and 200 ticks that is 1
      // + 1 = 2 ms.
      AccumulatorMs += (IFBandwidth < 1 ? 0.0 : 1000.0 / IFBandwidth) + Ticks * 0.005;
      if (code == TCmdRequest::SyncCode) Discard = false;
      // While the link is discarding after an abort no time accumulates, so flushed records cost
      // no sleep.
      if (Discard) AccumulatorMs = 0;
      // Once the time passes the threshold it is slept in one piece, 1 ms short and with the
      // fraction dropped: 12.7 ms sleeps 11 ms.
      if (AccumulatorMs > kSleepThresholdMs) {
        sleepMs = static_cast<int>(AccumulatorMs) - 1;
        AccumulatorMs = 0;
        // The sleeper is copied so that it runs outside the lock, where the reader and SetSleeper
        // are not blocked.
        sleeper = Sleeper;
      }
    }
    if (sleepMs > 0 && sleeper) sleeper(sleepMs);
    {
      std::lock_guard<std::mutex> lock(Mutex);
      // The reply becomes ready only after the emulated measuring time has been slept.
      ReplyReady = true;
    }
    ReplyReadyCond.notify_one();
    done += TCmdRequest::Size;
  }
  // A write shorter than one record fails outright, while a timeout or abort after some records
  // still reports them in done.
  if (done == 0) return platform::UsbResult::Fail("A command record is 32 bytes");
  return platform::UsbResult::Ok(done);
}

platform::UsbResult EmulatorBackend::bulkRead(Handle handle, uint8_t* buffer, size_t size, int sliceMs) {
  if (!buffer || size < TCmdReply::Size) return platform::UsbResult::Fail("A reply record is 32 bytes");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sliceMs);
  TCmdReply reply;
  {
    std::unique_lock<std::mutex> lock(Mutex);
    if (!Valid(handle)) return platform::UsbResult::Fail("The emulated device is not open");
    if (Failing) return platform::UsbResult::Fail("The emulated transfer failed");
    if (!ReplyReadyCond.wait_until(lock, deadline, [this] { return ReplyReady || Failing || !Present; })) {
      return {platform::UsbStatus::TimedOut, 0, {}};
    }
    if (!Valid(handle)) return platform::UsbResult::Fail("The emulated device is not open");
    if (Failing) return platform::UsbResult::Fail("The emulated transfer failed");
    ReplyReady = false;
    if (Silent) {
      // The record is taken, so the writer goes on; its answer never comes.
      MayWrite = true;
      lock.unlock();
      MayWriteCond.notify_one();
      return {platform::UsbStatus::TimedOut, 0, {}};
    }
    // The draws are cut to 0–32767, the range that Noise expects.
    reply = Reply(Mailbox, Table, ModelRow, IFBandwidth, [this] { return static_cast<int>(Random() % 32768); }, &Port);
    // A lost point still answers, but with LostPointCode in place of its own code.
    if (LostPoint >= 0 && reply.GetCode() == LostPoint) reply.SetCode(LostPointCode);
    // MayWrite rises only after the reply has been built from Mailbox, so the next write cannot
    // overwrite the record first.
    MayWrite = true;
  }
  MayWriteCond.notify_one();
  // The reply is copied into the buffer after the lock has been released.
  reply.WriteTo(buffer);
  return platform::UsbResult::Ok(TCmdReply::Size);
}
