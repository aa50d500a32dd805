// What the panels compute before drawing: the spectrum camera and label projection, history
// texts, the effort bar, the private key text, the logo and the receive QR code.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ui/logo.h"
#include "ui/panel_text.h"
#include "ui/qr_code.h"
#include "ui/frame_rate.h"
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

TEST(EffortBar, ClampedToAWholeBar) {
  EXPECT_EQ(effort_overlay_text(0.5), "50%");
  EXPECT_EQ(effort_overlay_text(3.2), "100%");
  EXPECT_EQ(effort_overlay_text(-1), "0%");
  EXPECT_DOUBLE_EQ(effort_fraction(1.7), 1.0);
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

}  // namespace
