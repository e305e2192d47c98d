// The numeric keypad driven by clicks and keys: its layout, the editing keys and typed
// characters on the value, the first typed character, units that say how to read the digits,
// Ok, Cancel and their keys, bad text that leaves the keypad open, and the modeless keypad that
// closes when it loses the activation.
#include "widgets/DigitalKeyboardFrm.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "WidgetTest.h"
#include "base/MeasureUnitTables.h"
#include "ui/Edit.h"
#include "ui/EventLoop.h"
#include "ui/ScriptedMessageBox.h"
#include "ui/WaitBox.h"
#include "widgets/LbButton.h"

// The window system's entry for keys (the one the test driver uses), for Enter on Qt's own box.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace {

class DigitalKeyboard : public WidgetTest {
 protected:
  DigitalKeyboard() : WidgetTest(12, 7) {}

  // A keypad on value, in unit `index` of table `kind`, recording what its setter gets.
  std::unique_ptr<TDigitalKeyboardFrm> Make(double value, int index = 0, int kind = ukNone,
                                            const std::string& title = "Power", char32_t first = 0) {
    return std::make_unique<TDigitalKeyboardFrm>(
        nullptr, title, index, kind, [this](double x) { delivered.push_back(x); }, [value] { return value; }, first);
  }
  ui::Edit& Edit(TDigitalKeyboardFrm& k) { return *k.CommonEdit; }
  std::string Text(TDigitalKeyboardFrm& k) { return k.CommonEdit->Text(); }
  bool WhollySelected(TDigitalKeyboardFrm& k) {
    return k.CommonEdit->SelStart() == 0 && k.CommonEdit->SelLength() == k.CommonEdit->LineEdit().text().size();
  }
  // Runs the keypad modally with the action; a run the action leaves open ends with 99.
  int RunModal(TDigitalKeyboardFrm& k, std::function<void(TDigitalKeyboardFrm&)> action) {
    Driver().OnNextModal([&](ui::Form&) {
      action(k);
      if (k.ModalResult() == ui::mrNone) k.SetModalResult(99);
    });
    return k.ShowModal();
  }

  std::vector<double> delivered;
};

TEST_F(DigitalKeyboard, LaysItsKeysOutOnAGridOfFieldHeightPlusTwo) {
  auto k = Make(1500.25, 1, ukFrequency);
  EXPECT_EQ(210, k->Width());
  EXPECT_EQ(244, k->Height());
  EXPECT_EQ(ui::Rect(6, 6, 204, 34), k->TopPanel->BoundsRect());
  EXPECT_EQ(ui::Rect(40, 108, 68, 136), Driver().Get("bt5", k.get()).BoundsRect());
  EXPECT_EQ(ui::Rect(74, 210, 136, 238), k->btApply->BoundsRect());
  EXPECT_EQ(ui::Rect(6, 210, 68, 238), k->btCancel->BoundsRect());
  EXPECT_EQ(ui::Rect(6, 40, 136, 68), k->CommonEdit->BoundsRect());
  EXPECT_EQ(ui::Rect(142, 40, 204, 68), k->UnitEdit->BoundsRect());
  EXPECT_EQ(ui::Rect(142, 74, 204, 102), Driver().Get("btM0", k.get()).BoundsRect());
  // 1500.25 MHz opens in the unit it shows in.
  EXPECT_EQ("GHz", k->UnitEdit->Text());

  // Keys shown per table: four frequency units, three lengths, one dB, none for kind 5.
  struct Case {
    int kind;
    int shown;
    std::vector<std::string> captions;
  };
  const Case cases[] = {{ukFrequency, 4, {"GHz", "MHz", "kHz", "Hz"}},
                        {ukMetricLength, 3, {"m", "cm", "mm"}},
                        {ukDecibel, 1, {"dB"}},
                        {ukNone, 0, {}},
                        {ukOhm, 1, {"Ohm"}},
                        {13, 0, {}},
                        {-1, 0, {}}};
  for (const Case& c : cases) {
    auto pad = Make(1, 0, c.kind);
    for (int i = 0; i < 5; ++i) {
      auto& key = Driver().Get<TLbButton>("btM" + std::to_string(i), pad.get());
      EXPECT_EQ(i < c.shown, key.Visible()) << c.kind << " key " << i;
      if (i < c.shown) {
        EXPECT_EQ(c.captions[static_cast<size_t>(i)], key.Caption());
      }
    }
  }
  // Without a unit the unit column lies outside the form; without a title the rows move up.
  auto plain = Make(1, 0, ukNone, "");
  EXPECT_EQ(4 * 28 + 5 * 6, plain->Width());
  EXPECT_EQ(6 * 28 + 7 * 6, plain->Height());
  EXPECT_EQ(ui::Rect(40, 74, 68, 102), Driver().Get("bt5", plain.get()).BoundsRect());
  EXPECT_EQ(ui::Rect(6, 6, 136, 34), plain->CommonEdit->BoundsRect());
}

// Each case: the value shown, the steps ("bt..." a key pressed on the keypad, "<Home>",
// "<End>" and "<Back>" keys in the edit, anything else typed), then the text and whether it
// ends wholly selected.
TEST_F(DigitalKeyboard, EditsTheValueWithKeysAndTypedCharacters) {
  struct Case {
    double value;
    std::vector<std::string> steps;
    std::string text;
    bool selected;
  };
  const Case cases[] = {
      {1500.25, {"bt7"}, "7", false},
      {1500.25, {"7"}, "7", false},
      {0, {"bt5"}, "5", false},
      {0, {"btPoint", "bt5"}, "0.5", false},
      {12, {"btPoint"}, "0.", false},
      {12, {"<End>", "btPoint"}, "12.", false},
      {12.5, {"<End>", "btPoint"}, "12.5", false},
      {12, {"<Home>", "btPoint"}, "0.12", false},
      {12, {"<Home>", ","}, "0.12", false},
      {7, {"btBackSpace"}, "0", true},
      {7, {"<Back>"}, "0", true},
      {7, {"<Home>", "btBackSpace"}, "7", false},
      {75, {"<End>", "btBackSpace"}, "7", false},
      // The sign goes on the digits as typed, the trailing zero too.
      {1, {"0.50", "btMinus"}, "-0.50", false},
      {1500.25, {"-"}, "-", false},
      {1500.25, {"<End>", "-"}, "-1500.25", false},
      {-3, {"btMinus"}, "3", false},
      {1500.25, {"abc xyz"}, "1500.25", true},
      {12, {"<End>", "btLeft", "9"}, "192", false},
      {12, {"<Home>", "btRight", "9"}, "192", false},
      {85, {"bt1", "btPoint", "bt5"}, "1.5", false},
      {85, {"1", ".", "5"}, "1.5", false},
      {0, {"bt1", "btPoint", "bt5"}, "1.5", false},
      // The zero before the point taken back: the digit typed takes its place.
      {12, {"btPoint", "btLeft", "btBackSpace", "bt5"}, "5.", false},
      {12, {"-", "btPoint", "btLeft", "btBackSpace", "bt5"}, "-5.", false},
      // And the sign key there puts the sign on or takes it off, as on a lone sign.
      {12, {"btPoint", "btLeft", "btBackSpace", "btMinus"}, "-.", false},
      {12, {"-", "btPoint", "btLeft", "btBackSpace", "btMinus"}, ".", false},
      // With the caret moved behind the point, the sign key leaves it there: the digit typed
      // next is a decimal, as it is without the sign key.
      {12, {"btPoint", "btLeft", "btBackSpace", "<End>", "btMinus", "bt5"}, "-.5", false},
      {12, {"-", "btPoint", "btLeft", "btBackSpace", "<End>", "btMinus", "bt5"}, ".5", false},
  };
  for (const Case& c : cases) {
    auto k = Make(c.value);
    k->Show();
    EXPECT_TRUE(WhollySelected(*k));
    for (const std::string& step : c.steps) {
      if (step.rfind("bt", 0) == 0) {
        Driver().Click(Driver().Get(step, k.get()));
      } else if (step == "<Home>") {
        Driver().Key(Edit(*k), ui::vk::Home);
      } else if (step == "<End>") {
        Driver().Key(Edit(*k), ui::vk::End);
      } else if (step == "<Back>") {
        Driver().Key(Edit(*k), ui::vk::Back);
      } else {
        Driver().Type(Edit(*k), step);
      }
    }
    std::ostringstream what;
    for (const std::string& s : c.steps) what << s << ' ';
    EXPECT_EQ(c.text, Text(*k)) << c.value << ": " << what.str();
    if (c.selected) {
      EXPECT_TRUE(WhollySelected(*k)) << c.value << ": " << what.str();
    }
    EXPECT_TRUE(delivered.empty());
    k->Hide();
  }
}

TEST_F(DigitalKeyboard, TheFirstCharacterActsOnlyWhenItIsADigitAPointOrAMinus) {
  std::vector<char32_t> chars;
  for (char32_t c = 0; c < 256; ++c) chars.push_back(c);
  chars.push_back(0xD800);
  chars.push_back(0x1F600);
  for (char32_t c : chars) {
    auto k = Make(1500.25, 0, ukNone, "Power", c);
    k->Show();
    std::string expected = "1500.25";
    if (c >= U'0' && c <= U'9') expected = std::string(1, static_cast<char>(c));
    if (c == U'.' || c == U',') expected = "0.";
    if (c == U'-') expected = "-";  // a negative number begun
    EXPECT_EQ(expected, Text(*k)) << "character " << static_cast<unsigned>(c);
    if (expected == "1500.25") {
      EXPECT_TRUE(WhollySelected(*k)) << static_cast<unsigned>(c);
    }
    EXPECT_FALSE(k->ReleasePending()) << "Enter never applies: " << static_cast<unsigned>(c);
    k->Hide();
  }
  EXPECT_TRUE(delivered.empty());
}

TEST_F(DigitalKeyboard, TheChosenUnitSaysHowToReadTheDigits) {
  // MHz shown; 2 typed and kHz pressed: 2 kHz = 0.002 MHz.
  auto k = Make(1500, 1, ukFrequency);
  EXPECT_EQ(ui::mrOk, RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
              Driver().Type(Edit(pad), "2");
              Driver().Click(Driver().Get("btM2", &pad));
              EXPECT_EQ("kHz", pad.UnitEdit->Text());
              Driver().Press(*pad.btApply);
            }));
  ASSERT_EQ(1u, delivered.size());
  EXPECT_DOUBLE_EQ(0.002, delivered[0]);
  EXPECT_EQ(1, k->CallerUnitIndex);

  // 1.5 GHz for a caller speaking MHz.
  delivered.clear();
  auto g = Make(1500, 1, ukFrequency);
  RunModal(*g, [&](TDigitalKeyboardFrm& pad) {
    Driver().Type(Edit(pad), "1.5");
    Driver().Click(Driver().Get("btM0", &pad));
    Driver().Key(Edit(pad), ui::vk::Return);
  });
  ASSERT_EQ(1u, delivered.size());
  EXPECT_DOUBLE_EQ(1500, delivered[0]);

  // Kind 5 passes the value through (typed: Ok on the value untouched sets nothing).
  delivered.clear();
  auto n = Make(1500.25);
  EXPECT_EQ(ui::mrOk, RunModal(*n, [&](TDigitalKeyboardFrm& pad) {
              Driver().Type(Edit(pad), "1500.25");
              Driver().Press(*pad.btApply);
            }));
  EXPECT_EQ(std::vector<double>{1500.25}, delivered);
}

TEST_F(DigitalKeyboard, EnterAppliesEscapeAndCtrlCCancelCtrlVPastes) {
  struct Case {
    int key;
    ui::ShiftState shift;
    int result;
    bool applied;
  };
  const Case cases[] = {{ui::vk::Return, 0, ui::mrOk, true},
                        {ui::vk::Escape, 0, ui::mrCancel, false},
                        {'C', ui::ssCtrl, ui::mrCancel, false}};
  for (const Case& c : cases) {
    delivered.clear();
    auto k = Make(4.5);
    // Typed: Ok on the value untouched sets nothing.
    const int result = RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
      Driver().Type(Edit(pad), "4.5");
      Driver().Key(Edit(pad), c.key, c.shift);
    });
    EXPECT_EQ(c.result, result) << c.key;
    EXPECT_EQ(c.applied ? std::vector<double>{4.5} : std::vector<double>{}, delivered) << c.key;
  }
  // Cancel on the key itself.
  delivered.clear();
  auto k = Make(4.5);
  EXPECT_EQ(ui::mrCancel, RunModal(*k, [&](TDigitalKeyboardFrm& pad) { Driver().Press(*pad.btCancel); }));
  EXPECT_TRUE(delivered.empty());

  QGuiApplication::clipboard()->setText("42.5");
  auto p = Make(4.5);
  RunModal(*p, [&](TDigitalKeyboardFrm& pad) {
    Driver().Key(Edit(pad), 'V', ui::ssCtrl);
    EXPECT_EQ("42.5", Text(pad));
    Driver().Key(Edit(pad), 'A', ui::ssCtrl);
    EXPECT_TRUE(WhollySelected(pad));
    Driver().Press(*pad.btApply);
  });
  EXPECT_EQ(std::vector<double>{42.5}, delivered);
}

// Pasted text then Ok: either one finite number is delivered and the keypad closes, or the
// conversion message shows once, nothing is applied and the keypad stays open.
TEST_F(DigitalKeyboard, BadTextShowsTheMessageOnceAndKeepsTheKeypadOpen) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"-", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e999", std::nullopt},
      {"1,5", 1.5},
      {"1.5.5", std::nullopt},
      {std::string(10000, '1'), std::nullopt},
      {std::string(10000, '0'), std::nullopt},  // longer than any number the reader takes
      {"\u0661\u0662", std::nullopt},
      {"1\U0001F600", std::nullopt},
      {" 2.5 ", 2.5},
      {"1e308", std::nullopt},  // in GHz for a caller in Hz: too large
  };
  for (const Case& c : cases) {
    delivered.clear();
    Driver().Box().ClearLog();
    const bool huge = c.text == "1e308";
    auto k = Make(1, huge ? 3 : 0, huge ? ukFrequency : ukNone);
    QGuiApplication::clipboard()->setText(QString::fromStdString(c.text));
    int openAfterOk = -1;
    RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
      Driver().Key(Edit(pad), 'V', ui::ssCtrl);
      if (huge) Driver().Press(Driver().Get("btM0", &pad));
      Driver().Press(*pad.btApply);
      openAfterOk = pad.ModalResult() == ui::mrNone ? 1 : 0;
    });
    const std::string shown = c.text.substr(0, 12);
    if (c.value) {
      EXPECT_EQ(std::vector<double>{*c.value}, delivered) << shown;
      EXPECT_EQ(0, openAfterOk) << shown;
      EXPECT_TRUE(Driver().Box().Shown().empty()) << shown;
    } else {
      EXPECT_TRUE(delivered.empty()) << shown;
      EXPECT_EQ(1, openAfterOk) << shown;
      ASSERT_EQ(1u, Driver().Box().Shown().size()) << shown;
      EXPECT_NE(std::string::npos, Driver().Box().Shown()[0].find("is not a valid floating point value")) << shown;
    }
  }
}

TEST_F(DigitalKeyboard, AModelessKeypadClosesOnOkOrWhenItLosesTheActivation) {
  QPointer<TDigitalKeyboardFrm> k = Make(3.25).release();
  k->Show();
  Driver().Type(*k->CommonEdit, "9");
  Driver().Deactivate(*k);
  Driver().ProcessEvents();
  EXPECT_TRUE(k.isNull());
  EXPECT_TRUE(delivered.empty());

  QPointer<TDigitalKeyboardFrm> ok = Make(3.25).release();
  ok->Show();
  Driver().Type(*ok->CommonEdit, "3.25");
  Driver().Press(*ok->btApply);
  Driver().ProcessEvents();
  EXPECT_TRUE(ok.isNull());
  EXPECT_EQ(std::vector<double>{3.25}, delivered);
}

// Real clicks on the keys: the press must leave the focus and the selection in the value, so a
// key over the wholly selected value replaces it.
TEST_F(DigitalKeyboard, RealClickKeypadKeysReplaceTheWhollySelectedValue) {
  struct Case {
    double value;
    std::vector<std::string> keys;
    std::string text;
    bool selected;
  };
  const Case cases[] = {
      {85, {"bt1", "btPoint", "bt5"}, "1.5", false},
      {14000, {"bt7"}, "7", false},
      {14000, {"btPoint"}, "0.", false},
      {14000, {"btBackSpace"}, "0", true},
      {1500.25, {"bt7"}, "7", false},
      {12, {"btLeft", "bt9"}, "192", false},
  };
  for (const Case& c : cases) {
    auto k = Make(c.value, 1, ukFrequency);
    k->Show();
    std::string what;
    for (const std::string& key : c.keys) {
      Driver().Click(Driver().Get(key, k.get()));
      what += key + " ";
      EXPECT_TRUE(k->CommonEdit->Focused()) << c.value << ": " << what;
    }
    EXPECT_EQ(c.text, Text(*k)) << c.value << ": " << what;
    if (c.selected) {
      EXPECT_TRUE(WhollySelected(*k)) << c.value << ": " << what;
    }
    k->Hide();
  }

  // Stimulus, Start Frequency at 85 MHz: 1 . 5 GHz Ok gives 1500 MHz.
  auto k = Make(85, 1, ukFrequency, "Start Frequency");
  RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
    for (const char* key : {"bt1", "btPoint", "bt5", "btM0", "btApply"}) Driver().Click(Driver().Get(key, &pad));
  });
  EXPECT_EQ(std::vector<double>{1500}, delivered);
}

// A '-' typed over the wholly selected value begins a new negative number, whose digits go
// behind it; after that it acts as the sign key: it negates the value typed so far.
TEST_F(DigitalKeyboard, MinusOverTheWholeValueBeginsANegativeNumber) {
  struct Case {
    double value;
    std::string typed;
    double result;
  };
  // Over the value as it opens a typed minus begins a new number, as a digit does; after that
  // it is the sign key.
  const Case cases[] = {
      {10, "-5", -5}, {-3, "-2", -2},  {0, "-5", -5},     {-16, "-18", -18},
      {10, "3-", -3}, {10, "-3-", 3},  {1.5, "-.5", -0.5}, {10, "-5--", -5},
      // The sign key turns the digits typed negative, all of them: an offset of 1 Hz typed in GHz
      // needs nine decimals.
      {10, "1.500000001-", -1.500000001}, {10, "0.0000004-", -0.0000004}, {10, "-12345.1234567-", 12345.1234567},
  };
  for (const Case& c : cases) {
    delivered.clear();
    auto k = Make(c.value);
    RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
      Driver().Type(pad, c.typed);
      Driver().Key(pad, ui::vk::Return);
    });
    EXPECT_EQ(std::vector<double>{c.result}, delivered) << c.value << " then " << c.typed;
  }
  // The on-screen sign key still negates the value shown.
  delivered.clear();
  auto k = Make(10);
  RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
    Driver().Click(*Driver().Find("btMinus", &pad));
    Driver().Click(*pad.btApply);
  });
  EXPECT_EQ(std::vector<double>{-10}, delivered);
}

// A keypad opens on every decimal of its value in the unit it opens in, up to the nine a hertz
// takes in GHz, and the sign key negates that value: an offset of 2000000003 Hz, held as the
// double nearest 2000.000003 MHz, neither opens as "2" nor turns into -2 GHz.
TEST_F(DigitalKeyboard, OpensOnEveryDecimalOfItsValueAndTheSignKeyNegatesAllOfThem) {
  struct Case {
    double value;  // MHz
    std::string text;
  };
  const Case cases[] = {{1500.25, "1.50025"}, {1000.000001, "1.000000001"}, {2000.000003, "2.000000003"},
                        {11219.927481, "11.219927481"}};
  for (const Case& c : cases) {
    delivered.clear();
    auto k = Make(c.value, 1, ukFrequency);
    std::string opened;
    RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
      opened = Text(pad);
      Driver().Click(*Driver().Find("btMinus", &pad));
      Driver().Click(*pad.btApply);
    });
    EXPECT_EQ(c.text, opened) << c.value;
    ASSERT_EQ(1u, delivered.size()) << c.value;
    // Read back from GHz, within a few last bits of the value (far below its hertz).
    EXPECT_NEAR(-c.value, delivered[0], 1e-12 * c.value) << std::setprecision(17) << c.value << " gave " << delivered[0];
  }
}

// A lone sign, left by the back key after the sign key or put on a zero, is a negative entry
// begun: the digit pressed next goes behind it wherever the caret stands, and the sign key takes
// the sign off again; Ok delivers the number without any message. By the keypad's own keys.
TEST_F(DigitalKeyboard, ALoneSignTakesTheDigitsAfterIt) {
  struct Case {
    double value;
    std::vector<std::string> keys;
    double result;
  };
  const std::vector<std::string> toLoneSign{"btMinus", "btBackSpace", "btBackSpace", "btBackSpace", "btBackSpace"};
  const auto after = [&](std::vector<std::string> more) {
    std::vector<std::string> keys = toLoneSign;
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  const Case cases[] = {
      {3.25, after({"bt5"}), -5},
      {3.25, after({"btLeft", "bt5", "bt2"}), -52},
      {3.25, after({"btPoint", "bt5"}), -0.5},
      {3.25, after({"btMinus", "bt7"}), 7},
      {0, {"btMinus", "bt5"}, -5},
      {0, {"btMinus", "btPoint", "bt5"}, -0.5},
      {0, {"btPoint", "btMinus", "bt5"}, -0.5},
      {0, {"btMinus", "btMinus", "bt5"}, 5},
      {0, {"btMinus"}, 0},
  };
  for (const Case& c : cases) {
    delivered.clear();
    Driver().Box().ClearLog();
    std::ostringstream what;
    for (const std::string& key : c.keys) what << key << ' ';
    auto k = Make(c.value);
    const int result = RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
      for (const std::string& key : c.keys) Driver().Click(Driver().Get(key, &pad));
      Driver().Click(*pad.btApply);
    });
    EXPECT_EQ(ui::mrOk, result) << c.value << ": " << what.str();
    EXPECT_EQ(std::vector<double>{c.result}, delivered) << c.value << ": " << what.str();
    if (delivered.size() == 1 && c.result == 0) {
      EXPECT_FALSE(std::signbit(delivered[0])) << "a zero reaches the caller without a sign";
    }
    EXPECT_TRUE(Driver().Box().Shown().empty()) << c.value << ": " << what.str();
  }
}

// A message box that takes the activation while it is up, as a real one does.
class TActivatingBox : public ui::ScriptedMessageBox {
 public:
  TActivatingBox() : ui::ScriptedMessageBox([](const std::string& m) { ADD_FAILURE() << m; }) {}
  void Show(const std::string& text) override {
    ui::ScriptedMessageBox::Show(text);
    QWidget box;
    box.setObjectName("Box");
    box.resize(100, 40);
    box.show();
    box.activateWindow();
    for (int i = 0; i < 50 && !box.isActiveWindow(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(box.isActiveWindow());
    box.hide();
    QCoreApplication::processEvents();
  }
};

TEST_F(DigitalKeyboard, KeypadKeepsOnErrorWithItsTextWhenModeless) {
  TActivatingBox box;
  QPointer<TDigitalKeyboardFrm> k = Make(3.25).release();
  k->Show();
  QGuiApplication::clipboard()->setText("12abc");
  Driver().Key(*k, 'V', ui::ssCtrl);
  ASSERT_EQ("12abc", Text(*k));
  Driver().Click(*k->btApply);
  Driver().ProcessEvents();
  ASSERT_FALSE(k.isNull()) << "the keypad closed with its own message";
  EXPECT_EQ("12abc", Text(*k));
  EXPECT_TRUE(k->isVisible());
  EXPECT_TRUE(delivered.empty());
  ASSERT_EQ(1u, box.Shown().size());
  EXPECT_EQ("'12abc' is not a valid floating point value", box.Shown()[0]);
  // Still in use: Escape leaves it without applying anything.
  Driver().Key(*k, ui::vk::Escape);
  Driver().ProcessEvents();
  EXPECT_TRUE(k.isNull());
  EXPECT_TRUE(delivered.empty());
}

// A wait that runs inside the keypad's modal run and goes on after Ok (the instrument connecting
// behind it): the keypad goes at once, with the value applied, and the wait box stands in its
// place over the other windows until the run returns.
TEST_F(DigitalKeyboard, KeypadClosesWhileConnectingBehindIt) {
  auto k = Make(3.25);
  bool shownInWait = true;
  bool boxInWait = false;
  std::vector<double> appliedInWait;
  Driver().OnNextModal([&](ui::Form&) {
    bool connected = false;
    QTimer::singleShot(0, [&] {
      Driver().Type(*k->CommonEdit, "7");
      Driver().Click(*k->btApply);
      shownInWait = k->isVisible();
      boxInWait = ui::WaitBox::Current() != nullptr && QApplication::activeModalWidget() == ui::WaitBox::Current();
      appliedInWait = delivered;
      connected = true;
    });
    ui::EventLoop::WaitUntil([&] { return connected; }, 10000);
  });
  EXPECT_EQ(ui::mrOk, k->ShowModal());
  EXPECT_FALSE(shownInWait) << "the keypad stayed until the wait ended";
  EXPECT_TRUE(boxInWait);
  EXPECT_EQ(ui::WaitBox::Current(), nullptr) << "the box went with the run";
  EXPECT_EQ(std::vector<double>{7}, appliedInWait);
}

// Tab and Shift+Tab leave the keys with the value: typing, Enter and Escape go on working.
TEST_F(DigitalKeyboard, ShiftTabKeepsKeysInTheValue) {
  for (const ui::ShiftState shift : {ui::ShiftState(ui::ssShift), ui::ShiftState(0)}) {
    delivered.clear();
    auto k = Make(3.25);
    RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
      Driver().Key(*pad.CommonEdit, ui::vk::Tab, shift);
      EXPECT_TRUE(WhollySelected(pad)) << "the selection stays";
      Driver().Type(*pad.CommonEdit, "8");
      Driver().Key(*pad.CommonEdit, ui::vk::Return);
    });
    EXPECT_EQ(std::vector<double>{8}, delivered) << shift;
    QPointer<TDigitalKeyboardFrm> modeless = Make(3.25).release();
    modeless->Show();
    Driver().ProcessEvents();
    Driver().Key(*modeless->CommonEdit, ui::vk::Tab, shift);
    Driver().Key(*modeless->CommonEdit, ui::vk::Escape);
    Driver().ProcessEvents();
    EXPECT_TRUE(modeless.isNull()) << "Escape after Tab closes the keypad";
  }
}

// The program's own message box on a text that is no number, closed with a click on its Ok or
// with Enter: the keypad takes the keys again at once, for the modal and the modeless keypad.
TEST_F(DigitalKeyboard, KeysAfterKeypadErrorReachTheValue) {
  ui::MessageBox* scripted = ui::MessageBox::Install(nullptr);
  struct TRestore {
    ui::MessageBox* box;
    ~TRestore() { ui::MessageBox::Install(box); }
  } restore{scripted};
  for (const bool byClick : {true, false}) {
    const auto closeBox = [this, byClick] {
      QTimer::singleShot(0, [this, byClick] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message";
        if (byClick) {
          Driver().ClickWidget(*box->button(QMessageBox::Ok));
        } else {
          // Enter once the message has the keyboard, as a person waits for it to come up.
          for (int i = 0; i < 200 && QApplication::activeWindow() != box; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
          }
          if (QApplication::activeWindow() != box) {
            ADD_FAILURE() << "the message never had the keyboard";
            box->done(QMessageBox::Ok);
            return;
          }
          qt_handleKeyEvent(box->windowHandle(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", false, 1);
          qt_handleKeyEvent(box->windowHandle(), QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r", false, 1);
        }
      });
    };
    delivered.clear();
    auto k = Make(3.25);
    RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
      // "-" over the value begins a negative number: the lone sign is no number.
      Driver().Type(*pad.CommonEdit, "-");
      closeBox();
      Driver().Click(*pad.btApply);
      Driver().ProcessEvents();
      Driver().Type(*pad.CommonEdit, "5");
      Driver().Key(*pad.CommonEdit, ui::vk::Return);
    });
    EXPECT_EQ(std::vector<double>{-5}, delivered) << byClick;

    delivered.clear();
    QPointer<TDigitalKeyboardFrm> modeless = Make(3.25).release();
    modeless->Show();
    Driver().ProcessEvents();
    Driver().Type(*modeless->CommonEdit, "-");
    closeBox();
    Driver().Click(*modeless->btApply);
    Driver().ProcessEvents();
    ASSERT_FALSE(modeless.isNull());
    Driver().Type(*modeless->CommonEdit, "6");
    Driver().Key(*modeless->CommonEdit, ui::vk::Return);
    Driver().ProcessEvents();
    EXPECT_TRUE(modeless.isNull());
    EXPECT_EQ(std::vector<double>{-6}, delivered) << byClick;
  }
}

}  // namespace

// A value off the step its row's setter rounds to is refused naming the step and the two values
// beside it that the row takes, in the unit typed and as the decimals they are: a user who reads
// "4435852409.999999 Hz" as the nearest has been told of a value that is off the step itself.
// The nearest are the exact decimal multiples (Python's decimal module).
TEST_F(DigitalKeyboard, AValueOffTheStepNamesTheStepAndTheNearestAsTheirDecimals) {
  struct Case {
    int kind, callerIndex;
    double step, low, high;
    int unitKey;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {ukTime, 1, 0.005, 0, 320, 1, "1.003",
       "1.003 ms is not a step of 0.005 ms: the nearest are 1 ms and 1.005 ms; nothing was set"},
      {ukTime, 1, 0.005, 0, 320, 3, "4312000",
       "4312000 ns is not a step of 5000 ns: the nearest are 4310000 ns and 4315000 ns; nothing was set"},
      {ukTime, 1, 0.005, 0, 320, 4, "176000000",
       "176000000 ps is not a step of 5000000 ps: the nearest are 175000000 ps and 180000000 ps; nothing was set"},
      {ukFrequency, 1, 1e-6, -14000, 14000, 0, "1.5000000005",
       "1.5000000005 GHz is not a step of 1 Hz: the nearest are 1.5 GHz and 1.500000001 GHz; nothing was set"},
      {ukFrequency, 1, 1e-6, -14000, 14000, 2, "12406643.1515",
       "12406643.1515 kHz is not a step of 0.001 kHz: the nearest are 12406643.151 kHz and 12406643.152 kHz; "
       "nothing was set"},
      {ukFrequency, 1, 1e-6, -14000, 14000, 3, "4435852409.5",
       "4435852409.5 Hz is not a step of 1 Hz: the nearest are 4435852409 Hz and 4435852410 Hz; nothing was set"},
  };
  for (const Case& c : cases) {
    delivered.clear();
    Driver().Box().ClearLog();
    auto k = Make(1, c.callerIndex, c.kind);
    k->FollowBasis(OnStep(c.step, WithinRange(c.low, c.high)));
    RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
      Driver().Type(pad, c.typed);
      Driver().Click(Driver().Get("btM" + std::to_string(c.unitKey), &pad));
      Driver().Click(*pad.btApply);
    });
    EXPECT_TRUE(delivered.empty()) << c.typed;
    ASSERT_EQ(1u, Driver().Box().Shown().size()) << c.typed;
    EXPECT_EQ(c.message, Driver().Box().Shown()[0]);
  }
}

// A bound a refusal names, typed as named, is taken: the user was told it is the highest (or the
// lowest). Bounds of time-domain rows are no decimals of a few places (a time of the sweep's
// points and span, in feet or seconds), and the message names them to twelve decimals: the
// decimals named lie a few last bits of the value outside the bound. The bounds are Python's
// of the same expressions: the time-domain start's highest at 201 points over 100 MHz to 3 GHz
// in feet (33.42445779697258 ft, named 33.424457796973), the stop's at 11 points in ns
// (3.4482758620689653 ns, named 3.448275862069), the gate's at 201 points in seconds
// (6.896551724137931e-08 s, named 0.000000068966).
// A bound below one in a unit larger than the row's own, whose decimals to twelve lie within a
// hundredth of the last of them: the stop's highest at 11 points over 100 MHz to 1110 MHz
// (9.900990099009903 ns) in seconds, to 1101 MHz (9.99000999000999 ns) in ms, and the start's
// highest at 11 points over 100 MHz to 293 MHz (24.989329923350738 ft) in miles.
// A bound named in a unit smaller than the row's own with decimals that read back within the
// slack in the unit typed, but beyond it once read in the row's unit: the start's highest at 11
// points over 100 MHz to 473 MHz (3.8687694278364613 m, named 386.87694278365 cm, read back
// 3.8687694278365004 m) in cm, the one it opens in below a metre; to 2590 MHz
// (1.4832567537736248 ft, named 17.79908111648 in) in inches; the stop's highest to 581 MHz
// (20.79002079002079 ns, named 20790.020790021 ps) in ps.
// A bound of 1e15 or more in the unit typed, named as the keypad cannot take it typed ("1E17",
// whose E is no key of it): the time-domain rows' highest while the sweep has no span, 1e5 s
// (1e14 ns), in ps.
TEST_F(DigitalKeyboard, ABoundTypedAsTheRefusalNamesItIsTaken) {
  const double startFt = (200 / (2900 * 1e6) - 1e-9) * (299792458.0 * 0.5 * 1.0) / 0.3048;
  const double stopNs = 10 / (2900 * 1e6) * 1e9;
  const double gateNs = 200 / (2900 * 1e6) * 1e9;
  const double stop1110Ns = 10 / (1010 * 1e6) * 1e9;
  const double stop1101Ns = 10 / (1001 * 1e6) * 1e9;
  const double start293Ft = (10 / (193 * 1e6) - 1e-9) * (299792458.0 * 0.5 * 1.0) / 0.3048;
  const double start473M = (10 / (373 * 1e6) - 1e-9) * (299792458.0 * 0.5 * 1.0);
  const double start2590Ft = (10 / (2490 * 1e6) - 1e-9) * (299792458.0 * 0.5 * 1.0) / 0.3048;
  const double stop581Ns = 10 / (481 * 1e6) * 1e9;
  struct Case {
    int kind, callerIndex;
    double low, high;
    int unitKey;
    const char* typed;  // beyond the bound, to be told it
  };
  const Case cases[] = {
      {ukImperialLength, 1, -startFt - 1, startFt, 1, "40"}, {ukTime, 3, -stopNs, stopNs, 3, "5"},
      {ukTime, 3, -stopNs, stopNs, 3, "-5"},                  {ukTime, 3, -gateNs, gateNs, 0, "1"},
      {ukTime, 3, -gateNs, gateNs, 0, "-1"},
      {ukTime, 3, -stop1110Ns, stop1110Ns, 0, "1"},           {ukTime, 3, -stop1110Ns, stop1110Ns, 0, "-1"},
      {ukTime, 3, -stop1101Ns, stop1101Ns, 1, "1"},           {ukImperialLength, 1, -start293Ft - 1, start293Ft, 0, "1"},
      {ukMetricLength, 0, -start473M - 1, start473M, 1, "900000"},
      {ukImperialLength, 1, -start2590Ft - 1, start2590Ft, 2, "900"},
      {ukTime, 3, -stop581Ns, stop581Ns, 4, "900000"},
      {ukTime, 3, -1e14, 1e14, 4, "1000000000000000000"},
  };
  for (const Case& c : cases) {
    const auto typeAndOk = [&](const std::string& typed) {
      Driver().Box().ClearLog();
      auto k = Make(1, c.callerIndex, c.kind);
      k->FollowBasis(WithinRange(c.low, c.high));
      RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
        Driver().Type(Edit(pad), typed);
        Driver().Click(Driver().Get("btM" + std::to_string(c.unitKey), &pad));
        Driver().Click(*pad.btApply);
      });
    };
    delivered.clear();
    typeAndOk(c.typed);
    ASSERT_EQ(1u, Driver().Box().Shown().size()) << c.typed;
    // "40 ft is above the highest, 33.424457796973 ft: nothing was set": the number after ", ".
    const std::string told = Driver().Box().Shown()[0];
    const size_t from = told.find(", ") + 2;
    const std::string bound = told.substr(from, told.find(' ', from) - from);
    typeAndOk(bound);
    EXPECT_TRUE(Driver().Box().Shown().empty()) << told << "; then: " << Driver().Box().Shown()[0];
    EXPECT_EQ(1u, delivered.size()) << bound;
    if (delivered.size() == 1) {
      EXPECT_TRUE(delivered[0] >= c.low && delivered[0] <= c.high) << bound;
    }
  }
}

// A keypad opened on a value of more than twelve decimals in its unit opens on six of them, and
// the sign key then negates those six: at a bound the negated digits lie beyond the other bound
// and are refused, elsewhere a value the row never held is set. The gate's start at its lowest
// (a client's clamp puts it there) at 11 points over 100 MHz to 3 GHz in ns, -3.4482758620689653
// (Python: -10 / 2.9e9 * 1e9), and a delay of 1.2345678901234567 ns: the sign key must give
// the value negated, to its last bits. So too where the keypad opens in a unit larger than the
// row's: the gate's start at its lowest at 401 points over 100 MHz to 381 MHz, -1423.4875444839856
// ns (Python: -400 / 281e6 * 1e9), opens in us on decimals that, read back in ns, lie beyond the
// slack of the highest.
// So too for a value far below one of its row's unit, whose last digits lie within a hundredth
// of a picounit of zero: an electrical delay of 1.2345678901234567 ps (held in ns), a
// time-domain start of 0.12345678901234567 mm (held in metres), and a coefficient of a
// calibration standard whose cell shows 1e-20 or -1.5e-15 (a row without unit): the sign key
// must give that value negated, not a rounding of it, nor a zero.
TEST_F(DigitalKeyboard, TheSignKeyNegatesAValueOfMoreThanTwelveDecimals) {
  const double bound = 10 / (2900 * 1e6) * 1e9;
  const double boundInUs = 400 / (281 * 1e6) * 1e9;
  struct Case {
    double value, low, high;
    int kind = ukTime, index = 3;
  };
  const Case cases[] = {{-bound, -bound, bound},
                        {bound, -bound, bound},
                        {1.2345678901234567, -1e9, 1e9},
                        {-boundInUs, -boundInUs, boundInUs},
                        {0.0012345678901234567, -1e9, 1e9},
                        {0.00012345678901234567, -1e3, 1e3, ukMetricLength, 0},
                        {1e-20, -HUGE_VAL, HUGE_VAL, ukNone, 0},
                        {-1.5e-15, -HUGE_VAL, HUGE_VAL, ukNone, 0}};
  for (const Case& c : cases) {
    delivered.clear();
    Driver().Box().ClearLog();
    auto k = Make(c.value, c.index, c.kind);
    k->FollowBasis(WithinRange(c.low, c.high));
    std::string opened;
    RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
      opened = Text(pad);
      Driver().Click(Driver().Get("btMinus", &pad));
      Driver().Click(*pad.btApply);
    });
    EXPECT_TRUE(Driver().Box().Shown().empty()) << opened << ": " << Driver().Box().Shown()[0];
    EXPECT_EQ(1u, delivered.size()) << opened;
    if (delivered.size() == 1) {
      EXPECT_NEAR(-c.value, delivered[0], 1e-13 * std::fabs(c.value))
          << std::setprecision(17) << c.value << " opened as " << opened << " gave " << delivered[0];
    }
  }
}

// A row without a gap is given a value next to zero as typed: zero is no edge of a gap it has.
TEST_F(DigitalKeyboard, AValueNextToZeroIsSetAsTypedWhereTheRowHasNoGap) {
  delivered.clear();
  auto k = Make(1, 3, ukTime);
  k->FollowBasis(WithinRange(-1, 1));
  RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
    Driver().Type(Edit(pad), "0.000000000000001");
    Driver().Click(*pad.btApply);
  });
  ASSERT_EQ(1u, delivered.size());
  EXPECT_EQ(1e-15, delivered[0]);
}

// A value of more than fifteen integer digits in the unit it is shown or named in, which the
// keypad writes as a whole number (it has no key for an exponent), is written with the few
// significant digits that read back as it and zeros after them: 1e23 as a one and 23 zeros,
// not 99999999999999991611392, the binary double's own expansion, whose last digits are no
// digits of the value and make a message of hundreds of them (1e300). Python: float('1' + '0' *
// 23) == 1e23, float('1' + '0' * 300) == 1e300.
TEST_F(DigitalKeyboard, AValueOfManyIntegerDigitsIsWrittenWithTheSignificantDigitsItHas) {
  // The number of significant digits of a whole number's text, its zeros at the end left out.
  const auto significant = [](std::string text) {
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    const size_t first = text.find_first_not_of('0');
    const size_t last = text.find_last_not_of('0');
    return first == std::string::npos ? size_t{0} : last - first + 1;
  };
  for (const double value : {1e23, 1e300, -1.2345678901234567e300}) {
    auto k = Make(value);
    std::string opened;
    RunModal(*k, [&](TDigitalKeyboardFrm& pad) { opened = Text(pad); });
    EXPECT_LE(significant(opened), 17u) << std::setprecision(17) << value << " opened as " << opened;
    EXPECT_NEAR(value, std::stod(opened), 1e-14 * std::fabs(value)) << opened;
  }
  // A bound named in a unit far smaller than its row's: 1e12 s in ps.
  Driver().Box().ClearLog();
  auto k = Make(1, 0, ukTime);
  k->FollowBasis(WithinRange(-1e12, 1e12));
  RunModal(*k, [&](TDigitalKeyboardFrm& pad) {
    Driver().Type(Edit(pad), "2000000000000000000000000");
    Driver().Click(Driver().Get("btM4", &pad));
    Driver().Click(*pad.btApply);
  });
  ASSERT_EQ(1u, Driver().Box().Shown().size());
  EXPECT_EQ("2000000000000000000000000 ps is above the highest, 1000000000000000000000000 ps: nothing was set",
            Driver().Box().Shown()[0]);
}
