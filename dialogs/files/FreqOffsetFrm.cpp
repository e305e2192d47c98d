/*
 * Builds the frequency offset dialog: a switch row and six number rows that show and set the
 * multiplier, divider and offset of the active channel's two ports. The constructor creates the
 * panels and binds each number row through BindNumber, giving it a setter, getter and range chosen
 * by the row's kind. It then lays out the rows and fills them. Every handler looks the channel up
 * again through Channel, so with no active channel a press changes nothing and RefreshValues
 * blanks the values. A value typed into the keypad is dropped if the active channel's serial
 * changed after the keypad opened.
 */
#include "dialogs/files/FreqOffsetFrm.h"

#include <cmath>

#include "base/MeasureUnitTables.h"
#include "base/MeasureUnits.h"
#include "dialogs/markers/MarkerTargets.h"
#include "model/Range.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

TFreqOffsetFrm::TFreqOffsetFrm(QWidget* owner) : TTouchDialogFrm(owner, "Frequency Offset") {
  SetName("FreqOffsetFrm");
  SetKeyHandler(true);
  SetEscapeCloses(true);
  SetRefocusOwner(true);

  pnFOMState = MakeCaptionPanel("pnFOMState", "Enable FOM");
  pnFOMStateValue = MakeValuePanel("pnFOMStateValue");
  pnMultTx = MakeCaptionPanel("pnMultTx", "Multiplier (Tx)");
  pnMultTxValue = MakeValuePanel("pnMultTxValue");
  pnDivTx = MakeCaptionPanel("pnDivTx", "Divider (Tx)");
  pnDivTxValue = MakeValuePanel("pnDivTxValue");
  pnOffsetTx = MakeCaptionPanel("pnOffsetTx", "Offset (Tx)");
  pnOffsetTxValue = MakeValuePanel("pnOffsetTxValue");
  pnMultRx = MakeCaptionPanel("pnMultRx", "Multiplier (Rx)");
  pnMultRxValue = MakeValuePanel("pnMultRxValue");
  pnDivRx = MakeCaptionPanel("pnDivRx", "Divider (Rx)");
  pnDivRxValue = MakeValuePanel("pnDivRxValue");
  pnOffsetRx = MakeCaptionPanel("pnOffsetRx", "Offset (Rx)");
  pnOffsetRxValue = MakeValuePanel("pnOffsetRxValue");
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  // The switch sets the opposite of the channel's current FOMState. RefreshValues runs even
  // without a channel, and in that case it blanks every value.
  BindRow(*pnFOMState, *pnFOMStateValue, [this] {
    if (TRange* channel = Channel()) channel->SetOffsetModeEnabled(!channel->FOMState);
    RefreshValues();
  });
  // The binding data of one row: port 0 feeds the Tx rows and port 1 the Rx rows, as the captions
  // show, and kind picks the accessors in the switch below.
  struct TNumberRow {
    ui::Panel* value;
    const char* caption;
    int port;
    int kind;  // 0 multiplier, 1 divider, 2 offset
  };
  const TNumberRow rows[] = {
      {pnMultTxValue, "Multiplier (Tx)", 0, 0}, {pnDivTxValue, "Divider (Tx)", 0, 1},
      {pnOffsetTxValue, "Offset (Tx)", 0, 2},   {pnMultRxValue, "Multiplier (Rx)", 1, 0},
      {pnDivRxValue, "Divider (Rx)", 1, 1},     {pnOffsetRxValue, "Offset (Rx)", 1, 2},
  };
  for (const TNumberRow& r : rows) {
    // The port is copied into a plain int so that each lambda captures a value, not the loop's
    // reference into rows, which is gone once the constructor returns.
    const int port = r.port;
    TSetter setter;
    TGetter getter;
    std::function<std::pair<double, double>(const TRange&)> range;
    switch (r.kind) {
      case 0:
        // IntSetter makes the int-taking lambda into the row's TSetter. The range is the fixed
        // pair of TRange limits, whatever the channel.
        setter = IntSetter([port](int x) {
          if (TRange* channel = Channel()) channel->SetOffsetMultiplier(port, x);
        });
        // Without a channel, the keypad's getter reads 0.
        getter = [port] {
          TRange* channel = Channel();
          return channel != nullptr ? static_cast<double>(channel->GetOffsetMultiplier(port)) : 0.0;
        };
        range = [](const TRange&) {
          return std::make_pair(double(TRange::MinOffsetMultiplier), double(TRange::MaxOffsetMultiplier));
        };
        break;
      case 1:
        setter = IntSetter([port](int x) {
          if (TRange* channel = Channel()) channel->SetOffsetDivider(port, x);
        });
        getter = [port] {
          TRange* channel = Channel();
          return channel != nullptr ? static_cast<double>(channel->GetOffsetDivider(port)) : 0.0;
        };
        range = [](const TRange&) {
          return std::make_pair(double(TRange::MinOffsetDivider), double(TRange::MaxOffsetDivider));
        };
        break;
      default:
        // A NaN or infinite entry never reaches the channel. This setter also refreshes the rows
        // itself.
        setter = [this, port](double x) {
          if (!std::isfinite(x)) return;
          if (TRange* channel = Channel()) channel->SetOffsetValue(port, x);
          RefreshValues();
        };
        getter = [port] {
          TRange* channel = Channel();
          return channel != nullptr ? channel->GetOffsetValue(port) : 0.0;
        };
        // Unlike the counts, the offset's limits are asked of the channel each time the keypad
        // checks a value.
        range = [](const TRange& channel) { return channel.OffsetValueRange(); };
        break;
    }
    // Only kind 2, the offset, is bound as a frequency: frequency units, 1 where the counts pass
    // 0, and the step check in BindNumber.
    BindNumber(*r.value, r.caption, r.kind == 2, std::move(setter), std::move(getter), std::move(range));
  }
  BindButton(*btOk, [this] { OkAction(); });

  // Layout first: the values are written into panels of their final size.
  ArrangeControls();
  RefreshValues();
}

// Null when there is no main window or it has no active channel; every caller checks for this.
TRange* TFreqOffsetFrm::Channel() { return MainFrm != nullptr ? MainFrm->GetActiveChannel() : nullptr; }

void TFreqOffsetFrm::BindNumber(ui::Panel& value, const std::string& caption, bool frequency, TSetter setter,
                                TGetter getter, std::function<std::pair<double, double>(const TRange&)> range) {
  // The setter, getter and range are moved into the mouse-down handler, which owns them from then
  // on. Each press builds a fresh keypad from them.
  value.OnMouseDown = [this, caption, frequency, setter = std::move(setter), getter = std::move(getter),
                       range = std::move(range)](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    const TRange* opened = Channel();
    // With no active channel, the press opens no keypad.
    if (opened == nullptr) return;
    // The value goes to the channel the keypad was opened for, not to one made active meanwhile.
    const TSetter guarded = LikeSetter(setter, [setter, serial = opened->GetSerial()](double x) {
      if (const TRange* now = Channel(); now != nullptr && now->GetSerial() == serial) setter(x);
    });
    // An offset is a frequency in MHz, shown as its row shows it ("1.5 GHz"); the others are counts.
    TKeypadBasisReader basis =
        WithinRange([range] {
                      const TRange* channel = Channel();
                      // Once no channel is active, the range check lets any value through
                      // (-HUGE_VAL to HUGE_VAL). ForRecord words the lost-channel text from the
                      // serial taken at the press.
                      return channel != nullptr ? range(*channel) : std::make_pair(-HUGE_VAL, HUGE_VAL);
                    },
                    ForRecord([serial = opened->GetSerial()] { return ChannelLostText(serial, Channel()); }));
    // The offset's setter rounds it to a hertz: a finer one typed is refused, not moved.
    if (frequency) basis = OnStep(TRange::OffsetStep, std::move(basis));
    OpenKeypad(TranslateText(caption), frequency ? 1 : 0, frequency ? ukFrequency : ukNone, guarded, getter, 0,
               TShownUnit::Scaled, std::move(basis));
  };
}

std::string TFreqOffsetFrm::OffsetText(double megahertz) const {
  // Without a main window or its unit tables, the offset is shown as empty text.
  if (MainFrm == nullptr || !MainFrm->UnitTables) return {};
  // The stored offset is in MHz and is scaled to hertz before the frequency table picks a unit.
  // For example, 1500 MHz becomes 1.5e9 Hz, which the header shows as "1.5 GHz".
  double value = megahertz * 1e6;
  unsigned unit = 0;
  return FormatWithUnit(value, unit, MainFrm->UnitTables->OfKind(ukFrequency));
}

void TFreqOffsetFrm::RefreshValues() {
  TRange* channel = Channel();
  if (channel == nullptr) {
    // All seven value panels are cleared, so no stale channel's numbers stay on screen.
    for (ui::Panel* p : {pnFOMStateValue, pnMultTxValue, pnDivTxValue, pnOffsetTxValue, pnMultRxValue, pnDivRxValue,
                         pnOffsetRxValue}) {
      p->SetCaption(std::string());
    }
    return;
  }
  // Port 0 fills the three Tx rows and port 1 the three Rx rows, in the same order as the rows
  // table.
  SetValueText(*pnFOMStateValue, TranslateText(channel->FOMState ? "ON" : "OFF"));
  SetValueText(*pnMultTxValue, std::to_string(channel->GetOffsetMultiplier(0)));
  SetValueText(*pnDivTxValue, std::to_string(channel->GetOffsetDivider(0)));
  SetValueText(*pnOffsetTxValue, OffsetText(channel->GetOffsetValue(0)));
  SetValueText(*pnMultRxValue, std::to_string(channel->GetOffsetMultiplier(1)));
  SetValueText(*pnDivRxValue, std::to_string(channel->GetOffsetDivider(1)));
  SetValueText(*pnOffsetRxValue, OffsetText(channel->GetOffsetValue(1)));
}

void TFreqOffsetFrm::ArrangeControls() {
  // Nine rows: the seven row pairs take rows 2 to 8 in the order listed, and Ok takes row 9.
  ArrangeFrame(9);
  const int w = Width();
  int row = 2;
  for (auto [caption, value] : {std::pair{pnFOMState, pnFOMStateValue}, std::pair{pnMultTx, pnMultTxValue},
                                std::pair{pnDivTx, pnDivTxValue}, std::pair{pnOffsetTx, pnOffsetTxValue},
                                std::pair{pnMultRx, pnMultRxValue}, std::pair{pnDivRx, pnDivRxValue},
                                std::pair{pnOffsetRx, pnOffsetRxValue}}) {
    PlaceCaptionPanels(*caption, *value, RowRect(row++, w));
  }
  btOk->SetBoundsRect(RowRect(9, w));
}
