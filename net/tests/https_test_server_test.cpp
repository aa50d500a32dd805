// The test server itself: every test that talks to a node relies on it stopping.
#include "net/tests/https_test_server.h"

#include <gtest/gtest.h>

namespace {

// A test may end (or fail) a moment after starting its server. Destroying the server before
// its loop had begun used to wait forever; this program then runs into its time limit.
TEST(HttpsTestServer, StopsWhenDestroyedRightAfterStart) {
  test_tls::TestCa ca = test_tls::make_test_ca("Kordan test server CA");
  for (int round = 0; round < 50; ++round) {
    test_tls::HttpsTestServer server(test_tls::issue_server_identity(ca));
    server.start();
    EXPECT_TRUE(server.http.is_running()) << round;
  }
}

}  // namespace
