// What the panels compute before drawing: the spectrum camera and label projection, history
// texts and grouping, the effort bar and waterfall status, the private key text, the logo and the
// receive QR code.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ui/logo.h"
#include "ui/panel_text.h"
#include "ui/qr_code.h"
#include "ui/frame_rate.h"
#include "ui/history_view.h"
#include "ui/spectrum_view.h"
#include "viz/camera.h"
#include "wallet/keys.h"

namespace {

TEST(SpectrumCamera, DragOrbitsAndWheelZoomsWithinTheirLimits) {
  float yaw = 0.8f, pitch = 0.5f, distance = 260.0f;
  orbit_camera(yaw, pitch, 10.0f, -20.0f);
  EXPECT_FLOAT_EQ(yaw, 0.9f);
  EXPECT_FLOAT_EQ(pitch, 0.7f);
  orbit_camera(yaw, pitch, 0.0f, -1000.0f);  // dragging far upward
  EXPECT_FLOAT_EQ(pitch, 1.4f);
  orbit_camera(yaw, pitch, 0.0f, 1000.0f);
  EXPECT_FLOAT_EQ(pitch, 0.05f);

  zoom_camera(distance, 2.0f);
  EXPECT_FLOAT_EQ(distance, 230.0f);
  zoom_camera(distance, 100.0f);
  EXPECT_FLOAT_EQ(distance, 80.0f);
  zoom_camera(distance, -100.0f);
  EXPECT_FLOAT_EQ(distance, 700.0f);
}

TEST(LabelProjection, MapsClipSpaceOntoTheImageAndSkipsWhatIsBehindOrFarOut) {
  const Mat4 identity = identity_matrix();
  const ScreenPoint mn{100, 50}, sz{400, 200};
  auto centre = project_to_image(identity, {0, 0, 0}, mn, sz);
  ASSERT_TRUE(centre);
  EXPECT_FLOAT_EQ(centre->x, 300);
  EXPECT_FLOAT_EQ(centre->y, 150);
  auto corner = project_to_image(identity, {-1, 1, 0}, mn, sz);  // top left of the view
  ASSERT_TRUE(corner);
  EXPECT_FLOAT_EQ(corner->x, 100);
  EXPECT_FLOAT_EQ(corner->y, 50);
  EXPECT_TRUE(project_to_image(identity, {1.29f, -1.29f, 0}, mn, sz));
  EXPECT_FALSE(project_to_image(identity, {1.31f, 0, 0}, mn, sz));

  // A real camera: a point behind it has clip w below 0.01.
  const Mat4 view = look_at({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  const Mat4 mvp = multiply(perspective(1.5f, 2.0f, 1.0f, 100.0f), view);
  EXPECT_TRUE(project_to_image(mvp, {0, 0, 0}, mn, sz));
  EXPECT_FALSE(project_to_image(mvp, {0, 0, 20}, mn, sz));
}

TEST(LabelPlacement, KeepsLabelsInsideTheImageAndApart) {
  const ScreenPoint image_min{100, 50};
  const ScreenPoint image_size{400, 300};  // x 100..500, y 50..350
  const auto apart = [](const LabelBox& a, const LabelBox& b) {
    return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
           b.y + b.height <= a.y;
  };
  // Three labels on one spot, as "0%", "-50 Hz" and "now" were in the default view.
  std::vector<LabelBox> boxes = {{200, 200, 40, 13}, {190, 202, 50, 13}, {205, 198, 30, 13}};
  std::vector<bool> placed = place_labels(boxes, image_min, image_size, 2);
  EXPECT_EQ(placed, std::vector<bool>({true, true, true}));
  EXPECT_EQ(boxes[0].y, 200);  // the first keeps its place
  EXPECT_TRUE(apart(boxes[0], boxes[1]) && apart(boxes[0], boxes[2]) && apart(boxes[1], boxes[2]));

  // Starting left of the image or below it: moved inside. At the bottom, a clash moves up.
  boxes = {{40, 100, 60, 13}, {300, 345, 60, 13}, {310, 340, 60, 13}};
  placed = place_labels(boxes, image_min, image_size, 2);
  EXPECT_EQ(placed, std::vector<bool>({true, true, true}));
  EXPECT_EQ(boxes[0].x, 102);
  EXPECT_EQ(boxes[1].y, 350 - 2 - 13);
  EXPECT_LT(boxes[2].y + boxes[2].height, boxes[1].y);

  // Wider than the image: not drawn at all rather than cut.
  boxes = {{100, 100, 500, 13}};
  EXPECT_EQ(place_labels(boxes, image_min, image_size, 2), std::vector<bool>({false}));
}

// Piles of labels as a turned or zoomed camera makes them, round a reserved corner box as the
// waterfall's status line is: whatever is drawn lies inside the image, clear of every other box.
TEST(LabelPlacement, NoPileOfLabelsEverOverlapsOrLeavesTheImage) {
  const ScreenPoint image_min{176, 363};
  const ScreenPoint image_size{1096, 420};
  const float gap = 2;
  const auto clear = [gap](const LabelBox& a, const LabelBox& b) {
    return a.x + a.width + gap <= b.x || b.x + b.width + gap <= a.x ||
           a.y + a.height + gap <= b.y || b.y + b.height + gap <= a.y;
  };
  std::mt19937 random(31);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int round = 0; round < 500; ++round) {
    // Ten labels of the axes' widths round one spot anywhere on (or just off) the image.
    const float cx = image_min.x - 40 + unit(random) * (image_size.x + 80);
    const float cy = image_min.y - 20 + unit(random) * (image_size.y + 40);
    const float spread = round % 2 == 0 ? 6.0f : 80.0f;
    std::vector<LabelBox> boxes{{image_min.x + 4, image_min.y + 3, 380, 34}};  // the corner
    for (float width : {42.0f, 28.0f, 49.0f, 266.0f, 14.0f, 21.0f, 28.0f, 168.0f, 21.0f, 196.0f})
      boxes.push_back(
          {cx + (unit(random) - 0.5f) * spread, cy + (unit(random) - 0.5f) * spread, width, 13});
    const std::vector<LabelBox> asked = boxes;
    const std::vector<bool> placed = place_labels(boxes, image_min, image_size, gap);
    ASSERT_TRUE(placed[0]);
    EXPECT_EQ(boxes[0].x, asked[0].x);  // the corner keeps its place
    EXPECT_EQ(boxes[0].y, asked[0].y);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (!placed[i]) continue;
      SCOPED_TRACE("round " + std::to_string(round) + ", label " + std::to_string(i));
      EXPECT_GE(boxes[i].x, image_min.x);
      EXPECT_GE(boxes[i].y, image_min.y);
      EXPECT_LE(boxes[i].x + boxes[i].width, image_min.x + image_size.x);
      EXPECT_LE(boxes[i].y + boxes[i].height, image_min.y + image_size.y);
      for (std::size_t j = 0; j < i; ++j) {
        if (placed[j]) {
          EXPECT_TRUE(clear(boxes[i], boxes[j])) << "with label " << j;
        }
      }
    }
  }
}

TEST(FrameRate, NewFigureOncePerSecondOfFrameTime) {
  FrameRateMeter meter;
  // 24 frames of 1/24 s: nothing until the second is full, then 24 per second.
  for (int i = 1; i < 24; ++i) EXPECT_FALSE(count_frame(meter, 1.0 / 24)) << i;
  EXPECT_EQ(meter.rate, 0.0);
  EXPECT_TRUE(count_frame(meter, 1.0 / 24 + 1e-9));
  EXPECT_NEAR(meter.rate, 24.0, 1e-6);
  // A stall (the frame time is capped at 0.25 s) and faster frames: counted, not averaged away.
  for (int i = 0; i < 4; ++i) count_frame(meter, 0.25);
  EXPECT_NEAR(meter.rate, 4.0, 1e-6);
  // A clock that went back adds a frame, no time.
  EXPECT_FALSE(count_frame(meter, -5.0));
  EXPECT_EQ(meter.frames, 1);
  EXPECT_EQ(meter.seconds, 0.0);
}

TEST(HistoryText, LocalTimeWithoutFractionAndSignedAmounts) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(history_time_text(0), "01/01 00:00");
  EXPECT_EQ(history_time_text(1700000000.9), "14/11 22:13");
  setenv("TZ", "Asia/Kolkata", 1);  // +05:30, no daylight saving
  tzset();
  EXPECT_EQ(history_time_text(1700000000), "15/11 03:43");
  unsetenv("TZ");
  tzset();
  // A node's times that no calendar has: the conversion to time_t would be undefined.
  for (double nonsense : {std::nan(""), 1e300, -1e300, HUGE_VAL, -HUGE_VAL, 1e19}) {
    EXPECT_EQ(history_time_text(nonsense), "--/-- --:--") << nonsense;
  }

  EXPECT_EQ(history_amount_text(0), "+0.0000");
  EXPECT_EQ(history_amount_text(10.01), "+10.0100");
  EXPECT_EQ(history_amount_text(-2.01), "-2.0100");
}

TEST(EffortBar, SaysWhatItMeasuresAndTheBarIsClampedToAWholeBar) {
  struct Case {
    double effort;
    const char* text;
    double fraction;
  };
  for (const Case& c : {Case{0.5, "effort 50% of expected attempts", 0.5},
                        Case{3.2, "effort 320% of expected attempts", 1.0},
                        Case{-1, "effort 0% of expected attempts", 0.0},
                        Case{NAN, "effort 0% of expected attempts", 0.0},
                        Case{1e300, "effort 1000000% of expected attempts", 1.0}}) {
    SCOPED_TRACE(c.effort);
    EXPECT_EQ(effort_overlay_text(c.effort), c.text);
    EXPECT_DOUBLE_EQ(effort_fraction(c.effort), c.fraction);
  }
}

TEST(WaterfallStatus, WaitsBeforeWorkAndMarksTheHitOfAStoppedRun) {
  struct Case {
    bool running;
    bool has_work;
    const char* status;
    const char* heading;
  };
  for (const Case& c :
       {Case{false, false, "Waiting for work: Start Mining shows the candidate hit here.",
             "Candidate hit:"},
        Case{true, false, "Waiting for the first job from the node...", "Current candidate hit:"},
        Case{true, true, "", "Current candidate hit:"},
        Case{false, true, "Mining stopped: the last run's hit (block #42)",
             "Last run's candidate hit (stopped):"}}) {
    SCOPED_TRACE(std::string(c.running ? "running" : "stopped") + (c.has_work ? ", work" : ""));
    EXPECT_EQ(waterfall_status_text(c.running, c.has_work, 42), c.status);
    EXPECT_EQ(candidate_hit_heading(c.running, c.has_work), c.heading);
  }
}

TEST(PrivateKey, ShownAsTheRawKeyInHexOrNothing) {
  std::shared_ptr<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  ASSERT_TRUE(key);
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  ASSERT_EQ(EVP_PKEY_get_raw_private_key(key.get(), raw, &length), 1);
  Wallet wallet{key, "", ""};
  EXPECT_EQ(private_key_hex_of(wallet), to_hex(raw, sizeof raw));
  EXPECT_EQ(private_key_hex_of(Wallet{}), "");

  // A public-only key cannot give a private half.
  unsigned char pub[32];
  length = sizeof pub;
  ASSERT_EQ(EVP_PKEY_get_raw_public_key(key.get(), pub, &length), 1);
  std::shared_ptr<EVP_PKEY> public_only(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub, sizeof pub), EVP_PKEY_free);
  EXPECT_EQ(private_key_hex_of(Wallet{public_only, "", ""}), "");
}

TEST(Logo, IsA127By160PictureWithAShapeOnATransparentField) {
  const auto& pixels = kordan_logo::rgba();
  EXPECT_EQ(pixels.size(), 81280u);
  auto alpha_at = [&pixels](int x, int y) { return pixels[(y * 127 + x) * 4 + 3]; };
  EXPECT_EQ(alpha_at(0, 0), 0);  // corners outside the shield
  EXPECT_EQ(alpha_at(126, 159), 0);
  EXPECT_EQ(alpha_at(63, 50), 255);  // inside it
  // The letter stands out from the body: bright blue on the stem, dark beside it.
  const auto* stem = &pixels[(60 * 127 + 40) * 4];
  const auto* body = &pixels[(60 * 127 + 20) * 4];
  EXPECT_GT(stem[2], 200);
  EXPECT_LT(body[2], 80);
}

// The icons are the same drawing at other resolutions: the shield fills the square's height, the
// letter and the body sit where they sit in the 127 × 160 picture, the sides beside the shield
// are transparent.
TEST(Logo, SquareIconsAreTheSamePictureAtEverySize) {
  for (int size : {16, 48, 64, 128, 256}) {
    const std::vector<std::uint8_t> pixels = kordan_logo::rgba_square(size);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size * size * 4)) << size;
    const float scale = size / 160.0f, left = (size / scale - 127) / 2;
    auto at = [&](float x, float y) {
      const int px = static_cast<int>((x + left) * scale), py = static_cast<int>(y * scale);
      return &pixels[(static_cast<std::size_t>(py) * size + px) * 4];
    };
    EXPECT_EQ(pixels[3], 0) << size;  // the top left corner, outside the shield
    EXPECT_EQ(pixels[(static_cast<std::size_t>(size) * size / 2) * 4 + 3], 0) << size;  // left side
    EXPECT_EQ(at(63, 50)[3], 255) << size;
    EXPECT_GT(at(40, 60)[2], 200) << size;  // the letter's stem
    EXPECT_LT(at(20, 60)[2], 80) << size;   // the body beside it
  }
  EXPECT_THROW(kordan_logo::rgba_square(0), std::invalid_argument);
  EXPECT_THROW(kordan_logo::rgba_square(kordan_logo::kMaxSquareSize + 1), std::invalid_argument);
}

TEST(ReceiveQr, EncodesAnAddressWithTheThreeFinderPatterns) {
  const QrCode code = make_qr_code("KRD" + std::string(40, 'a'));
  // 43 bytes at level M need version 4 (version 3 holds 32): 33 modules a side.
  ASSERT_EQ(code.size, 33);
  ASSERT_EQ(code.dark.size(), 33u * 33u);
  // Finder pattern: a dark 7×7 ring, a light ring inside, a dark 3×3 centre.
  auto finder_at = [&code](int ox, int oy) {
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
        const bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
        if (code.is_dark(ox + x, oy + y) != (ring || centre)) return false;
      }
    return true;
  };
  EXPECT_TRUE(finder_at(0, 0));
  EXPECT_TRUE(finder_at(26, 0));
  EXPECT_TRUE(finder_at(0, 26));
  EXPECT_FALSE(finder_at(26, 26));
  EXPECT_NE(make_qr_code("KRD" + std::string(40, 'b')).dark, code.dark);
}

HistoryRecord mined(std::int64_t block, double time) {
  return {{time, "Mined block #" + std::to_string(block), "", 10}, "mined", "", block};
}
HistoryRecord sent(std::int64_t block, double time, double amount) {
  return {
      {time, "Sent", "to KRDbbbbbbbbbbb...", -amount}, "sent", "KRD" + std::string(40, 'b'), block};
}
HistoryRecord received(std::int64_t block, double time, double amount) {
  return {{time, "Received", "from KRDcccccccccc...", amount},
          "received",
          "KRD" + std::string(40, 'c'),
          block};
}

TEST(HistoryLines, RunsOfMinedBlocksAreOneLineAndTransfersStandAlone) {
  struct Case {
    const char* name;
    std::vector<HistoryRecord> records;
    std::vector<HistoryRow> lines;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one block keeps its own line", {mined(7, 70)}, {{70, "Mined block #7", "", 10}}},
      {"a send between two runs",
       {mined(40, 400), mined(39, 390), mined(38, 380), sent(37, 370, 2.5), mined(36, 360),
        mined(35, 350)},
       {{400, "Mined 3 blocks", "#38 to #40", 30},
        {370, "Sent", "to KRDbbbbbbbbbbb...", -2.5},
        {360, "Mined 2 blocks", "#35 to #36", 20}}},
      {"a block that paid and sent: both rows, then the run",
       {received(9, 90, 1.5), sent(9, 90, 1), mined(8, 80), mined(7, 70)},
       {{90, "Received", "from KRDcccccccccc...", 1.5},
        {90, "Sent", "to KRDbbbbbbbbbbb...", -1},
        {80, "Mined 2 blocks", "#7 to #8", 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grouped_history(c.records), c.lines);
  }
  // 37 blocks of one poll: one line, and the send after them is the second line.
  std::vector<HistoryRecord> many;
  for (int block = 100; block > 63; --block) many.push_back(mined(block, block));
  many.push_back(sent(63, 63, 4));
  const std::vector<HistoryRow> lines = grouped_history(many);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (HistoryRow{100, "Mined 37 blocks", "#64 to #100", 370}));
  EXPECT_EQ(lines[1].label, "Sent");
}

TEST(HistoryLines, ThePollsAddUpToTheWholeHistoryWithTheNodeRightAboutWhatItNames) {
  struct Case {
    const char* name;
    std::vector<HistoryRecord> known;
    std::vector<HistoryRecord> fresh;
    std::size_t limit;
    std::vector<HistoryRecord> merged;
  };
  const std::vector<Case> cases = {
      {"first poll", {}, {mined(3, 3), sent(2, 2, 1)}, 10, {mined(3, 3), sent(2, 2, 1)}},
      {"the send fell out of the node's window: kept",
       {mined(3, 3), sent(2, 2, 1), mined(1, 1)},
       {mined(5, 5), mined(4, 4), mined(3, 3)},
       10,
       {mined(5, 5), mined(4, 4), mined(3, 3), sent(2, 2, 1), mined(1, 1)}},
      {"the window cut the oldest block's rows: the known ones come back once",
       {received(4, 4, 2), sent(4, 4, 1), mined(3, 3)},
       {mined(5, 5), received(4, 4, 2)},
       10,
       {mined(5, 5), received(4, 4, 2), sent(4, 4, 1), mined(3, 3)}},
      {"a block the node no longer names is gone",
       {mined(6, 6), mined(5, 5), mined(4, 4)},
       {received(7, 7, 3), mined(5, 5)},
       10,
       {received(7, 7, 3), mined(5, 5), mined(4, 4)}},
      {"nothing at the node: nothing kept", {mined(2, 2)}, {}, 10, {}},
      {"at most the limit, newest first",
       {mined(3, 3), mined(2, 2), mined(1, 1)},
       {mined(5, 5), mined(4, 4)},
       3,
       {mined(5, 5), mined(4, 4), mined(3, 3)}},
  };
  const auto same = [](const std::vector<HistoryRecord>& a, const std::vector<HistoryRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i].row == b[i].row && a[i].direction == b[i].direction &&
            a[i].counterparty == b[i].counterparty && a[i].block == b[i].block))
        return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<HistoryRecord> merged = merge_history(c.known, c.fresh, c.limit);
    EXPECT_TRUE(same(merged, c.merged)) << "got " << grouped_history(merged).size() << " lines";
  }
}

}  // namespace
