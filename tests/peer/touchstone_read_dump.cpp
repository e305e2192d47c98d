// Helper of the peer check touchstone_read.py: reads Touchstone files with the program's reader
// and prints what it read, one file after the other:
//   touchstone_read_dump <file>...
// For each file a line "file <name>", then either "error <message>" or one line per point:
// "<MHz> <S11 re> <S11 im> <S21 re> <S21 im> <S12 re> <S12 im> <S22 re> <S22 im>" in shortest
// round-trip form. A name ending in ".s1p" is read one-port into S11, any other two-port (a
// version 2 file as its [Number of Ports] says), as the memory and channel loaders read them.
#include <iostream>
#include <string>

#include "base/NumberText.h"
#include "model/FixtParam.h"

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    TFixtParam network;
    network.LoadByExtension(argv[a]);
    std::cout << "file " << argv[a] << "\n";
    if (!network.LoadError.English.empty()) {
      std::cout << "error " << network.LoadError.English << "\n";
      continue;
    }
    for (int i = 0; i < network.GetCount(); ++i) {
      std::cout << FloatToText(network.GetFrequency(i));
      for (const TComplex& z : {network.GetS11(i), network.GetS21(i), network.GetS12(i), network.GetS22(i)})
        std::cout << ' ' << FloatToText(z.Re) << ' ' << FloatToText(z.Im);
      std::cout << "\n";
    }
  }
  return 0;
}
