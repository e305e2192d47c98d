// The application object, the root node, the common commands and the nodes that control the
// sweep: trigger mode, trigger source, the bus trigger and the source output.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "automation/AutomationCore.h"
#include "automation/NodeRowHelpers.h"
#include "automation/NodeTable.h"
#include "base/EAbort.h"
#include "instrument/Device.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "instrument/SweepWaits.h"
#include "shell/MainFrm.h"

namespace automation {

namespace {

using namespace letters;

using rows::Getter;
using rows::Method;
using rows::Nothing;
using rows::Property;


// How long a bus trigger waits for a trigger system on its way to WAIT.
constexpr int kArmingMs = 2000;

// The engine keeps its state while the link is down (the renewal takes it up again): a trigger
// system waits only on a link that is there to take the trigger.
bool Waiting() {
  return ScannerModule != nullptr && ScannerModule->GetScanner().GetState() == TScanner::WAIT &&
         ScannerModule->GetScanner().Connected;
}

// Bus source, not hold, not measuring: a restart after a setting change has yet to come.
bool Arming() {
  if (ScannerModule == nullptr) return false;
  const TScannerModule& m = *ScannerModule;
  return m.TriggerSource == TScannerModule::SourceBus && m.TriggerMode != TScannerModule::Hold &&
         m.GetScanner().GetState() == TScanner::STOP && m.GetScanner().Connected && !m.GetScanner().InOrEnteringStandby() &&
         !TAutomationServer::Stopping;
}

// Why no trigger can be taken: 211, or 200 with the reason when there is no instrument to take
// it (none, standby, a link that did not come up or was lost).
[[noreturn]] void RaiseNoWaitState() {
  const TScanner* s = ScannerModule != nullptr ? &ScannerModule->GetScanner() : nullptr;
  if (s == nullptr || !s->Connected || s->InOrEnteringStandby() || s->IsLinkStarting()) {
    std::string text;
    SweepWaitError(SweepWaitEnd::Lost, text);
    throw EAbort(text, 200);
  }
  Raise(211);
}

// Runs then once the trigger system is in WAIT; raises RaiseNoWaitState's error where it will
// not be. While the link is being made the trigger waits for it first, as INIT's sweep does; a
// trigger system on its way to WAIT is waited for, at most kArmingMs. Both waits park the
// caller's connection.
void AfterTriggerWait(std::function<void()> then) {
  AfterLinkStart([then = std::move(then)] {
    (void)LookupTargets();
    if (Waiting()) {
      then();
      return;
    }
    if (!Arming()) RaiseNoWaitState();
    const uint64_t interrupts = TSweepWaits::Interrupts();
    const auto began = std::chrono::steady_clock::now();
    ParkCaller(
        [interrupts, began] {
          return Waiting() || !Arming() || TSweepWaits::Interrupts() != interrupts ||
                 std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(kArmingMs);
        },
        [then] {
          (void)LookupTargets();
          if (!Waiting()) RaiseNoWaitState();
          then();
        });
  });
}

}  // namespace

// ---- IK30 -----------------------------------------------------------------------------------------
struct TK30Impl {
  static Variant Application(const TCall& c) { return Node(c.Self.shared_from_this()); }
  static Variant NAME(const TCall& c) { return c.T().Device.GetIdentification(); }
  // Connected and out of standby; never fails, also before the windows exist.
  static Variant Ready(const TCall&) {
    if (ScannerModule == nullptr) return false;
    const TScanner& s = ScannerModule->GetScanner();
    return s.Connected && !s.GetStandby();
  }
};

// ---- ISCPI ------------------------------------------------------------------------------------------
struct TSCPIImpl {
  static Variant ABORt(const TCall& c) {
    TScannerModule& m = c.T().Scanner;
    // Also the wait of a command in progress, when this came from another connection.
    TSweepWaits::Interrupt();
    m.StopSweep();
    if (m.TriggerMode == TScannerModule::Continuous) {
      m.StartSweep(0);
    } else if (m.TriggerMode == TScannerModule::Single) {
      m.SetTriggerMode(TScannerModule::Hold);
    }
    return Variant();
  }
};

// ---- ISCPI_IEEE4882 ---------------------------------------------------------------------------------
struct TSCPI_IEEE4882Impl {
  static Variant IDN(const TCall& c) { return c.T().Device.GetIdentification(); }
  static Variant RST(const TCall& c) {
    c.T().Main.Preset();
    c.T().Scanner.SetTriggerMode(TScannerModule::Hold);
    TSweepWaits::ForgetCut();
    return Variant();
  }
  static Variant TRG(const TCall& c) {
    if (c.T().Scanner.TriggerSource == TScannerModule::SourceBus) {
      AfterTriggerWait([] {
        ScannerModule->Trigger();
        NoteSweepStarted();
      });
    }
    return Variant();
  }
};

// ---- ISCPI_INITiate ---------------------------------------------------------------------------------
struct TSCPI_INITiateImpl {
  static Variant GetCONTinuous(const TCall& c) { return c.T().Scanner.TriggerMode == TScannerModule::Continuous; }
  static Variant PutCONTinuous(const TCall& c) {
    c.T().Scanner.SetTriggerMode(c.Args[0].asBool() ? TScannerModule::Continuous : TScannerModule::Hold);
    return Variant();
  }
  static Variant IMMediate(const TCall& c) {
    TScannerModule& m = c.T().Scanner;
    if (m.TriggerMode != TScannerModule::Hold) {
      // The sweep that runs is the one this client's waits hold for.
      NoteSweepUnderWay();
      // Where none can come (no instrument, standby), this and the waits say why, as the waits
      // of the first INIT do.
      const TScanner& s = m.GetScanner();
      if (!s.IsLinkStarting() && (!s.Connected || s.InOrEnteringStandby())) {
        NoteSweepStarted();
        std::string text;
        SweepWaitError(SweepWaitEnd::Lost, text);
        throw EAbort(std::string(ErrorText(213)) + ";" + text, 213);
      }
      Raise(213);
    }
    m.SetTriggerMode(TScannerModule::Single);
    NoteSweepStarted();
    return Variant();
  }
};

// ---- ISCPI_TRIGger_SEQuence ---------------------------------------------------------------------------
struct TSCPI_TRIGger_SEQuenceImpl {
  static Variant GetSOURce(const TCall& c) { return c.T().Scanner.GetTriggerSourceText(); }
  // A source set while the link is being made is set once it is up (the engine takes none
  // before), so that the triggers after it find it; one set while the link is down is refused.
  static Variant PutSOURce(const TCall& c) {
    (void)c.T();
    const int source = TScannerModule::TriggerSourceFromText(c.Args[0].asText());
    AfterLinkStart([source] {
      RequireLink();
      LookupTargets().Scanner.SetTriggerSource(source);
    });
    return Variant();
  }
  static Variant IMMediate(const TCall& c) {
    (void)c.T();
    AfterTriggerWait([] {
      ScannerModule->Trigger();
      NoteSweepStarted();
    });
    return Variant();
  }
  // Triggers, then parks the connection until the sweep is delivered, also when this connection
  // has closed (its next lines rely on the sweep). ABOR from any connection ends the wait with
  // 213; a sweep that stops short, a lost link, standby, the main window's shut-down or the
  // server's stop end it with 200.
  static Variant SINGle(const TCall& c) {
    (void)c.T();
    AfterTriggerWait([] {
      const auto wait = std::make_shared<TSweepWait>(TSweepWaits::Delivered());
      ScannerModule->Trigger();
      ParkCaller([wait] { return wait->End().has_value(); },
                 [wait] {
                   std::string text;
                   const int number = SweepWaitError(wait->End().value_or(SweepWaitEnd::Stopped), text);
                   if (number != 0) throw EAbort(text, number);
                 });
    });
    return Variant();
  }
  // The engine keeps its state over a link fault for the renewal to take up again; while the
  // link is down nothing waits for a trigger or measures.
  static Variant STATe(const TCall& c) {
    const TScanner& s = c.T().Scanner.GetScanner();
    return s.Connected ? s.GetStateText() : std::string("STOP");
  }
};

// ---- ISCPI_OUTPut -------------------------------------------------------------------------------------
struct TSCPI_OUTPutImpl {
  static Variant GetSTATe(const TCall& c) { return !c.T().Scanner.GetScanner().GetSignalOff(); }
  static Variant PutSTATe(const TCall& c) {
    c.T().Scanner.GetScanner().SetSignalOff(!c.Args[0].asBool());
    return Variant();
  }
};

void AddApplicationRows(std::vector<NodeRow>& rows) {
  NodeRow app;
  app.Interface = kApplicationInterface;
  app.Family = "Application";
  app.Source = kProgId;
  app.Members = {Getter("SCPI", "ISCPI"), Property("Application", ValueType::Node, TK30Impl::Application),
                 Property("NAME", K, TK30Impl::NAME), Property("Ready", B, TK30Impl::Ready)};
  app.Members[1].NeedsTarget = false;
  app.Members[3].NeedsTarget = false;
  rows.push_back(std::move(app));
}

void AddRootTriggerRows(std::vector<NodeRow>& rows) {
  auto node = [&](const char* interface, const char* parent, const char* getter, IndexKind index,
                  std::vector<MemberRow> members, const char* family = "Root") {
    rows::AddNode(rows, family, interface, parent, getter, index, std::move(members));
  };
  node("ISCPI", kApplicationInterface, "SCPI", IndexKind::None,
       {Method("ABORt", TSCPIImpl::ABORt), Getter("CALCulate", "ISCPI_CALCulate"), Getter("DISPlay", "ISCPI_DISPlay"),
        Getter("IEEE4882", "ISCPI_IEEE4882"), Getter("INITiate", "ISCPI_INITiate"),
        Getter("MMEMory", "ISCPI_MMEMory"), Getter("SENSe", "ISCPI_SENSe"), Getter("SOURce", "ISCPI_SOURce"),
        Getter("SYSTem", "ISCPI_SYSTem"), Getter("TRIGger", "ISCPI_TRIGger"), Getter("STATus", "ISCPI_STATus"),
        Getter("OUTPut", "ISCPI_OUTPut"), Getter("HCOPy", "ISCPI_HCOPy"), Getter("SERVice", "ISCPI_SERVice")});
  MemberRow wai = Method("WAI", Nothing);
  wai.NeedsTarget = false;
  MemberRow cls = Method("CLS", Nothing);
  cls.NeedsTarget = false;
  node("ISCPI_IEEE4882", "ISCPI", "IEEE4882", IndexKind::None,
       {Property("IDN", K, TSCPI_IEEE4882Impl::IDN), Method("RST", TSCPI_IEEE4882Impl::RST),
        Method("TRG", TSCPI_IEEE4882Impl::TRG), wai, cls});
  node("ISCPI_INITiate", "ISCPI", "INITiate", IndexKind::Channel,
       {Property("CONTinuous", B, TSCPI_INITiateImpl::GetCONTinuous, TSCPI_INITiateImpl::PutCONTinuous),
        Method("IMMediate", TSCPI_INITiateImpl::IMMediate)});
  node("ISCPI_TRIGger", "ISCPI", "TRIGger", IndexKind::None, {Getter("SEQuence", "ISCPI_TRIGger_SEQuence")});
  MemberRow state = Property("STATe", K, TSCPI_TRIGger_SEQuenceImpl::STATe);
  state.GetStyle = ErrorStyle::DispException;
  node("ISCPI_TRIGger_SEQuence", "ISCPI_TRIGger", "SEQuence", IndexKind::None,
       {Property("SOURce", K, TSCPI_TRIGger_SEQuenceImpl::GetSOURce, TSCPI_TRIGger_SEQuenceImpl::PutSOURce),
        Method("IMMediate", TSCPI_TRIGger_SEQuenceImpl::IMMediate), Method("SINGle", TSCPI_TRIGger_SEQuenceImpl::SINGle),
        state});
  node("ISCPI_OUTPut", "ISCPI", "OUTPut", IndexKind::None,
       {Property("STATe", B, TSCPI_OUTPutImpl::GetSTATe, TSCPI_OUTPutImpl::PutSTATe)});

}

}  // namespace automation
