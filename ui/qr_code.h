#pragma once
// QR codes of addresses, for the receive panel (a phone scans the address off the screen).
#include <string>
#include <vector>

struct QrCode {
  int size = 0;            // modules per side; 0 when the text could not be encoded
  std::vector<bool> dark;  // size × size, row by row from the top

  bool is_dark(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// The text as a QR code (byte mode, error correction level M, smallest version that fits).
QrCode make_qr_code(const std::string& text);
