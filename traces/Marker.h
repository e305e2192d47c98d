#pragma once
#include <utility>
// One marker of a trace: a stimulus on the sweep, the displayed value read there, the readout
// texts, and the settings and operations of its searches.
#include <string>

#include "base/Complex.h"
#include "model/FObject.h"
#include "traces/ScreenRect.h"

class TCustomIniFile;
class TMarkerList;
class IMarkerTrace;

class TMarker : public TFObject {
 public:
  static constexpr int ReferenceTag = 15;

  // Registers with list; sits at the middle of the sweep and searches the whole trace.
  TMarker(TMarkerList* list, int tag);

  int Tag = 0;
  bool FlagBelow = false;
  TScreenRect FlagRect;
  TScreenRect StimulusMarkRect;
  double RelativeX = 0.5;
  TScreenRect ReadoutRect;
  bool ReadoutHover = false;
  double Argument = 0.0;
  double Value = 0.0;
  TComplex PointValue;
  // Whether Value and PointValue read data (DataAtStimulus at Argument): a marker past a sweep's
  // front, beside or on a point without data keeps the values the trace gives there, but its
  // readout shows no number and a client's query of it is told the data are stale.
  bool ValueHoldsData = false;
  bool SearchRangeOn = false;
  bool Tracking = false;
  double SearchStart = 0.0;
  double SearchStop = 0.0;
  int MarkerSearch = 0;
  int PeakPolarity = 0;
  double PeakExcursion = 1.0;
  double TargetValue = 0.0;
  int TargetTrans = 2;

  TMarkerList* GetList() const;
  IMarkerTrace& Trace() const;
  bool IsReference() const { return Tag == ReferenceTag; }

  double GetArgument() const { return Argument; }
  void SetArgument(double x);
  void SetRelativeX(double p);
  void SetSearchRangeOn(bool on);
  void SetTracking(bool on);
  void SetSearchStart(double x);
  void SetSearchStop(double x);
  void SetSearchFunction(int code);
  void SetPeakPolarity(int code);
  void SetTargetTransition(int code);
  void SetPeakExcursion(double x);
  void SetTargetValue(double x);
  // What the search bound, peak excursion and target setters take without a clamp, in the
  // trace's stimulus and response units as they stand: a keypad's row range. A trace without
  // points bounds no search end.
  std::pair<double, double> SearchBoundRange() const;
  std::pair<double, double> PeakExcursionRange() const;
  std::pair<double, double> TargetValueRange() const;
  // Takes source's RelativeX through SetRelativeX.
  void CopyPosition(const TMarker& source);

  // Clamps the stimulus into the trace, recomputes position and readings, runs the search when
  // tracking.
  void Update();
  // Re-reads Value and PointValue at Argument (nothing on an empty trace).
  void ReadValues();

  std::string GetArgumentText() const;
  // How the readouts name the marker: "R" for the reference, "Δn" for a marker read from it,
  // else "Mn".
  std::string GetShownName() const;
  // The position as the readouts show it, to their digits: with the reference marker on, a
  // numbered marker's distance from the reference, else its own. A keypad on a readout opens on
  // it and gives back what the user typed in its terms to SetShownArgument.
  double GetShownArgument() const;
  // Puts the marker where a shown position says: at the reference's position plus x when its
  // readouts are read from the reference, else at x (clamped to the sweep by SetArgument).
  void SetShownArgument(double x);
  // What SetShownArgument takes without a clamp to the sweep: the trace's first to last
  // stimulus as the readout counts them (from the reference while it reads from it).
  std::pair<double, double> ShownArgumentRange() const;
  // The value readout; NoDataText() where the marker, or the reference marker it is read
  // against, holds no data.
  std::string GetValueText() const;
  // Whether the value readout reads data: this marker's, and the reference's when relative.
  bool ReadoutHoldsData() const;
  static std::string NoDataText();
  // What a keypad says at Ok when the marker it was opened for is gone.
  static std::string DeletedText();

 private:
  // The marker its readouts are read from: the reference for a numbered marker while the
  // reference is on, else none.
  const TMarker* ReadFrom() const;

 public:

  bool UpdateHover(const TScreenPoint& p);
  bool ClearHover();

  // Searches. Search answers whether it found something (the marker stays where it was when
  // not); SearchDomainLacksData whether the domain it reads holds points and none of them
  // holds data (a sweep would give it some; a domain between two points holds none at all).
  bool Search();
  bool SearchDomainLacksData() const;
  bool SearchWith(int code);
  std::string GetSearchText() const;
  void SetSearchText(const std::string& text);
  std::string GetPeakPolarityText() const;
  void SetPeakPolarityText(const std::string& text);
  std::string GetTargetTransitionText() const;
  void SetTargetTransitionText(const std::string& text);
  void SetMarkerToText(const std::string& text);

  void SaveToIni(TCustomIniFile& ini, const std::string& section) const;
  // Reads the section; values are clamped to what the setters allow (the target and the peak
  // excursion to what they allow under any format, as a marker keeps them through a change of
  // format), non-finite ones take their defaults. The stored tag is ignored: a marker's tag is
  // its place in the list.
  void LoadFromIni(const TCustomIniFile& ini, const std::string& section);
  // Whether the section holds the key SaveToIni writes last.
  static bool HoldsLastKey(const TCustomIniFile& ini, const std::string& section);

 private:
  void Changed();
};
