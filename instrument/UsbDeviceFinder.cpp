/*
 * Looks through the back end's device listing in order and returns the first device the caller
 * accepts, together with its lock and an open handle. A rejected listing entry costs nothing. For
 * an accepted one, the steps are lock, open, driver check and a second reading of the ids, in that
 * order, and each failing step goes on to the next device. The two-argument Find calls the
 * three-argument one with a local flag. Check serves both the search and any caller that already
 * has a handle.
 */
#include "instrument/UsbDeviceFinder.h"

#include <utility>

bool TUsbDeviceFinder::Check(platform::EzusbHandle handle, platform::UsbDeviceIds& ids) {
  // The ids are read only once the driver check passes, so false covers either failure.
  if (!platform::CheckEzusbDriver(handle)) return false;
  return platform::ReadEzusbDeviceIds(handle, ids.vendor, ids.product, ids.release);
}

std::optional<TFoundUsbDevice> TUsbDeviceFinder::Find(const TAccept& accept, std::vector<std::string>& problems) {
  // The flag is needed by the three-argument overload but is dropped here.
  bool unanswered = false;
  return Find(accept, problems, unanswered);
}

std::optional<TFoundUsbDevice> TUsbDeviceFinder::Find(const TAccept& accept, std::vector<std::string>& problems,
                                                      bool& unanswered) {
  // Reset first so a value the caller passed in never survives the search.
  unanswered = false;
  platform::UsbBackend& backend = platform::UsbBackend::get();
  std::vector<platform::UsbDeviceInfo> devices = backend.enumerate();
  if (devices.empty()) {
    std::string why = backend.reason();
    // The back end's own reason is preferred; the generic sentence is used only when it gives
    // none.
    problems.push_back(why.empty() ? "No USB device of this maker is attached" : why);
    return std::nullopt;
  }
  for (const platform::UsbDeviceInfo& device : devices) {
    // The listing already knows the ids: a device of another kind is neither locked nor opened,
    // so its interface is never claimed and its kernel driver stays attached.
    if (!accept(device.ids)) continue;
    // On success the lock is moved into the result, so the caller holds it for as long as it keeps
    // the device.
    platform::LockFile lock(device.lockName);
    if (!lock.tryLock()) {
      problems.push_back(lock.error().empty()
                             ? device.name + " is in use by another copy of the program or by the other USB link"
                             : device.name + ": " + lock.error());
      continue;
    }
    platform::EzusbHandle handle = platform::UsbBackend::kInvalidHandle;
    if (!platform::OpenEzusbDevice(handle, device.name)) {
      std::string why = backend.reason();
      problems.push_back(why.empty() ? "Cannot open " + device.name : why);
      // A failed open marks the device as present but not answering; a lock held elsewhere does
      // not.
      unanswered = true;
      continue;
    }
    platform::UsbDeviceIds ids;
    if (!Check(handle, ids)) {
      problems.push_back(device.name + " does not answer");
      platform::CloseEzusbDevice(handle);
      unanswered = true;
      continue;
    }
    // The second test uses the ids the device itself reports after opening.
    if (!accept(ids)) {
      // The ids changed between the listing and the open (the device re-enumerated).
      platform::CloseEzusbDevice(handle);
      continue;
    }
    return TFoundUsbDevice{device.name, std::move(lock), handle, ids};
  }
  // Problems may still be empty here, when the caller refused every listed device.
  return std::nullopt;
}
