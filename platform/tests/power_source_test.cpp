/*
 * Builds small trees of power-supply folders under the temporary directory and checks whether the
 * platform code answers mains or battery for each. A table of layouts goes through
 * power_source_in() with the folder passed directly; a second test reaches the same folder through
 * power_source() and its environment variable. The fixture empties the folder before each layout,
 * so that no supply of one case is seen in the next.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/power_source.h"

namespace {

namespace fs = std::filesystem;
using platform::PowerSource;

// One supply folder: its name and its attribute files. An attribute whose text is kFolder is
// made a folder instead, so that reading it fails (even for root, unlike a mode of 000).
struct Supply {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
};
const std::string kFolder = "<folder>";

// One row of the table. The text in what is printed when the row fails, since all rows share one
// test.
struct LayoutCase {
  const char* what;
  std::vector<Supply> supplies;
  PowerSource expected;
};

// The text goes into the online file as given: callers choose the line end, or pass kFolder to
// make it unreadable.
Supply mains(const std::string& online) {
  return {"AC", {{"type", "Mains\n"}, {"online", online}}};
}
// This battery is always present; the empty bay in the table is therefore spelled out by hand.
Supply battery(const std::string& status) {
  return {"BAT0", {{"type", "Battery\n"}, {"present", "1\n"}, {"status", status}}};
}

class PowerSupplyFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("kordan_power_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void lay_out(const std::vector<Supply>& supplies) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const Supply& supply : supplies) {
      fs::create_directories(dir_ / supply.name);
      for (const auto& [name, text] : supply.attributes) {
        if (text == kFolder) {
          fs::create_directories(dir_ / supply.name / name);
        } else {
          // The temporary stream is closed at the end of this statement, so the text is in the
          // file before anything reads it.
          std::ofstream(dir_ / supply.name / name) << text;
        }
      }
    }
  }

  fs::path dir_;
};

TEST_F(PowerSupplyFolder, LayoutsReadAsTheMachineIsPowered) {
  // Each row that expects battery has a present battery with a readable type and status, and no
  // supply whose online file reads 1.
  const LayoutCase cases[] = {
      {"no supplies (a desktop, a container)", {}, PowerSource::mains},
      {"mains only, online", {mains("1\n")}, PowerSource::mains},
      {"mains only, offline: no battery to run on", {mains("0\n")}, PowerSource::mains},
      {"battery discharging, no mains supply", {battery("Discharging\n")}, PowerSource::battery},
      {"battery discharging, mains offline",
       {mains("0\n"), battery("Discharging\n")},
       PowerSource::battery},
      {"battery charging", {mains("1\n"), battery("Charging\n")}, PowerSource::mains},
      {"battery full", {mains("1\n"), battery("Full\n")}, PowerSource::mains},
      {"battery not charging on mains",
       {mains("1\n"), battery("Not charging\n")},
       PowerSource::mains},
      // Firmware often reports a full battery as "Full" for a while after the plug is pulled.
      {"mains offline, battery still says full",
       {mains("0\n"), battery("Full\n")},
       PowerSource::battery},
      {"mains online wins over a discharging battery",
       {mains("1\n"), battery("Discharging\n")},
       PowerSource::mains},
      {"a USB-C charger online is external power",
       {{"ucsi", {{"type", "USB\n"}, {"online", "1\n"}}}, mains("0\n"), battery("Discharging\n")},
       PowerSource::mains},
      {"no line end", {mains("0"), battery("Discharging")}, PowerSource::battery},
      {"an empty battery bay",
       {{"BAT1", {{"type", "Battery\n"}, {"present", "0\n"}, {"status", "Discharging\n"}}}},
       PowerSource::mains},
      {"unreadable battery status", {battery(kFolder)}, PowerSource::mains},
      {"unreadable battery type",
       {{"BAT0", {{"type", kFolder}, {"status", "Discharging\n"}}}},
       PowerSource::mains},
      {"unreadable mains online, battery discharging",
       {mains(kFolder), battery("Discharging\n")},
       PowerSource::battery},
      {"a supply without a type file",
       {{"odd", {{"online", "0\n"}}}, battery("Charging\n")},
       PowerSource::mains},
      {"other supply types say nothing",
       {{"hidpp_battery_0", {{"type", "Wireless\n"}, {"online", "0\n"}}}},
       PowerSource::mains},
  };
  for (const LayoutCase& c : cases) {
    lay_out(c.supplies);
    // EXPECT lets the remaining layouts run after one has failed.
    EXPECT_EQ(platform::power_source_in(dir_.string()), c.expected) << c.what;
  }
}

TEST_F(PowerSupplyFolder, MissingFolderIsMainsAndTheVariableNamesTheFolder) {
  EXPECT_EQ(platform::power_source_in((dir_ / "missing").string()), PowerSource::mains);

  // This layout must answer battery, unlike a missing folder, so the result shows that the
  // variable was followed.
  lay_out({mains("0\n"), battery("Discharging\n")});
  ::setenv(platform::kPowerSupplyDirVariable, dir_.c_str(), 1);
  EXPECT_EQ(platform::power_source(), PowerSource::battery);
  // The variable stays the same while the files change, so an answer remembered from the first
  // call would fail here.
  lay_out({mains("1\n"), battery("Charging\n")});
  EXPECT_EQ(platform::power_source(), PowerSource::mains);
  ::unsetenv(platform::kPowerSupplyDirVariable);
}

}  // namespace
