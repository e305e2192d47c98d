#include "model/ClientLoad.h"

#include <filesystem>
#include <system_error>

#include "model/Services.h"
#include "platform/Paths.h"

std::string TClientLoad::Confine(const std::string& path, TReadKind kind, TReason* refusal) {
  if (!Running()) return path;
  std::string why;
  std::string confined;
  if (!path.empty() && path.front() == '/') {
    // An absolute name is read when it leads into the data folder, however it is spelled (a
    // doubled slash, a link to the data folder the window's pick went through).
    if (const std::string rest = platform::Paths::belowDataRoot(path, &why); !rest.empty()) {
      confined = platform::Paths::clientPath(rest, "", &why);
    }
  } else {
    confined = platform::Paths::clientPath(path, "", &why);
  }
  // The rule judges the name as the file it names, with the folder and the ending the load gave
  // it, and the refusal names that file: the name alone may be well within what the rule says.
  if (confined.empty() && refusal != nullptr) *refusal = Refusal(kind, path, why);
  return confined;
}

TReason TClientLoad::Refusal(TReadKind kind, const std::string& name, const std::string& why) {
  const TReason reason{why, TranslateText(why.c_str())};
  const bool outside = platform::Paths::leadsOutside(why);
  return TFileReadContract::RefusalReason(
      kind, name,
      outside ? ReasonWith("a load a client asks for reads the files it names only from inside the data folder (%1)",
                           {reason})
              : ReasonWith("its name is not allowed (%1)", {reason}));
}
