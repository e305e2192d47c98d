// TCalibr's binary form: building it from the calibration, applying a parsed one, and the file
// carrier of both.
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/EAbort.h"
#include "base/NumberText.h"
#include "base/TextCodec.h"
#include "calibration/Calibr.h"
#include "calibration/CalibrationForm.h"
#include "model/IDeviceModel.h"
#include "model/ISynthPlan.h"
#include "model/FileReadContract.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

namespace {

// The segment a loaded table's bad entries fall back to: the one a new channel of the installed
// model starts with.
TSegment LoadDefaultSegment() {
  // Without a device service, or without a synthesizer plan for the installed model's row, the
  // default segment is built from a minimum frequency of 0.
  const IDeviceModel* device = Services().Device;
  const ISynthPlan* plan = device ? SynthPlanForRow(device->GetModelIndex()) : nullptr;
  return TSegment::Default(plan ? plan->GetMinFrequency() : 0.0);
}

// Only the reason is set; the status keeps TResult's default.
TCalibrationForm::TResult Rejected(TReason reason) {
  TCalibrationForm::TResult r;
  r.Reason = std::move(reason);
  return r;
}

}  // namespace

// Header fields are copied as they stand. The terms go out as Er, Ed, Es and Et from the table's
// A, B, C and D, the mapping AdoptForm reverses.
void TCalibr::WriteToStream(std::vector<uint8_t>& stream) {
  TCalibrationForm form;
  form.DataTime = DataTime;
  form.KitLabel = KitLabel;
  form.MinFrequency = Settings.MinFrequency;
  form.MaxFrequency = Settings.MaxFrequency;
  form.CommonIFBW = Settings.CommonIFBW;
  form.NPoints = Settings.NPoints;
  form.SweepMode = Settings.SweepMode;
  form.Method[0] = Method[0];
  form.Method[1] = Method[1];
  form.PortMatch[0] = PortMatch[0];
  form.PortMatch[1] = PortMatch[1];
  // Without a table no record is written, and the count of 0 makes Parse reject the form as one
  // without error terms.
  if (Terms != nullptr) {
    const int n = Terms->GetCount();
    // Each record is built once, not zeroed first and written over.
    form.Records.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const TCalPoint* p = Terms->GetPoint(i);
      TCalibrationForm::TRecord r;
      r.Frequency = p->Frequency;
      for (int port = 0; port < 2; ++port) {
        r.Er[port] = p->A[port];
        r.Ed[port] = p->B[port];
        r.Es[port] = p->C[port];
        r.Et[port] = p->D[port];
      }
      form.Records.push_back(r);
    }
  }
  // The member itself takes the count, so the calibration's own settings agree with the segments
  // written after it.
  if (Settings.SweepMode != TCalibrationForm::SystemGridSweep) {
    Settings.SegmentCount = static_cast<int32_t>(Segments.size());
    form.Settings = Settings;
    form.Segments = Segments;
  }
  form.Write(stream);
}

TCalibrationForm::TResult TCalibr::ReadFromStream(const std::vector<uint8_t>& stream) {
  return ReadFromStream(stream.data(), stream.size());
}

TCalibrationForm::TResult TCalibr::ReadFromStream(const uint8_t* data, size_t size) {
  TCalibrationForm form;
  const TCalibrationForm::TResult result = ParseStream(data, size, form);
  return AdoptForm(form, result);
}

TCalibrationForm::TResult TCalibr::ParseStream(const uint8_t* data, size_t size, TCalibrationForm& form) {
  return TCalibrationForm::Parse(data, size, form, LoadDefaultSegment());
}

// A result that is not a rejection is adopted even when it carries a reason, such as a form whose
// extension was left out.
TCalibrationForm::TResult TCalibr::AdoptForm(TCalibrationForm& form, const TCalibrationForm::TResult& result) {
  if (!result) return result;

  // Everything is built before anything is replaced.
  std::vector<double> frequencies;
  frequencies.reserve(form.Records.size());
  for (const TCalibrationForm::TRecord& r : form.Records) frequencies.push_back(r.Frequency);
  // Point i of the new table is filled from record i. The old table stays in force until the swap
  // below.
  std::unique_ptr<TCalRange> table(TCalRange::CreateFromFrequencies(form.Method[0], form.Method[1], frequencies));
  for (size_t i = 0; i < form.Records.size(); ++i) {
    TCalPoint* p = table->GetPoint(static_cast<int>(i));
    const TCalibrationForm::TRecord& r = form.Records[i];
    for (int port = 0; port < 2; ++port) {
      p->A[port] = r.Er[port];
      p->B[port] = r.Ed[port];
      p->C[port] = r.Es[port];
      p->D[port] = r.Et[port];
    }
  }

  // CalDate records when the form was applied, while DataTime keeps the text stored in the form.
  const platform::LocalTime now = platform::Clock::get().localTime();
  CalDate = DateFromLocalTime(now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond);
  DataTime = form.DataTime;
  KitLabel = form.KitLabel;
  for (int slot = 0; slot < SlotCount; ++slot) {
    Method[slot] = form.Method[slot];
    PortMatch[slot] = form.PortMatch[slot];
  }
  // The old table is freed only after the new one is complete, and ownership of the new one passes
  // to Terms.
  delete Terms;
  Terms = table.release();
  // A nonzero version means Parse accepted the whole stimulus record, so it replaces Settings
  // entirely; otherwise only the five header fields are taken.
  if (form.ExtensionVersion != 0) {
    Settings = form.Settings;
  } else {
    Settings.SweepMode = form.SweepMode;
    Settings.NPoints = form.NPoints;
    Settings.MinFrequency = form.MinFrequency;
    Settings.MaxFrequency = form.MaxFrequency;
    Settings.CommonIFBW = form.CommonIFBW;
  }
  // ReplaceSegments is false for a version-1 extension with no segments, which keeps the current
  // table.
  if (form.ReplaceSegments) Segments = std::move(form.Segments);
  NotifyChange();
  return result;
}

void TCalibr::SaveToFile(const std::string& fileName) {
  std::vector<uint8_t> stream;
  WriteToStream(stream);
  // A header plus checksum with no record is what a system-grid calibration without terms writes.
  // Such a stream is not saved, and any existing file stays as it was.
  if (stream.size() <= TCalibrationForm::SizeWithoutExtension(0)) return;
  const platform::FileResult written = platform::AtomicFile::write(
      fileName, std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
  if (!written) throw EAbort(FileReason(written), 200);
}

TCalibrationForm::TResult TCalibr::LoadFromFile(const std::string& fileName) {
  // The reader's own checks say what keeps the file from being read: missing, a folder, a loop
  // of links.
  std::string bytes;
  try {
    // ReadBytes reports a file it cannot read by throwing, and the exception's reason becomes the
    // rejection.
    bytes = TFileReadContract::ReadBytes(TReadKind::Calibration, fileName);
  } catch (const std::exception& e) {
    return Rejected(ReasonOf(e));
  }
  // A picture or an archive is told by its signature, not by what its bytes would read as.
  if (const char* format = BinaryFormatName(bytes); format != nullptr) {
    return Rejected(TFileReadContract::RefusalReason(TReadKind::Calibration, fileName,
                                                     ReasonWith("it is %1, not a calibration", {TReason{format, TranslateText(format)}})));
  }
  // The size check comes before parsing, so an oversized file is never parsed.
  if (bytes.size() > TCalibrationForm::MaxSize) {
    return Rejected(TFileReadContract::RefusalReason(
        TReadKind::Calibration, fileName,
        ReasonWith("it is larger than any calibration (%1 bytes)", {IntToText(static_cast<long long>(TCalibrationForm::MaxSize))})));
  }
  TCalibrationForm::TResult result = ReadFromStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // A rejection is worded as a refusal of this file. A load that still carries a reason gets the
  // quoted file name in front, then a colon and the parser's reason.
  if (!result) {
    result.Reason = TFileReadContract::RefusalReason(TReadKind::Calibration, fileName, result.Reason);
  } else if (!result.Reason.empty()) {
    result.Reason = ReasonWith("\"%1\": %2", {fileName, result.Reason});
  }
  return result;
}
