/*
 * Checks that the registry finds names by their full text in either case, and that clearing it
 * forgets them.
 */
#include "convert/subcircuit_name_registry.h"

#include <gtest/gtest.h>

namespace railfix {
namespace {

TEST(SubcircuitNameRegistry, ComparesWholeNamesIgnoringCase) {
  SubcircuitNameRegistry registry;
  EXPECT_FALSE(registry.isSubcircuitNameUsed("FOO"));
  registry.registerSubcircuitName("FOO");
  // Registering a name again in another case is harmless.
  registry.registerSubcircuitName("foo");
  EXPECT_TRUE(registry.isSubcircuitNameUsed("Foo"));
  EXPECT_FALSE(registry.isSubcircuitNameUsed("FO"));
  EXPECT_FALSE(registry.isSubcircuitNameUsed("FOOBAR"));
  // The two long names differ only in their last character, so a comparison cut at some fixed
  // length would confuse them.
  const std::string longName(5000, 'n');
  registry.registerSubcircuitName(longName + "1");
  EXPECT_TRUE(registry.isSubcircuitNameUsed(longName + "1"));
  EXPECT_FALSE(registry.isSubcircuitNameUsed(longName + "2"));
}

TEST(SubcircuitNameRegistry, ForgetsEveryNameWhenCleared) {
  SubcircuitNameRegistry registry;
  for (int i = 0; i < 1000; ++i) registry.registerSubcircuitName("SUB" + std::to_string(i));
  // Shows that the names were really there before the clearing.
  EXPECT_TRUE(registry.isSubcircuitNameUsed("sub999"));
  registry.clearRegistry();
  EXPECT_FALSE(registry.isSubcircuitNameUsed("SUB0"));
  EXPECT_FALSE(registry.isSubcircuitNameUsed("SUB999"));
}

}  // namespace
}  // namespace railfix
