// The fixture simulator of a channel: reference impedance conversion, and embedding and
// de-embedding of a two-port network per port. Always the node's channel, never the active one.
#include <climits>
#include <filesystem>
#include <string>

#include "automation/ClientFiles.h"
#include "automation/ScpiCalcNodes.h"
#include "base/EAbort.h"
#include "base/ProgramPaths.h"
#include "display/RangeView.h"
#include "model/Range.h"
#include "platform/Paths.h"

namespace automation {

namespace {

using namespace calc;

using namespace letters;
constexpr const char* kFixtureFamily = "CalculateFixture";

TRange& ViewChannel(const TCall& c) {
  TRange* r = View(c).Range;
  if (r == nullptr) RaiseGone("the channel");
  return *r;
}

int Port(const TCall& c) { return c.Self.Index[1]; }

// The name with the network's ending where its last part has none.
std::string WithNetworkEnding(const std::string& name) { return WithEnding(name, ".s2p"); }

// The file a client names: inside the data root only (a bare name in its "FixtureSim" folder),
// ".s2p" when it has no extension. The extension comes first, so that the check sees the file
// that is opened (a link "x.s2p" leading out must not pass as the harmless "x"); a name ending in
// a separator names no file whatever ending would go behind it, and is judged as sent.
std::string FixturePath(const std::string& name) {
  const std::string completed = WithNetworkEnding(name);
  std::string why;
  const std::string path = platform::Paths::clientPath(completed, "FixtureSim", &why);
  if (path.empty()) {
    throw TFileReadContract::Refusal(TReadKind::Network, ShownName(completed), TFileReadContract::NameRefusal(why), 200);
  }
  return path;
}

// The name the port keeps for a state, whose next load reads it by GetFixtureFilePath: the name
// as the client gave it where that reads the file just loaded; else the file's place below the
// data folder ("./kept" is the "FixtureSim" folder's file to a client, the data folder's to a
// state).
std::string KeptNetworkName(const std::string& name, const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path loaded = fs::path(path).lexically_normal();
  // A spelling longer than a state's load takes (doubled slashes, "./" parts) is kept by the
  // file's place too: the next load would refuse the whole state for it.
  const std::string read = GetFixtureFilePath(name);
  if (name.size() <= TRange::MaxFileNameBytes && read.size() < PATH_MAX && fs::path(read).lexically_normal() == loaded) {
    return name;
  }
  return StoredFixtureName(loaded.string());
}

// Loads the network and keeps its name while the port holds one.
template <class Load>
void LoadNetwork(TRange& r, std::string* files, int p, const std::string& name, Load load) {
  const std::string path = FixturePath(name);
  RequireFile(TReadKind::Network, path, WithNetworkEnding(name));
  load(r, p, path);
  if (!files[p].empty()) files[p] = KeptNetworkName(name, path);
}

}  // namespace

struct TSCPI_CALCulate_FSIMulator_SENDed_ZCONversionImpl {
  static Variant GetSTATe(const TCall& c) { return ViewChannel(c).ZConvEnabled; }
  static Variant PutSTATe(const TCall& c) {
    ViewChannel(c).SetZConversionEnabled(c.Args[0].asBool());
    return Variant();
  }
};

struct TSCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT_Z0Impl {
  static Variant GetR(const TCall& c) { return ViewChannel(c).GetZConversionValue(Port(c)); }
  static Variant PutR(const TCall& c) {
    ViewChannel(c).SetZConversionValue(Port(c), c.Args[0].asDouble());
    return Variant();
  }
};

struct TSCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORTImpl {
  static Variant GetSTATe(const TCall& c) { return ViewChannel(c).GetEmbeddingEnabled(Port(c)); }
  static Variant PutSTATe(const TCall& c) {
    TRange& r = ViewChannel(c);
    if (c.Args[0].asBool() && !r.EmbNetwork[Port(c)].HoldsData()) {
      RefuseOverScpi("port " + std::to_string(Port(c) + 1) +
                     " has no embedding network: load one with PMC:PORT:USER:FIL first");
    }
    r.SetEmbeddingEnabled(Port(c), c.Args[0].asBool());
    return Variant();
  }
};

struct TSCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USERImpl {
  static Variant GetFILename(const TCall& c) { return ViewChannel(c).GetEmbeddingFile(Port(c)); }
  static Variant PutFILename(const TCall& c) {
    // A state keeps the file's name as a line of its file.
    RefuseLineText(c.Args[0].asText());
    TRange& r = ViewChannel(c);
    LoadNetwork(r, r.EmbFile, Port(c), c.Args[0].asText(),
                [](TRange& range, int p, const std::string& path) { range.LoadEmbeddingFile(p, path); });
    return Variant();
  }
};

struct TSCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORTImpl {
  static Variant GetSTATe(const TCall& c) { return ViewChannel(c).GetDeembeddingEnabled(Port(c)); }
  static Variant PutSTATe(const TCall& c) {
    TRange& r = ViewChannel(c);
    if (c.Args[0].asBool() && !r.DeembNetwork[Port(c)].HoldsData()) {
      RefuseOverScpi("port " + std::to_string(Port(c) + 1) +
                     " has no de-embedding network: load one with DEEM:PORT:USER:FIL first");
    }
    r.SetDeembeddingEnabled(Port(c), c.Args[0].asBool());
    return Variant();
  }
};

struct TSCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USERImpl {
  static Variant GetFILename(const TCall& c) { return ViewChannel(c).GetDeembeddingFile(Port(c)); }
  static Variant PutFILename(const TCall& c) {
    // A state keeps the file's name as a line of its file.
    RefuseLineText(c.Args[0].asText());
    TRange& r = ViewChannel(c);
    LoadNetwork(r, r.DeembFile, Port(c), c.Args[0].asText(),
                [](TRange& range, int p, const std::string& path) { range.LoadDeembeddingFile(p, path); });
    return Variant();
  }
};

void AddCalcFixtureRows(std::vector<NodeRow>& rows) {
  auto add = [&](const char* interface, const char* parent, const char* getter, IndexKind index,
                 std::vector<MemberRow> members) {
    rows::AddNode(rows, kFixtureFamily, interface, parent, getter, index, std::move(members));
  };
  const IndexKind none = IndexKind::None;
  add("ISCPI_CALCulate_FSIMulator", "ISCPI_CALCulate", "FSIMulator", none,
      {Getter("SENDed", "ISCPI_CALCulate_FSIMulator_SENDed")});
  add("ISCPI_CALCulate_FSIMulator_SENDed", "ISCPI_CALCulate_FSIMulator", "SENDed", none,
      {Getter("DEEMbed", "ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed"),
       Getter("PMCircuit", "ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit"),
       Getter("ZCONversion", "ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion")});
  using Z = TSCPI_CALCulate_FSIMulator_SENDed_ZCONversionImpl;
  add("ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion", "ISCPI_CALCulate_FSIMulator_SENDed", "ZCONversion", none,
      {Property("STATe", B, Z::GetSTATe, Z::PutSTATe),
       Getter("PORT", "ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT")});
  add("ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT", "ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion", "PORT",
      IndexKind::Port, {Getter("Z0", "ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT_Z0")});
  using Z0 = TSCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT_Z0Impl;
  add("ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT_Z0", "ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT",
      "Z0", none, {Property("R", D, Z0::GetR, Z0::PutR)});
  add("ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit", "ISCPI_CALCulate_FSIMulator_SENDed", "PMCircuit", none,
      {Getter("PORT", "ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT")});
  using PM = TSCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORTImpl;
  add("ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT", "ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit", "PORT",
      IndexKind::Port,
      {Getter("USER", "ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USER"),
       Property("STATe", B, PM::GetSTATe, PM::PutSTATe)});
  using PU = TSCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USERImpl;
  add("ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USER", "ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT",
      "USER", none, {Property("FILename", T, PU::GetFILename, PU::PutFILename)});
  add("ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed", "ISCPI_CALCulate_FSIMulator_SENDed", "DEEMbed", none,
      {Getter("PORT", "ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT")});
  using DE = TSCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORTImpl;
  add("ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT", "ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed", "PORT",
      IndexKind::Port,
      {Getter("USER", "ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER"),
       Property("STATe", B, DE::GetSTATe, DE::PutSTATe)});
  using DU = TSCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USERImpl;
  add("ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER", "ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT", "USER",
      none, {Property("FILename", T, DU::GetFILename, DU::PutFILename)});
}

}  // namespace automation
