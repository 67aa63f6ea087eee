// The main of the in-process window tests: GoogleTest with our application object around it,
// as the program has one (none to list the tests).
#include <gtest/gtest.h>

#include "platform/Forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  TApplication App(argc, argv);
  Application->Initialize();
  return RUN_ALL_TESTS();
}
