#pragma once
// The candidate hit the waterfall follows. The miner has a record of the same seven fields;
// viz keeps its own so that it needs nothing but the GL table, and waterfall_hit_from copies
// any record with these field names.
#include <string>

struct WaterfallHit {
  std::string source_name;  // copied, not drawn
  std::string top_hit_id;   // only its length is used: it sets the ripple phase
  double freq_mhz = 0;      // centre frequency, shown in the frequency axis title
  double drift_rate = 0;    // Hz per second: the slope of the ridge across the rows
  double snr = 0;           // strength over the noise: the ridge's height and sharpness
  double ra = 0;            // copied, not drawn
  double dec = 0;           // copied, not drawn
};

template <typename Hit>
WaterfallHit waterfall_hit_from(const Hit& hit) {
  return WaterfallHit{hit.source_name, hit.top_hit_id, hit.freq_mhz, hit.drift_rate,
                      hit.snr,         hit.ra,         hit.dec};
}
