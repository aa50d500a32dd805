/*
 * Encodes text with libqrencode and copies the modules into a QrCode, so the library's result can
 * be freed here.
 */
#include "ui/qr_code.h"

#include <qrencode.h>

QrCode make_qr_code(const std::string& text) {
  QrCode code;
  QRcode* encoded = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
  if (encoded == nullptr) return code;
  code.size = encoded->width;
  code.dark.resize(static_cast<std::size_t>(code.size) * code.size);
  // The lowest bit is the module's colour; the higher bits are flags.
  for (std::size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (encoded->data[i] & 1) != 0;
  QRcode_free(encoded);
  return code;
}
