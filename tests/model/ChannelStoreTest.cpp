// TChannelStore: four in-memory channel states.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ChannelFakes.h"
#include "base/CustomIniFile.h"
#include "model/ChannelStore.h"
#include "model/IChannelView.h"
#include "model/Range.h"

namespace {

// A channel window reduced to what the store sees: it writes its channel into section +
// "Range", one view key and, for save types 2 and 3, a stand-in for the point data; it reads
// them back with the same rules, and counts redraws.
class View : public IChannelView {
 public:
  // With no range, the view saves and loads only its own keys in the section, which is enough for
  // every test except the last.
  explicit View(TRange* range = nullptr) : range_(range) {}

  // Throwing before any write lets the store tests check that a save which fails leaves the slot
  // as it was and fires no OnChange.
  void SaveToIni(TCustomIniFile& ini, const std::string& section, int saveType) override {
    if (failSave) throw std::runtime_error("write failed");
    if (range_) range_->SaveState(ini, section + "Range");
    ini.WriteString(section, "MeasCaption", caption);
    // Whether RangeData comes back on load, recorded in hadData, shows which save type the
    // recalled state was stored with.
    if (saveType == 2 || saveType == 3) ini.WriteString(section, "RangeData", "00");
    // A non-empty extraKey plants a key in one stored state only, so a later store into the same
    // slot can be seen to replace the section rather than add to it.
    if (!extraKey.empty()) ini.WriteString(section, extraKey, "1");
  }
  // Each call records the save type it was given, so a test can see that Recall hands back the
  // type used at Store, once per recall.
  void LoadFromIni(TCustomIniFile& ini, const std::string& section, int saveType) override {
    loads.push_back(saveType);
    if (range_) range_->LoadState(ini, section + "Range");
    caption = ini.ReadString(section, "MeasCaption", "");
    hadData = ini.ValueExists(section, "RangeData");
    std::vector<std::string> names;
    // Every key name in the section is kept, so a test can compare the whole key list, including
    // the SaveType key the store writes itself.
    ini.ReadSection(section, names);
    keys = names;
  }
  // Counted so that tests can tell a recall that loaded, which redraws once, from one that found
  // an empty slot.
  void RequestRedraw() override { ++redraws; }

  // A non-empty default lets a test clear the target's caption and then see the recalled one
  // arrive.
  std::string caption = "A";
  std::string extraKey;
  bool failSave = false;
  std::vector<int> loads;
  std::vector<std::string> keys;
  bool hadData = false;
  int redraws = 0;

 private:
  TRange* range_;
};

// The handler captures this, so a Store must stay where it was built; each test keeps it as a
// local. The handler also checks that every change names the store itself as sender.
struct Store {
  TChannelStore store;
  int changes = 0;
  Store() {
    store.OnChange = [this](TChannelStore* sender) {
      EXPECT_EQ(sender, &store);
      ++changes;
    };
  }
};

// A fresh store has all four slots empty and no change handler set.
TEST(ChannelStore, EmptyAfterConstruction) {
  TChannelStore store;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(store.IsSlotUsed(i));
  EXPECT_FALSE(store.OnChange);
}

TEST(ChannelStore, RecallOfAnEmptySlotDoesNothing) {
  Store s;
  View view;
  s.store.Recall(2, view);
  EXPECT_TRUE(view.loads.empty());
  EXPECT_EQ(view.redraws, 0);
  EXPECT_EQ(s.changes, 0);
}

TEST(ChannelStore, StoreAndRecall) {
  Store s;
  View source;
  source.caption = "first";
  // Store with save type 3 fires OnChange once; the recalls that follow fire nothing and leave the
  // slot filled.
  s.store.Store(1, source, 3);
  EXPECT_EQ(s.changes, 1);
  EXPECT_TRUE(s.store.IsSlotUsed(1));
  EXPECT_FALSE(s.store.IsSlotUsed(0));
  View target;
  target.caption = "";
  s.store.Recall(1, target);
  EXPECT_EQ(target.loads, (std::vector<int>{3}));
  EXPECT_EQ(target.caption, "first");
  EXPECT_TRUE(target.hadData);
  EXPECT_EQ(target.redraws, 1);
  EXPECT_EQ(s.changes, 1);  // a recall fires nothing
  // Recalling again gives the same: the slot is kept.
  s.store.Recall(1, target);
  EXPECT_EQ(target.loads, (std::vector<int>{3, 3}));
}

TEST(ChannelStore, SlotsAreLimited) {
  Store s;
  View a;
  a.caption = "seven";
  // Store and Recall clamp the index into 0 ... 3: 7 lands in slot 3 and -4 in slot 0, so
  // Recall(-1) reads "minus" and Recall(99) reads "seven".
  s.store.Store(7, a, 0);
  EXPECT_TRUE(s.store.IsSlotUsed(3));
  View b;
  b.caption = "minus";
  s.store.Store(-4, b, 0);
  EXPECT_TRUE(s.store.IsSlotUsed(0));
  View target;
  s.store.Recall(-1, target);
  EXPECT_EQ(target.caption, "minus");
  s.store.Recall(99, target);
  EXPECT_EQ(target.caption, "seven");
  // Mend: an index outside 0 ... 3 is no slot at all.
  for (int i : {-1, 4, 7, -2147483647 - 1, 2147483647}) EXPECT_FALSE(s.store.IsSlotUsed(i)) << i;
}

TEST(ChannelStore, StoringAgainKeepsOnlyTheNewState) {
  Store s;
  View first;
  first.extraKey = "OnlyInTheFirst";
  s.store.Store(2, first, 2);
  View second;
  second.caption = "second";
  // The second state, with save type 0, is stored over the first in slot 2.
  s.store.Store(2, second, 0);
  View target;
  s.store.Recall(2, target);
  EXPECT_EQ(target.caption, "second");
  // Stored with save type 0: recalled without point data, whatever the first state held.
  EXPECT_EQ(target.loads, (std::vector<int>{0}));
  EXPECT_FALSE(target.hadData);
  // Exactly these two keys come back: neither the first state's extra key nor its RangeData
  // survives, and the SaveType key comes before the view's own.
  EXPECT_EQ(target.keys, (std::vector<std::string>{"SaveType", "MeasCaption"}));
}

TEST(ChannelStore, FailedStoreKeepsTheSlot) {
  Store s;
  View good;
  good.caption = "kept";
  s.store.Store(0, good, 1);
  View bad;
  bad.failSave = true;
  // A throwing save into a used slot keeps the old state, and one into an empty slot leaves it
  // empty; neither counts as a change.
  EXPECT_THROW(s.store.Store(0, bad, 1), std::runtime_error);
  EXPECT_THROW(s.store.Store(3, bad, 1), std::runtime_error);
  EXPECT_FALSE(s.store.IsSlotUsed(3));
  EXPECT_EQ(s.changes, 1);
  View target;
  s.store.Recall(0, target);
  EXPECT_EQ(target.caption, "kept");
}

TEST(ChannelStore, ClearEmptiesEverySlot) {
  Store s;
  View v;
  for (int i = 0; i < 4; ++i) s.store.Store(i, v, 0);
  EXPECT_EQ(s.changes, 4);
  // Clear fires OnChange once for all four slots, taking the count from 4 to 5, and a recall
  // afterwards loads nothing.
  s.store.Clear();
  EXPECT_EQ(s.changes, 5);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(s.store.IsSlotUsed(i));
  View target;
  s.store.Recall(0, target);
  EXPECT_TRUE(target.loads.empty());
  EXPECT_EQ(target.redraws, 0);
}

// The whole road with a channel: its settings come back as they were stored.
TEST(ChannelStore, RecallRestoresTheChannel) {
  // Declared before the range, so the services are built first and destroyed last, around the
  // range's whole life.
  fakes::ChannelServices services;
  TRange range(nullptr);
  View view(&range);
  range.NPoints = 11;
  range.MinFrequency = 1000;
  range.MaxFrequency = 2000;
  range.AverageFactor = 4;
  range.ZConvValue[1] = 60;
  // Rebuilt after the fields are set directly, so the stored state holds 11 points starting at
  // 1000.
  range.RebuildPoints();
  TChannelStore store;
  store.Store(0, view, 0);
  range.NPoints = 401;
  range.MinFrequency = 85;
  range.AverageFactor = 10;
  range.ZConvValue[1] = 50;
  // The range is moved to other settings before the recall, so the checks below pass only if the
  // load restored the stored ones.
  range.RebuildPoints();
  store.Recall(0, view);
  // The count and the first point's frequency show that the point list follows the restored
  // settings.
  EXPECT_EQ(range.GetCount(), 11);
  EXPECT_EQ(range.GetPointFrequency(0), 1000);
  EXPECT_EQ(range.AverageFactor, 4);
  EXPECT_EQ(range.ZConvValue[1], 60);
}

}  // namespace
