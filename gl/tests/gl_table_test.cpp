/*
 * Checks the table loader, the two pointer lists and the context query without a display or a
 * driver. A FakeDriver serves as the lookup: it hands out a distinct address for each name and
 * notes the order of the requests, and the tests compare both with what load left in the pointers.
 * Those pointers, the loaded flag and the installed query are process-wide and outlive a test, so
 * each test does its own load or installs its own query before it looks at the result.
 */
#include "gl/gl11.h"
#include "gl/gl3.h"
#include "gl/gl_context.h"
#include "gl/table_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Written out apart from gl3_entries(), so a row dropped, added or moved there makes the
// comparisons with asked fail.
const std::vector<std::string> kTableOrder = {"glGenVertexArrays",
                                              "glBindVertexArray",
                                              "glDeleteVertexArrays",
                                              "glGenBuffers",
                                              "glBindBuffer",
                                              "glBufferData",
                                              "glBufferSubData",
                                              "glDeleteBuffers",
                                              "glCreateShader",
                                              "glShaderSource",
                                              "glCompileShader",
                                              "glGetShaderiv",
                                              "glGetShaderInfoLog",
                                              "glDeleteShader",
                                              "glCreateProgram",
                                              "glAttachShader",
                                              "glLinkProgram",
                                              "glGetProgramiv",
                                              "glGetProgramInfoLog",
                                              "glUseProgram",
                                              "glDeleteProgram",
                                              "glDetachShader",
                                              "glGetUniformLocation",
                                              "glUniformMatrix4fv",
                                              "glUniform1f",
                                              "glUniform3f",
                                              "glUniform4f",
                                              "glVertexAttribPointer",
                                              "glEnableVertexAttribArray",
                                              "glGenFramebuffers",
                                              "glBindFramebuffer",
                                              "glFramebufferTexture2D",
                                              "glCheckFramebufferStatus",
                                              "glDeleteFramebuffers",
                                              "glGenRenderbuffers",
                                              "glBindRenderbuffer",
                                              "glRenderbufferStorage",
                                              "glFramebufferRenderbuffer",
                                              "glDeleteRenderbuffers"};

// A driver stand-in: every name gets its own non-null address (never called), except the
// names listed as absent. It records the order in which names were asked for.
struct FakeDriver {
  // May be changed between loads, since lookup reads it at each request.
  std::set<std::string> absent;
  std::vector<std::string> asked;
  // A std::map keeps its elements in place while others are added, so an address handed out early
  // still matches at the end of the test.
  std::map<std::string, int> cells;  // the addresses handed out point into this map

  void* lookup(const char* name) {
    asked.emplace_back(name);
    if (absent.count(name) != 0) return nullptr;
    // The first request creates the cell and later ones find it again, so a name keeps one address
    // for the life of its driver, and two drivers never share one.
    return &cells[name];
  }
  // The lookup holds a pointer to this driver, not a copy: its requests land in this object's
  // asked, and it must not be used after the driver is gone.
  gl3::ProcLookup as_lookup() {
    return [this](const char* name) { return lookup(name); };
  }
  // Leaves asked untouched, so checks do not disturb the recorded order. It gives an address for
  // absent names too, which is why the tests compare it only with entries that were found.
  void* address_of(const std::string& name) { return &cells[name]; }
};

TEST(Gl3Table, AllPresentFillsEveryPointerInTableOrder) {
  FakeDriver driver;
  const char* missing = nullptr;
  EXPECT_TRUE(gl3::load(driver.as_lookup(), &missing));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(driver.asked, kTableOrder);

  const auto entries = gl_table::gl3_entries();
  ASSERT_EQ(entries.size(), 39u);
  for (const auto& entry : entries) {
    // Reads the pointer back through the row itself, so a row whose name and pointer do not belong
    // together is caught here.
    EXPECT_EQ(entry.address(), driver.address_of(entry.name)) << entry.name;
  }
  // The named pointers are the rows' pointers, not copies of them.
  EXPECT_EQ(reinterpret_cast<void*>(gl3::BindBuffer), driver.address_of("glBindBuffer"));
  EXPECT_EQ(reinterpret_cast<void*>(gl3::DeleteRenderbuffers),
            driver.address_of("glDeleteRenderbuffers"));
}

TEST(Gl3Table, MissingEntriesNameTheFirstAndFillTheRest) {
  FakeDriver driver;
  driver.absent = {"glBindBuffer", "glUseProgram"};  // rows 5 and 20
  const char* missing = nullptr;
  EXPECT_FALSE(gl3::load(driver.as_lookup(), &missing));
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(missing, "glBindBuffer");
  EXPECT_EQ(driver.asked, kTableOrder) << "a miss must not stop the loop";

  EXPECT_EQ(gl3::BindBuffer, nullptr);
  EXPECT_EQ(gl3::UseProgram, nullptr);
  int filled = 0;
  for (const auto& entry : gl_table::gl3_entries()) {
    if (entry.address() != nullptr) {
      ++filled;
      EXPECT_EQ(entry.address(), driver.address_of(entry.name)) << entry.name;
    }
  }
  // 39 rows less the two absent ones.
  EXPECT_EQ(filled, 37);
}

// Without a place for the name, the result, the full walk over the table and the null stored for a
// miss must stay as they are with one.
TEST(Gl3Table, NullOutParameterGivesTheSameResult) {
  FakeDriver complete;
  EXPECT_TRUE(gl3::load(complete.as_lookup(), nullptr));

  FakeDriver partial;
  partial.absent = {"glBindBuffer", "glUseProgram"};
  EXPECT_FALSE(gl3::load(partial.as_lookup(), nullptr));
  EXPECT_EQ(partial.asked, kTableOrder);
  EXPECT_EQ(gl3::BindBuffer, nullptr);
  EXPECT_NE(gl3::GenVertexArrays, nullptr);
}

TEST(Gl3Table, ReloadReplacesEveryPointerAndRepeatsTheResult) {
  FakeDriver partial;
  partial.absent = {"glBindBuffer", "glUseProgram"};
  const char* missing = nullptr;
  EXPECT_FALSE(gl3::load(partial.as_lookup(), &missing));
  // Needed before each load: a name left from the first call would be kept, and the check below
  // would pass without the second call having reported anything.
  missing = nullptr;
  EXPECT_FALSE(gl3::load(partial.as_lookup(), &missing));
  EXPECT_STREQ(missing, "glBindBuffer");

  // A second driver: every pointer now comes from it, the two holes included.
  FakeDriver complete;
  missing = nullptr;
  EXPECT_TRUE(gl3::load(complete.as_lookup(), &missing));
  EXPECT_EQ(missing, nullptr);
  for (const auto& entry : gl_table::gl3_entries()) {
    EXPECT_EQ(entry.address(), complete.address_of(entry.name)) << entry.name;
  }

  // And back: a pointer that was found before is cleared when the new lookup misses it.
  partial.absent = {"glDeleteRenderbuffers"};
  // The assignment replaced the whole set, so glBindBuffer is found again and only the last row
  // misses. That pointer was filled by the complete driver just before, so null here shows that a
  // miss overwrites it.
  EXPECT_FALSE(gl3::load(partial.as_lookup(), nullptr));
  EXPECT_EQ(gl3::DeleteRenderbuffers, nullptr);
}

TEST(Gl3Table, AnAlreadyRecordedNameIsKept) {
  FakeDriver partial;
  partial.absent = {"glUseProgram"};
  // Stands for a miss reported by an earlier list. The result must still be false, although the
  // name does not change.
  const char* missing = "glSomethingEarlier";
  EXPECT_FALSE(gl3::load(partial.as_lookup(), &missing));
  EXPECT_STREQ(missing, "glSomethingEarlier");
}

// Calling an empty std::function would throw std::bad_function_call. The loader tests for it and
// treats each row as missing, so the first row's name is the one reported.
TEST(Gl3Table, EmptyLookupFindsNothing) {
  const char* missing = nullptr;
  EXPECT_FALSE(gl3::load(gl3::ProcLookup{}, &missing));
  EXPECT_STREQ(missing, "glGenVertexArrays");
  EXPECT_EQ(gl3::GenVertexArrays, nullptr);
}

TEST(Gl11List, LoadsItsOwnNamesWithTheSameRule) {
  FakeDriver driver;
  // Rows 7 and 13 of the 1.1 list, so glDepthMask is the name to expect.
  driver.absent = {"glDepthMask", "glTexImage2D"};
  const char* missing = nullptr;
  EXPECT_FALSE(gl11::load(driver.as_lookup(), &missing));
  EXPECT_STREQ(missing, "glDepthMask");
  EXPECT_EQ(driver.asked.size(), gl_table::gl11_entries().size());
  EXPECT_EQ(gl11::DepthMask, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(gl11::Viewport), driver.address_of("glViewport"));
  // A name in both lists would be looked up twice and kept in two separate pointers.
  for (const auto& name : driver.asked) {
    EXPECT_EQ(std::count(kTableOrder.begin(), kTableOrder.end(), name), 0)
        << name << " belongs to the gl3 table, not the 1.1 list";
  }

  driver.absent.clear();
  missing = nullptr;
  EXPECT_TRUE(gl11::load(driver.as_lookup(), &missing));
  EXPECT_EQ(missing, nullptr);
}

TEST(GlContextQuery, InstalledQueryDecidesAndAnEmptyOneFallsBackToLoaded) {
  bool current = false;
  // The query refers to the local variable, so the assignment below changes its answer without
  // installing it again. It also means that the query must be removed before the test returns.
  gl3::set_current_context_query([&current] { return current; });
  EXPECT_FALSE(gl3::context_is_current());
  current = true;
  EXPECT_TRUE(gl3::context_is_current());

  gl3::set_current_context_query({});
  FakeDriver driver;
  // Makes the fallback true whichever tests ran before. The flag is never cleared, so the answer
  // before a first load cannot be checked reliably here.
  gl3::load(driver.as_lookup(), nullptr);
  EXPECT_TRUE(gl3::context_is_current());
}

}  // namespace
