// Command line of kordan-devnet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "devnet/money.h"

struct FundEntry {
  std::string address;
  Units amount = 0;
};

struct FaultSetting {
  std::string name;
  std::string path;  // empty: every node endpoint
};

struct DevnetOptions {
  std::string listen_host = "127.0.0.1";
  int listen_port = 0;    // 0: the system picks a free port
  std::string state_dir;  // empty: the default folder (default_state_dir)
  // Solo: the difficulty the chain starts at, then retargeted toward block_seconds per block;
  // with --difficulty it stays fixed. Pool: the share difficulty, always fixed.
  int64_t difficulty = 20000;
  bool retarget = true;            // false once --difficulty is given
  double block_seconds = 10;       // solo: the block interval retargeting aims at
  std::string pool_address;        // empty: solo node
  int64_t shares_per_block = 4;    // pool: every Nth accepted share closes a block
  std::vector<std::string> peers;  // advertised in /status
  double block_interval = 30;      // seconds without a block before one is made anyway; 0: never
  int64_t dataset_cycle = 1;
  std::vector<FundEntry> funds;      // genesis allocations of a new chain
  std::vector<FaultSetting> faults;  // switched on from the start
  double stall_seconds = 8;          // how long the "stall" fault holds an answer back
  bool help = false;                 // --help or -h: print kDevnetUsage and exit
  bool version = false;              // --version: print the version line and exit
};

// Parses argv without the program name. --help, -h and --version are never option values, wherever
// they stand: they set `help` or `version` and the rest is not checked. Throws
// std::invalid_argument with a message for the user.
DevnetOptions parse_devnet_options(const std::vector<std::string>& argv);

// $HOME/.kordanchain/devnet, or ./kordan-devnet-state when HOME is not set.
std::string default_state_dir();

extern const char* const kDevnetUsage;
