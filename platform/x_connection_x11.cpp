#include "platform/x_connection_x11.h"

#include <X11/Xlibint.h>  // last: it defines min and max
#include <strings.h>

namespace platform {

void wipe_x_request_buffer(void* display) {
  auto* connection = static_cast<Display*>(display);
  XFlush(connection);
  if (connection->bufptr == connection->buffer)  // everything sent
    explicit_bzero(connection->buffer,
                   static_cast<unsigned long>(connection->bufmax - connection->buffer));
}

bool x_connection_owns_clipboard(void* display) {
  auto* connection = static_cast<Display*>(display);
  const Atom selection = XInternAtom(connection, "CLIPBOARD", False);
  const ::Window owner = XGetSelectionOwner(connection, selection);
  // Every resource a connection makes carries the connection's base in the bits outside the mask.
  return owner != None && (owner & ~connection->resource_mask) == connection->resource_base;
}

}  // namespace platform
