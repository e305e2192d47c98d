/*
 * Shows a two-column, read-only grid of what the electronic calibration module reports. The grid
 * is filled once, when the form is made, and the form is then sized to fit the 17 rows. Captions
 * come from a fixed table, translated row by row. Values come from the main window's module when
 * there is one; otherwise they come from a cleared descriptor and a blank serial. Every close path
 * reports mrCancel.
 */
#include "dialogs/calibration/CharInfoFrm.h"

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/TranslationKey.h"
#include "calibration/ECal.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "model/EcalFlash.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Keys.h"
#include "widgets/DialogSkin.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"

namespace {

// The order of these captions must match the values array in Fill, one entry per grid row.
const char* const kCaptions[TCharInfoFrm::kRows] = {
    "ACM Type",         "S/N",       "Current Temperature", "Termocompens. Data", "Characterization",
    "Data && Time",     "Frequency Start", "Frequency Stop", "Points",      "Charact. Temperature",
    "Port A Connector", "Port B Connector", "Port A Adapter", "Port B Adapter", "Analyzer",
    "Location",         "Operator"};

// Formats with one decimal place followed by a UTF-8 degree sign and C; for example, 23.46 gives
// "23.5 °C".
std::string Degrees(double t) { return FormatFloat("##0.0", t) + " \xC2\xB0" "C"; }

}  // namespace

TCharInfoFrm::TCharInfoFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Characterization Info")) {
  SetName("CharInfoFrm");
  sgList = new TEmiStringGrid(this);
  sgList->SetName("sgList");
  sgList->SetColCount(2);
  sgList->SetRowCount(kRows);
  sgList->SetFixedCols(0);
  sgList->SetFixedRows(0);
  // With default drawing off, every cell is painted by DrawGridCell.
  sgList->SetDefaultDrawing(false);
  sgList->OnDrawCell = [](TEmiStringGrid& grid, int column, int row, const ui::Rect& rect, TGridDrawState state) {
    DrawGridCell(grid, column, row, rect, state);
  };
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));
  BindButton(*btOk, [this] { btOkMouseDown(); });
  // Enter, Escape and Cancel all close the dialog, just as Ok does.
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState) {
    if (key == ui::vk::Return || key == ui::vk::Escape || key == ui::vk::Cancel) {
      key = 0;
      btOkMouseDown();
    }
  };
  Fill();
  ArrangeControls();
}

std::string TCharInfoFrm::ConnectorText(int code) {
  // Codes 0 through 12 go to the module's name table. Anything else, such as -1 or 13, leaves the
  // cell empty.
  if (code < 0 || code > 12) return {};
  return TECal::GetConnectorName(code);
}

void TCharInfoFrm::Fill() {
  // The grid draws '&' as the mark of a key, so "&&" of the caption keys shows one '&'.
  for (int r = 0; r < kRows; ++r) sgList->SetCell(0, r, TranslateText(kCaptions[r]));
  // Without a live main window there is no module, and every value row keeps its default.
  TECal* module = LiveMainFrm() != nullptr ? MainFrm->ECal : nullptr;
  ecal::TDescriptor d = ecal::ClearedDescriptor();
  double temperature = 0.0;
  std::string type;
  std::string serial = ecal::kBlankSerial;
  std::string characterization;
  if (module != nullptr) {
    type = module->GetModelName();
    serial = module->GetSerial();
    characterization = TECal::GetCharacterizationName(module->Characterization);
    // A failed temperature read shows 0.0 °C rather than a stale value.
    if (!module->GetTemperature(temperature)) temperature = 0.0;
    module->ReadDescriptor(d);
  }
  // The thermal compensation row is always left empty.
  const std::string values[kRows] = {type,
                                     serial,
                                     Degrees(temperature),
                                     "",
                                     characterization,
                                     d.Date + " " + d.Time,
                                     FormatKindValue(d.FirstFrequency, ukFrequency),
                                     FormatKindValue(d.LastFrequency, ukFrequency),
                                     std::to_string(d.Points),
                                     Degrees(d.Temperature),
                                     ConnectorText(d.ConnectorA),
                                     ConnectorText(d.ConnectorB),
                                     d.AdapterA,
                                     d.AdapterB,
                                     d.Analyser,
                                     d.Location,
                                     d.Operator};
  for (int r = 0; r < kRows; ++r) sgList->SetCell(1, r, values[r]);
}

void TCharInfoFrm::ArrangeControls() {
  ApplyButtonFont();
  const int m = Margin();
  const int f = FieldHeight();
  const int h = ButtonTextHeight("H");
  // The width holds two columns of twenty 'H' characters each, plus the two outer margins.
  const int width = 2 * m + 2 * ButtonTextWidth(std::string(20, 'H'));
  // The height stacks the title field, the kRows text rows and the Ok field, with four margins
  // between them.
  SetClientSize(width, 4 * m + 2 * f + kRows * h);
  TopPanel->SetBoundsRect(ui::Rect(m, m, width - m, m + f));
  const ui::Rect grid(m, 2 * m + f, width - m, 2 * m + f + kRows * h);
  sgList->SetBoundsRect(grid);
  sgList->SetDefaultRowHeight(h - 1);
  // Both columns get half of the grid width after one pixel is taken off; for example, a 401-pixel
  // grid gives two 200-pixel columns.
  const int column = (grid.Width() - 1) / 2;
  sgList->SetColWidth(0, column);
  sgList->SetColWidth(1, column);
  btOk->SetBoundsRect(ui::Rect(m, 3 * m + f + kRows * h, width - m, 3 * m + 2 * f + kRows * h));
}

// The dialog changes nothing, so it always closes as a cancel.
void TCharInfoFrm::btOkMouseDown() { CloseWith(ui::mrCancel); }
