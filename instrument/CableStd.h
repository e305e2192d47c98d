#pragma once
// One coaxial cable type of the distance-to-fault settings: its name, its velocity factor and
// its loss per metre at a given frequency.
#include <string>
#include <string_view>

class TCableStd {
 public:
  // The name fits a fixed field of 40 UTF-16 characters with its terminator.
  static constexpr int MaxNameLength = 39;
  static constexpr double MinVelocity = 0.001;
  static constexpr double MaxVelocity = 1.0;
  static constexpr double MinLoss = 0.0;
  static constexpr double MaxLoss = 1000.0;
  static constexpr double DefaultVelocity = 1.0;
  static constexpr double DefaultLoss = 0.0;
  static constexpr double DefaultFrequency = 1000.0;

  TCableStd() = default;
  TCableStd(std::string_view name, double velocity, double loss, double frequency = DefaultFrequency);

  const std::string& GetName() const { return Name; }
  // Stores the name cut to MaxNameLength UTF-16 code units.
  void SetName(std::string_view name) { Name = FitName(name); }

  // The name cut to MaxNameLength UTF-16 code units, never inside a character: a character
  // outside the basic plane (two code units) that would not fit whole is left out, and so are
  // the blanks a cut leaves at the end. Invalid UTF-8 becomes U+FFFD.
  static std::string FitName(std::string_view name);
  // The value limited to the range that the velocity-factor and cable-loss settings allow.
  static double ClampVelocity(double v);
  static double ClampLoss(double loss);

  // Equal values; where an entry came from (FileEntry) is no value.
  bool operator==(const TCableStd& other) const {
    return Name == other.Name && Velocity == other.Velocity && Loss == other.Loss && Frequency == other.Frequency;
  }

  double Velocity = DefaultVelocity;
  // dB per metre.
  double Loss = DefaultLoss;
  // MHz: where the loss is given; kept with the entry, not used in calculations.
  double Frequency = DefaultFrequency;
  // The number of the entry in the cable list this one was read from or last written to, or -1
  // for an entry made in this run: a rewrite of that list follows the entry by it, whatever its
  // place in the table now (TCableStds::RewriteFile).
  int FileEntry = -1;
  // Whether this run wrote the entry into that list as a new one: of the lines there whose key
  // ends in its number, only its own four keys are its; any other is a line of the user's that
  // was there before it, and stays where it is when the entry moves or goes.
  bool FileKeysOnly = false;

 private:
  std::string Name;
};
