#include "model/Services.h"

#include "model/IReferenceImpedance.h"
#include "model/ITranslation.h"

TServices& Services() {
  static TServices services;
  return services;
}

ISynthPlan* SynthPlanForRow(int row) {
  switch (row) {
    case 3: return Services().SynthesizerTV;
    case 4: return Services().SynthesizerTV30;
    default: return nullptr;
  }
}

double ReferenceImpedanceOhm() {
  const IReferenceImpedance* kits = Services().CalKitsModule;
  return kits ? kits->GetReferenceImpedance() : IReferenceImpedance::Default;
}

std::string TranslateText(const std::string& english) {
  const ITranslation* lang = Services().LangModule;
  return lang ? lang->Translate(english) : english;
}

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      const size_t index = next >= '1' && next <= '9' ? static_cast<size_t>(next - '1') : values.size();
      if (index < values.size()) {
        out += *(values.begin() + index);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string TranslateFormat(const std::string& english, std::initializer_list<std::string_view> values) {
  return FillIn(TranslateText(english), values);
}

EAbort AbortWith(const std::string& english, std::initializer_list<std::string_view> values, int helpContext) {
  return EAbort(FillIn(english, values), TranslateFormat(english, values), helpContext);
}

std::string FileErrorText(const std::error_code& error) {
  const std::error_condition cause = error.default_error_condition();
  if (cause == std::errc::no_such_file_or_directory) return TranslateText("no such file");
  if (cause == std::errc::permission_denied || cause == std::errc::operation_not_permitted) {
    return TranslateText("access denied");
  }
  if (cause == std::errc::is_a_directory) return TranslateText("it is a folder");
  if (cause == std::errc::no_space_on_device) return TranslateText("no space left on the disk");
  if (cause == std::errc::read_only_file_system) return TranslateText("the disk is read-only");
  if (cause == std::errc::filename_too_long) return TranslateText("the name is too long");
  return error.message();
}
